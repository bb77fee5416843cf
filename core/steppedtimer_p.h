// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_STEPPEDTIMER_P_H
#define AMBRIX_STEPPEDTIMER_P_H

#include <QtCore/QTimer>

namespace Ambrix {

// Drives a single-shot QTimer towards a deadline that may lie beyond the
// timer's 32-bit millisecond range (about 24.8 days). Far deadlines are
// approached in steps on an internal timer; the driven timer is armed only
// for the last stretch, so its timeout fires once and never before the
// deadline. Connect the action to the driven timer's timeout as usual, but
// start and stop it through this class only.
class SteppedTimer
{
public:
    // 24 days: the longest whole-day step that fits a timer's range.
    static constexpr qint64 defaultMaximumStep = qint64(24) * 24 * 60 * 60 * 1000;

    explicit SteppedTimer(QTimer *target);
    ~SteppedTimer();

    // Longest single run of a timer; shorter steps let tests see the stepping.
    qint64 maximumStep() const { return m_maximumStep; }
    void setMaximumStep(qint64 msec);

    // Fires the driven timer's timeout no earlier than msec milliseconds from
    // now; zero or negative: at the next pass of the event loop. Replaces any
    // deadline armed before.
    void start(qint64 msec);
    void stop();

    bool isActive() const;
    // Milliseconds until the deadline (0 once due); -1 when idle.
    qint64 remainingTime() const;

private:
    Q_DISABLE_COPY(SteppedTimer)
    void armNextStep();
    qint64 remainingNSecs() const;

    QTimer *const m_target;
    QTimer m_stepTimer;
    qint64 m_deadlineNSecs = 0; // on the monotonic clock QTimer uses
    qint64 m_maximumStep = defaultMaximumStep;
};

} // namespace Ambrix

#endif
