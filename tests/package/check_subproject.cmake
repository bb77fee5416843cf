# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Builds the README's subproject integrations from a scratch directory with
# the example's main.cpp beside them:
#   KIND=subdirectory  examples/integration-subdirectory, Ambrix in
#       external/ambrix, with Unix Makefiles: the build holds Ambrix's
#       libraries and nothing else of it, the installation nothing of it
#   KIND=fetchcontent  examples/integration-fetchcontent, with FetchContent
#       pointed at this source tree instead of the network
# Expects KIND, SOURCE_DIR, WORK_DIR and CXX_COMPILER.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Failed (${result}): ${ARGN}\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(project "${WORK_DIR}/project")
set(build "${WORK_DIR}/build")
file(MAKE_DIRECTORY "${project}")
file(COPY "${SOURCE_DIR}/examples/integration-${KIND}/CMakeLists.txt" DESTINATION "${project}")

if(KIND STREQUAL "subdirectory")
    file(COPY "${SOURCE_DIR}/examples/integration-widgets/main.cpp" DESTINATION "${project}")
    file(MAKE_DIRECTORY "${project}/external")
    file(CREATE_LINK "${SOURCE_DIR}" "${project}/external/ambrix" SYMBOLIC)
    run(${CMAKE_COMMAND} -S "${project}" -B "${build}" -G "Unix Makefiles" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
    run(${CMAKE_COMMAND} --build "${build}" --parallel 2)

    foreach(built external/ambrix/core/libAmbrixCore.so external/ambrix/widgets/libAmbrixWidgets.so sketcher)
        if(NOT EXISTS "${build}/${built}")
            message(FATAL_ERROR "The parent's build lacks ${built}")
        endif()
    endforeach()
    foreach(unwanted tools/receiver/ambrix-receiver tools/command/ambrix examples tests benchmarks docs)
        if(EXISTS "${build}/external/ambrix/${unwanted}")
            message(FATAL_ERROR "A subproject built what its parent did not ask for: ${unwanted}")
        endif()
    endforeach()

    run(${CMAKE_COMMAND} --install "${build}" --prefix "${WORK_DIR}/prefix")
    file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}/prefix" "${WORK_DIR}/prefix/*")
    if(NOT installed STREQUAL "bin/sketcher")
        message(FATAL_ERROR "Installing the parent installed more than its program: ${installed}")
    endif()
elseif(KIND STREQUAL "fetchcontent")
    file(COPY "${SOURCE_DIR}/examples/integration/main.cpp" DESTINATION "${project}")
    run(${CMAKE_COMMAND} -S "${project}" -B "${build}" -G Ninja "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DFETCHCONTENT_SOURCE_DIR_AMBRIX=${SOURCE_DIR}")
    run(${CMAKE_COMMAND} --build "${build}" --parallel 2 --target editor)
else()
    message(FATAL_ERROR "Unknown KIND ${KIND}")
endif()
