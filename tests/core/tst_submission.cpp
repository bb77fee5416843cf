// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/AuditLogUiController>
#include <AmbrixCore/Provider>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/SurveyInfo>

#include "provider_p.h"
#include "serverreply_p.h"
#include "version_p.h"

#include "hostilehttpserver.h"
#include "loopbackhttpserver.h"
#include "messagelog.h"
#include "providerfixtures.h"
#include "storefixtures.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtCore/QUuid>
#include <QtTest/QtTest>

using namespace Ambrix;
using AmbrixTest::LoopbackHttpServer;
using AmbrixTest::auditDirectory;
using AmbrixTest::HostileHttpServer;
using AmbrixTest::LoopbackReply;

namespace {

constexpr int minute = 60 * 1000;
constexpr qint64 day = 24 * 3600 * 1000LL;

class TestSource : public AbstractDataSource
{
public:
    TestSource(const QString &id, Provider::TelemetryMode mode, const QVariant &value,
               const QString &description = QStringLiteral("A source for the tests"))
        : AbstractDataSource(id, mode)
        , m_value(value)
        , m_description(description)
    {
    }

    QString description() const override { return m_description; }
    QVariant data() override { return m_value; }

    int resets = 0;
    QString resetGroup;

protected:
    void resetImpl(QSettings *settings) override
    {
        ++resets;
        resetGroup = settings->group();
        settings->setValue(QStringLiteral("resetMarker"), resets);
    }

private:
    QVariant m_value;
    QString m_description;
};

// Self-signed certificates for 127.0.0.1; the tests trust the first one only.
const char trustedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUFdBgzq1XutmEnPG50GS+BZKZURUwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMjA1MTEwMloYDzIxMjYxMTI4
MDUxMTAyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQ/yk+HmV7V34x0oKL6k/2fHA4dRHpXCL+c0WxxrGpWaG5h8zb3c3aW
hV0XeaFjG2jm9vmrwfHojPhqoC4ng3pFo2QwYjAdBgNVHQ4EFgQUabKacNx9Qc/G
2o5vVo4SHRheYmgwHwYDVR0jBBgwFoAUabKacNx9Qc/G2o5vVo4SHRheYmgwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQC0OQPlOL+Ncs3TMISWseh436UXC3hEh2aWqDTgnlnWpAIgI80HBtIi7eO+OTRV
C+F0JGtZqOIyIwFzu5RKzzpU62g=
-----END CERTIFICATE-----
)";
const char trustedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6Tj8QYEUORGfoKnO
QgFrEIxuN4mY0mGrcsDGIk+nVk+hRANCAAQ/yk+HmV7V34x0oKL6k/2fHA4dRHpX
CL+c0WxxrGpWaG5h8zb3c3aWhV0XeaFjG2jm9vmrwfHojPhqoC4ng3pF
-----END PRIVATE KEY-----
)";
const char untrustedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUD5oj2NzANr0VyzelxmX9Nq6VaqwwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMjA1MTEwMloYDzIxMjYxMTI4
MDUxMTAyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATtUBwhmWLyWRaUnTwDcVUjqcNPrl3rGxxC8r+2Uol039UnHcwngjXM
2xXboR5qaJxbe4myeUKAAdummXpaZDogo2QwYjAdBgNVHQ4EFgQUVNdnfgH9mkq/
lRYCndwm3cSC2SQwHwYDVR0jBBgwFoAUVNdnfgH9mkq/lRYCndwm3cSC2SQwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC
IQCPptlgWjwbHl086uRMwLPb9q7IjrWo5wotu4D/wFqMuQIhAKix7/CNUyLA5w0I
PfbZG4JUOsDY8BzKQ/qNzHl31wW2
-----END CERTIFICATE-----
)";
const char untrustedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgWK3MEcG3lkSJxQyY
dEeQf8WsKLCfo1s1yFZXEJwFy8yhRANCAATtUBwhmWLyWRaUnTwDcVUjqcNPrl3r
GxxC8r+2Uol039UnHcwngjXM2xXboR5qaJxbe4myeUKAAdummXpaZDog
-----END PRIVATE KEY-----
)";

QSslConfiguration serverTls(const char *certificate, const char *key)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(certificate)));
    tls.setPrivateKey(QSslKey(QByteArray(key), QSsl::Ec));
    return tls;
}

// Lets the clients of this process trust the test certificate while it lives.
class TrustTestCertificate
{
public:
    TrustTestCertificate()
        : m_previous(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_previous;
        trusting.addCaCertificate(QSslCertificate(QByteArray(trustedCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(m_previous); }

private:
    QSslConfiguration m_previous;
};

QVariantMap valueMap(int value)
{
    return QVariantMap{ { QStringLiteral("value"), value } };
}

// The distinct Idempotency-Key headers of the POSTs \a server received.
QSet<QByteArray> idempotencyKeys(const LoopbackHttpServer &server)
{
    QSet<QByteArray> keys;
    for (const HttpRequest &request : server.requests()) {
        if (request.method == "POST")
            keys.insert(request.header("Idempotency-Key"));
    }
    return keys;
}

// A handler that redirects the first \a probeHops GETs and \a postHops POSTs of
// an attempt with \a status, then answers 200.
LoopbackHttpServer::Handler redirectingHandler(int probeHops, int postHops, int status,
                                               bool relative, const QUrl &base)
{
    return [=](const HttpRequest &request) {
        const QUrlQuery query(QString::fromLatin1(request.query()));
        const QString method = QString::fromLatin1(request.method);
        const int hop = query.queryItemValue(method).toInt();
        const int hops = method == QLatin1String("GET") ? probeHops : postHops;
        LoopbackReply reply;
        if (hop < hops) {
            reply.status = status;
            QByteArray location = request.path() + '?' + method.toLatin1() + '='
                + QByteArray::number(hop + 1);
            if (!relative)
                location = base.toEncoded() + location;
            reply.headers.append({ "Location", location });
        }
        return reply;
    };
}

} // namespace

class tst_Submission : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void submissionAddress_data();
    void submissionAddress();
    void requestsCarryExactHeaders();
    void payloadFollowsMode_data();
    void payloadFollowsMode();
    void preconditions_data();
    void preconditions();
    void scheduling_data();
    void scheduling();
    void redirects_data();
    void redirects();
    void redirectCountStartsAgainEachAttempt();
    void redirectDecisions_data();
    void redirectDecisions();
    void tlsRedirects_data();
    void tlsRedirects();
    void untrustedCertificateFails();
    void failuresBackOff_data();
    void failuresBackOff();
    void timeoutIsAFailure_data();
    void timeoutIsAFailure();
    void tricklingAnswerIsNoStall_data();
    void tricklingAnswerIsNoStall();
    void backOffWithoutRegularSubmissions();
    void scheduleOnItsOwn();
    void dueTimeCountsLocalDays();
    void answersThatAcceptNothingFail_data();
    void answersThatAcceptNothingFail();
    void credentialsStayOutOfTheLog();
    void neverSubmittingIsSaidOnce();
    void retryAfter_data();
    void retryAfter();
    void retryAfterSurvivesRescheduling();
    void successHandling();
    void surveysInReply_data();
    void surveysInReply();
    void firstQualifyingSurveyIsAnnounced_data();
    void firstQualifyingSurveyIsAnnounced();
    void longWaitsAreArmedInSteps();
    void steppedWaitSubmitsWhenDue();
    void providerDestroyedDuringRequest();
    void providerDeletedByTheSurveyReceiver();
    void overlappingSubmitsJoin();
    void nothingToShareMakesNoContact();
    void successIsLogged();
    void serverWithoutSchemeOrHostWarns_data();
    void serverWithoutSchemeOrHostWarns();
    void endlessProbeIsReadNoFurther();
    void hostileServer_data();
    void hostileServer();
    void surveysPerAnswerAreBounded();
    void surveySignalledWithTheSubmissionOnDisk();

private:
    // A provider for a product of its own, not submitting by itself until a test says so.
    std::unique_ptr<Provider> newProvider();
    // Runs one attempt and waits until its last reply was handled.
    bool submitAndWait(Provider *provider, LoopbackHttpServer &server, int requests);
    void expectBoundedGrowth(qint64 residentBefore, qint64 bound);

    int m_product = 0;
};

void tst_Submission::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_submission"));
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
}

