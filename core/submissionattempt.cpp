// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "submissionattempt_p.h"

#include "logging_p.h"
#include "serverreply_p.h"
#include "submissionprotocol_p.h"
#include "version_p.h"

#include <QtCore/QIODevice>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <cstring>

namespace Ambrix {

namespace {

const QByteArray userAgent = QByteArrayLiteral("Ambrix/" AMBRIX_VERSION_STRING);
constexpr int maxRedirects = 19;
// Enough of an error page to say what went wrong; the rest is discarded.
constexpr qsizetype warningBodyBytes = 1024;
// What the network thread may read ahead of this thread for one reply.
constexpr qint64 readBufferBytes = 64 * 1024;
// Longer than any address a server means to send the client to.
constexpr qsizetype maxLocationBytes = 8 * 1024;

// The payload, read once. Qt sends a POST again within one attempt when the
// server closed the connection before answering; it rewinds the body first,
// as it does for a 307 or 308 answer, which is followed here as a new
// request. A rewound body reads as an error, so such a second request fails
// before its payload leaves, and the attempt's retry sends it with the same
// Idempotency-Key. (A kept-alive connection that the server closes just as
// the POST goes out fails the attempt the same way; it is retried later.)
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

// Both requests identify the library.
QNetworkRequest submissionRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return request;
}

int httpStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

SubmissionAttempt::Outcome outcomeOf(SubmissionAttempt::Outcome::Kind kind, SubmissionAttempt::Stage stage,
                                     QNetworkReply *reply)
{
    SubmissionAttempt::Outcome outcome;
    outcome.kind = kind;
    outcome.stage = stage;
    outcome.address = reply->url();
    return outcome;
}

} // namespace

SubmissionAttempt::SubmissionAttempt(Finished finished, QObject *parent)
    : QObject(parent)
    , m_finished(std::move(finished))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_timedOut = true;
        // Finishes the reply with an error, which fails the attempt.
        m_reply->abort();
    });
    // Qt's own transfer timeout restarts itself through a queued call on
    // every progress signal; a look once per timeout costs nothing per byte.
    connect(&m_stallCheck, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        if (m_received != m_receivedAtLastLook) {
            m_receivedAtLastLook = m_received;
            return;
        }
        m_stalled = true;
        m_reply->abort();
    });
}

SubmissionAttempt::~SubmissionAttempt() = default;

void SubmissionAttempt::start(const QUrl &url, const QByteArray &key, Report report)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Redirects are followed here, with the limit and the scheme checks below.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    m_key = key;
    m_report = std::move(report);
    m_redirects = 0;
    m_timedOut = false;
    m_stalled = false;
    m_deadline.start(m_deadlineMs);
    probe(url);
}

void SubmissionAttempt::probe(const QUrl &url)
{
    QNetworkReply *reply = m_network->get(submissionRequest(url));
    reply->setReadBufferSize(readBufferBytes);
    watch(reply);
    m_body.clear();
    m_cutShort = false;
    // Only what a warning needs is kept; a probe answer has nothing else to
    // say, so once that much has come its status decides, however long the
    // body would go on.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const qsizetype before = m_body.size();
        m_body += reply->read(warningBodyBytes - m_body.size());
        m_received += m_body.size() - before;
        if (m_body.size() >= warningBodyBytes && !m_cutShort) {
            m_cutShort = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onProbeFinished(reply); });
}

void SubmissionAttempt::onProbeFinished(QNetworkReply *reply)
{
    retire(reply);
    if (reply != m_reply)
        return;
    const bool failed = m_cutShort ? httpStatus(reply) >= 400 || m_timedOut : reply->error() != QNetworkReply::NoError;
    if (failed) {
        fail(reply, Stage::Probe);
        return;
    }
    QUrl target;
    switch (decideRedirect(reply->url(), httpStatus(reply), reply->rawHeader(QByteArrayLiteral("Location")), &m_redirects,
                           &target)) {
    case Redirect::None:
        post(reply->url());
        return;
    case Redirect::Follow:
        probe(target);
        return;
    case Redirect::Refuse:
        finish(outcomeOf(Outcome::Refused, Stage::Probe, reply));
        return;
    }
}

void SubmissionAttempt::post(const QUrl &url)
{
    QNetworkRequest request = submissionRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The audit record shows exactly what this request sends.
    m_posted = m_report();
    const QByteArray payload = payloadDocument(m_posted);
    m_postedBytes = payload.size();
    request.setRawHeader(SubmissionProtocol::idempotencyKeyHeader, m_key);
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_postedBytes);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *body = new OneShotBody(payload);
    QNetworkReply *reply = m_network->post(request, body);
    body->setParent(reply);
    reply->setReadBufferSize(readBufferBytes);
    watch(reply);
    m_body.clear();
    m_cutShort = false;
    m_tooLarge = false;
    // An answer that announces more than the bound is given up on before
    // its body comes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        bool known = false;
        const qlonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > ServerReply::maxAnswerBytes && !m_tooLarge)
            tooLarge(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (!m_tooLarge && readAnswer(reply))
            tooLarge(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPostFinished(reply); });
}

// Reads what has come of a POST answer, one byte beyond the bound at most,
// into a buffer that never grows past that; returns whether it went beyond.
bool SubmissionAttempt::readAnswer(QNetworkReply *reply)
{
    constexpr qsizetype limit = ServerReply::maxAnswerBytes + 1;
    // QIODevice::read() allocates as much as it is allowed to read.
    const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), limit - m_body.size()));
    const qsizetype size = m_body.size() + chunk.size();
    if (size > m_body.capacity())
        m_body.reserve(std::min(limit, 2 * size));
    m_body += chunk;
    m_received += chunk.size();
    return m_body.size() > ServerReply::maxAnswerBytes;
}

