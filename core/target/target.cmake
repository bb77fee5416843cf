# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Survey target expression language: scanner, parser, syntax tree, evaluator.
#
#   ambrix_add_target_language(<target>)
#
# adds the sources, and the parser that bison generates into the build tree,
# to an existing target. Includes of the form "target/foo_p.h" resolve
# against the directory above this one.

find_package(BISON 3.8 REQUIRED)

# The function is called from other directories too (tests, fuzzers).
set_property(GLOBAL PROPERTY AMBRIX_TARGET_LANGUAGE_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(ambrix_add_target_language target)
    get_property(source_dir GLOBAL PROPERTY AMBRIX_TARGET_LANGUAGE_DIR)
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_targetlanguage")
    file(MAKE_DIRECTORY "${output_dir}")

    bison_target(${target}_TargetGrammar
        "${source_dir}/surveytargetgrammar.y"
        "${output_dir}/surveytargetgrammar.cpp"
        DEFINES_FILE "${output_dir}/surveytargetgrammar.h")
    set(generated ${BISON_${target}_TargetGrammar_OUTPUTS})
    # The evaluator reads lists and maps by the same rules as the payload.
    get_filename_component(core_dir "${source_dir}/.." ABSOLUTE)

    target_sources(${target} PRIVATE
        "${source_dir}/surveytargetexpressiondataprovider_p.h"
        "${source_dir}/surveytargetexpressionnode_p.h"
        "${source_dir}/surveytargetexpressionnode.cpp"
        "${source_dir}/surveytargetevaluator_p.h"
        "${source_dir}/surveytargetevaluator.cpp"
        "${source_dir}/surveytargetgrammarsupport_p.h"
        "${source_dir}/surveytargetgrammarsupport.cpp"
        "${source_dir}/surveytargetparser_p.h"
        "${source_dir}/surveytargetparser.cpp"
        "${source_dir}/surveytargetscanner_p.h"
        "${source_dir}/surveytargetscanner.cpp"
        "${source_dir}/surveytargetcheck_p.h"
        "${source_dir}/surveytargetcheck.cpp"
        "${core_dir}/payload_p.h"
        "${core_dir}/payload.cpp"
        ${generated})
    target_include_directories(${target} PRIVATE "${source_dir}" "${source_dir}/.." "${output_dir}")

    # The generated parser is not ours to clean up: relaxed warnings on it only.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES
            COMPILE_OPTIONS "-Wno-error;-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-implicit-fallthrough")
    elseif(MSVC)
        set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES
            COMPILE_OPTIONS "/WX-;/wd4018;/wd4244;/wd4267;/wd4505")
    endif()
endfunction()
