# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

include(GenerateExportHeader)

# Compiler settings every Ambrix target shares: warnings, and strings that say their encoding.
function(ambrix_target_defaults target)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_NO_KEYWORDS)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        if(AMBRIX_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# A library must name everything it uses, so a missing link shows up when it
# is built rather than in an application that loads it.
function(ambrix_link_no_undefined target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# The shared library <LIBNAME> (also Ambrix::<EXPORT_NAME>) made of the object
# library <objects>, which tests link to reach its internals; with its version,
# its include directories for users and its export header
# <LIBNAME/libname_export.h>. The caller adds what it links.
#   ambrix_add_shared_library(<LIBNAME> <objects> <EXPORT_NAME>)
function(ambrix_add_shared_library libname objects export_name)
    add_library(${libname} SHARED)
    add_library(Ambrix::${export_name} ALIAS ${libname})
    # Keeps AUTOMOC on, though there is nothing to moc here: the library's own
    # autogen step makes the Makefiles generator read the object list again
    # after the objects' moc output joined it. A parent project with AUTOMOC
    # can read that list before, and the library then lacks its moc code.
    target_sources(${libname} PRIVATE $<TARGET_OBJECTS:${objects}>)
    set_target_properties(${libname} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        EXPORT_NAME ${export_name})
    target_include_directories(${libname} INTERFACE
        "$<BUILD_INTERFACE:${AMBRIX_BUILD_INCLUDE_DIR}>"
        "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    ambrix_link_no_undefined(${libname})
    string(TOLOWER "${libname}" lowername)
    generate_export_header(${libname}
        BASE_NAME ${libname}
        EXPORT_FILE_NAME "${AMBRIX_BUILD_INCLUDE_DIR}/${libname}/${lowername}_export.h")
endfunction()

# Publishes the headers of a library as <LIBNAME/header.h> and <LIBNAME/ClassName>
# in the build tree and installs them the same way.
#   ambrix_public_headers(<target> <LIBNAME> HEADERS a.h b.h CLASSES ClassA ClassB)
# CLASSES pairs by position with HEADERS. Each header, with the .cpp files
# beside it that define its class (foo.cpp, foo_*.cpp) and its private header
# (foo_p.h, so that internal definitions there resolve), is also listed in the
# global property AMBRIX_DOCUMENTED_FILES, which the API reference reads.
function(ambrix_public_headers target libname)
    cmake_parse_arguments(ARG "" "" "HEADERS;CLASSES" ${ARGN})
    set(build_dir "${AMBRIX_BUILD_INCLUDE_DIR}/${libname}")
    set(installed)
    list(LENGTH ARG_HEADERS count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        list(GET ARG_HEADERS ${i} header)
        list(GET ARG_CLASSES ${i} class)
        get_filename_component(source "${header}" ABSOLUTE)
        get_filename_component(name "${header}" NAME)
        file(GENERATE OUTPUT "${build_dir}/${name}" CONTENT "#include \"${source}\"\n")
        file(GENERATE OUTPUT "${build_dir}/${class}" CONTENT "#include \"${name}\"\n")
        # The CamelCase file is the same one-line forward in both trees.
        list(APPEND installed "${source}" "${build_dir}/${class}")
        get_filename_component(base "${source}" NAME_WE)
        get_filename_component(dir "${source}" DIRECTORY)
        file(GLOB definitions "${dir}/${base}_p.h" "${dir}/${base}.cpp" "${dir}/${base}_*.cpp")
        set_property(GLOBAL APPEND PROPERTY AMBRIX_DOCUMENTED_FILES "${source}" ${definitions})
    endforeach()
    if(NOT AMBRIX_INSTALL)
        return()
    endif()
    install(FILES ${installed} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${libname}")
endfunction()

# Lets <target>, installed in <destination> below the prefix, find the
# project's libraries wherever the prefix lands: a run path relative to
# $ORIGIN, and none when the libraries go to a directory the linker searches
# anyway, where a run path would only shadow the system's choice.
#   ambrix_install_rpath(<target> <destination>)
function(ambrix_install_rpath target destination)
    if(NOT UNIX OR APPLE)
        return()
    endif()
    if("${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES
       OR "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "")
        return()
    endif()
    file(RELATIVE_PATH to_libdir "/${destination}" "/${CMAKE_INSTALL_LIBDIR}")
    string(REGEX REPLACE "/$" "" to_libdir "${to_libdir}")
    if(to_libdir STREQUAL "")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    else()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
    endif()
endfunction()

# Installs a program made by the project into the bindir, when installing.
#   ambrix_install_program(<target>)
function(ambrix_install_program target)
    if(NOT AMBRIX_INSTALL)
        return()
    endif()
    ambrix_install_rpath(${target} "${CMAKE_INSTALL_BINDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Installs a shared library made by the project with everything a user builds
# against: its export header, its CMake export set <LIBNAME>Targets and the
# pkg-config file configured from cmake/<LIBNAME>.pc.in.
#   ambrix_install_library(<target> <LIBNAME>)
function(ambrix_install_library target libname)
    if(NOT AMBRIX_INSTALL)
        return()
    endif()
    string(TOLOWER "${libname}" lowername)
    install(TARGETS ${target} EXPORT ${libname}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES "${AMBRIX_BUILD_INCLUDE_DIR}/${libname}/${lowername}_export.h"
            DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${libname}")
    install(EXPORT ${libname}Targets NAMESPACE Ambrix:: DESTINATION "${AMBRIX_INSTALL_CMAKEDIR}")

    # Relative to the .pc file, so the package can be installed under any prefix.
    file(RELATIVE_PATH AMBRIX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" AMBRIX_PC_TO_PREFIX "${AMBRIX_PC_TO_PREFIX}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/${libname}.pc.in" "${CMAKE_CURRENT_BINARY_DIR}/${libname}.pc" @ONLY)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${libname}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endfunction()
