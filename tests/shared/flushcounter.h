// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_FLUSHCOUNTER_H
#define AMBRIX_FLUSHCOUNTER_H

// Include in one source file of a test: its fsync and fdatasync take the place
// of the C library's for the whole process (Qt's included), count the flushes
// of the main thread and of all others, and can make flushes slow, as on a
// busy disk: those off the main thread (a busy writer), or those of the main
// thread as well (to show what it would wait for).

#include "syncinterposer.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace AmbrixTest {

struct FlushCounts
{
    std::atomic<int> mainThread { 0 };
    std::atomic<int> otherThreads { 0 };
    std::atomic<int> otherThreadDelayMs { 0 };
    std::atomic<int> mainThreadDelayMs { 0 };

    void reset()
    {
        mainThread = 0;
        otherThreads = 0;
    }
};

inline FlushCounts &flushCounts()
{
    static FlushCounts counts;
    return counts;
}

inline void countFlush()
{
    FlushCounts &counts = flushCounts();
    const bool main = ::syscall(SYS_gettid) == ::getpid();
    ++(main ? counts.mainThread : counts.otherThreads);
    if (const int delay = (main ? counts.mainThreadDelayMs : counts.otherThreadDelayMs).load()) {
        timespec pause { delay / 1000, (delay % 1000) * 1000L * 1000L };
        while (::nanosleep(&pause, &pause) != 0) {
        }
    }
}

} // namespace AmbrixTest

void AmbrixPreload::beforeSync()
{
    AmbrixTest::countFlush();
}

#endif