void tst_Submission::init()
{
    QDir(auditDirectory()).removeRecursively();
}

void tst_Submission::cleanup()
{
    SettingsStore::setEnabled(true);
}

std::unique_ptr<Provider> tst_Submission::newProvider()
{
    auto provider = std::make_unique<Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.submission%1").arg(++m_product));
    // Takes surveys, so that submit() contacts the server in every mode.
    provider->setSurveyInterval(0);
    return provider;
}

bool tst_Submission::submitAndWait(Provider *provider, LoopbackHttpServer &server, int requests)
{
    ProviderPrivate *d = ProviderPrivate::get(provider);
    const QDateTime before = d->schedule.lastSubmission();
    const int backoff = d->schedule.backoffMinutes();
    const qsizetype start = server.requests().size();
    provider->submit();
    if (!QTest::qWaitFor([&] { return server.requests().size() >= start + requests; }, 5000))
        return false;
    // The last answer is handled once the provider changed its state.
    return QTest::qWaitFor([&] { return d->schedule.lastSubmission() != before || d->schedule.backoffMinutes() != backoff; }, 5000);
}

void tst_Submission::submissionAddress_data()
{
    QTest::addColumn<QString>("serverSuffix");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("no path") << QString() << QStringLiteral("a.b.c") << QByteArray("/receiver/submit/a.b.c");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("a.b.c")
                          << QByteArray("/receiver/submit/a.b.c");
    QTest::newRow("/api") << QStringLiteral("/api") << QStringLiteral("a.b.c")
                          << QByteArray("/api/receiver/submit/a.b.c");
    QTest::newRow("/api/") << QStringLiteral("/api/") << QStringLiteral("a.b.c")
                           << QByteArray("/api/receiver/submit/a.b.c");
    QTest::newRow("/base") << QStringLiteral("/base") << QStringLiteral("org.example.app")
                           << QByteArray("/base/receiver/submit/org.example.app");
    QTest::newRow("encoded path") << QStringLiteral("/my%20api") << QStringLiteral("a.b.c")
                                  << QByteArray("/my%20api/receiver/submit/a.b.c");
    QTest::newRow("query kept") << QStringLiteral("/api?key=1") << QStringLiteral("a.b.c")
                                << QByteArray("/api/receiver/submit/a.b.c?key=1");
    QTest::newRow("product escaped") << QStringLiteral("/api") << QStringLiteral("a b#c?d")
                                     << QByteArray("/api/receiver/submit/a%20b%23c%3Fd");
}

void tst_Submission::submissionAddress()
{
    QFETCH(QString, serverSuffix);
    QFETCH(QString, productId);
    QFETCH(QByteArray, target);

    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setProductIdentifier(productId);
    provider->setSurveyInterval(0);
    provider->setFeedbackServer(QUrl(server.url().toString() + serverSuffix));
    QVERIFY(submitAndWait(provider.get(), server, 2));

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().at(0).method, QByteArray("GET"));
    QCOMPARE(server.requests().at(0).target, target);
    QCOMPARE(server.requests().at(1).method, QByteArray("POST"));
    QCOMPARE(server.requests().at(1).target, target);
}

void tst_Submission::requestsCarryExactHeaders()
{
    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setTelemetryMode(Provider::DetailedUsageStatistics);
    provider->addDataSource(new TestSource(QStringLiteral("answer"), Provider::BasicSystemInformation,
                                           valueMap(42)));
    provider->setFeedbackServer(server.url());
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QCOMPARE(server.requests().size(), 2);

    // What the network layer adds by itself, besides the two headers we set.
    const QSet<QByteArray> allowed = { "host", "connection", "accept-encoding", "accept-language",
                                       "user-agent", "content-type", "content-length", "idempotency-key" };
    for (const HttpRequest &request : server.requests()) {
        QCOMPARE(request.header("User-Agent"), QByteArray("Ambrix/" AMBRIX_VERSION_STRING));
        for (const HttpHeader &header : request.headers)
            QVERIFY2(allowed.contains(header.first.toLower()), header.first.constData());
    }

    const HttpRequest &probe = server.requests().at(0);
    QCOMPARE(probe.method, QByteArray("GET"));
    QVERIFY(probe.header("Content-Type").isNull());
    QVERIFY(probe.body.isEmpty());

    const HttpRequest &post = server.requests().at(1);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
    const QByteArray payload = AmbrixTest::payloadOf(*provider, Provider::DetailedUsageStatistics);
    QCOMPARE(post.body, payload);
    QCOMPARE(post.header("Content-Length"), QByteArray::number(payload.size()));
    QVERIFY(!QUuid::fromString(QLatin1String(post.header("Idempotency-Key"))).isNull());
    QVERIFY(probe.header("Idempotency-Key").isNull());
}

void tst_Submission::payloadFollowsMode_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QStringList>("members");

    QTest::newRow("NoTelemetry") << Provider::NoTelemetry << QStringList();
    QTest::newRow("BasicSystemInformation") << Provider::BasicSystemInformation
                                            << QStringList{ QStringLiteral("basic") };
    QTest::newRow("BasicUsageStatistics") << Provider::BasicUsageStatistics
                                          << QStringList{ QStringLiteral("basic"), QStringLiteral("usage") };
    QTest::newRow("DetailedSystemInformation")
        << Provider::DetailedSystemInformation
        << QStringList{ QStringLiteral("basic"), QStringLiteral("detailed"), QStringLiteral("usage") };
    QTest::newRow("DetailedUsageStatistics")
        << Provider::DetailedUsageStatistics
        << QStringList{ QStringLiteral("basic"), QStringLiteral("detailed"), QStringLiteral("usage"),
                        QStringLiteral("verbose") };
}

void tst_Submission::payloadFollowsMode()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QStringList, members);

    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->addDataSource(new TestSource(QStringLiteral("basic"), Provider::BasicSystemInformation, valueMap(1)));
    provider->addDataSource(new TestSource(QStringLiteral("usage"), Provider::BasicUsageStatistics, valueMap(2)));
    provider->addDataSource(new TestSource(QStringLiteral("detailed"), Provider::DetailedSystemInformation,
                                           QStringList{ QStringLiteral("x"), QStringLiteral("y") }));
    provider->addDataSource(new TestSource(QStringLiteral("verbose"), Provider::DetailedUsageStatistics, valueMap(4)));
    auto *inactive = new TestSource(QStringLiteral("inactive"), Provider::BasicSystemInformation, valueMap(5));
    provider->addDataSource(inactive);
    inactive->setActive(false);
    // In NoTelemetry only a user who takes surveys makes the timer submit; a direct call posts all the same.
    provider->setSurveyInterval(0);
    provider->setTelemetryMode(mode);
    provider->setFeedbackServer(server.url());
    QVERIFY(submitAndWait(provider.get(), server, 2));

    QCOMPARE(server.requests().size(), 2);
    const QJsonObject payload = QJsonDocument::fromJson(server.requests().at(1).body).object();
    QCOMPARE(payload.keys(), members);
    if (members.contains(QLatin1String("detailed")))
        QCOMPARE(payload.value(QLatin1String("detailed")).toArray(), QJsonArray({ QStringLiteral("x"), QStringLiteral("y") }));
    if (members.contains(QLatin1String("basic")))
        QCOMPARE(payload.value(QLatin1String("basic")).toObject(), QJsonObject({ { QStringLiteral("value"), 1 } }));
}

void tst_Submission::preconditions_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<QString>("warning");

    QTest::newRow("global switch off") << false << QStringLiteral("a.b") << true
                                       << QStringLiteral("Global kill switch is enabled");
    QTest::newRow("no product") << true << QString() << true << QStringLiteral("No productId specified!");
    QTest::newRow("no server") << true << QStringLiteral("a.b") << false
                               << QStringLiteral("No feedback server URL specified!");
}

