# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

# Fails when the catalogue source TS_FILE holds an entry that is not finished:
# untranslated, marked unfinished, or left over from a text the code dropped.
file(READ "${TS_FILE}" content)
string(REGEX MATCHALL "<translation type=\"(unfinished|vanished|obsolete)\"|<translation></translation>|<translation/>"
       open "${content}")
list(LENGTH open count)
if(count GREATER 0)
    get_filename_component(name "${TS_FILE}" NAME)
    message(FATAL_ERROR "${name}: ${count} entries are not finished. Translate them, "
                        "or build with CMAKE_BUILD_TYPE=Debug while working on them.")
endif()
