// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_LOOPBACKHTTPSERVER_H
#define AMBRIX_LOOPBACKHTTPSERVER_H

#include "httprequest_p.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>

namespace AmbrixTest {

struct LoopbackReply
{
    int status = 200;
    QList<Ambrix::HttpHeader> headers;
    QByteArray body;
    bool stall = false; // read the request, never answer
};

// An HTTP server on 127.0.0.1 for one test: answers each request with what
// the handler returns and records every request it read, in order.
class LoopbackHttpServer
{
public:
    using Handler = std::function<LoopbackReply(const Ambrix::HttpRequest &)>;

    LoopbackHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("loopback server cannot listen");
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // http://127.0.0.1:<port> followed by \a path.
    QUrl url(const QString &path = QString()) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_server.serverPort());
        url.setPath(path);
        return url;
    }

    const QList<Ambrix::HttpRequest> &requests() const { return m_requests; }
    int malformedRequests() const { return m_malformed; }
    void clear() { m_requests.clear(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto parser = std::make_shared<Ambrix::HttpRequestParser>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, parser] {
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
                m_requests.append(parser->request());
                const LoopbackReply reply =
                    m_handler ? m_handler(parser->request()) : LoopbackReply();
                if (reply.stall)
                    return;
                socket->write(Ambrix::httpResponse(reply.status, reply.headers, reply.body));
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<Ambrix::HttpRequest> m_requests;
    int m_malformed = 0;
};

} // namespace AmbrixTest

#endif