void tst_Submission::preconditions()
{
    QFETCH(bool, enabled);
    QFETCH(QString, productId);
    QFETCH(bool, withServer);
    QFETCH(QString, warning);

    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setProductIdentifier(productId);
    if (withServer)
        provider->setFeedbackServer(server.url());
    provider->setEnabled(enabled);

    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    provider->submit();
    QTest::qWait(100);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(provider->findChildren<QNetworkAccessManager *>().isEmpty());
}

void tst_Submission::scheduling_data()
{
    QTest::addColumn<int>("submissionInterval");
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<int>("lastSubmissionHoursAgo"); // -1: never submitted
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<qint64>("delay");

    const auto usage = Provider::BasicUsageStatistics;
    QTest::newRow("never submitted") << 1 << usage << -1 << -1 << true << true << 0LL;
    QTest::newRow("submitted an hour ago") << 1 << usage << -1 << 1 << true << true << 23 * 3600 * 1000LL;
    QTest::newRow("overdue") << 1 << usage << -1 << 48 << true << true << 0LL;
    QTest::newRow("interval 7 days") << 7 << usage << -1 << 24 << true << true << 6 * day;
    QTest::newRow("interval 0") << 0 << usage << -1 << -1 << true << false << 0LL;
    QTest::newRow("interval -1") << -1 << usage << -1 << -1 << true << false << 0LL;
    QTest::newRow("NoTelemetry, no surveys") << 1 << Provider::NoTelemetry << -1 << -1 << true << false << 0LL;
    QTest::newRow("NoTelemetry, surveys") << 1 << Provider::NoTelemetry << 0 << -1 << true << true << 0LL;
    QTest::newRow("global switch off") << 1 << usage << -1 << -1 << false << false << 0LL;
}

void tst_Submission::scheduling()
{
    QFETCH(int, submissionInterval);
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, surveyInterval);
    QFETCH(int, lastSubmissionHoursAgo);
    QFETCH(bool, enabled);
    QFETCH(bool, armed);
    QFETCH(qint64, delay);

    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setEnabled(enabled);
    if (lastSubmissionHoursAgo >= 0)
        d->schedule.setLastSubmission(QDateTime::currentDateTime().addSecs(-3600LL * lastSubmissionHoursAgo));
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(surveyInterval);
    provider->setSubmissionInterval(submissionInterval);

    QCOMPARE(d->schedule.timer()->isActive(), armed);
    if (armed) {
        QVERIFY2(d->schedule.timer()->interval() <= delay, qPrintable(QString::number(d->schedule.timer()->interval())));
        QVERIFY(d->schedule.timer()->interval() >= delay - 5000);
    }
}

void tst_Submission::redirects_data()
{
    QTest::addColumn<int>("probeHops");
    QTest::addColumn<int>("postHops");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("loop");

    QTest::newRow("none") << 0 << 0 << 302 << false << false;
    QTest::newRow("probe once, post once") << 1 << 1 << 301 << false << false;
    QTest::newRow("relative locations") << 2 << 2 << 307 << true << false;
    QTest::newRow("19 on the probe") << 19 << 0 << 302 << true << false;
    QTest::newRow("19 on the post") << 0 << 19 << 308 << true << false;
    QTest::newRow("10 and 9") << 10 << 9 << 303 << true << false;
    QTest::newRow("20 on the probe") << 20 << 0 << 302 << true << true;
    QTest::newRow("20 on the post") << 0 << 20 << 307 << true << true;
    QTest::newRow("10 and 10") << 10 << 10 << 301 << false << true;
}

void tst_Submission::redirects()
{
    QFETCH(int, probeHops);
    QFETCH(int, postHops);
    QFETCH(int, status);
    QFETCH(bool, relative);
    QFETCH(bool, loop);

    LoopbackHttpServer server;
    server.setHandler(redirectingHandler(probeHops, postHops, status, relative, server.url()));
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->addDataSource(new TestSource(QStringLiteral("answer"), Provider::BasicSystemInformation, valueMap(42)));
    // A regular submission a day ahead, so a retry armed by mistake would show.
    d->schedule.setLastSubmission(QDateTime::currentDateTime());
    provider->setSubmissionInterval(1);
    const int regularInterval = d->schedule.timer()->interval();
    provider->setFeedbackServer(server.url(QStringLiteral("/api")));
    // No reply outlives its attempt, however many it took.
    const auto noReplyLeft = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return provider->findChildren<QNetworkReply *>().isEmpty();
    };

    if (loop) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Redirect loop on \"http://127\\.0\\.0\\.1:\\d+/api/receiver/submit/.*\"$")));
        const QDateTime before = d->schedule.lastSubmission();
        provider->submit();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 20 + (probeHops < 20 ? 1 : 0), 5000);
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 20 + (probeHops < 20 ? 1 : 0));
        QCOMPARE(d->schedule.lastSubmission(), before);
        QCOMPARE(d->schedule.backoffMinutes(), -1);
        QCOMPARE(d->schedule.timer()->interval(), regularInterval);
        QVERIFY(!QDir(auditDirectory()).exists() || QDir(auditDirectory()).isEmpty());
        QVERIFY(noReplyLeft());
        return;
    }

    const QDateTime before = d->schedule.lastSubmission();
    QVERIFY(submitAndWait(provider.get(), server, probeHops + postHops + 2));
    QTRY_VERIFY(d->schedule.lastSubmission() > before);
    QCOMPARE(server.requests().size(), probeHops + postHops + 2);
    const HttpRequest &post = server.requests().last();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(QJsonDocument::fromJson(post.body).object().keys(), QStringList{ QStringLiteral("answer") });
    // The POST goes where the probe finally arrived.
    QCOMPARE(server.requests().at(probeHops + 1).target, server.requests().at(probeHops).target);
    QVERIFY(noReplyLeft());
}

void tst_Submission::redirectCountStartsAgainEachAttempt()
{
    LoopbackHttpServer server;
    server.setHandler(redirectingHandler(10, 9, 302, true, server.url()));
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setFeedbackServer(server.url());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QDateTime before = d->schedule.lastSubmission();
        QVERIFY(submitAndWait(provider.get(), server, 21));
        QTRY_VERIFY(d->schedule.lastSubmission().isValid() && d->schedule.lastSubmission() != before);
        QCOMPARE(server.requests().size(), 21 * attempt);
        QTest::qWait(1); // the next record is a different time
    }
}

void tst_Submission::redirectDecisions_data()
{
    QTest::addColumn<QUrl>("from");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("redirectsBefore");
    QTest::addColumn<QUrl>("target");
    QTest::addColumn<QString>("warning");

    const QUrl secure(QStringLiteral("https://user:secret@feedback.example.org/receiver/submit/a.b"));
    const QUrl plain(QStringLiteral("http://127.0.0.1/receiver/submit/a.b"));
    const QString none;
    QTest::newRow("no redirect") << plain << 200 << QByteArray("/x") << 0 << QUrl() << none;
    QTest::newRow("relative") << plain << 302 << QByteArray("/moved") << 0
                              << QUrl(QStringLiteral("http://127.0.0.1/moved")) << none;
    QTest::newRow("https to https") << secure << 308 << QByteArray("https://other.example.org/s") << 18
                                    << QUrl(QStringLiteral("https://other.example.org/s")) << none;
    QTest::newRow("https to http") << secure << 302 << plain.toEncoded() << 0 << QUrl()
                                   << QStringLiteral("Refusing to follow a redirect from \"https://feedback.example.org/receiver/"
                                                     "submit/a.b\" to \"http://127.0.0.1/receiver/submit/a.b\" without TLS");
    QTest::newRow("to a file") << plain << 301 << QByteArray("file:///etc/hostname") << 0 << QUrl()
                               << QStringLiteral("Refusing to follow a redirect from \"http://127.0.0.1/receiver/submit/a.b\" "
                                                 "to \"file:///etc/hostname\" which is neither http nor https");
    QTest::newRow("the twentieth") << plain << 307 << QByteArray("/again") << 19 << QUrl()
                                   << QStringLiteral("Redirect loop on \"http://127.0.0.1/again\"");
    QTest::newRow("without Location") << secure << 303 << QByteArray() << 0 << QUrl()
                                      << QStringLiteral("Redirect 303 from \"https://feedback.example.org/receiver/submit/a.b\" "
                                                        "without a usable Location");
    QTest::newRow("not modified") << plain << 304 << QByteArray("/x") << 0 << QUrl()
                                  << QStringLiteral("Redirect 304 from \"http://127.0.0.1/receiver/submit/a.b\" "
                                                    "without a usable Location");
}

