// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "surveyinfo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

using namespace Ambrix;

namespace {

const QByteArray userAgent = QByteArrayLiteral("Ambrix/6.4.0");
constexpr int maxRedirects = 19;
// However long a server asks us to wait, a week later it is asked again.
constexpr qint64 maxRetryAfterSeconds = 7 * 24 * 3600;

QUrl submissionUrl(const QUrl &server, const QString &productId)
{
    QString path = server.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QLatin1String("receiver/submit/") + productId;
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

int monthOf(const QByteArray &name)
{
    static const char *const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (int i = 0; i < 12; ++i) {
        if (name == months[i])
            return i + 1;
    }
    return 0;
}

QDateTime httpDate(int year, const QByteArray &month, const QByteArray &day, const QByteArray &time)
{
    bool dayOk = false;
    const QDate date(year, monthOf(month), day.toInt(&dayOk));
    const QTime clock = QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss"));
    if (!dayOk || !date.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(date, clock, Qt::UTC);
}

// The three date forms HTTP allows: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
QDateTime parseHttpDate(const QByteArray &text)
{
    const QList<QByteArray> parts = text.simplified().split(' ');
    bool ok = false;
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == "GMT") {
        const int year = parts[3].toInt(&ok);
        return ok && parts[3].size() == 4 ? httpDate(year, parts[2], parts[1], parts[4]) : QDateTime();
    }
    if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == "GMT") {
        const QList<QByteArray> date = parts[1].split('-');
        if (date.size() != 3 || date[2].size() != 2)
            return QDateTime();
        int year = date[2].toInt(&ok);
        if (!ok)
            return QDateTime();
        // A two-digit year more than fifty years ahead lies in the past century.
        year += 2000;
        if (year > QDate::currentDate().year() + 50)
            year -= 100;
        return httpDate(year, date[1], date[0], parts[2]);
    }
    if (parts.size() == 5) {
        const int year = parts[4].toInt(&ok);
        return ok && parts[4].size() == 4 ? httpDate(year, parts[1], parts[2], parts[3]) : QDateTime();
    }
    return QDateTime();
}

// When the server's Retry-After allows the next attempt; invalid without a usable header.
QDateTime retryAfterTime(const QByteArray &header)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return QDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime time;
    if (std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        const qint64 seconds = value.size() > 9 ? maxRetryAfterSeconds : value.toLongLong();
        time = now.addSecs(std::min(seconds, maxRetryAfterSeconds));
    } else {
        time = parseHttpDate(value);
    }
    if (!time.isValid() || time <= now)
        return QDateTime();
    return std::min(time, now.addSecs(maxRetryAfterSeconds));
}

// Both requests identify the library and give up on a stalled server.
QNetworkRequest submissionRequest(const QUrl &url, int transferTimeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(transferTimeout);
    return request;
}

// What the server said; an aborted reply (a timeout) has nothing to read.
QByteArray replyBody(QNetworkReply *reply)
{
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

} // namespace

void ProviderPrivate::scheduleNextSubmission(qint64 minTime)
{
    submissionSteps.stop();
    if (!q->isEnabled())
        return;
    if (submissionInterval < 1)
        return;
    // Nothing to send and nothing to receive.
    if (telemetryMode == Provider::NoTelemetry && surveyInterval < 0)
        return;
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
}

void ProviderPrivate::submit()
{
    if (!q->isEnabled()) {
        qCWarning(lcAmbrix) << "Global kill switch is enabled";
        return;
    }
    if (productId.isEmpty()) {
        qCWarning(lcAmbrix) << "No productId specified!";
        return;
    }
    if (!serverUrl.isValid()) {
        qCWarning(lcAmbrix) << "No feedback server URL specified!";
        return;
    }

    if (!networkAccessManager) {
        networkAccessManager = new QNetworkAccessManager(q);
        // Redirects are followed here, with the limit and the TLS check below.
        networkAccessManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    redirectCount = 0;
    probeServer(submissionUrl(serverUrl, productId));
}

void ProviderPrivate::probeServer(const QUrl &url)
{
    QNetworkReply *reply = networkAccessManager->get(submissionRequest(url, transferTimeout));
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { onProbeReply(reply); });
}

