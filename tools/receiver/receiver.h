// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_RECEIVER_H
#define AMBRIX_RECEIVER_RECEIVER_H

#include "dashboard.h"
#include "httprequest_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <memory>
#include <unordered_map>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace Ambrix {

class SubmissionStore;

struct ReceiverOptions
{
    QByteArray basePath;      // "" or "/base", never with a trailing slash
    int failWith = 0;         // answer every request with this status when set
    int retryAfter = -1;      // seconds sent as Retry-After with failWith
    int redirects = 0;        // redirects before each real answer
    bool haveSurveys = false; // without it the reply has no "surveys" member
    QJsonArray surveys;
    qsizetype maxBodySize = HttpRequestParser::DefaultMaxBodySize;
    DashboardOptions dashboard;
};

// Answers the submission probe and stores every accepted submission.
class Receiver : public QObject
{
    Q_OBJECT

public:
    Receiver(SubmissionStore *store, const ReceiverOptions &options, QObject *parent = nullptr);
    ~Receiver() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    QByteArray answer(const HttpRequest &request);

private:
    struct Connection;

    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &response, bool drainInput);
    void dropConnection(QTcpSocket *socket);

    QByteArray answerSubmission(const HttpRequest &request, const QString &productId);

    SubmissionStore *m_store;
    ReceiverOptions m_options;
    QTcpServer m_server;
    Dashboard m_dashboard;
    std::unordered_map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
};

} // namespace Ambrix

#endif