void tst_Submission::redirectDecisions()
{
    QFETCH(QUrl, from);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(int, redirectsBefore);
    QFETCH(QUrl, target);
    QFETCH(QString, warning);

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    int redirects = redirectsBefore;
    QUrl next(QStringLiteral("http://unchanged.example.org/"));
    const SubmissionAttempt::Redirect decision = SubmissionAttempt::decideRedirect(from, status, location, &redirects, &next);
    QCOMPARE(next, target);
    const SubmissionAttempt::Redirect expected = status < 300 || status > 399 ? SubmissionAttempt::Redirect::None
        : target.isValid()                                                     ? SubmissionAttempt::Redirect::Follow
                                                                               : SubmissionAttempt::Redirect::Refuse;
    QVERIFY(decision == expected);
}

void tst_Submission::tlsRedirects_data()
{
    QTest::addColumn<QByteArray>("redirectingMethod");
    QTest::addColumn<bool>("toPlain");

    QTest::newRow("probe to http") << QByteArray("GET") << true;
    QTest::newRow("post to http") << QByteArray("POST") << true;
    QTest::newRow("probe to https") << QByteArray("GET") << false;
    QTest::newRow("post to https") << QByteArray("POST") << false;
}

void tst_Submission::tlsRedirects()
{
    QFETCH(QByteArray, redirectingMethod);
    QFETCH(bool, toPlain);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");

    const TrustTestCertificate trust;
    const QSslConfiguration tls = serverTls(trustedCertificate, trustedKey);
    LoopbackHttpServer secure(&tls);
    LoopbackHttpServer plain;
    const QByteArray location = toPlain ? plain.url(QStringLiteral("/moved")).toEncoded()
                                        : secure.url(QStringLiteral("/moved")).toEncoded();
    secure.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == redirectingMethod && request.path() != "/moved") {
            reply.status = 307;
            reply.headers.append(HttpHeader("Location", location));
        }
        return reply;
    });

    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addSecs(-3600));
    provider->setSubmissionInterval(1);
    const int regularInterval = d->schedule.timer()->interval();
    const QDateTime before = d->schedule.lastSubmission();
    provider->setFeedbackServer(secure.url());

    if (toPlain) {
        const QString from = secure.url(QStringLiteral("/receiver/submit/%1").arg(provider->productIdentifier())).toString();
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Refusing to follow a redirect from \"%1\" to \"%2\" without TLS")
                                            .arg(from, QString::fromLatin1(location))));
        provider->submit();
        QTRY_COMPARE(secure.requests().size(), redirectingMethod == "GET" ? 1 : 2);
        QTest::qWait(200);
        // The payload never went out in clear text, and nothing retries it.
        QVERIFY(plain.requests().isEmpty());
        QCOMPARE(secure.requests().size(), redirectingMethod == "GET" ? 1 : 2);
        QCOMPARE(d->schedule.lastSubmission(), before);
        QCOMPARE(d->schedule.backoffMinutes(), -1);
        QCOMPARE(d->schedule.timer()->interval(), regularInterval);
        return;
    }

    provider->submit();
    QTRY_VERIFY(d->schedule.lastSubmission() > before);
    QCOMPARE(secure.requests().size(), 3);
    QCOMPARE(secure.requests().last().method, QByteArray("POST"));
    QCOMPARE(secure.requests().last().path(), QByteArray("/moved"));
}

void tst_Submission::untrustedCertificateFails()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    const TrustTestCertificate trust;
    const QSslConfiguration tls = serverTls(untrustedCertificate, untrustedKey);
    LoopbackHttpServer server(&tls);
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setFeedbackServer(server.url());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to probe user feedback submission interface: ")));
    provider->submit();
    QTRY_COMPARE(d->schedule.backoffMinutes(), 2);
    QVERIFY(server.requests().isEmpty());
}

void tst_Submission::failuresBackOff_data()
{
    QTest::addColumn<QByteArray>("failingMethod");
    QTest::newRow("post fails") << QByteArray("POST");
    QTest::newRow("probe fails") << QByteArray("GET");
}

void tst_Submission::failuresBackOff()
{
    QFETCH(QByteArray, failingMethod);

    bool failing = true;
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (failing && request.method == failingMethod) {
            reply.status = 500;
            reply.body = "down for maintenance";
        }
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    const int requestsPerAttempt = failingMethod == "GET" ? 1 : 2;
    const auto warning = [&](int minutes) {
        return QRegularExpression(failingMethod == "GET"
            ? QStringLiteral("^failed to probe user feedback submission interface: \".*\" \"down for maintenance\" "
                             "- address http://127\\.0\\.0\\.1:\\d+/receiver/submit/\\S+, next attempt at \\S+$")
            : QStringLiteral("^failed to submit user feedback: \".*\" \"down for maintenance\" \\. Calling "
                             "scheduleNextSubmission with minTime %1 minutes - address http://127\\.0\\.0\\.1:\\d+"
                             "/receiver/submit/\\S+, next attempt at \\S+$").arg(minutes));
    };

    // Never submitted and due at once: the timer makes the first attempt by itself.
    QTest::ignoreMessage(QtWarningMsg, warning(2));
    provider->setSubmissionInterval(1);
    QTRY_COMPARE(d->schedule.backoffMinutes(), 2);
    QCOMPARE(server.requests().size(), requestsPerAttempt);
    QVERIFY(d->schedule.timer()->isActive());
    QCOMPARE(d->schedule.timer()->interval(), 2 * minute);

    for (int expected : { 4, 8, 16 }) {
        QTest::ignoreMessage(QtWarningMsg, warning(expected));
        QVERIFY(submitAndWait(provider.get(), server, requestsPerAttempt));
        QTRY_COMPARE(d->schedule.backoffMinutes(), expected);
        QCOMPARE(d->schedule.timer()->interval(), expected * minute);
    }

    // Nothing of a failed attempt is kept.
    QVERIFY(!d->schedule.lastSubmission().isValid());
    QVERIFY(!AmbrixTest::productStoreOnDisk(QStringLiteral("AmbrixTests"), provider->productIdentifier())
                 .contains(QStringLiteral("Ambrix/LastSubmission")));
    QVERIFY(!QDir(auditDirectory()).exists() || QDir(auditDirectory()).isEmpty());

    failing = false;
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QTRY_VERIFY(d->schedule.lastSubmission().isValid());
    // Every retry was the same submission to the server; the next is a new one.
    const QSet<QByteArray> keys = idempotencyKeys(server);
    QCOMPARE(keys.size(), 1);
    QVERIFY(!QUuid::fromString(QLatin1String(*keys.cbegin())).isNull());
    QCOMPARE(d->schedule.backoffMinutes(), -1);
    QVERIFY(d->schedule.timer()->interval() > day - minute);

    // The next failure starts again at 2 minutes, behind the regular due time.
    failing = true;
    QTest::ignoreMessage(QtWarningMsg, warning(2));
    QVERIFY(submitAndWait(provider.get(), server, requestsPerAttempt));
    QTRY_COMPARE(d->schedule.backoffMinutes(), 2);
    QVERIFY(d->schedule.timer()->interval() > day - minute);

    if (failingMethod == "POST")
        QVERIFY(!keys.contains(server.requests().last().header("Idempotency-Key")));

    // Changing the telemetry mode clears it.
    provider->setTelemetryMode(Provider::DetailedUsageStatistics);
    QCOMPARE(d->schedule.backoffMinutes(), -1);
}

void tst_Submission::backOffWithoutRegularSubmissions()
{
    // Submitted only when asked: failures still back off, a day at most, and a success clears it.
    bool failing = true;
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (failing && request.method == "POST")
            reply.status = 503;
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to submit user feedback: ")));
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QCOMPARE(d->schedule.backoffMinutes(), 2);
    // Past ten failures in a row the wait stops growing.
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    for (const int minutes : { 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1440, 1440 }) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^failed to submit user feedback: .* with minTime %1 minutes ").arg(minutes)));
        provider->submit();
        QVERIFY(finished.wait(5000));
        QCOMPARE(d->schedule.backoffMinutes(), minutes);
    }
    failing = false;
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QTRY_VERIFY(d->schedule.lastSubmission().isValid());
    QCOMPARE(d->schedule.backoffMinutes(), -1);
}

