// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "storewriter_p.h"

#include <algorithm>

using namespace Ambrix;

/*!
    Decides from the thresholds and the user's current choices whether, and
    when, to encourage the user, and re-arms the encouragement timer. Every
    call starts the delay over.
*/
void ProviderPrivate::planEncouragement()
{
    encouragementSteps.stop();

    if (!q->isEnabled())
        return;

    // Encouraged before and no repetition wanted.
    if (lastEncouragementTime.isValid() && encouragementInterval < 1)
        return;

    if (encouragementStarts < 0 && encouragementTime < 0)
        return;
    if (startCount < encouragementStarts)
        return;

    // Already shares everything the sources offer and takes every survey.
    if (telemetryMode >= highestSourceMode() && surveyInterval == 0)
        return;

    // Encouraged before and now takes part in something: leave the user be.
    if (lastEncouragementTime.isValid()
        && (telemetryMode > Provider::NoTelemetry || surveyInterval >= 0))
        return;

    qint64 delay = encouragementDelay;
    if (encouragementTime >= 1)
        delay = std::max<qint64>(delay, qint64(encouragementTime) - totalUsageSeconds());
    if (lastEncouragementTime.isValid()) {
        const QDateTime next = lastEncouragementTime.addDays(encouragementInterval);
        delay = std::max(delay, QDateTime::currentDateTime().secsTo(next));
    }

    // Far beyond a timer's range once an interval of 25 days or more is counted
    // from a recent encouragement; the stepped timer arms that without overflow.
    encouragementSteps.start(delay * 1000);
}

/*!
    Records the encouragement in both stores first, so that a receiver that
    reads them, or another application started meanwhile, already sees it. The
    timer is not re-armed: the next planning decides about a repetition.
*/
void ProviderPrivate::fireEncouragement()
{
    lastEncouragementTime = QDateTime::currentDateTime();
    writeProductValue(SettingsStore::Key::LastEncouragement, lastEncouragementTime);
    SettingsStore::writeGlobal(SettingsStore::Key::LastEncouragement, lastEncouragementTime);
    StoreWriter::instance()->drain();
    Q_EMIT q->showEncouragementMessage();
}
