// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_ENCOURAGEMENTPLANNER_P_H
#define AMBRIX_ENCOURAGEMENTPLANNER_P_H

#include <AmbrixCore/provider.h>

#include "steppedtimer_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

namespace Ambrix {

// Whether, and when, to encourage the user to take part: the application's
// thresholds against the user's choices and counters, and when any
// application of the user last encouraged them. Its timer fires when the
// user is to be encouraged.
class EncouragementPlanner
{
public:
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

    EncouragementPlanner();

    // Seconds until the user is encouraged, or -1 when not at all.
    qint64 delay(const Situation &situation) const;

    QDateTime lastEncouragement() const { return m_lastEncouragement; }
    // What the stores hold; a later time of another application wins.
    void setLastEncouragement(const QDateTime &time) { m_lastEncouragement = time; }
    void mergeLastEncouragement(const QDateTime &time);

    // Arms the timer for delay() of \a situation, its last encouragement
    // and its now this planner's, or stops it. Every call starts the delay over.
    void plan(Situation situation);
    void stop() { m_steps.stop(); }

    // Fires when the user is to be encouraged; arm and stop it through this class.
    QTimer *timer() { return &m_timer; }
    const SteppedTimer &steps() const { return m_steps; }

private:
    Q_DISABLE_COPY(EncouragementPlanner)

    QTimer m_timer;
    SteppedTimer m_steps { &m_timer };
    QDateTime m_lastEncouragement;
};

} // namespace Ambrix

#endif
