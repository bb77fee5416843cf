// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "serverreply_p.h"
#include "submissionprotocol_p.h"
#include "surveyinfo.h"
#include "version_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

using namespace Ambrix;

namespace {

const QByteArray userAgent = QByteArrayLiteral("Ambrix/" AMBRIX_VERSION_STRING);
constexpr int maxRedirects = 19;
// Enough of an error page to say what went wrong; the rest is discarded.
constexpr qsizetype warningBodyBytes = 1024;
// How long the survey check may hold the event loop before it lets others run.
constexpr qint64 surveyStepMs = 5;

QUrl submissionUrl(const QUrl &server, const QString &productId)
{
    QString path = server.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += SubmissionProtocol::submitPath + productId;
    QUrl url = server;
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

int doubledBackoff(int minutes)
{
    if (minutes < 1)
        return 2;
    // Saturates instead of overflowing after some thirty failures in a row.
    return minutes > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                          : minutes * 2;
}

// Both requests identify the library and give up on a stalled server.
QNetworkRequest submissionRequest(const QUrl &url, int transferTimeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(transferTimeout);
    return request;
}

// Where a failed attempt went and when the next one will be made.
QByteArray failureContext(const QUrl &address, const QDateTime &next)
{
    return "- address " + address.toEncoded() + ", next attempt "
        + (next.isValid() ? "at " + next.toString(Qt::ISODate).toLatin1() : QByteArray("not planned"));
}

} // namespace

QDateTime ProviderPrivate::scheduleNextSubmission(qint64 minTime)
{
    submissionSteps.stop();
    if (!q->isEnabled())
        return QDateTime();
    if (submissionInterval < 1)
        return QDateTime();
    // Nothing to send and nothing to receive.
    if (telemetryMode == Provider::NoTelemetry && surveyInterval < 0)
        return QDateTime();
    if (minTime == 0)
        backoffMinutes = -1;

    const QDateTime now = QDateTime::currentDateTime();
    qint64 delay = 0;
    if (lastSubmitTime.isValid())
        delay = now.msecsTo(lastSubmitTime.addDays(submissionInterval));
    delay = std::max(delay, minTime);
    if (retryNotBefore.isValid())
        delay = std::max(delay, now.msecsTo(retryNotBefore));
    submissionSteps.start(delay);
    return now.addMSecs(std::max<qint64>(delay, 0));
}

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
    if (attemptReply) {
        qCDebug(lcAmbrix) << "A submission is in progress; this call joins it";
        return;
    }

    if (!networkAccessManager) {
        networkAccessManager = new QNetworkAccessManager(q);
        // Redirects are followed here, with the limit and the scheme checks below.
        networkAccessManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    redirectCount = 0;
    attemptTimedOut = false;
    attemptDeadline.start(attemptDeadlineMs);
    probeServer(submissionUrl(serverUrl, productId));
}

void ProviderPrivate::onAttemptDeadline()
{
    if (!attemptReply)
        return;
    attemptTimedOut = true;
    // Finishes the reply with an error, which fails the attempt.
    attemptReply->abort();
}

void ProviderPrivate::probeServer(const QUrl &url)
{
    QNetworkReply *reply = networkAccessManager->get(submissionRequest(url, transferTimeout));
    attemptReply = reply;
    answerBody.clear();
    // Only what a warning needs is kept; a probe answer has nothing else to say.
    QObject::connect(reply, &QNetworkReply::readyRead, q, [this, reply] {
        const QByteArray chunk = reply->readAll();
        if (answerBody.size() < warningBodyBytes)
            answerBody += chunk.left(warningBodyBytes - answerBody.size());
    });
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { onProbeReply(reply); });
}

void ProviderPrivate::onProbeReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != attemptReply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        backoffMinutes = doubledBackoff(backoffMinutes);
        const QDateTime next = retryAfterFailure(reply);
        qCWarning(lcAmbrix) << "failed to probe user feedback submission interface:" << attemptError(reply)
                            << answerBody << failureContext(reply->url(), next).constData();
        endAttempt(false);
        return;
    }
    QUrl target;
    if (followRedirect(reply, &target)) {
        if (target.isValid())
            probeServer(target);
        else
            endAttempt(false);
        return;
    }
    postPayload(reply->url());
}

