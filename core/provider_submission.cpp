// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "serverreply_p.h"
#include "submissionprotocol_p.h"
#include "surveyinfo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QUuid>

using namespace Ambrix;

namespace {

// Appends the submit path and the product identifier to whatever path the server URL has. The
// slash is added only when absent, so "/feedback" and "/feedback/" lead to the same address.
QUrl submissionUrl(const QUrl &server, const QString &productId)
{
    // The path is read decoded and written back with DecodedMode, so a percent sign in the product
    // identifier is taken literally and encoded once.
    QString path = server.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += SubmissionProtocol::submitPath + productId;
    QUrl url = server;
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

// Where a failed attempt went and when the next one will be made.
QByteArray failureContext(const QUrl &address, const QDateTime &next)
{
    // User name and password are stripped from the address so that they do not end up in the log.
    return "- address " + address.toEncoded(QUrl::RemoveUserInfo) + ", next attempt "
        + (next.isValid() ? "at " + next.toLocalTime().toString(Qt::ISODate).toLatin1() : QByteArray("not planned"));
}

} // namespace

// Replaces any planned submission: the timer is stopped first, and each early return leaves it
// stopped and gives an invalid time, which failureContext() words as "not planned".
QDateTime ProviderPrivate::scheduleNextSubmission(qint64 minTime, qint64 settleMs)
{
    schedule.stop();
    // Zero means the call does not follow a failure, so the accumulated backoff is dropped.
    // onAttemptFinished() passes the backoff itself after a failure.
    if (minTime == 0)
        schedule.clearBackoff();
    // Nothing is ever armed then, whatever the switch says.
    if (submissionInterval < 1 && toldNeverSubmits)
        return QDateTime();
    if (!q->isEnabled())
        return QDateTime();
    // Nothing to send and nothing to receive.
    if (telemetryMode == Provider::NoTelemetry && surveyInterval < 0)
        return QDateTime();
    if (submissionInterval < 1) {
        // The flag limits the message to one appearance: while it is set and the interval stays
        // below 1, later calls return at the check further up.
        if (!toldNeverSubmits) {
            toldNeverSubmits = true;
            qCInfo(lcAmbrix) << "The submission interval is" << submissionInterval
                             << "days: the provider never submits by itself, only when submit() is called";
        }
        return QDateTime();
    }
    // Both values are lower bounds and the longer one wins: 0 and 1000 give 1000, a backoff of
    // 120000 with no settling time gives 120000.
    return schedule.arm(submissionInterval, std::max(minTime, settleMs));
}

// Each failed precondition is answered at once with submissionFinished(false) and leaves the
// schedule as it is. These checks come before the one for a running attempt, so a call that fails
// them does not join it.
void ProviderPrivate::submit()
{
    if (!q->isEnabled()) {
        qCWarning(lcAmbrix) << "Global kill switch is enabled";
        Q_EMIT q->submissionFinished(false);
        return;
    }
    if (productId.isEmpty()) {
        qCWarning(lcAmbrix) << "No productId specified!";
        Q_EMIT q->submissionFinished(false);
        return;
    }
    if (!serverUrl.isValid()) {
        qCWarning(lcAmbrix) << "No feedback server URL specified!";
        Q_EMIT q->submissionFinished(false);
        return;
    }
    // The user shares nothing and takes no surveys: the server hears nothing.
    if (telemetryMode == Provider::NoTelemetry && surveyInterval < 0) {
        qCInfo(lcAmbrix) << "Nothing to submit: the telemetry mode is NoTelemetry and surveys are off";
        Q_EMIT q->submissionFinished(false);
        return;
    }
    // One attempt at a time; its end answers every call made meanwhile.
    if (attempt.isRunning()) {
        qCDebug(lcAmbrix) << "A submission is in progress; this call joins it";
        return;
    }
    // A retry is the same submission to the server, which stores it once.
    if (submissionKey.isEmpty())
        submissionKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // The function reads the sources and the mode when the attempt calls it, not when submit()
    // runs.
    attempt.start(submissionUrl(serverUrl, productId), submissionKey,
                  [this] { return reportedSources(dataSources, telemetryMode); });
}

// Ends an attempt in one of three ways. A refusal and a failure both keep submissionKey, so the
// next attempt counts as the same submission; only success clears it.
void ProviderPrivate::onAttemptFinished(const SubmissionAttempt::Outcome &outcome)
{
    using Outcome = SubmissionAttempt::Outcome;
    // A refusal neither adds to the backoff nor plans another attempt here.
    if (outcome.kind == Outcome::Refused) {
        Q_EMIT q->submissionFinished(false);
        return;
    }
    if (outcome.kind == Outcome::Failed) {
        // The failure is counted first, since its result is the minimum wait for the new schedule,
        // and the log message then needs the time that schedule returned.
        const qint64 backoff = schedule.failed(outcome.retryAfter);
        const QDateTime next = scheduleNextSubmission(backoff);
        const QByteArray context = failureContext(outcome.address, next);
        if (outcome.stage == SubmissionAttempt::Stage::Probe)
            qCWarning(lcAmbrix) << "failed to probe user feedback submission interface:" << outcome.error
                                << outcome.body << context.constData();
        else
            qCWarning(lcAmbrix) << "failed to submit user feedback:" << outcome.error << outcome.body
                                << ". Calling scheduleNextSubmission with minTime" << schedule.backoffMinutes()
                                << "minutes" << context.constData();
        Q_EMIT q->submissionFinished(false);
        return;
    }

    // The time zone is looked up once: the store and the audit log keep local time.
    const QDateTime instant = QDateTime::currentDateTimeUtc();
    const QDateTime now = instant.toLocalTime();
    schedule.succeeded(instant);
    submissionKey.clear();
    SettingsStore::withProduct(productId, [this, &outcome, &now](QSettings *settings) {
        settings->setValue(SettingsStore::keyPath(SettingsStore::Key::LastSubmission), now);
        recordAudit(settings, now, outcome.report);
        // Iterating over a copy keeps the loop valid should a source's reset() lead to a change of
        // the registered list.
        const QList<AbstractDataSource *> sources = dataSources;
        for (AbstractDataSource *source : sources) {
            // Each source resets inside its own group, so one that removes everything in the
            // current group, as RatioBookkeeping::reset() does, leaves the other settings alone.
            // Without the matching endGroup() the next group would nest in this one. Sources that
            // the mode kept out of the report are reset too.
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->reset(settings);
            settings->endGroup();
        }
    });
    qCInfo(lcAmbrix) << "Submitted" << outcome.postedBytes << "bytes of user feedback to"
                     << outcome.address.toString(QUrl::RemoveUserInfo);

    const ServerReply answer = ServerReply::fromBody(outcome.body);
    // The next submission is planned before any survey is announced, so receivers of the signals
    // that follow find the schedule already renewed.
    scheduleNextSubmission(0);

    // Stays empty when surveys are off or none came; examine() is still called, because
    // submissionFinished(true) is emitted through the stepper.
    QJsonArray offered;
    if (answer.hasSurveys && surveyInterval >= 0) {
        qCDebug(lcAmbrix) << "received" << answer.surveys.size() << "surveys";
        offered = answer.surveys;
    }
    // Reports the submission as finished once the surveys are looked at.
    surveyStepper.examine(offered);
}
