# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Doxygen does not warn about an undocumented enum value; this reads its XML
# output and fails for every public one. Document a value in the .cpp file
# with a block of its own: "\var Ambrix::Class::Value".
# Expects XML_DIR.

file(GLOB classes "${XML_DIR}/class*.xml")
if(NOT classes)
    message(FATAL_ERROR "No class documentation in ${XML_DIR}: nothing was checked")
endif()
file(GLOB compounds "${XML_DIR}/*.xml")
set(undocumented "")
foreach(compound IN LISTS compounds)
    file(READ "${compound}" xml)
    string(REGEX MATCHALL
        "<enumvalue [^>]*prot=\"public\">[ \n]*<name>[^<]*</name>[ \n]*(<initializer>[^<]*</initializer>[ \n]*)?<briefdescription>[ \n]*</briefdescription>[ \n]*<detaileddescription>[ \n]*</detaileddescription>"
        values "${xml}")
    foreach(value IN LISTS values)
        string(REGEX REPLACE ".*<name>([^<]*)</name>.*" "\\1" name "${value}")
        get_filename_component(where "${compound}" NAME_WE)
        string(APPEND undocumented "  ${name} (in ${where})\n")
    endforeach()
endforeach()
if(undocumented)
    message(FATAL_ERROR "Undocumented enum values:\n${undocumented}")
endif()
