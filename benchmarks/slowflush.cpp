// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Preloaded into a benchmark (LD_PRELOAD) to make every flush to disk as slow
// as on a busy disk or a network home directory: fsync and fdatasync sleep
// 20 ms before they do their work.

#include <dlfcn.h>
#include <time.h>

namespace {

void slowDown()
{
    timespec pause{ 0, 20 * 1000 * 1000 };
    while (nanosleep(&pause, &pause) != 0) {
    }
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    slowDown();
    return next(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    slowDown();
    return next(fd);
}

} // extern "C"
