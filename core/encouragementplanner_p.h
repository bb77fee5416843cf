// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_ENCOURAGEMENTPLANNER_P_H
#define AMBRIX_ENCOURAGEMENTPLANNER_P_H

#include <AmbrixCore/provider.h>

#include <QtCore/QDateTime>

namespace Ambrix {

// Whether, and when, to encourage the user to take part: the application's
// thresholds against the user's choices and counters.
struct EncouragementPlanner
{
    // What the application asks for; negative starts or usage: no such
    // threshold, an interval below 1: at most once.
    int starts = -1;
    int usageSeconds = -1;
    int delaySeconds = 300;
    int intervalDays = -1;

    struct Situation
    {
        int startCount = 0;
        int usageSeconds = 0;
        Provider::TelemetryMode mode = Provider::NoTelemetry;
        // The highest mode of the registered sources.
        Provider::TelemetryMode highestMode = Provider::NoTelemetry;
        int surveyInterval = -1;
        QDateTime lastEncouragement;
        QDateTime now;
    };

    // Seconds until the user is encouraged, or -1 when not at all.
    qint64 delay(const Situation &situation) const;
};

} // namespace Ambrix

#endif
