// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

using namespace Ambrix;

// Submission is not wired up yet: nothing is armed and nothing is sent.

void ProviderPrivate::scheduleNextSubmission(qint64 minTime)
{
    Q_UNUSED(minTime);
    submissionTimer.stop();
}

void ProviderPrivate::submit()
{
}

void ProviderPrivate::probeServer(const QUrl &url)
{
    Q_UNUSED(url);
}

void ProviderPrivate::onProbeReply(QNetworkReply *reply)
{
    Q_UNUSED(reply);
}

void ProviderPrivate::postPayload(const QUrl &url)
{
    Q_UNUSED(url);
}

void ProviderPrivate::onSubmitReply(QNetworkReply *reply)
{
    Q_UNUSED(reply);
}

void ProviderPrivate::recordAudit(const QDateTime &time)
{
    Q_UNUSED(time);
}