void ProviderPrivate::onProbeReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcAmbrix) << "failed to probe user feedback submission interface:"
                            << reply->errorString() << replyBody(reply);
        backoffMinutes = doubledBackoff(backoffMinutes);
        retryAfterFailure(reply);
        return;
    }
    QUrl target;
    if (followRedirect(reply, &target)) {
        if (target.isValid())
            probeServer(target);
        return;
    }
    postPayload(reply->url());
}

void ProviderPrivate::postPayload(const QUrl &url)
{
    QNetworkRequest request = submissionRequest(url, transferTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = networkAccessManager->post(request, jsonData(telemetryMode));
    QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { onSubmitReply(reply); });
}

void ProviderPrivate::onSubmitReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        backoffMinutes = doubledBackoff(backoffMinutes);
        qCWarning(lcAmbrix) << "failed to submit user feedback:" << reply->errorString()
                            << replyBody(reply) << ". Calling scheduleNextSubmission with minTime"
                            << backoffMinutes << "minutes";
        retryAfterFailure(reply);
        return;
    }
    QUrl target;
    if (followRedirect(reply, &target)) {
        if (target.isValid())
            postPayload(target);
        return;
    }

    lastSubmitTime = QDateTime::currentDateTime();
    retryNotBefore = QDateTime();
    SettingsStore::withProduct(productId, [this](QSettings *settings) {
        settings->setValue(SettingsStore::keyPath(SettingsStore::Key::LastSubmission), lastSubmitTime);
        recordAudit(lastSubmitTime);
        const QList<AbstractDataSource *> sources = dataSources;
        for (AbstractDataSource *source : sources) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->reset(settings);
            settings->endGroup();
        }
    });

    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (answer.contains(QLatin1String("surveys")) && surveyInterval >= 0) {
        const QJsonArray surveys = answer.value(QLatin1String("surveys")).toArray();
        qCDebug(lcAmbrix) << "received" << surveys.size() << "surveys";
        // A receiver of surveyAvailable may delete the provider.
        const QPointer<Provider> alive(q);
        for (const QJsonValue &survey : surveys) {
            if (selectSurvey(SurveyInfo::fromJson(survey.toObject())))
                break;
        }
        if (!alive)
            return;
    }
    scheduleNextSubmission(0);
}

/*!
    Decides on a redirect answer. Returns false when \a reply is no redirect.
    Otherwise \a target is the next address, or invalid when the attempt ends
    here: past the redirect limit, or on a way from https to plain text.
*/
bool ProviderPrivate::followRedirect(QNetworkReply *reply, QUrl *target)
{
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!location.isValid())
        return false;
    const QUrl resolved = reply->url().resolved(location);
    if (redirectCount++ >= maxRedirects) {
        qCWarning(lcAmbrix) << "Redirect loop on" << resolved.toString();
        *target = QUrl();
        return true;
    }
    // The payload never leaves in clear text once the application asked for TLS.
    if (reply->url().scheme() == QLatin1String("https")
        && resolved.scheme() != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << reply->url().toString()
                            << "to" << resolved.toString() << "without TLS";
        *target = QUrl();
        return true;
    }
    *target = resolved;
    return true;
}

// Arms the retry of a failed attempt, no earlier than a Retry-After of the server asks.
void ProviderPrivate::retryAfterFailure(QNetworkReply *reply)
{
    const QDateTime serverWish = retryAfterTime(reply->rawHeader(QByteArrayLiteral("Retry-After")));
    if (serverWish.isValid())
        retryNotBefore = serverWish;
    scheduleNextSubmission(qint64(backoffMinutes) * 60000);
}