void SubmissionAttempt::tooLarge(QNetworkReply *reply)
{
    m_tooLarge = true;
    m_body = QByteArray();
    reply->abort();
}

void SubmissionAttempt::onPostFinished(QNetworkReply *reply)
{
    retire(reply);
    if (reply != m_reply)
        return;
    if (reply->isOpen() && !m_tooLarge && readAnswer(reply)) {
        m_tooLarge = true;
        m_body = QByteArray();
    }
    if (reply->error() != QNetworkReply::NoError || m_tooLarge) {
        fail(reply, Stage::Post);
        return;
    }
    QUrl target;
    switch (decideRedirect(reply->url(), httpStatus(reply), reply->rawHeader(QByteArrayLiteral("Location")), &m_redirects,
                           &target)) {
    case Redirect::None:
        break;
    case Redirect::Follow:
        post(target);
        return;
    case Redirect::Refuse:
        finish(outcomeOf(Outcome::Refused, Stage::Post, reply));
        return;
    }
    Outcome outcome = outcomeOf(Outcome::Accepted, Stage::Post, reply);
    outcome.body = std::exchange(m_body, QByteArray());
    outcome.report = std::exchange(m_posted, {});
    outcome.postedBytes = m_postedBytes;
    finish(std::move(outcome));
}

/*!
    Decides on an answer with \a status and the Location header \a location
    to a request to \a from, after \a redirects redirects in this attempt
    (counted up when this is one). An answer that is no redirect gives None.
    A redirect is refused, with a warning, when it has no usable Location,
    goes past the redirect limit, to a scheme other than http and https, or
    from https to plain text; otherwise \a target is the next address.
*/
SubmissionAttempt::Redirect SubmissionAttempt::decideRedirect(const QUrl &from, int status, const QByteArray &location,
                                                              int *redirects, QUrl *target)
{
    *target = QUrl();
    if (status < 300 || status > 399)
        return Redirect::None;
    // Qt follows the same statuses itself; others carry no new address.
    const bool moves = status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
    const QUrl relative = moves && location.size() <= maxLocationBytes ? QUrl::fromEncoded(location, QUrl::StrictMode)
                                                                       : QUrl();
    const QString origin = from.toString(QUrl::RemoveUserInfo);
    if (!relative.isValid() || relative.isEmpty()) {
        // Nothing was accepted: a redirect that leads nowhere is no success.
        qCWarning(lcAmbrix) << "Redirect" << status << "from" << origin << "without a usable Location";
        return Redirect::Refuse;
    }
    const QUrl resolved = from.resolved(relative);
    const QString to = resolved.toString(QUrl::RemoveUserInfo);
    if ((*redirects)++ >= maxRedirects) {
        qCWarning(lcAmbrix) << "Redirect loop on" << to;
        return Redirect::Refuse;
    }
    const QString scheme = resolved.scheme();
    // Anything else would open local files or data, not a server.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << origin << "to" << to
                            << "which is neither http nor https";
        return Redirect::Refuse;
    }
    // The payload never leaves in clear text once the application asked for TLS.
    if (from.scheme() == QLatin1String("https") && scheme != QLatin1String("https")) {
        qCWarning(lcAmbrix) << "Refusing to follow a redirect from" << origin << "to" << to << "without TLS";
        return Redirect::Refuse;
    }
    *target = resolved;
    return Redirect::Follow;
}

void SubmissionAttempt::fail(QNetworkReply *reply, Stage stage)
{
    Outcome outcome = outcomeOf(Outcome::Failed, stage, reply);
    outcome.error = errorOf(reply);
    outcome.body = m_body.left(warningBodyBytes);
    outcome.retryAfter = ServerReply::retryAfter(reply->rawHeader(QByteArrayLiteral("Retry-After")));
    finish(std::move(outcome));
}

void SubmissionAttempt::watch(QNetworkReply *reply)
{
    m_reply = reply;
    m_receivedAtLastLook = m_received;
    // As for Qt's transfer timeout, 0 waits as long as the deadline.
    if (m_transferTimeout > 0)
        m_stallCheck.start(m_transferTimeout);
    else
        m_stallCheck.stop();
}

// A reply is not deleted while it emits finished(); the one that finished
// before it, done with its signals, is deleted at once, without another
// turn of the event loop. The last of an attempt goes through the event loop.
void SubmissionAttempt::retire(QNetworkReply *reply)
{
    delete m_retired;
    m_retired = reply;
}

void SubmissionAttempt::finish(Outcome outcome)
{
    if (m_retired)
        m_retired->deleteLater();
    m_retired = nullptr;
    m_reply = nullptr;
    m_deadline.stop();
    m_stallCheck.stop();
    m_body.clear();
    m_posted.clear();
    m_report = nullptr;
    m_finished(outcome);
}

QString SubmissionAttempt::errorOf(QNetworkReply *reply) const
{
    if (m_timedOut)
        return QStringLiteral("no answer within %1 seconds").arg(m_deadlineMs / 1000);
    if (m_stalled)
        return QStringLiteral("nothing received for %1 ms").arg(m_transferTimeout);
    if (m_tooLarge)
        return QStringLiteral("answer larger than %1 bytes").arg(ServerReply::maxAnswerBytes);
    if (m_cutShort)
        return QStringLiteral("HTTP status %1").arg(httpStatus(reply));
    // Qt names the address with its credentials.
    const QUrl url = reply->url();
    return reply->errorString().replace(url.toString(), url.toString(QUrl::RemoveUserInfo));
}

} // namespace Ambrix
