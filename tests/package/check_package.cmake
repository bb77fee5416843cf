# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Installs the build into a scratch prefix (not the configured one) and moves
# the prefix elsewhere, runs the installed programs from there, builds
# consumers and the README's integration example against it with find_package,
# runs the core consumer in German to see the catalogue found from the
# installed library (before another installation's on the data path), loads
# the QML module from the import directory the package names, and checks the
# pkg-config files.
# Expects BUILD_DIR, BUILD_CONFIG, SOURCE_DIR, WORK_DIR, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS,
# and QML_DIR (the QML import directory below the prefix) when the plugin is built.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Failed (${result}): ${ARGN}\n${output}")
    endif()
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(config)
if(BUILD_CONFIG)
    set(config --config "${BUILD_CONFIG}")
endif()
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" ${config} --prefix "${WORK_DIR}/staged")
file(RENAME "${WORK_DIR}/staged" "${prefix}")

# The programs find the libraries of the prefix wherever it lies.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${prefix}/bin/ambrix-receiver" --help)
if(NOT last_output MATCHES "--port")
    message(FATAL_ERROR "Unexpected help of the installed ambrix-receiver: ${last_output}")
endif()
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${prefix}/bin/ambrix" status)
foreach(page ambrix.1 ambrix-receiver.1)
    if(NOT EXISTS "${prefix}/share/man/man1/${page}")
        message(FATAL_ERROR "Not installed: share/man/man1/${page}")
    endif()
endforeach()

# Every public header of <library> is installed, no internal one.
function(check_headers library)
    foreach(header ${ARGN})
        if(NOT EXISTS "${prefix}/include/${library}/${header}")
            message(FATAL_ERROR "Not installed: include/${library}/${header}")
        endif()
    endforeach()
    file(GLOB internal_headers "${prefix}/include/${library}/*_p.h" "${prefix}/include/${library}/ui_*")
    if(internal_headers)
        message(FATAL_ERROR "Internal headers installed: ${internal_headers}")
    endif()
endfunction()

# Configures, builds and runs the consumer project in tests/package/<name>.
function(build_and_run name)
    run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/${name}" -B "${WORK_DIR}/${name}" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
    run(${CMAKE_COMMAND} --build "${WORK_DIR}/${name}")
    run("${WORK_DIR}/${name}/${name}")
    set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

check_headers(AmbrixCore provider.h Provider abstractdatasource.h AbstractDataSource surveyinfo.h SurveyInfo
              ambrixcore_export.h)
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/consumer" -B "${WORK_DIR}/consumer" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
# No catalogue in the data directories: only the installation has one. Then
# another installation's catalogue on the data path, as the configured prefix
# may hold one: the library still takes its own.
file(MAKE_DIRECTORY "${WORK_DIR}/no-data")
set(german "${prefix}/share/locale/de/LC_MESSAGES/ambrixprovider6_qt.qm")
if(NOT EXISTS "${german}")
    message(FATAL_ERROR "Not installed: share/locale/de/LC_MESSAGES/ambrixprovider6_qt.qm")
endif()
file(COPY "${german}" DESTINATION "${WORK_DIR}/other-installation/locale/de/LC_MESSAGES")
foreach(data_dirs "${WORK_DIR}/no-data" "${WORK_DIR}/other-installation")
    run(${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
        "XDG_DATA_HOME=${WORK_DIR}/no-data" "XDG_DATA_DIRS=${data_dirs}"
        "${WORK_DIR}/consumer/consumer" "${prefix}")
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/integration" -B "${WORK_DIR}/integration" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/integration")

# The widgets, when this build has them.
file(GLOB_RECURSE widgets_targets "${prefix}/AmbrixWidgetsTargets.cmake")
if(widgets_targets)
    check_headers(AmbrixWidgets auditlogbrowserdialog.h AuditLogBrowserDialog
                  feedbackconfigwidget.h FeedbackConfigWidget feedbackconfigdialog.h
                  FeedbackConfigDialog notificationpopup.h NotificationPopup styleinfosource.h StyleInfoSource
                  ambrixwidgets_export.h)
    build_and_run(widgetsconsumer)
    if(NOT last_output MATCHES "Application style")
        message(FATAL_ERROR "Unexpected output of the widgets consumer: ${last_output}")
    endif()
    run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/integration-widgets" -B "${WORK_DIR}/integration-widgets"
        -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
    run(${CMAKE_COMMAND} --build "${WORK_DIR}/integration-widgets")
