# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Builds tests/package/subproject, a parent that adds Ambrix with
# add_subdirectory, with the Unix Makefiles generator: the parent's build
# holds Ambrix's libraries and nothing else of it, its installation nothing
# of Ambrix, and its program runs.
# Expects SOURCE_DIR, WORK_DIR and CXX_COMPILER.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Failed (${result}): ${ARGN}\n${output}")
    endif()
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/subproject" -B "${build}" -G "Unix Makefiles"
    "-DAMBRIX_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
run(${CMAKE_COMMAND} --build "${build}" --parallel 2)

foreach(built ambrix/core/libAmbrixCore.so ambrix/widgets/libAmbrixWidgets.so parent)
    if(NOT EXISTS "${build}/${built}")
        message(FATAL_ERROR "The parent's build lacks ${built}")
    endif()
endforeach()
foreach(unwanted ambrix/tools/receiver/ambrix-receiver ambrix/tools/command/ambrix ambrix/examples ambrix/tests
                 ambrix/docs)
    if(EXISTS "${build}/${unwanted}")
        message(FATAL_ERROR "A subproject built what its parent did not ask for: ${unwanted}")
    endif()
endforeach()

run(${CMAKE_COMMAND} --install "${build}" --prefix "${WORK_DIR}/prefix")
file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}/prefix" "${WORK_DIR}/prefix/*")
if(NOT installed STREQUAL "bin/parent")
    message(FATAL_ERROR "Installing the parent installed more than its program: ${installed}")
endif()

run("${build}/parent")
if(NOT last_output MATCHES "org.example.parent")
    message(FATAL_ERROR "Unexpected output of the parent: ${last_output}")
endif()
