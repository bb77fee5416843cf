// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Preloaded into a benchmark (LD_PRELOAD) to make every flush to disk as slow
// as on a busy disk or a network home directory: fsync and fdatasync sleep
// 20 ms before they do their work.

#include "syncinterposer.h"

#include <time.h>

void AmbrixPreload::beforeSync()
{
    timespec pause{ 0, 20 * 1000 * 1000 };
    while (nanosleep(&pause, &pause) != 0) {
    }
}
