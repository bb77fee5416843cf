// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "receiver.h"

#include "displaytext.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpSocket>

namespace Ambrix {

namespace {

// After an early error answer the client may still be sending; reading on
// until it pauses (within a bound) lets it see the answer instead of a reset
// connection.
constexpr int lingerQuietMs = 100;
constexpr int lingerMaxMs = 2000;
constexpr qint64 lingerMaxBytes = 2 * 1024 * 1024;
// The least time an answer gets to reach its client, even one given just
// before the deadline.
constexpr int answerGraceMs = lingerMaxMs + 500;
// Connections turned away with 503 that may drain at once; past these they
// are simply closed.
constexpr int maxTurnedAway = 512;

QByteArray errorAnswer(int status, const QByteArray &text, QList<HttpHeader> headers = {})
{
    headers.prepend({ "Content-Type", "text/plain; charset=utf-8" });
    return httpResponse(status, headers, text + '\n');
}

QByteArray jsonAnswer(int status, const QJsonObject &object)
{
    return httpResponse(status, { { "Content-Type", "application/json" } },
                        QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void note(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
}

QHostAddress clientAddress(const QHostAddress &address)
{
    // A dual-stack listener sees IPv4 clients as mapped IPv6 addresses.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

} // namespace

struct Receiver::Connection
{
    explicit Connection(qsizetype maxBodySize)
        : parser(maxBodySize)
    {
    }

    HttpRequestParser parser;
    QHostAddress address;
    bool counted = false;  // against the connection limits, else turned away
    QTimer *deadline = nullptr; // children of the socket, so they go with it
    QTimer *quiet = nullptr;
    bool queued = false;   // waiting for its submission's commit
    bool answered = false;
    QDeadlineTimer lingerEnd;
    qint64 drained = 0;
};

Receiver::Receiver(SubmissionStore *store, const ReceiverOptions &options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_options(options)
    , m_dashboard(store->database(), options.dashboard)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Receiver::acceptConnections);
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(0);
    connect(&m_commitTimer, &QTimer::timeout, this, &Receiver::commitQueued);
}

Receiver::~Receiver()
{
    stopWriter();
    // Sockets still open would report their disconnection into a half-destroyed receiver.
    for (const auto &entry : m_connections) {
        entry.first->disconnect(this);
        delete entry.first;
    }
    m_connections.clear();
}

bool Receiver::listen(const QHostAddress &address, quint16 port)
{
    if (!m_writerContext && !startWriter())
        return false;
    return m_server.listen(address, port);
}

bool Receiver::startWriter()
{
    m_writerContext = new QObject;
    m_writerContext->moveToThread(&m_writerThread);
    connect(&m_writerThread, &QThread::finished, m_writerContext, &QObject::deleteLater);
    m_writerThread.start();
    bool opened = false;
    // A connection belongs to the thread that opens it.
    QMetaObject::invokeMethod(
        m_writerContext,
        [this, &opened] {
            m_writerStore = std::make_unique<SubmissionStore>();
            opened = m_writerStore->openSame(*m_store);
            if (!opened)
                m_error = m_writerStore->errorString();
        },
        Qt::BlockingQueuedConnection);
    return opened;
}

void Receiver::stopWriter()
{
    if (!m_writerContext)
        return;
    // The queue runs in order: the last commit finishes before the connection goes.
    QMetaObject::invokeMethod(m_writerContext, [this] { m_writerStore.reset(); },
                              Qt::BlockingQueuedConnection);
    m_writerThread.quit();
    m_writerThread.wait();
    m_writerContext = nullptr;
}

/*!
    Announces \a surveys, already checked, in every answer from now on.
*/
void Receiver::setSurveys(const QJsonArray &surveys)
{
    m_options.haveSurveys = true;
    m_options.surveys = surveys;
}

void Receiver::acceptConnections()
{
    // A client that holds connections already may not take the last few
    // slots: they stay free for someone else.
    const int reserved = qMax(1, m_options.maxConnections / 8);
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QHostAddress address = clientAddress(socket->peerAddress());
        const int held = m_perAddress.value(address);
        if (m_served >= m_options.maxConnections || held >= m_options.maxConnectionsPerAddress
            || (held > 0 && m_served >= m_options.maxConnections - reserved)) {
            turnAway(socket);
            continue;
        }
        ++m_served;
        ++m_perAddress[address];
        Connection &connection = track(socket, address, true);
        connection.deadline->start(m_options.timeoutMs);
        readRequest(socket);
    }
}

Receiver::Connection &Receiver::track(QTcpSocket *socket, const QHostAddress &address, bool counted)
{
    auto connection = std::make_unique<Connection>(m_options.maxBodySize);
    connection->address = address;
    connection->counted = counted;
    connection->deadline = new QTimer(socket);
    connection->deadline->setSingleShot(true);
    connection->quiet = new QTimer(socket);
    connection->quiet->setSingleShot(true);
    connect(connection->deadline, &QTimer::timeout, this, [this, socket] { onDeadline(socket); });
    connect(connection->quiet, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
    return *m_connections.emplace(socket, std::move(connection)).first->second;
}

void Receiver::turnAway(QTcpSocket *socket)
{
    if (m_turnedAway >= maxTurnedAway) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_turnedAway;
    track(socket, QHostAddress(), false);
    // The request is read and dropped, so closing sends no reset.
    respond(socket, errorAnswer(503, "Too many connections", { { "Retry-After", "1" } }), true);
}

void Receiver::readRequest(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    const QByteArray data = socket->readAll();
    if (connection.answered) {
        connection.drained += data.size();
        if (connection.quiet->isActive() && !connection.lingerEnd.hasExpired()
            && connection.drained <= lingerMaxBytes)
            connection.quiet->start(lingerQuietMs);
        return;
    }
    if (connection.queued || data.isEmpty())
        return;

    switch (connection.parser.feed(data)) {
    case HttpRequestParser::Incomplete:
        return;
    case HttpRequestParser::Failed:
        respond(socket, errorAnswer(connection.parser.errorStatus(), connection.parser.errorText()),
                true);
        return;
    case HttpRequestParser::Complete:
        break;
    }
    const QByteArray response = answer(connection.parser.request());
    if (!response.isEmpty() || !m_accepted) {
        respond(socket, response, false);
        return;
    }
    connection.queued = true;
    m_queue.append({ socket, std::move(*m_accepted) });
    m_accepted.reset();
    // The rest of this pass over the sockets may bring more for the same commit.
    if (!m_writing && !m_commitTimer.isActive())
        m_commitTimer.start();
}

void Receiver::commitQueued()
{
    // Everything that arrived while the last commit ran goes into this one,
    // and each is answered only once it is durable.
    if (m_writing || m_queue.isEmpty())
        return;
    m_writing = true;
    m_committing.swap(m_queue);
    QList<SubmissionStore::NewSubmission> submissions;
    submissions.reserve(m_committing.size());
    for (const Queued &queued : std::as_const(m_committing))
        submissions.append(queued.submission);
    QMetaObject::invokeMethod(m_writerContext, [this, submissions]() mutable {
        const bool stored = m_writerStore->addAll(&submissions);
        const QString error = stored ? QString() : m_writerStore->errorString();
        QMetaObject::invokeMethod(this, [this, submissions, stored, error] {
            answerCommitted(submissions, stored, error);
        });
    });
}

void Receiver::answerCommitted(const QList<SubmissionStore::NewSubmission> &submissions, bool stored,
                               const QString &error)
{
    if (!stored)
        note(QStringLiteral("cannot store %1 submissions: %2").arg(submissions.size()).arg(error));
    QJsonObject reply;
    if (m_options.haveSurveys)
        reply.insert(QStringLiteral("surveys"), m_options.surveys);
    const QByteArray success = jsonAnswer(200, reply);
    const QList<Queued> committed = std::exchange(m_committing, {});
    m_writing = false;
    for (qsizetype i = 0; i < committed.size(); ++i) {
        const SubmissionStore::NewSubmission &submission = submissions.at(i);
        if (stored) {
            note(QStringLiteral("stored submission %1 for %2 (%3 bytes)")
                     .arg(submission.id)
                     .arg(submission.productId)
                     .arg(submission.payload.size()));
        }
        QTcpSocket *socket = committed.at(i).socket;
        if (!socket || m_connections.find(socket) == m_connections.end())
            continue;
        respond(socket, stored ? success : errorAnswer(500, "The submission could not be stored"),
                false);
    }
    commitQueued();
}

void Receiver::respond(QTcpSocket *socket, const QByteArray &response, bool drainInput)
{
    Connection &connection = *m_connections.at(socket);
    connection.answered = true;
    connection.queued = false;
    socket->write(response);
    const qint64 remaining = connection.deadline->isActive() ? connection.deadline->remainingTime() : 0;
    connection.deadline->start(int(qMax<qint64>(remaining, answerGraceMs)));
    if (drainInput) {
        connection.lingerEnd.setRemainingTime(lingerMaxMs);
        connection.quiet->start(lingerQuietMs);
        return;
    }
    // May report the disconnection at once: nothing may touch the connection after this.
    socket->disconnectFromHost();
}

void Receiver::onDeadline(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    if (connection.queued) {
        connection.deadline->start(lingerQuietMs);
        return;
    }
    if (!connection.answered) {
        respond(socket, errorAnswer(408, "The request did not arrive in time"), true);
        return;
    }
    // The client did not take its answer in time.
    socket->abort();
    dropConnection(socket);
}

void Receiver::dropConnection(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const Connection &connection = *it->second;
    if (connection.counted) {
        --m_served;
        const auto held = m_perAddress.find(connection.address);
        if (held != m_perAddress.end() && --held.value() <= 0)
            m_perAddress.erase(held);
    } else {
        --m_turnedAway;
    }
    m_connections.erase(it);
    socket->deleteLater();
}

/*!
    Returns why \a productId is refused, or a null array when it is acceptable.
    Identifiers end up in paths, terminals and web pages, so nothing that can
    move a cursor, reverse text or climb a directory is taken.
*/
QByteArray Receiver::productIdProblem(const QString &productId)
{
    if (productId == QLatin1String(".") || productId == QLatin1String(".."))
        return "The product identifier must not be . or ..";
    for (const char32_t c : productId.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control)
            return "The product identifier holds control characters";
        if (isBidiControl(c))
            return "The product identifier holds bidirectional formatting characters";
        if (c == U'/' || c == U'\\')
            return "The product identifier holds a slash or a backslash";
    }
    return QByteArray();
}

/*!
    Returns true when \a json, a text that parses as JSON, holds a raw control
    character (U+0000 to U+001F) inside a string, which JSON forbids.
*/
bool Receiver::hasRawControlCharacter(const QByteArray &json)
{
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json.at(i));
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (c < 0x20) {
            return true;
        }
    }
    return false;
}

