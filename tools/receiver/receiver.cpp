// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "receiver.h"

#include "submissionstore.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpSocket>

namespace Ambrix {

namespace {

// Bounds that keep a misbehaving client from tying the receiver up.
constexpr std::size_t maxConnections = 64;
constexpr int requestTimeoutMs = 10000;
// After an early error answer the client may still be sending; reading on
// until it pauses (within a bound) lets it see the answer instead of a reset
// connection.
constexpr int lingerQuietMs = 100;
constexpr int lingerMaxMs = 2000;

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

} // namespace

struct Receiver::Connection
{
    explicit Connection(qsizetype maxBodySize)
        : parser(maxBodySize)
    {
    }

    HttpRequestParser parser;
    QTimer *timer = nullptr; // a child of the socket, so it goes with it
    bool answered = false;
    QDeadlineTimer lingerEnd;
};

Receiver::Receiver(SubmissionStore *store, const ReceiverOptions &options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_options(options)
    , m_dashboard(store->database(), options.dashboard)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Receiver::acceptConnections);
}

Receiver::~Receiver()
{
    // Sockets still open would report their disconnection into a half-destroyed receiver.
    for (const auto &entry : m_connections) {
        entry.first->disconnect(this);
        delete entry.first;
    }
    m_connections.clear();
}

bool Receiver::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void Receiver::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_connections.size() >= maxConnections) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(errorAnswer(503, "Too many connections"));
            socket->disconnectFromHost();
            continue;
        }
        auto connection = std::make_unique<Connection>(m_options.maxBodySize);
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        connect(connection->timer, &QTimer::timeout, this, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it == m_connections.end())
                return;
            if (it->second->answered)
                socket->disconnectFromHost();
            else
                respond(socket, errorAnswer(408, "The request did not arrive in time"), true);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
        connection->timer->start(requestTimeoutMs);
        m_connections.emplace(socket, std::move(connection));
        readRequest(socket);
    }
}

void Receiver::readRequest(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    const QByteArray data = socket->readAll();
    if (connection.answered) {
        if (!connection.lingerEnd.hasExpired())
            connection.timer->start(lingerQuietMs);
        return;
    }
    if (data.isEmpty())
        return;

    switch (connection.parser.feed(data)) {
    case HttpRequestParser::Incomplete:
        return;
    case HttpRequestParser::Failed:
        respond(socket, errorAnswer(connection.parser.errorStatus(), connection.parser.errorText()),
                true);
        return;
    case HttpRequestParser::Complete:
        respond(socket, answer(connection.parser.request()), false);
        return;
    }
}

void Receiver::respond(QTcpSocket *socket, const QByteArray &response, bool drainInput)
{
    Connection &connection = *m_connections.at(socket);
    connection.answered = true;
    socket->write(response);
    if (drainInput) {
        connection.lingerEnd.setRemainingTime(lingerMaxMs);
        connection.timer->start(lingerQuietMs);
        return;
    }
    connection.timer->stop();
    // May report the disconnection at once: nothing may touch the connection after this.
    socket->disconnectFromHost();
}

void Receiver::dropConnection(QTcpSocket *socket)
{
    m_connections.erase(socket);
    socket->deleteLater();
}

/*!
    The answer to one complete request: the submission address, or one of the
    dashboard's; every other path is unknown.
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
    for (QChar c : productId) {
        if (c.category() == QChar::Other_Control)
            return errorAnswer(400, "The product identifier holds control characters");
    }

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

    qint64 id = 0;
    if (!m_store->add(productId, QDateTime::currentDateTimeUtc(), request.body, &id)) {
        note(QStringLiteral("cannot store a submission: %1").arg(m_store->errorString()));
        return errorAnswer(500, "The submission could not be stored");
    }
    note(QStringLiteral("stored submission %1 for %2 (%3 bytes)")
             .arg(id)
             .arg(productId)
             .arg(request.body.size()));

    QJsonObject reply;
    if (m_options.haveSurveys)
        reply.insert(QStringLiteral("surveys"), m_options.surveys);
    return jsonAnswer(200, reply);
}

} // namespace Ambrix
