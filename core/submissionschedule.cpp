// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "submissionschedule_p.h"

#include <algorithm>

namespace Ambrix {

SubmissionSchedule::SubmissionSchedule()
{
    m_timer.setSingleShot(true);
}

void SubmissionSchedule::setLastSubmission(const QDateTime &time)
{
    m_lastSubmission = time.toUTC();
    m_due = QDateTime();
}

// The last submission and intervalDays calendar days, as the user counts
// them; each of the time-zone lookups this takes is made once per change,
// not at every setter.
QDateTime SubmissionSchedule::dueTime(int intervalDays)
{
    if (!m_due.isValid() || m_dueInterval != intervalDays) {
        m_due = m_lastSubmission.toLocalTime().addDays(intervalDays).toUTC();
        m_dueInterval = intervalDays;
    }
    return m_due;
}

QDateTime SubmissionSchedule::arm(int intervalDays, qint64 minTime)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 delay = 0;
    if (m_lastSubmission.isValid())
        delay = now.msecsTo(dueTime(intervalDays));
    delay = std::max(delay, minTime);
    if (m_retryNotBefore.isValid())
        delay = std::max(delay, now.msecsTo(m_retryNotBefore));
    m_steps.start(delay);
    return now.addMSecs(std::max<qint64>(delay, 0));
}

qint64 SubmissionSchedule::failed(const QDateTime &retryAfter)
{
    m_backoffMinutes = m_backoffMinutes < 1 ? 2 : std::min(m_backoffMinutes * 2, maxBackoffMinutes);
    if (retryAfter.isValid())
        m_retryNotBefore = retryAfter;
    return qint64(m_backoffMinutes) * 60 * 1000;
}

void SubmissionSchedule::succeeded(const QDateTime &time)
{
    setLastSubmission(time);
    m_retryNotBefore = QDateTime();
    m_backoffMinutes = -1;
}

} // namespace Ambrix
