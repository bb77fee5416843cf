// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Preloaded into a receiver (LD_PRELOAD) by a test: while the file named by
// AMBRIX_TEST_HOLD_SYNCS exists, fsync and fdatasync wait before they do
// their work, so the test sees what the receiver does before a sync returns.

#include "syncinterposer.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void AmbrixPreload::beforeSync()
{
    static const char *const hold = getenv("AMBRIX_TEST_HOLD_SYNCS");
    if (!hold)
        return;
    // Never for good: a test that fails to let go must not hang its receiver.
    constexpr int maxSteps = 30000;
    timespec step{ 0, 1000 * 1000 };
    for (int i = 0; i < maxSteps && access(hold, F_OK) == 0; ++i)
        nanosleep(&step, nullptr);
}
