# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Every C++, CMake and Makefile block of the README is a file that is built: the line
# before the block names it ("<!-- file: examples/integration/main.cpp -->")
# and the block holds exactly that file's text.
# Expects SOURCE_DIR.

file(READ "${SOURCE_DIR}/README.md" readme)

string(REGEX MATCHALL "\n```(cpp|cmake|make)\n" blocks "${readme}")
list(LENGTH blocks block_count)
string(REGEX MATCHALL "<!-- file: [^ ]+ -->\n```(cpp|cmake|make)\n" named "${readme}")
list(LENGTH named named_count)
if(NOT block_count EQUAL named_count)
    message(FATAL_ERROR "README.md has ${block_count} C++, CMake or Makefile blocks, but only ${named_count} "
                        "name the example file they show (<!-- file: PATH --> on the line before)")
endif()

set(failures "")
foreach(marker IN LISTS named)
    string(REGEX REPLACE "<!-- file: ([^ ]+) -->\n```(cpp|cmake|make)\n" "\\1" path "${marker}")
    if(NOT EXISTS "${SOURCE_DIR}/${path}")
        string(APPEND failures "  ${path}: no such file\n")
        continue()
    endif()
    file(READ "${SOURCE_DIR}/${path}" content)
    string(FIND "${readme}" "${marker}${content}```\n" found)
    if(found EQUAL -1)
        string(APPEND failures "  ${path}: the README's block differs from the file\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "README.md and the examples differ:\n${failures}")
endif()
message(STATUS "${named_count} README blocks match their example files")
