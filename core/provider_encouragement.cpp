// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "storewriter_p.h"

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
    const qint64 delay = encouragement.delay({ startCount, totalUsageSeconds(), telemetryMode, highestSourceMode(),
                                               surveyInterval, lastEncouragementTime,
                                               QDateTime::currentDateTime() });
    // Far beyond a timer's range once an interval of 25 days or more is counted
    // from a recent encouragement; the stepped timer arms that without overflow.
    if (delay >= 0)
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