void ProviderPrivate::postPayload(const QUrl &url)
{
    QNetworkRequest request = submissionRequest(url, transferTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The audit record shows exactly what this request sends.
    postedReport = reportedSources(dataSources, telemetryMode);
    const QByteArray payload = payloadDocument(postedReport);
    postedBytes = payload.size();
    QNetworkReply *reply = networkAccessManager->post(request, payload);
    attemptReply = reply;
    answerBody.clear();
    answerTooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, q, [this, reply] {
        if (answerTooLarge)
            return;
        answerBody += reply->readAll();
        if (answerBody.size() > ServerReply::maxAnswerBytes) {
            answerTooLarge = true;
            answerBody.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { onSubmitReply(reply); });
}

void ProviderPrivate::onSubmitReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != attemptReply)
        return;
    if (reply->isOpen() && !answerTooLarge)
        answerBody += reply->readAll();
    if (answerBody.size() > ServerReply::maxAnswerBytes) {
        answerTooLarge = true;
        answerBody.clear();
    }
    if (reply->error() != QNetworkReply::NoError || answerTooLarge) {
        backoffMinutes = doubledBackoff(backoffMinutes);
        const QDateTime next = retryAfterFailure(reply);
        qCWarning(lcAmbrix) << "failed to submit user feedback:" << attemptError(reply)
                            << answerBody.left(warningBodyBytes)
                            << ". Calling scheduleNextSubmission with minTime" << backoffMinutes << "minutes"
                            << failureContext(reply->url(), next).constData();
        endAttempt(false);
        return;
    }
    QUrl target;
    if (followRedirect(reply, &target)) {
        if (target.isValid())
            postPayload(target);
        else
            endAttempt(false);
        return;
    }

    lastSubmitTime = QDateTime::currentDateTime();
    retryNotBefore = QDateTime();
    SettingsStore::withProduct(productId, [this](QSettings *settings) {
        settings->setValue(SettingsStore::keyPath(SettingsStore::Key::LastSubmission), lastSubmitTime);
        recordAudit(lastSubmitTime, postedReport);
        const QList<AbstractDataSource *> sources = dataSources;
        for (AbstractDataSource *source : sources) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->reset(settings);
            settings->endGroup();
        }
    });
    qCInfo(lcAmbrix) << "Submitted" << postedBytes << "bytes of user feedback to" << reply->url().toString();

    const ServerReply answer = ServerReply::fromBody(std::exchange(answerBody, QByteArray()));
    attemptReply = nullptr;
    attemptDeadline.stop();
    postedReport.clear();
    scheduleNextSubmission(0);

    pendingSurveys = QJsonArray();
    nextSurvey = 0;
    ++surveyAnswer;
    if (answer.hasSurveys && surveyInterval >= 0) {
        qCDebug(lcAmbrix) << "received" << answer.surveys.size() << "surveys";
        pendingSurveys = answer.surveys;
    }
    examineSurveys();
}

/*!
    Offers the surveys of the last answer to selectSurvey() in the server's
    order until one is taken, then reports the submission as finished. Long
    lists are looked at in steps, so the event loop keeps running between them.
*/
void ProviderPrivate::examineSurveys()
{
    // A receiver of surveyAvailable may delete the provider.
    const QPointer<Provider> alive(q);
    QElapsedTimer step;
    step.start();
    const bool enabled = q->isEnabled();
    while (nextSurvey < pendingSurveys.size()) {
        const SurveyInfo survey = SurveyInfo::fromJson(pendingSurveys.at(nextSurvey++).toObject());
        if (selectSurvey(survey, enabled)) {
            if (!alive)
                return;
            pendingSurveys = QJsonArray();
            break;
        }
        if (!alive)
            return;
        if (nextSurvey < pendingSurveys.size() && step.elapsed() >= surveyStepMs) {
            // A newer answer replaces this one's rest.
            QMetaObject::invokeMethod(q, [this, answer = surveyAnswer] {
                if (answer == surveyAnswer)
                    examineSurveys();
            }, Qt::QueuedConnection);
            return;
        }
    }
    pendingSurveys = QJsonArray();
    Q_EMIT q->submissionFinished(true);
}

/*!
    Decides on a redirect answer. Returns false when \a reply is no redirect.
    Otherwise \a target is the next address, or invalid when the attempt ends
    here: past the redirect limit, to a scheme other than http and https, or on
    a way from https to plain text.
*/
bool ProviderPrivate::followRedirect(QNetworkReply *reply, QUrl *target)
{
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!location.isValid())
        return false;
    const QUrl resolved = reply->url().resolved(location);
    *target = QUrl();
    if (redirectCount++ >= maxRedirects) {
        qCWarning(lcAmbrix) << "Redirect loop on" << resolved.toString();
        return true;
    }
    const QString scheme = resolved.scheme();
    // Anything else would open local files or data, not a server.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << reply->url().toString() << "to"
                            << resolved.toString() << "which is neither http nor https";
        return true;
    }
    // The payload never leaves in clear text once the application asked for TLS.
    if (reply->url().scheme() == QLatin1String("https") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << reply->url().toString()
                            << "to" << resolved.toString() << "without TLS";
        return true;
    }
    *target = resolved;
    return true;
}

// Arms the retry of a failed attempt, no earlier than a Retry-After of the
// server asks; returns when it will be made.
QDateTime ProviderPrivate::retryAfterFailure(QNetworkReply *reply)
{
    const QDateTime serverWish = ServerReply::retryAfter(reply->rawHeader(QByteArrayLiteral("Retry-After")));
    if (serverWish.isValid())
        retryNotBefore = serverWish;
    return scheduleNextSubmission(qint64(backoffMinutes) * 60000);
}

QString ProviderPrivate::attemptError(QNetworkReply *reply) const
{
    if (attemptTimedOut)
        return QStringLiteral("no answer within %1 seconds").arg(attemptDeadlineMs / 1000);
    if (answerTooLarge)
        return QStringLiteral("answer larger than %1 bytes").arg(ServerReply::maxAnswerBytes);
    return reply->errorString();
}

void ProviderPrivate::endAttempt(bool success)
{
    attemptReply = nullptr;
    attemptDeadline.stop();
    answerBody.clear();
    postedReport.clear();
    Q_EMIT q->submissionFinished(success);
}
