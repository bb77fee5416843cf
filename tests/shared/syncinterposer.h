// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_TESTS_SYNCINTERPOSER_H
#define AMBRIX_TESTS_SYNCINTERPOSER_H

// Included by one source of a program, or of a library preloaded into one
// (LD_PRELOAD): fsync and fdatasync call beforeSync(), which that source
// defines, then the C library's own.

#include <dlfcn.h>

namespace AmbrixPreload {

void beforeSync();

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace AmbrixPreload

extern "C" {

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto next = AmbrixPreload::real<int (*)(int)>("fsync");
    AmbrixPreload::beforeSync();
    return next(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto next = AmbrixPreload::real<int (*)(int)>("fdatasync");
    AmbrixPreload::beforeSync();
    return next(fd);
}

} // extern "C"

#endif