void tst_Submission::scheduleOnItsOwn()
{
    SubmissionSchedule schedule;
    const QDateTime now = QDateTime::currentDateTime();
    // Never submitted: due at once.
    QCOMPARE(schedule.arm(1).secsTo(now), 0);

    QList<int> waits;
    for (int failure = 0; failure < 12; ++failure)
        waits.append(int(schedule.failed(QDateTime()) / minute));
    QCOMPARE(waits, (QList<int>{ 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1440, 1440 }));
    QVERIFY(qAbs(now.msecsTo(schedule.arm(1, 1440 * minute)) - 1440 * minute) < 1000);

    // The server's wish holds off the regular due time as well, until a success.
    schedule.failed(now.addDays(3));
    QVERIFY(qAbs(now.msecsTo(schedule.arm(1)) - 3 * day) < 1000);
    schedule.succeeded(now);
    QCOMPARE(schedule.backoffMinutes(), -1);
    QVERIFY(qAbs(now.msecsTo(schedule.arm(1)) - day) < 1000);
    QVERIFY(schedule.timer()->isActive());
    schedule.stop();
    QVERIFY(!schedule.timer()->isActive());
}

void tst_Submission::dueTimeCountsLocalDays()
{
    // A zone with daylight saving time: a day across a change has 23 or 25 hours.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
    });
    // Next year's changes, on the last Sundays of March and October.
    const int year = QDate::currentDate().year() + 1;
    const auto lastSunday = [year](int month) {
        const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
        return last.addDays(-(last.dayOfWeek() % 7));
    };
    const auto utc = [](const QDate &date, int hour) { return QDateTime(date, QTime(hour, 0), Qt::UTC); };
    const QDate spring = lastSunday(3);
    const QDate autumn = lastSunday(10);

    SubmissionSchedule schedule;
    // Noon the day before the spring change (11:00 UTC), due at noon the next day.
    schedule.setLastSubmission(QDateTime(spring.addDays(-1), QTime(12, 0)));
    QCOMPARE(schedule.arm(1), utc(spring, 10));
    // Each change of the interval, the last submission or a success counts again.
    QCOMPARE(schedule.arm(7), utc(spring.addDays(6), 10));
    schedule.setLastSubmission(QDateTime(autumn.addDays(-1), QTime(12, 0)));
    QCOMPARE(schedule.arm(7), utc(autumn.addDays(6), 11));
    QCOMPARE(schedule.arm(1), utc(autumn, 11));
    schedule.succeeded(QDateTime(QDate(year, 6, 10), QTime(12, 0)));
    QCOMPARE(schedule.arm(1), utc(QDate(year, 6, 11), 10));
    schedule.stop();
}

void tst_Submission::answersThatAcceptNothingFail_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("warning");
    const QString noLocation = QStringLiteral("^Redirect %1 from \"http://127\\.0\\.0\\.1:\\d+/.*\" without a usable Location$");
    QTest::newRow("302 without Location") << 302 << QByteArray() << noLocation.arg(302);
    QTest::newRow("307 with an unparsable Location") << 307 << QByteArray("http://[::1") << noLocation.arg(307);
    QTest::newRow("301 with a 4 MB Location") << 301 << QByteArray("http://127.0.0.1/" + QByteArray(4 * 1024 * 1024, 'a'))
                                              << noLocation.arg(301);
    QTest::newRow("300 without Location") << 300 << QByteArray() << noLocation.arg(300);
    QTest::newRow("connection closed without an answer") << 0 << QByteArray()
                                                         << QStringLiteral("^failed to submit user feedback: ");
}

void tst_Submission::answersThatAcceptNothingFail()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, warning);

    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method != "POST")
            return reply;
        reply.hangUp = status == 0;
        reply.status = status;
        if (!location.isEmpty())
            reply.headers.append({ "Location", location });
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    AmbrixTest::MessageLog log;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    provider->submit();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    // One attempt sends its payload once, even when the server hangs up on it.
    QVERIFY2(server.requests().size() == 2, qPrintable(log.messages(QtWarningMsg).join(QLatin1Char('\n'))));
    QVERIFY(!d->schedule.lastSubmission().isValid());
    QVERIFY(!AmbrixTest::productStoreOnDisk(QStringLiteral("AmbrixTests"), provider->productIdentifier())
                 .contains(QStringLiteral("Ambrix/LastSubmission")));
    QVERIFY(!QDir(auditDirectory()).exists() || QDir(auditDirectory()).isEmpty());
}

void tst_Submission::neverSubmittingIsSaidOnce()
{
    AmbrixTest::MessageLog log;
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.submission%1").arg(++m_product));
    const QString notice = QStringLiteral("The submission interval is -1 days: the provider never submits by itself, "
                                          "only when submit() is called");
    // Nothing to send yet: nothing to say.
    QVERIFY(!log.messages(QtInfoMsg).contains(notice));
    provider.setTelemetryMode(Provider::BasicUsageStatistics);
    provider.setSurveyInterval(30);
    provider.setTelemetryMode(Provider::DetailedUsageStatistics);
    QCOMPARE(log.messages(QtInfoMsg).count(notice), 1);
    provider.setSubmissionInterval(1);
    QCOMPARE(log.messages(QtInfoMsg).count(notice), 1);
}

void tst_Submission::credentialsStayOutOfTheLog()
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == "POST")
            reply.status = 500;
        return reply;
    });
    auto provider = newProvider();
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    QUrl address = server.url();
    address.setUserInfo(QStringLiteral("user:secret"));
    AmbrixTest::MessageLog log;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to submit user feedback: ")));
    provider->setFeedbackServer(address);
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    provider->submit();
    QVERIFY(finished.wait(10000));
    for (const QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg })
        QVERIFY2(log.messages(type).filter(QStringLiteral("secret")).isEmpty(),
                 qPrintable(log.messages(type).filter(QStringLiteral("secret")).join(QLatin1Char('\n'))));
    QVERIFY(!log.messages(QtWarningMsg).isEmpty());
}

void tst_Submission::timeoutIsAFailure_data()
{
    QTest::addColumn<QByteArray>("stallingMethod");
    QTest::newRow("probe stalls") << QByteArray("GET");
    QTest::newRow("post stalls") << QByteArray("POST");
}

void tst_Submission::timeoutIsAFailure()
{
    QFETCH(QByteArray, stallingMethod);

    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        reply.stall = request.method == stallingMethod;
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->attempt.setTransferTimeout(300);
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addDays(-2));
    provider->setFeedbackServer(server.url());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to (probe|submit) ")));
    provider->submit();
    QTRY_COMPARE_WITH_TIMEOUT(d->schedule.backoffMinutes(), 2, 5000);
    // The timer was off (no interval): a retry is armed once it is on.
    provider->setSubmissionInterval(1);
    QCOMPARE(d->schedule.backoffMinutes(), -1);
}

void tst_Submission::tricklingAnswerIsNoStall_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("probe answer") << QByteArray("GET");
    QTest::newRow("POST answer") << QByteArray("POST");
}

