// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_RECEIVER_H
#define AMBRIX_RECEIVER_RECEIVER_H

#include "dashboard.h"
#include "httprequest_p.h"
#include "submissionstore.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtNetwork/QHostAddress>

#include <memory>
#include <optional>
#include <vector>

namespace Ambrix {

class ReceiverWorker;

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
    int timeoutMs = 10000; // for each request and its answer, and for an idle connection
    int maxRequestsPerConnection = 1000;
    int threads = 0; // threads that accept and answer; 0: one per core but the writer's, at most four
    int writers = 0; // threads that commit, each on its own connection; 0: the backend's default
    bool reusePort = false; // let other receivers listen on the same port
    int keepDays = 0;       // remove submissions older than this, hourly; 0 keeps all
    DashboardOptions dashboard;
};

// Answers the submission probe and stores every accepted submission.
// Connections are accepted and answered on a few threads of their own,
// submissions committed in groups on a writer thread, and the dashboard
// answered on a thread of its own, so none of them waits for another.
class Receiver : public QObject
{
    Q_OBJECT

public:
    Receiver(SubmissionStore *store, const ReceiverOptions &options, QObject *parent = nullptr);
    ~Receiver() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const { return m_port; }
    QString errorString() const { return m_error; }

    // Replaces the surveys announced from the next answer on. Thread-safe.
    void setSurveys(const QJsonArray &surveys);

    // What a complete request asks for.
    struct Routed
    {
        enum Kind { Answer, Submission, Dashboard } kind = Answer;
        HttpResponse response; // for Answer
        SubmissionStore::NewSubmission submission; // for Submission
    };
    Routed route(const HttpRequest &request) const;
    // The refusal of a request whose head is read, before its body arrives;
    // empty when the body is worth sending.
    std::optional<HttpResponse> refusalBeforeBody(const HttpRequest &head) const;

    // Refusal text for a product identifier, or null when it is acceptable.
    static QByteArray productIdProblem(const QString &productId);
    // Why \a json is not a JSON object by RFC 8259, or null when it is; what
    // the dashboard's counts read of it goes to \a counted.
    static QByteArray payloadProblem(const QByteArray &json, QJsonObject *counted = nullptr);
    // Fast: simdjson, handing what it declines (integers beyond 64 bits,
    // deep nesting) to Complete; Complete: the reader above, which takes
    // every number JSON allows.
    enum class PayloadReading { Fast, Complete };
    // The same verdict; what the payload adds to the counts goes to \a contributions.
    static QByteArray payloadProblem(const QByteArray &json, const QDateTime &received,
                                     QList<DashboardSummary::Contribution> *contributions,
                                     PayloadReading reading = PayloadReading::Fast);
    // Product identifiers longer than this (in UTF-8) are refused: every
    // backend indexes them.
    static constexpr qsizetype maxProductIdBytes = 255;
    static constexpr qsizetype maxIdempotencyKeyBytes = 200;

private:
    friend class ReceiverWorker;

    struct Pending
    {
        ReceiverWorker *worker;
        quint64 connection;
        SubmissionStore::NewSubmission submission;
    };

    // The connection limits, shared by the threads that accept.
    enum class Admission { Served, TurnedAway, Closed };
    Admission admit(const QHostAddress &address);
    void release(const QHostAddress &address, bool counted);

    void enqueue(Pending pending);
    void writerLoop(SubmissionStore *store, bool removes);
    void answerDashboard(ReceiverWorker *worker, quint64 connection, const HttpRequest &request);
    QByteArray successBody() const;

    HttpResponse answerSubmission(const HttpRequest &request, const QString &productId,
                                  SubmissionStore::NewSubmission *accepted) const;
    std::optional<HttpResponse> submissionTarget(const HttpRequest &request, QString *productId) const;

    SubmissionStore *m_store;
    ReceiverOptions m_options;
    QByteArray m_submitPrefix; // the submission address up to the product
    QString m_error;
    quint16 m_port = 0;
    int m_listener = -1;

    mutable QMutex m_limitsLock;
    QHash<QHostAddress, int> m_perAddress;
    int m_served = 0;     // connections counted against the limits
    int m_turnedAway = 0; // connections answered 503 and draining

    mutable QMutex m_surveysLock;
    QByteArray m_successBody;
    QJsonArray m_surveys;

    QMutex m_queueLock;
    // The writers waiting for submissions, the last to finish on top: it is
    // woken first, so a light load keeps to one warm connection.
    std::vector<QWaitCondition *> m_idleWriters;
    QList<Pending> m_queue;
    bool m_stopping = false;
    // Each commits in groups over a connection of its own.
    std::vector<std::unique_ptr<QThread>> m_writers;
    int m_writersFailed = 0; // under m_queueLock while they open

    QThread m_dashboardThread;
    QObject *m_dashboardContext = nullptr;
    std::unique_ptr<SubmissionStore> m_dashboardStore; // used on the dashboard thread only
    std::unique_ptr<Dashboard> m_dashboard;           // used on the dashboard thread only

    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<ReceiverWorker *> m_workers; // each lives on its thread
};

} // namespace Ambrix

#endif
