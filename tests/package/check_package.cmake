# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Installs the build into a scratch prefix (not the configured one), builds a
# consumer and the README's integration example against it with find_package,
# runs the consumer in German to see the catalogue found from the installed
# library, and checks the pkg-config file.
# Expects BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Failed (${result}): ${ARGN}\n${output}")
    endif()
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(header provider.h Provider abstractdatasource.h AbstractDataSource surveyinfo.h SurveyInfo ambrixcore_export.h)
    if(NOT EXISTS "${prefix}/include/AmbrixCore/${header}")
        message(FATAL_ERROR "Not installed: include/AmbrixCore/${header}")
    endif()
endforeach()
file(GLOB private_headers "${prefix}/include/AmbrixCore/*_p.h")
if(private_headers)
    message(FATAL_ERROR "Internal headers installed: ${private_headers}")
endif()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/consumer" -B "${WORK_DIR}/consumer" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
# No catalogue in the data directories: only the installation has one.
file(MAKE_DIRECTORY "${WORK_DIR}/no-data")
run(${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
    "XDG_DATA_HOME=${WORK_DIR}/no-data" "XDG_DATA_DIRS=${WORK_DIR}/no-data"
    "${WORK_DIR}/consumer/consumer" "${prefix}")

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/integration" -B "${WORK_DIR}/integration" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/integration")

# A component the package does not have is named in the failure.
file(WRITE "${WORK_DIR}/unknown-component/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.16)\nproject(UnknownComponent LANGUAGES CXX)\n"
    "find_package(Ambrix REQUIRED COMPONENTS Core Frobnicator)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/unknown-component" -B "${WORK_DIR}/unknown-component/build"
        -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# CMake wraps the message it prints.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(result EQUAL 0 OR NOT flat MATCHES "missing the required component\\(s\\): Frobnicator \\(no such component\\)")
    message(FATAL_ERROR "An unknown component was not named (${result}):\n${output}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    file(GLOB_RECURSE pc_file "${prefix}/*/AmbrixCore.pc")
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --libs AmbrixCore)
    if(NOT last_output MATCHES "-lAmbrixCore")
        message(FATAL_ERROR "Unexpected pkg-config libraries: ${last_output}")
    endif()
    run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --variable=includedir AmbrixCore)
    string(STRIP "${last_output}" includedir)
    if(NOT EXISTS "${includedir}/AmbrixCore/provider.h")
        message(FATAL_ERROR "pkg-config names an include directory without the headers: ${includedir}")
    endif()
endif()