void tst_Submission::tricklingAnswerIsNoStall()
{
    // An answer that takes several transfer timeouts in all, a byte at a
    // time far more often than one, is slow, not stalled.
    QFETCH(QByteArray, method);
    constexpr int transferTimeout = 600;
    HostileHttpServer server(HostileHttpServer::Drip, method);
    server.dripInterval = 30;
    server.streamLimit = 3 * transferTimeout / server.dripInterval;
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->attempt.setTransferTimeout(transferTimeout);
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    QElapsedTimer elapsed;
    elapsed.start();
    provider->submit();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(server.bytesSent(), server.streamLimit);
    QVERIFY2(elapsed.elapsed() >= 2 * transferTimeout, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(server.requests(), 2);
}

void tst_Submission::retryAfter_data()
{
    QTest::addColumn<QByteArray>("failingMethod");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("wait");

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QLocale c = QLocale::c();
    const QByteArray inAnHour = c.toString(now.addSecs(3600), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
    const QByteArray rfc850 = c.toString(now.addSecs(1800), QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'")).toLatin1();
    const QByteArray asctime = c.toString(now.addSecs(900), QStringLiteral("ddd MMM d hh:mm:ss yyyy")).toLatin1();
    const QByteArray past = c.toString(now.addSecs(-3600), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();

    QTest::newRow("seconds") << QByteArray("POST") << QByteArray("600") << 600 * 1000LL;
    QTest::newRow("seconds on the probe") << QByteArray("GET") << QByteArray("600") << 600 * 1000LL;
    QTest::newRow("HTTP date") << QByteArray("POST") << inAnHour << 3600 * 1000LL;
    QTest::newRow("RFC 850 date") << QByteArray("POST") << rfc850 << 1800 * 1000LL;
    QTest::newRow("asctime date") << QByteArray("GET") << asctime << 900 * 1000LL;
    QTest::newRow("capped at 7 days") << QByteArray("POST") << QByteArray("86400000") << 7 * day;
    QTest::newRow("huge number") << QByteArray("POST") << QByteArray("99999999999999999999") << 7 * day;
    QTest::newRow("shorter than the back-off") << QByteArray("POST") << QByteArray("30") << qint64(2 * minute);
    QTest::newRow("date in the past") << QByteArray("POST") << past << qint64(2 * minute);
    QTest::newRow("garbage") << QByteArray("POST") << QByteArray("soon") << qint64(2 * minute);
    QTest::newRow("negative") << QByteArray("POST") << QByteArray("-600") << qint64(2 * minute);
}

void tst_Submission::retryAfter()
{
    QFETCH(QByteArray, failingMethod);
    QFETCH(QByteArray, header);
    QFETCH(qint64, wait);

    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == failingMethod) {
            reply.status = 503;
            reply.headers.append(HttpHeader("Retry-After", header));
        }
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addDays(-2));
    provider->setSubmissionInterval(1);
    provider->setFeedbackServer(server.url());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to (probe|submit) ")));
    QTRY_COMPARE(d->schedule.backoffMinutes(), 2); // the overdue timer made the attempt
    QVERIFY(d->schedule.timer()->isActive());
    const qint64 armed = d->schedule.timer()->interval();
    QVERIFY2(armed <= wait + 1000 && armed >= wait - 3000,
             qPrintable(QStringLiteral("armed %1 ms, expected %2 ms").arg(armed).arg(wait)));
}

void tst_Submission::retryAfterSurvivesRescheduling()
{
    bool failing = true;
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (failing && request.method == "POST") {
            reply.status = 429;
            reply.headers.append(HttpHeader("Retry-After", "3600"));
        }
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^failed to submit ")));
    provider->setSubmissionInterval(1);
    QTRY_COMPARE(d->schedule.backoffMinutes(), 2);

    // A change of the user's choice reschedules and clears the back-off, not the server's wish.
    provider->setTelemetryMode(Provider::DetailedUsageStatistics);
    QCOMPARE(d->schedule.backoffMinutes(), -1);
    QVERIFY(d->schedule.timer()->interval() > 3590 * 1000);

    // A success forgets it.
    failing = false;
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QTRY_VERIFY(d->schedule.lastSubmission().isValid());
    // Every retry was the same submission to the server.
    const QSet<QByteArray> keys = idempotencyKeys(server);
    QCOMPARE(keys.size(), 1);
    QVERIFY(!QUuid::fromString(QLatin1String(*keys.cbegin())).isNull());
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addDays(-2));
    provider->setSubmissionInterval(2);
    QCOMPARE(d->schedule.timer()->interval(), 0);
    provider->setSubmissionInterval(-1);
}

void tst_Submission::successHandling()
{
    LoopbackHttpServer server;
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    auto *reported = new TestSource(QStringLiteral("reported"), Provider::BasicSystemInformation, valueMap(7));
    auto *tooDetailed = new TestSource(QStringLiteral("detailed"), Provider::DetailedUsageStatistics, valueMap(8));
    auto *inactive = new TestSource(QStringLiteral("inactive"), Provider::BasicSystemInformation, valueMap(9));
    auto *undescribed = new TestSource(QStringLiteral("undescribed"), Provider::BasicSystemInformation,
                                       valueMap(10), QString());
    for (TestSource *source : { reported, tooDetailed, inactive, undescribed })
        provider->addDataSource(source);
    inactive->setActive(false);
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addDays(-10));
    provider->setFeedbackServer(server.url());

    // Once: the payload and the audit record are made from one report.
    QTest::ignoreMessage(QtWarningMsg, "Source \"undescribed\" has no description, ignoring!");
    const QDateTime start = QDateTime::currentDateTime();
    // An overdue submission is made by the timer as soon as it is switched on.
    provider->setSubmissionInterval(3);
    QTRY_VERIFY(d->schedule.lastSubmission() >= start.addSecs(-1));
    QCOMPARE(server.requests().size(), 2);
    const QDateTime submitted = d->schedule.lastSubmission();
    QVERIFY(submitted <= QDateTime::currentDateTime());

    // Stored, together with what the sources reset, in the product store.
    const QSettings settings = AmbrixTest::productStoreOnDisk(QStringLiteral("AmbrixTests"), provider->productIdentifier());
    QCOMPARE(settings.value(QStringLiteral("Ambrix/LastSubmission")).toDateTime(), submitted);
    // In local time, as other programs and older versions read it.
    QCOMPARE(settings.value(QStringLiteral("Ambrix/LastSubmission")).toDateTime().timeSpec(), Qt::LocalTime);
    for (TestSource *source : { reported, tooDetailed, inactive, undescribed }) {
        QCOMPARE(source->resets, 1);
        QCOMPARE(source->resetGroup, QStringLiteral("Source-") + source->id());
        QCOMPARE(settings.value(QStringLiteral("Source-%1/resetMarker").arg(source->id())).toInt(), 1);
    }

    // The audit record is named after the same local time and holds what was
    // sent; the writer thread puts it on disk within moments.
    const QString auditFile = auditDirectory() + QLatin1Char('/')
        + submitted.toLocalTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".log");
    QTRY_VERIFY2(QFileInfo::exists(auditFile), qPrintable(auditFile));
    QFile file(auditFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(auditFile));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(record.keys(), QStringList{ QStringLiteral("reported") });

    // The next regular submission is one interval after this one.
    QCOMPARE(d->schedule.backoffMinutes(), -1);
    QVERIFY(d->schedule.timer()->isActive());
    QVERIFY(d->schedule.timer()->interval() <= 3 * day);
    QVERIFY(d->schedule.timer()->interval() > 3 * day - minute);

    // A new provider for the product finds the time again.
    Provider other;
    other.setProductIdentifier(provider->productIdentifier());
    QCOMPARE(ProviderPrivate::get(&other)->schedule.lastSubmission(), submitted);
}

void tst_Submission::surveysInReply_data()
{
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("debug");

    const QByteArray twoSurveys = R"({"surveys": [
        {"uuid": "{11111111-2222-3333-4444-555555555555}", "url": "https://example.org/one"},
        {"uuid": "{22222222-2222-3333-4444-555555555555}", "url": "https://example.org/two"}]})";
    QTest::newRow("surveys refused by the user") << -1 << twoSurveys << QStringList();
    QTest::newRow("two surveys") << 0 << twoSurveys << QStringList{ QStringLiteral("received 2 surveys") };
    QTest::newRow("interval 90") << 90 << twoSurveys << QStringList{ QStringLiteral("received 2 surveys") };
    QTest::newRow("not an array") << 0 << QByteArray(R"({"surveys": "none"})")
                                  << QStringList{ QStringLiteral("received 0 surveys") };
    QTest::newRow("no surveys member") << 0 << QByteArray(R"({"other": []})") << QStringList();
    QTest::newRow("body not JSON") << 0 << QByteArray("thank you") << QStringList();
    QTest::newRow("body a JSON array") << 0 << QByteArray(R"([{"surveys": []}])") << QStringList();
}

