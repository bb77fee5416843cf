// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SUBMISSIONSCHEDULE_P_H
#define AMBRIX_SUBMISSIONSCHEDULE_P_H

#include "steppedtimer_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

namespace Ambrix {

// When the next submission is due: a submission interval after the last
// successful one, later after failures (a back-off of 2, 4, 8 ... minutes, at
// most a day, and no earlier than the server's Retry-After). Its timer fires
// when a submission is due; whether one may be made at all is the caller's.
class SubmissionSchedule
{
public:
    static constexpr int maxBackoffMinutes = 24 * 60;

    SubmissionSchedule();

    // Fires when a submission is due; arm and stop it through this class.
    QTimer *timer() { return &m_timer; }
    const SteppedTimer &steps() const { return m_steps; }
    SteppedTimer &steps() { return m_steps; }

    // Kept in UTC, so that comparing it needs no time-zone lookup.
    QDateTime lastSubmission() const { return m_lastSubmission; }
    void setLastSubmission(const QDateTime &time);

    // Minutes of the last retry delay; -1 while no failure is pending.
    int backoffMinutes() const { return m_backoffMinutes; }

    // Arms the timer for intervalDays after the last submission, and no
    // earlier than minTime nor the server's wish; returns when it fires.
    QDateTime arm(int intervalDays, qint64 minTime = 0);
    void stop() { m_steps.stop(); }
    // A change of the user's choices: the back-off starts again.
    void clearBackoff() { m_backoffMinutes = -1; }

    // Records a failed attempt and returns the next back-off in milliseconds;
    // a valid retryAfter is the server's earliest time for the next one.
    qint64 failed(const QDateTime &retryAfter);
    // Records a successful submission made at time.
    void succeeded(const QDateTime &time);

private:
    Q_DISABLE_COPY(SubmissionSchedule)

    QDateTime dueTime(int intervalDays);

    QTimer m_timer;
    SteppedTimer m_steps { &m_timer };
    QDateTime m_lastSubmission;
    // dueTime()'s answer for m_dueInterval, in UTC; invalid until asked for.
    QDateTime m_due;
    int m_dueInterval = 0;
    QDateTime m_retryNotBefore;
    int m_backoffMinutes = -1;
};

} // namespace Ambrix

#endif
