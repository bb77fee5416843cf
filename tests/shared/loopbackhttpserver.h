// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_LOOPBACKHTTPSERVER_H
#define AMBRIX_LOOPBACKHTTPSERVER_H

#include "httprequest_p.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>

namespace AmbrixTest {

// Answers HTTP requests inside the test process, driven by Qt signals, so a test must keep its
// event loop running while a client waits. Each accepted connection gets its own parser, which
// collects bytes until one request is complete. That request is recorded, passed to the handler,
// and the returned reply decides whether the socket is answered, closed or left open. A connection
// serves one request.
struct LoopbackReply
{
    int status = 200;
    QList<Ambrix::HttpHeader> headers;
    QByteArray body;
    bool stall = false; // read the request, never answer
    bool hangUp = false; // read the request, close the connection without an answer
};

// An HTTP server on 127.0.0.1 for one test: answers each request with what
// the handler returns and records every request it read, in order. Given a
// TLS configuration it speaks HTTPS.
class LoopbackHttpServer
{
public:
    using Handler = std::function<LoopbackReply(const Ambrix::HttpRequest &)>;

    explicit LoopbackHttpServer(const QSslConfiguration *tls = nullptr)
    {
        if (tls) {
            // Held through the QTcpServer base, so accepting and answering are the same for both
            // schemes.
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            m_server = std::move(server);
            m_scheme = QStringLiteral("https");
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // Emitted for a TLS connection once its handshake is done.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                         [this] { accept(); });
        // Port 0 lets the system pick a free port; url() reads it back.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("loopback server cannot listen");
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // http://127.0.0.1:<port> followed by \a path.
    QUrl url(const QString &path = QString()) const
    {
        QUrl url;
        url.setScheme(m_scheme);
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_server->serverPort());
        url.setPath(path);
        return url;
    }

    const QList<Ambrix::HttpRequest> &requests() const { return m_requests; }
    int malformedRequests() const { return m_malformed; }
    // The count of malformed requests stays.
    void clear() { m_requests.clear(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // Shared with the lambda below, so it lives as long as that connection.
            auto parser = std::make_shared<Ambrix::HttpRequestParser>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, parser] {
                // Bytes after a finished or failed request are dropped, so nothing is recorded or
                // answered twice.
                if (parser->state() != Ambrix::HttpRequestParser::Incomplete) {
                    socket->readAll();
                    return;
                }
                switch (parser->feed(socket->readAll())) {
                case Ambrix::HttpRequestParser::Incomplete:
                    return;
                case Ambrix::HttpRequestParser::Failed:
                    ++m_malformed;
                    socket->write(Ambrix::httpResponse(parser->errorStatus()));
                    socket->disconnectFromHost();
                    return;
                case Ambrix::HttpRequestParser::Complete:
                    break;
                }
                // Recorded before the handler runs, so requests() already includes the current one
                // there, and stalled or hung-up requests count too.
                m_requests.append(parser->request());
                const LoopbackReply reply =
                    m_handler ? m_handler(parser->request()) : LoopbackReply();
                // The socket stays open; tested first, so stall wins over hangUp.
                if (reply.stall)
                    return;
                if (reply.hangUp) {
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(Ambrix::httpResponse(reply.status, reply.headers, reply.body));
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
            });
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    Handler m_handler;
    QList<Ambrix::HttpRequest> m_requests;
    int m_malformed = 0;
};

} // namespace AmbrixTest

#endif