void tst_Submission::surveysInReply()
{
    QFETCH(int, surveyInterval);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, debug);

    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == "POST")
            reply.body = body;
        return reply;
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setSurveyInterval(surveyInterval);
    provider->setFeedbackServer(server.url());
    d->schedule.setLastSubmission(QDateTime::currentDateTime());
    provider->setSubmissionInterval(1);

    AmbrixTest::MessageLog log;
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QTRY_VERIFY(d->schedule.lastSubmission().isValid());
    QStringList received;
    for (const QString &message : log.messages(QtDebugMsg)) {
        if (message.startsWith(QLatin1String("received")))
            received.append(message);
    }
    QCOMPARE(received, debug);
    // Whatever the reply held, the next submission is armed.
    QVERIFY(d->schedule.timer()->interval() > day - minute);
}

void tst_Submission::firstQualifyingSurveyIsAnnounced_data()
{
    QTest::addColumn<QStringList>("completed");
    QTest::addColumn<QString>("announced"); // empty: none

    const QString third = QStringLiteral("{33333333-2222-3333-4444-555555555555}");
    const QString fourth = QStringLiteral("{44444444-2222-3333-4444-555555555555}");
    QTest::newRow("first that qualifies") << QStringList() << third;
    QTest::newRow("completed one skipped") << QStringList{ third } << fourth;
    QTest::newRow("all taken") << QStringList{ third, fourth, QStringLiteral("{55555555-2222-3333-4444-555555555555}") }
                               << QString();
}

// The server's order decides, and only the first survey that passes every rule
// (validity, completion, target) is announced.
void tst_Submission::firstQualifyingSurveyIsAnnounced()
{
    QFETCH(QStringList, completed);
    QFETCH(QString, announced);

    const QByteArray surveys = R"({"surveys": [
        {"uuid": "{11111111-2222-3333-4444-555555555555}", "url": "https://example.org/one",
         "target": "startCount.value > 1000"},
        {"uuid": "{22222222-2222-3333-4444-555555555555}", "target": "startCount.value >= 1"},
        {"uuid": "33333333-2222-3333-4444-555555555555", "url": "https://example.org/three",
         "target": "startCount.value >= 1 && nosuch.size == 0"},
        {"uuid": "{44444444-2222-3333-4444-555555555555}", "url": "https://example.org/four"},
        {"uuid": "{55555555-2222-3333-4444-555555555555}", "url": "https://example.org/five"}]})";
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == "POST")
            reply.body = surveys;
        return reply;
    });
    auto provider = newProvider();
    provider->addDataSource(new StartCountSource);
    provider->setSurveyInterval(0);
    provider->setFeedbackServer(server.url());
    for (const QString &uuid : completed) {
        SurveyInfo done;
        done.setUuid(QUuid::fromString(uuid));
        provider->surveyCompleted(done);
    }

    QSignalSpy available(provider.get(), &Provider::surveyAvailable);
    QVERIFY(submitAndWait(provider.get(), server, 2));
    QTRY_VERIFY(ProviderPrivate::get(provider.get())->schedule.lastSubmission().isValid());
    if (announced.isEmpty()) {
        QCOMPARE(available.count(), 0);
    } else {
        QCOMPARE(available.count(), 1);
        QCOMPARE(available.at(0).at(0).value<SurveyInfo>().uuid(), QUuid::fromString(announced));
    }
}

void tst_Submission::longWaitsAreArmedInSteps()
{
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);

    // 30 days do not fit the timer's int.
    const QDateTime last = QDateTime::currentDateTime();
    d->schedule.setLastSubmission(last);
    provider->setSubmissionInterval(30);
    QVERIFY(d->schedule.steps().isActive());
    QVERIFY(!d->schedule.timer()->isActive());
    QVERIFY(qAbs(d->schedule.steps().remainingTime() - QDateTime::currentDateTime().msecsTo(last.addDays(30))) < 1000);

    // A short wait is armed at once, without a due time to check.
    d->schedule.setLastSubmission(last);
    provider->setSubmissionInterval(1);
    QVERIFY(d->schedule.timer()->interval() > day - minute);
}

void tst_Submission::steppedWaitSubmitsWhenDue()
{
    QDateTime firstRequest;
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &) {
        if (!firstRequest.isValid())
            firstRequest = QDateTime::currentDateTime();
        return LoopbackReply();
    });
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());

    // Due in 600 ms, armed in steps of at most 50 ms.
    d->schedule.steps().setMaximumStep(50);
    d->schedule.setLastSubmission(QDateTime::currentDateTime().addDays(-1).addMSecs(600));
    const QDateTime due = d->schedule.lastSubmission().addDays(1);
    provider->setSubmissionInterval(1);
    QVERIFY(d->schedule.steps().isActive());
    QVERIFY(!d->schedule.timer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(firstRequest.isValid(), 5000);
    QVERIFY2(firstRequest >= due, qPrintable(QStringLiteral("%1 ms early").arg(firstRequest.msecsTo(due))));
    QVERIFY(firstRequest < due.addSecs(60));
    QTRY_VERIFY(d->schedule.lastSubmission() >= due);
}

void tst_Submission::providerDestroyedDuringRequest()
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &) {
        LoopbackReply reply;
        reply.stall = true;
        return reply;
    });
    auto provider = newProvider();
    provider->setFeedbackServer(server.url());
    provider->submit();
    QTRY_COMPARE(server.requests().size(), 1);
    provider.reset();
    QTest::qWait(100);
}

void tst_Submission::providerDeletedByTheSurveyReceiver()
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == "POST")
            reply.body = R"({"surveys": [{"uuid": "{11111111-2222-3333-4444-555555555555}", "url": "https://example.org/one"},
                                         {"uuid": "{22222222-2222-3333-4444-555555555555}", "url": "https://example.org/two"}]})";
        return reply;
    });
    auto provider = newProvider();
    provider->setFeedbackServer(server.url());
    int finished = 0;
    connect(provider.get(), &Provider::submissionFinished, this, [&] { ++finished; });
    // An application that closes when the user takes the survey.
    connect(provider.get(), &Provider::surveyAvailable, this, [&] { provider.reset(); });
    provider->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!provider, 5000);
    QTest::qWait(50);
    QCOMPARE(finished, 0);
}

void tst_Submission::overlappingSubmitsJoin()
{
    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->addDataSource(new TestSource(QStringLiteral("counter"), Provider::BasicUsageStatistics, valueMap(1)));
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);

    // A due submission and the application's own a moment later: one attempt.
    provider->submit();
    provider->submit();
    QVERIFY(finished.wait(5000));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(server.requests().size(), 2);

    // A second success right after: its record stands beside the first.
    provider->submit();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(server.requests().size(), 4);
    QTRY_COMPARE(QDir(auditDirectory()).entryList(QDir::Files).size(), 2);
    AuditLogUiController controller;
    QCOMPARE(controller.logEntryModel()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QDateTime key = controller.logEntryModel()->index(row, 0).data(Qt::UserRole).toDateTime();
        QVERIFY2(controller.logEntry(key).contains(QLatin1String("Key: <i>counter</i>")), qPrintable(controller.logEntry(key)));
    }
}

void tst_Submission::nothingToShareMakesNoContact()
{
    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setSurveyInterval(-1);
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    AmbrixTest::MessageLog log;

    provider->submit();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(log.messages(QtInfoMsg),
             QStringList{ QStringLiteral("Nothing to submit: the telemetry mode is NoTelemetry and surveys are off") });
    QTest::qWait(100);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(provider->findChildren<QNetworkAccessManager *>().isEmpty());
    QVERIFY(!QDir(auditDirectory()).exists() || QDir(auditDirectory()).isEmpty());

    // Surveys allowed: the empty object is posted, to learn of surveys.
    provider->setSurveyInterval(0);
    provider->submit();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().last().body.trimmed(), QByteArray("{\n}"));
}

void tst_Submission::successIsLogged()
{
    LoopbackHttpServer server;
    auto provider = newProvider();
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    AmbrixTest::MessageLog log;
    provider->submit();
    QVERIFY(finished.wait(5000));
    const QString address = server.url(QStringLiteral("/receiver/submit/") + provider->productIdentifier()).toString();
    QCOMPARE(log.messages(QtInfoMsg),
             QStringList{ QStringLiteral("Submitted %1 bytes of user feedback to \"%2\"")
                              .arg(server.requests().last().body.size()).arg(address) });
}

