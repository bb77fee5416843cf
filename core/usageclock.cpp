// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "usageclock_p.h"

#include <algorithm>
#include <limits>

namespace Ambrix {

// Counts usage as a held total plus the time the elapsed source shows beyond a folded mark; fold()
// moves whole seconds from the latter into the former.
UsageClock::UsageClock()
{
    m_run.start();
    m_elapsed = [this] { return m_run.elapsed(); };
    m_storeTimer.setInterval(defaultStoreIntervalMs);
    m_storeTimer.start();
}

void UsageClock::setElapsedSource(Elapsed elapsed)
{
    m_elapsed = std::move(elapsed);
    m_foldedMs = m_elapsed();
}

void UsageClock::setStored(int seconds)
{
    m_total = seconds;
}

qint64 UsageClock::unfoldedSeconds() const
{
    return (m_elapsed() - m_foldedMs) / 1000;
}

int UsageClock::total() const
{
    return int(std::min<qint64>(qint64(m_total) + unfoldedSeconds(), std::numeric_limits<int>::max()));
}

int UsageClock::fold(int stored)
{
    m_total = std::max(m_total, std::max(0, stored));
    const qint64 seconds = unfoldedSeconds();
    // Summed in 64 bits, so the total stops at the int maximum instead of overflowing.
    m_total = int(std::min<qint64>(qint64(m_total) + seconds, std::numeric_limits<int>::max()));
    // With 2500 ms unfolded, the mark moves by 2000.
    m_foldedMs += seconds * 1000;
    return m_total;
}

} // namespace Ambrix