/*!
    The answer to one complete request: the submission address, or one of the
    dashboard's; every other path is unknown. An accepted submission gets an
    empty answer here: it is answered once its commit is done.
*/
QByteArray Receiver::answer(const HttpRequest &request)
{
    if (m_options.failWith > 0) {
        QList<HttpHeader> headers;
        if (m_options.retryAfter >= 0)
            headers.append({ "Retry-After", QByteArray::number(m_options.retryAfter) });
        return errorAnswer(m_options.failWith, "Failing as asked (--fail-with)", headers);
    }

    const QByteArray path = request.path();
    const QByteArray prefix = m_options.basePath + "/receiver/submit/";
    if (!path.startsWith(prefix) && Dashboard::handles(path))
        return m_dashboard.answer(request, m_options.surveys);
    if (!path.startsWith(prefix))
        return errorAnswer(404, "Not a submission address");
    const QByteArray encodedId = path.mid(prefix.size());
    if (encodedId.isEmpty() || encodedId.contains('/'))
        return errorAnswer(404, "Not a submission address");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString productId = decoder(QByteArray::fromPercentEncoding(encodedId));
    if (decoder.hasError())
        return errorAnswer(400, "The product identifier is not UTF-8");
    const QByteArray problem = productIdProblem(productId);
    if (!problem.isNull())
        return errorAnswer(400, problem);

    if (request.method != "GET" && request.method != "POST")
        return errorAnswer(405, "Only GET and POST are answered", { { "Allow", "GET, POST" } });

    if (m_options.redirects > 0) {
        // The hop travels in the query, so the chain needs no state here; each
        // method runs through its own chain.
        const QString hopValue = QUrlQuery(QString::fromLatin1(request.query()))
                                     .queryItemValue(QStringLiteral("redirect"));
        const QString methodPrefix = QString::fromLatin1(request.method) + QLatin1Char('-');
        int hop = 0;
        if (hopValue.startsWith(methodPrefix))
            hop = qBound(0, QStringView(hopValue).mid(methodPrefix.size()).toInt(), m_options.redirects);
        if (hop < m_options.redirects) {
            const QByteArray location = path + "?redirect=" + request.method + '-'
                + QByteArray::number(hop + 1);
            return httpResponse(307, { { "Location", location } });
        }
    }

    if (request.method == "GET")
        return jsonAnswer(200, QJsonObject());
    return answerSubmission(request, productId);
}

QByteArray Receiver::answerSubmission(const HttpRequest &request, const QString &productId)
{
    const QByteArray contentType = request.header("Content-Type");
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArray mediaType =
        (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
    if (mediaType != "application/json")
        return errorAnswer(415, "The body must be application/json");

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return errorAnswer(400, "The body must be a JSON object");
    if (hasRawControlCharacter(request.body))
        return errorAnswer(400, "The body holds a raw control character in a string");

    m_accepted = SubmissionStore::NewSubmission{ productId, QDateTime::currentDateTimeUtc(),
                                                 request.body };
    return QByteArray();
}

} // namespace Ambrix
