// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "serverreply_p.h"
#include "submissionprotocol_p.h"
#include "surveyinfo.h"
#include "version_p.h"

#include <QtCore/QIODevice>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <cstring>

using namespace Ambrix;

namespace {

const QByteArray userAgent = QByteArrayLiteral("Ambrix/" AMBRIX_VERSION_STRING);
constexpr int maxRedirects = 19;
// Enough of an error page to say what went wrong; the rest is discarded.
constexpr qsizetype warningBodyBytes = 1024;
// How long the survey check may hold the event loop before it lets others run.
constexpr qint64 surveyStepMs = 5;
// What the network thread may read ahead of this thread for one reply.
constexpr qint64 readBufferBytes = 64 * 1024;
// Longer than any address a server means to send the client to.
constexpr qsizetype maxLocationBytes = 8 * 1024;
// Consecutive failures wait 2, 4, 8 ... minutes, at most a day.
constexpr int maxBackoffMinutes = 24 * 60;

// The payload, read once. Qt sends a POST again within one attempt when the
// server closed the connection before answering; it rewinds the body first,
// as it does for a 307 or 308 answer, which is followed here as a new
// request. A rewound body reads as an error, so such a second request fails
// before its payload leaves, and the attempt's retry sends it with the same
// Idempotency-Key.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(const QByteArray &data)
        : m_data(data)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override
    {
        m_rewound = true;
        return true;
    }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_rewound)
            return -1;
        const qint64 size = std::min<qint64>(maxSize, m_data.size() - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(size));
        m_read += size;
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
    qint64 m_read = 0;
    bool m_rewound = false;
};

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
    return std::min(minutes * 2, maxBackoffMinutes);
}

// Both requests identify the library and give up on a stalled server. No
// connection is kept for a later request: a POST then always goes out on a
// fresh one, where a hang-up means the server had it, never a stale idle
// connection that Qt would need to send it again on.
QNetworkRequest submissionRequest(const QUrl &url, int transferTimeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    request.setTransferTimeout(transferTimeout);
    return request;
}

// Where a failed attempt went and when the next one will be made.
QByteArray failureContext(const QUrl &address, const QDateTime &next)
{
    return "- address " + address.toEncoded(QUrl::RemoveUserInfo) + ", next attempt "
        + (next.isValid() ? "at " + next.toString(Qt::ISODate).toLatin1() : QByteArray("not planned"));
}

int httpStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

QDateTime ProviderPrivate::scheduleNextSubmission(qint64 minTime, qint64 settleMs)
{
    submissionSteps.stop();
    if (minTime == 0)
        backoffMinutes = -1;
    if (!q->isEnabled())
        return QDateTime();
    // Nothing to send and nothing to receive.
    if (telemetryMode == Provider::NoTelemetry && surveyInterval < 0)
        return QDateTime();
    if (submissionInterval < 1) {
        if (!toldNeverSubmits) {
            toldNeverSubmits = true;
            qCInfo(lcAmbrix) << "The submission interval is" << submissionInterval
                             << "days: the provider never submits by itself, only when submit() is called";
        }
        return QDateTime();
    }

    const QDateTime now = QDateTime::currentDateTime();
    qint64 delay = 0;
    if (lastSubmitTime.isValid())
        delay = now.msecsTo(lastSubmitTime.addDays(submissionInterval));
    delay = std::max({ delay, minTime, settleMs });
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
    // A retry is the same submission to the server, which stores it once.
    if (submissionKey.isEmpty())
        submissionKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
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
    reply->setReadBufferSize(readBufferBytes);
    attemptReply = reply;
    answerBody.clear();
    probeCutShort = false;
    // Only what a warning needs is kept; a probe answer has nothing else to
    // say, so once that much has come its status decides, however long the
    // body would go on.
    QObject::connect(reply, &QNetworkReply::readyRead, q, [this, reply] {
        answerBody += reply->read(warningBodyBytes - answerBody.size());
        if (answerBody.size() >= warningBodyBytes && !probeCutShort) {
            probeCutShort = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { onProbeReply(reply); });
}

void ProviderPrivate::onProbeReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != attemptReply)
        return;
    const int status = httpStatus(reply);
    const bool failed = probeCutShort ? status >= 400 || attemptTimedOut : reply->error() != QNetworkReply::NoError;
    if (failed) {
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
    request.setRawHeader(SubmissionProtocol::idempotencyKeyHeader, submissionKey);
    request.setHeader(QNetworkRequest::ContentLengthHeader, postedBytes);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *body = new OneShotBody(payload);
    QNetworkReply *reply = networkAccessManager->post(request, body);
    body->setParent(reply);
    reply->setReadBufferSize(readBufferBytes);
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
    backoffMinutes = -1;
    submissionKey.clear();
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
    qCInfo(lcAmbrix) << "Submitted" << postedBytes << "bytes of user feedback to"
                     << reply->url().toString(QUrl::RemoveUserInfo);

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
    const int status = httpStatus(reply);
    const QByteArray locationHeader = reply->rawHeader(QByteArrayLiteral("Location"));
    const QUrl location = locationHeader.size() <= maxLocationBytes
        ? reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl()
        : QUrl();
    *target = QUrl();
    const QString from = reply->url().toString(QUrl::RemoveUserInfo);
    if (!location.isValid()) {
        if (status < 300 || status > 399)
            return false;
        // Nothing was accepted: a redirect that leads nowhere is no success.
        qCWarning(lcAmbrix) << "Redirect" << status << "from" << from << "without a usable Location";
        return true;
    }
    const QUrl resolved = reply->url().resolved(location);
    const QString to = resolved.toString(QUrl::RemoveUserInfo);
    if (redirectCount++ >= maxRedirects) {
        qCWarning(lcAmbrix) << "Redirect loop on" << to;
        return true;
    }
    const QString scheme = resolved.scheme();
    // Anything else would open local files or data, not a server.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << from << "to" << to
                            << "which is neither http nor https";
        return true;
    }
    // The payload never leaves in clear text once the application asked for TLS.
    if (reply->url().scheme() == QLatin1String("https") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << from << "to" << to << "without TLS";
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
    if (probeCutShort)
        return QStringLiteral("HTTP status %1").arg(httpStatus(reply));
    // Qt names the address with its credentials.
    const QUrl url = reply->url();
    return reply->errorString().replace(url.toString(), url.toString(QUrl::RemoveUserInfo));
}

void ProviderPrivate::endAttempt(bool success)
{
    attemptReply = nullptr;
    attemptDeadline.stop();
    answerBody.clear();
    postedReport.clear();
    Q_EMIT q->submissionFinished(success);
}
