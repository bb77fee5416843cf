// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "encouragementplanner_p.h"

#include <algorithm>

namespace Ambrix {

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

} // namespace Ambrix
