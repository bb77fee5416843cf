// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "encouragementplanner_p.h"

#include <algorithm>

namespace Ambrix {

EncouragementPlanner::EncouragementPlanner()
{
    m_timer.setSingleShot(true);
}

qint64 EncouragementPlanner::delay(const Situation &situation) const
{
    const bool encouragedBefore = situation.lastEncouragement.isValid();
    // Encouraged before and no repetition wanted.
    if (encouragedBefore && intervalDays < 1)
        return -1;
    if (starts < 0 && usageSeconds < 0)
        return -1;
    if (situation.startCount < starts)
        return -1;
    // Already shares everything the sources offer and takes every survey.
    if (situation.mode >= situation.highestMode && situation.surveyInterval == 0)
        return -1;
    // Encouraged before and now takes part in something: leave the user be.
    if (encouragedBefore && (situation.mode > Provider::NoTelemetry || situation.surveyInterval >= 0))
        return -1;

    qint64 seconds = delaySeconds;
    if (usageSeconds >= 1)
        seconds = std::max<qint64>(seconds, qint64(usageSeconds) - situation.usageSeconds);
    if (encouragedBefore)
        seconds = std::max(seconds, situation.now.secsTo(situation.lastEncouragement.addDays(intervalDays)));
    return seconds;
}

void EncouragementPlanner::mergeLastEncouragement(const QDateTime &time)
{
    if (time.isValid() && (!m_lastEncouragement.isValid() || time > m_lastEncouragement))
        m_lastEncouragement = time;
}

void EncouragementPlanner::plan(Situation situation)
{
    m_steps.stop();
    situation.lastEncouragement = m_lastEncouragement;
    situation.now = QDateTime::currentDateTime();
    const qint64 seconds = delay(situation);
    // Far beyond a timer's range once an interval of 25 days or more is counted
    // from a recent encouragement; the stepped timer arms that without overflow.
    if (seconds >= 0)
        m_steps.start(seconds * 1000);
}

} // namespace Ambrix