void tst_Submission::serverWithoutSchemeOrHostWarns_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("warns");
    QTest::newRow("host only") << QUrl(QStringLiteral("feedback.example.org")) << true;
    QTest::newRow("no host") << QUrl(QStringLiteral("https:///receiver")) << true;
    QTest::newRow("complete") << QUrl(QStringLiteral("https://feedback.example.org/")) << false;
    QTest::newRow("cleared") << QUrl() << false;
}

void tst_Submission::serverWithoutSchemeOrHostWarns()
{
    QFETCH(QUrl, url);
    QFETCH(bool, warns);
    auto provider = newProvider();
    provider->setFeedbackServer(QUrl(QStringLiteral("https://elsewhere.example.org/")));
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Feedback server \"%1\" has no scheme or no host; "
                                                                     "submissions to it will fail").arg(url.toString())));
    }
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    provider->setFeedbackServer(url);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitizedMemory = true;
#else
constexpr bool sanitizedMemory = false;
#endif
#else
constexpr bool sanitizedMemory = false;
#endif

static qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

void tst_Submission::hostileServer_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("retries");

    const QString probeFailed = QStringLiteral("^failed to probe user feedback submission interface: ");
    const QString submitFailed = QStringLiteral("^failed to submit user feedback: ");
    QTest::newRow("endless POST answer") << int(HostileHttpServer::EndlessBody) << QByteArray("POST") << QByteArray()
                                         << submitFailed + QStringLiteral("\"answer larger than 1048576 bytes\"") << true;
    QTest::newRow("huge POST answer") << int(HostileHttpServer::HugeBody) << QByteArray("POST") << QByteArray()
                                      << submitFailed + QStringLiteral("\"answer larger than 1048576 bytes\"") << true;
    // Given up on at its headers: the deadline would end it otherwise.
    QTest::newRow("POST answer announced too long") << int(HostileHttpServer::HugeSilence) << QByteArray("POST")
                                                    << QByteArray()
                                                    << submitFailed + QStringLiteral("\"answer larger than 1048576 bytes\"")
                                                    << true;
    QTest::newRow("probe answer dripping") << int(HostileHttpServer::Drip) << QByteArray("GET") << QByteArray()
                                           << probeFailed + QStringLiteral("\"no answer within 2 seconds\"") << true;
    QTest::newRow("POST answer dripping") << int(HostileHttpServer::Drip) << QByteArray("POST") << QByteArray()
                                          << submitFailed + QStringLiteral("\"no answer within 2 seconds\"") << true;
    const QString refused = QStringLiteral("^Refusing to follow a redirect from \"http://127\\.0\\.0\\.1:\\d+/.*\" to \"%1\" "
                                           "which is neither http nor https$");
    QTest::newRow("probe to a file") << int(HostileHttpServer::Redirect) << QByteArray("GET") << QByteArray("file:///dev/zero")
                                     << refused.arg(QStringLiteral("file:///dev/zero")) << false;
    QTest::newRow("POST to data") << int(HostileHttpServer::Redirect) << QByteArray("POST") << QByteArray("data:,surveys")
                                  << refused.arg(QStringLiteral("data:,surveys")) << false;
    QTest::newRow("probe to ftp") << int(HostileHttpServer::Redirect) << QByteArray("GET") << QByteArray("ftp://127.0.0.1/x")
                                  << refused.arg(QStringLiteral("ftp://127\\.0\\.0\\.1/x")) << false;
}

void tst_Submission::hostileServer()
{
    QFETCH(int, behaviour);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, location);
    QFETCH(QString, warning);
    QFETCH(bool, retries);

    HostileHttpServer server(HostileHttpServer::Behaviour(behaviour), method);
    server.location = location;
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->attempt.setDeadline(2000);
    d->schedule.setLastSubmission(QDateTime::currentDateTime());
    const QDateTime before = d->schedule.lastSubmission();
    provider->setSubmissionInterval(1);
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);

    const qint64 residentBefore = residentBytes();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    provider->submit();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(d->schedule.lastSubmission(), before);
    QCOMPARE(d->schedule.backoffMinutes(), retries ? 2 : -1);
    QVERIFY(d->schedule.timer()->isActive());
    QVERIFY(!QDir(auditDirectory()).exists() || QDir(auditDirectory()).isEmpty());
    // The answer was given up on early, not read to its end, and the network
    // thread read no further ahead than its buffer.
    if (behaviour == HostileHttpServer::HugeBody || behaviour == HostileHttpServer::EndlessBody) {
        QVERIFY2(server.bytesSent() < server.streamLimit / 4, qPrintable(QString::number(server.bytesSent())));
        expectBoundedGrowth(residentBefore, 8 * ServerReply::maxAnswerBytes);
    }
}

void tst_Submission::expectBoundedGrowth(qint64 residentBefore, qint64 bound)
{
    // AddressSanitizer keeps freed memory in quarantine: there the resident
    // size tells nothing about what the provider kept.
    if (sanitizedMemory)
        return;
    const qint64 growth = residentBytes() - residentBefore;
    QVERIFY2(growth < bound, qPrintable(QStringLiteral("%1 bytes more resident").arg(growth)));
}

void tst_Submission::endlessProbeIsReadNoFurther()
{
    // The probe's status decides once a warning's worth of its body has come.
    HostileHttpServer server(HostileHttpServer::EndlessBody, "GET");
    auto provider = newProvider();
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->attempt.setDeadline(60000);
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 residentBefore = residentBytes();
    provider->submit();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY2(elapsed.elapsed() < d->attempt.deadline() / 2, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(server.requests(), 2);
    QVERIFY2(server.bytesSent() < server.streamLimit / 4, qPrintable(QString::number(server.bytesSent())));
    expectBoundedGrowth(residentBefore, 8 * ServerReply::maxAnswerBytes);
}

void tst_Submission::surveysPerAnswerAreBounded()
{
    // Far more surveys than any server offers, each too small to qualify.
    QByteArray body = "{\"surveys\": [{}";
    for (int i = 1; i < 100000; ++i)
        body += ",{}";
    body += "]}";
    HostileHttpServer server(HostileHttpServer::FixedBody, "POST");
    server.body = body;
    auto provider = newProvider();
    provider->setFeedbackServer(server.url());
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    AmbrixTest::MessageLog log;
    QTest::ignoreMessage(QtWarningMsg, "The server offered 100000 surveys; only the first 100 are looked at");
    provider->submit();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(log.messages(QtDebugMsg).filter(QRegularExpression(QStringLiteral("^got survey: "))).size(),
             int(ServerReply::maxSurveys));
}

void tst_Submission::surveySignalledWithTheSubmissionOnDisk()
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &request) {
        LoopbackReply reply;
        if (request.method == "POST")
            reply.body = R"({"surveys": [{"uuid": "{11111111-2222-3333-4444-555555555555}", "url": "https://example.org/one"}]})";
        return reply;
    });
    // Named before anything is written: opening a store flushes what this process has pending.
    const QString productFile = SettingsStore::productFileName(
        QStringLiteral("AmbrixTests"), QStringLiteral("org.example.submission%1").arg(m_product + 1));
    auto provider = newProvider();
    provider->setTelemetryMode(Provider::BasicUsageStatistics);
    provider->setFeedbackServer(server.url());

    bool submissionOnDisk = false;
    int records = 0;
    connect(provider.get(), &Provider::surveyAvailable, this, [&] {
        QFile file(productFile);
        submissionOnDisk = file.open(QIODevice::ReadOnly) && file.readAll().contains("LastSubmission=");
        records = QDir(auditDirectory()).entryList({ QStringLiteral("*.log") }, QDir::Files).size();
    });
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);
    provider->submit();
    QVERIFY(finished.wait(5000));
    QVERIFY(submissionOnDisk);
    QCOMPARE(records, 1);
}

QTEST_GUILESS_MAIN(tst_Submission)

#include "tst_submission.moc"
