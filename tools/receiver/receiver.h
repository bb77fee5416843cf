// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_RECEIVER_H
#define AMBRIX_RECEIVER_RECEIVER_H

#include "dashboard.h"
#include "httprequest_p.h"
#include "submissionstore.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <memory>
#include <optional>
#include <unordered_map>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace Ambrix {

struct ReceiverOptions
{
    QByteArray basePath;      // "" or "/base", never with a trailing slash
    int failWith = 0;         // answer every request with this status when set
    int retryAfter = -1;      // seconds sent as Retry-After with failWith
    int redirects = 0;        // redirects before each real answer
    bool haveSurveys = false; // without it the reply has no "surveys" member
    QJsonArray surveys;
    qsizetype maxBodySize = HttpRequestParser::DefaultMaxBodySize;
    int maxConnections = 64;
    int maxConnectionsPerAddress = 8;
    int timeoutMs = 10000; // for the whole exchange: the request and the answer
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
    QString errorString() const { return m_error.isEmpty() ? m_server.errorString() : m_error; }

    // Replaces the surveys announced from the next answer on.
    void setSurveys(const QJsonArray &surveys);

    QByteArray answer(const HttpRequest &request);

    // Refusal text for a product identifier, or null when it is acceptable.
    static QByteArray productIdProblem(const QString &productId);
    // True when a JSON text holds a raw control character inside a string.
    static bool hasRawControlCharacter(const QByteArray &json);

private:
    struct Connection;
    struct Queued
    {
        QPointer<QTcpSocket> socket;
        SubmissionStore::NewSubmission submission;
    };

    void acceptConnections();
    Connection &track(QTcpSocket *socket, const QHostAddress &address, bool counted);
    void turnAway(QTcpSocket *socket);
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &response, bool drainInput);
    void onDeadline(QTcpSocket *socket);
    void dropConnection(QTcpSocket *socket);
    bool startWriter();
    void stopWriter();
    void commitQueued();
    void answerCommitted(const QList<SubmissionStore::NewSubmission> &submissions, bool stored,
                         const QString &error);

    QByteArray answerSubmission(const HttpRequest &request, const QString &productId);

    SubmissionStore *m_store;
    ReceiverOptions m_options;
    QTcpServer m_server;
    Dashboard m_dashboard;
    std::unordered_map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
    QHash<QHostAddress, int> m_perAddress;
    int m_served = 0;    // connections counted against the limits
    int m_turnedAway = 0; // connections answered 503 and draining
    QString m_error;
    std::optional<SubmissionStore::NewSubmission> m_accepted;
    // Submissions waiting for the next commit, and those of the commit running.
    QList<Queued> m_queue;
    QList<Queued> m_committing;
    bool m_writing = false;
    QTimer m_commitTimer;
    // Commits run on a thread of their own, over a connection of their own,
    // so requests keep arriving while the disk syncs.
    QThread m_writerThread;
    QObject *m_writerContext = nullptr;
    std::unique_ptr<SubmissionStore> m_writerStore; // used on the writer thread only
};

} // namespace Ambrix

#endif
