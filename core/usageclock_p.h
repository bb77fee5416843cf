// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_USAGECLOCK_P_H
#define AMBRIX_USAGECLOCK_P_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <functional>

namespace Ambrix {

// The application's total usage time in seconds: the stored total of
// earlier runs and this run's time since the last fold into it. Its store
// timer fires while the application runs, so that a session ended without a
// quit (a logout's SIGTERM) keeps most of its time.
class UsageClock
{
public:
    // Milliseconds of this run on a monotonic clock.
    using Elapsed = std::function<qint64()>;

    static constexpr int defaultStoreIntervalMs = 10 * 60 * 1000;

    UsageClock();

    // Counts this run on \a elapsed from now on; what it says now is not counted.
    void setElapsedSource(Elapsed elapsed);

    // The total as the store holds it; this run's time is counted on top.
    void setStored(int seconds);
    // The stored total and this run's whole seconds not folded yet.
    int total() const;
    // Folds this run's whole seconds into the total, taking \a stored instead
    // when another instance of the application stored more; returns the
    // total to store. The rest of a second counts towards the next fold.
    int fold(int stored);

    // Fires every storeInterval; connect the store to it.
    QTimer *storeTimer() { return &m_storeTimer; }
    void setStoreInterval(int msecs) { m_storeTimer.start(msecs); }

private:
    Q_DISABLE_COPY(UsageClock)
    qint64 unfoldedSeconds() const;

    QElapsedTimer m_run;
    Elapsed m_elapsed;
    qint64 m_foldedMs = 0; // of m_elapsed, already in m_total
    int m_total = 0;
    QTimer m_storeTimer;
};

} // namespace Ambrix

#endif
