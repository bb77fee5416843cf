// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SUBMISSIONATTEMPT_P_H
#define AMBRIX_SUBMISSIONATTEMPT_P_H

#include "report_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace Ambrix {

// One submission attempt on the network: a probe of the submission address,
// the redirects of both requests (at most 19, http and https only, never from
// https to plain text), then the POST of the payload, all within one
// deadline; a request that receives nothing for a transfer timeout (between
// one and two of them) fails. Every reply reads a bounded amount at a time;
// a probe's status decides once a warning's worth of its body has come, and
// a POST answer over ServerReply::maxAnswerBytes ends the attempt.
class SubmissionAttempt : public QObject
{
public:
    enum class Stage { Probe, Post };

    struct Outcome
    {
        enum Kind {
            Accepted, // the server took the payload
            Failed,   // the network or the server failed: worth a retry
            Refused,  // a redirect that is not followed: no retry
        };
        Kind kind = Failed;
        Stage stage = Stage::Probe;
        QString error;
        // The whole answer when accepted; the start of an error page otherwise.
        QByteArray body;
        // Where the last request went, with any credentials of the address.
        QUrl address;
        // The server's Retry-After, when it gave a usable one.
        QDateTime retryAfter;
        // What the POST sent.
        QList<ReportedSource> report;
        qsizetype postedBytes = 0;
    };

    using Report = std::function<QList<ReportedSource>()>;
    using Finished = std::function<void(const Outcome &)>;

    explicit SubmissionAttempt(Finished finished, QObject *parent = nullptr);
    ~SubmissionAttempt() override;

    // Probe, redirects and POST together; 2 minutes by default.
    int deadline() const { return m_deadlineMs; }
    void setDeadline(int msecs) { m_deadlineMs = msecs; }
    // How long a request may receive nothing; 30 seconds by default, 0 for
    // as long as the deadline.
    void setTransferTimeout(int msecs) { m_transferTimeout = msecs; }

    bool isRunning() const { return m_reply != nullptr; }

    enum class Redirect { None, Follow, Refuse };
    static Redirect decideRedirect(const QUrl &from, int status, const QByteArray &location, int *redirects,
                                   QUrl *target);

    // Starts an attempt on url. The POST carries key as its Idempotency-Key
    // and the payload of report(), asked for when the POST is made.
    void start(const QUrl &url, const QByteArray &key, Report report);

private:
    void probe(const QUrl &url);
    void onProbeFinished(QNetworkReply *reply);
    void post(const QUrl &url);
    bool readAnswer(QNetworkReply *reply);
    void tooLarge(QNetworkReply *reply);
    void onPostFinished(QNetworkReply *reply);
    void watch(QNetworkReply *reply);
    void retire(QNetworkReply *reply);
    void fail(QNetworkReply *reply, Stage stage);
    void finish(Outcome outcome);
    QString errorOf(QNetworkReply *reply) const;

    Finished m_finished;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_retired;
    QTimer m_deadline;
    int m_deadlineMs = 2 * 60 * 1000;
    int m_transferTimeout = QNetworkRequest::DefaultTransferTimeoutConstant;
    // Bytes of answers received in this attempt, as of the stall check's last look too.
    QTimer m_stallCheck;
    qint64 m_received = 0;
    qint64 m_receivedAtLastLook = 0;
    bool m_stalled = false;
    QByteArray m_key;
    Report m_report;
    int m_redirects = 0;
    bool m_timedOut = false;
    bool m_cutShort = false;
    bool m_tooLarge = false;
    QByteArray m_body;
    QList<ReportedSource> m_posted;
    qsizetype m_postedBytes = 0;
};

} // namespace Ambrix

#endif
