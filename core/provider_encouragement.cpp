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
    if (!q->isEnabled()) {
        encouragement.stop();
        return;
    }
    EncouragementPlanner::Situation situation;
    situation.startCount = startCount;
    situation.usageSeconds = totalUsageSeconds();
    situation.mode = telemetryMode;
    situation.highestMode = highestSourceMode();
    situation.surveyInterval = surveyInterval;
    encouragement.plan(situation);
}

/*!
    Records the encouragement in both stores first, so that a receiver that
    reads them, or another application started meanwhile, already sees it. The
    timer is not re-armed: the next planning decides about a repetition.
*/
void ProviderPrivate::fireEncouragement()
{
    const QDateTime now = QDateTime::currentDateTime();
    encouragement.setLastEncouragement(now);
    writeProductValue(SettingsStore::Key::LastEncouragement, now);
    SettingsStore::writeGlobal(SettingsStore::Key::LastEncouragement, now);
    StoreWriter::instance()->drain();
    Q_EMIT q->showEncouragementMessage();
}