endif()

if(QML_DIR)
    set(module "${prefix}/${QML_DIR}/org/cadrel/ambrix")
    foreach(file qmldir AmbrixQml.qmltypes libAmbrixQml.so
                 controls/qmldir controls/AmbrixQmlControls.qmltypes controls/libAmbrixQmlControls.so)
        if(NOT EXISTS "${module}/${file}")
            message(FATAL_ERROR "Not installed: ${QML_DIR}/org/cadrel/ambrix/${file}")
        endif()
    endforeach()
    # Found through the import directory the package names; the plugin finds
    # AmbrixCore in the prefix.
    build_and_run(qmlconsumer)

    # qmllint knows the module's types from the installed description.
    if(QMLLINT)
        foreach(property submissionInterval submissionIntervall)
            file(WRITE "${WORK_DIR}/qmllint/${property}.qml"
                "import QtQml\nimport org.cadrel.ambrix 1.0\n\n"
                "Provider {\n    ${property}: 7\n    QtVersionSource {}\n}\n")
            execute_process(COMMAND "${QMLLINT}" -I "${prefix}/${QML_DIR}" "${WORK_DIR}/qmllint/${property}.qml"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
            if(property STREQUAL "submissionInterval" AND NOT result EQUAL 0)
                message(FATAL_ERROR "qmllint -I does not know the installed module:\n${output}")
            elseif(property STREQUAL "submissionIntervall" AND NOT output MATCHES "Did you mean \"submissionInterval\"")
                message(FATAL_ERROR "qmllint -I let an unknown property pass:\n${output}")
            endif()
        endforeach()
    endif()
endif()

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
    # Qt Network is the library's own business: no public header uses it.
    if(NOT last_output MATCHES "-lAmbrixCore" OR last_output MATCHES "Qt6Network")
        message(FATAL_ERROR "Unexpected pkg-config libraries: ${last_output}")
    endif()
    run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --variable=includedir AmbrixCore)
    string(STRIP "${last_output}" includedir)
    if(NOT EXISTS "${includedir}/AmbrixCore/provider.h")
        message(FATAL_ERROR "pkg-config names an include directory without the headers: ${includedir}")
    endif()
    # The README's pkg-config integration.
    find_program(MAKE_PROGRAM NAMES make gmake)
    if(NOT MAKE_PROGRAM)
        message(FATAL_ERROR "make is needed to build examples/integration-pkgconfig")
    endif()
    file(COPY "${SOURCE_DIR}/examples/integration-pkgconfig/Makefile" "${SOURCE_DIR}/examples/integration/main.cpp"
         DESTINATION "${WORK_DIR}/pkgconfig")
    run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" "CXX=${CXX_COMPILER}"
        "CXXFLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "LDFLAGS=${LINKER_FLAGS}"
        ${MAKE_PROGRAM} -C "${WORK_DIR}/pkgconfig")
    if(widgets_targets)
        run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --libs AmbrixWidgets)
        if(NOT last_output MATCHES "-lAmbrixWidgets" OR NOT last_output MATCHES "-lAmbrixCore")
            message(FATAL_ERROR "Unexpected pkg-config libraries of AmbrixWidgets: ${last_output}")
        endif()
    endif()
endif()

# Static libraries are refused with a reason, not built shared in silence.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/static" -G Ninja
        -DBUILD_SHARED_LIBS=OFF "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(result EQUAL 0 OR NOT flat MATCHES "BUILD_SHARED_LIBS=OFF is not supported")
    message(FATAL_ERROR "BUILD_SHARED_LIBS=OFF was not refused (${result}):\n${output}")
endif()
