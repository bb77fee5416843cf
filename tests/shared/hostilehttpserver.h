// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_HOSTILEHTTPSERVER_H
#define AMBRIX_HOSTILEHTTPSERVER_H

#include "httprequest_p.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>

namespace AmbrixTest {

// A feedback server on 127.0.0.1 that misbehaves in one way, for the method
// it is aimed at; every other request gets an empty 200 answer.
class HostileHttpServer
{
public:
    enum Behaviour {
        EndlessBody,   // 200 without a length, then bytes until streamLimit, then silence
        HugeBody,      // 200 announcing streamLimit bytes, sent as fast as they are read
        HugeSilence,   // 200 announcing streamLimit bytes, then silence
        Drip,          // 200 without a length, then one byte per dripInterval until streamLimit, then the end
        Redirect,      // 302 to location
        FixedBody,     // 200 with body
    };

    HostileHttpServer(Behaviour behaviour, const QByteArray &method)
        : m_behaviour(behaviour)
        , m_method(method)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("hostile server cannot listen");
    }

    QByteArray location;
    QByteArray body;
    qint64 streamLimit = 64 * 1024 * 1024;
    int dripInterval = 100;

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    int requests() const { return m_requests; }
    qint64 bytesSent() const { return m_sent; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto parser = std::make_shared<Ambrix::HttpRequestParser>(64 * 1024 * 1024);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, parser] {
                if (parser->state() != Ambrix::HttpRequestParser::Incomplete) {
                    socket->readAll();
                    return;
                }
                if (parser->feed(socket->readAll()) != Ambrix::HttpRequestParser::Complete)
                    return;
                ++m_requests;
                if (parser->request().method != m_method) {
                    socket->write(Ambrix::httpResponse(200));
                    socket->disconnectFromHost();
                    return;
                }
                misbehave(socket);
            });
        }
    }

    void misbehave(QTcpSocket *socket)
    {
        switch (m_behaviour) {
        case Redirect:
            socket->write(Ambrix::httpResponse(302, { { "Location", location } }));
            socket->disconnectFromHost();
            return;
        case FixedBody:
            socket->write(Ambrix::httpResponse(200, {}, body));
            socket->disconnectFromHost();
            return;
        case EndlessBody:
        case Drip:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            break;
        case HugeBody:
        case HugeSilence:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(streamLimit) + "\r\nConnection: close\r\n\r\n");
            break;
        }
        if (m_behaviour == HugeSilence)
            return;
        if (m_behaviour == Drip) {
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
                socket->write(" ");
                if (++m_sent >= streamLimit) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(dripInterval);
            return;
        }
        // Streams in chunks as the client takes them, so the server's own memory stays small.
        const QByteArray chunk(64 * 1024, 'x');
        const auto more = [this, socket, chunk] {
            while (socket->bytesToWrite() < 4 * chunk.size() && m_sent < streamLimit) {
                const qint64 size = std::min<qint64>(chunk.size(), streamLimit - m_sent);
                socket->write(chunk.constData(), size);
                m_sent += size;
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    Behaviour m_behaviour;
    QByteArray m_method;
    int m_requests = 0;
    qint64 m_sent = 0;
};

} // namespace AmbrixTest

#endif
