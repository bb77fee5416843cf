// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// One full submission (probe, POST, audit record) against ambrix-receiver,
// compared with the same GET and POST made with a bare QNetworkAccessManager.
// Run once on tmpfs and once with slowflush preloaded
// (AMBRIX_BENCHMARK_SLOW_FLUSH=1): the thread that submits waits for neither.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "storewriter_p.h"
#include "version_p.h"

#include "benchmarkharness.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

namespace {

class CounterSource : public Ambrix::AbstractDataSource
{
public:
    explicit CounterSource(const QString &id)
        : AbstractDataSource(id, Ambrix::Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("A counter for the benchmark."); }
    QVariant data() override { return QVariantMap{ { QStringLiteral("value"), ++m_count } }; }

private:
    int m_count = 0;
};

bool submitOnce(Ambrix::Provider &provider)
{
    QEventLoop loop;
    bool success = false;
    const auto connection = QObject::connect(&provider, &Ambrix::Provider::submissionFinished, &loop,
                                             [&](bool ok) {
                                                 success = ok;
                                                 loop.quit();
                                             });
    provider.submit();
    loop.exec();
    QObject::disconnect(connection);
    return success;
}

bool bareExchange(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &payload)
{
    QNetworkRequest probe(url);
    probe.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ambrix/" AMBRIX_VERSION_STRING));
    QNetworkReply *reply = manager.get(probe);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool probed = reply->error() == QNetworkReply::NoError;
    delete reply;
    if (!probed)
        return false;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ambrix/" AMBRIX_VERSION_STRING));
    reply = manager.post(request, payload);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->readAll();
    const bool posted = reply->error() == QNetworkReply::NoError;
    delete reply;
    return posted;
}

} // namespace

int main(int argc, char *argv[])
{
    // Settings and audit files go to a directory of the benchmark's own.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ambrix-bench-XXXXXX"));
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixBenchmarks"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_submission"));
    QTextStream out(stdout);

    QProcess receiver;
    // The receiver's own disk writes are not what is measured, nor slowed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    receiver.setProcessEnvironment(environment);
    receiver.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                   { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                     home.filePath(QStringLiteral("submissions.sqlite")) });
    QDeadlineTimer deadline(10000);
    while (receiver.waitForStarted(1000) && !receiver.canReadLine() && !deadline.hasExpired())
        receiver.waitForReadyRead(100);
    const QByteArray portLine = receiver.readLine().trimmed();
    if (portLine.toUInt() == 0) {
        out << "bench_submission: cannot start the receiver" << Qt::endl;
        return 1;
    }
    const QUrl server(QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(portLine)));

    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.bench"));
    for (const char *id : { "startCount", "usageTime", "layout", "screens" })
        provider.addDataSource(new CounterSource(QLatin1String(id)));
    provider.setTelemetryMode(Ambrix::Provider::DetailedUsageStatistics);
    provider.setFeedbackServer(server);
    QByteArray payload;
    QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, payload),
                              Q_ARG(Ambrix::Provider::TelemetryMode, Ambrix::Provider::DetailedUsageStatistics));
    const QUrl submitUrl = server.resolved(QUrl(QStringLiteral("receiver/submit/org.example.bench")));

    // Each success is logged at info level; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.info=false"));
    QNetworkAccessManager manager;

    constexpr int rounds = 7;
    constexpr int perRound = 40;
    // Warm both paths up: connections, TLS-free sockets, first settings file.
    for (int i = 0; i < 5; ++i) {
        if (!submitOnce(provider) || !bareExchange(manager, submitUrl, payload)) {
            out << "bench_submission: a warm-up exchange failed" << Qt::endl;
            return 1;
        }
    }

    QList<double> ratios;
    qint64 providerTotal = 0;
    qint64 floorTotal = 0;
    for (int round = 0; round < rounds; ++round) {
        // Submissions are a day apart: each finds the writer idle, so the
        // wait for the previous one's flushes is not part of the next. The
        // floor's exchanges wait as long before each, so that both start
        // from a machine that was idle for the same time.
        QElapsedTimer timer;
        qint64 providerNs = 0;
        qint64 floorNs = 0;
        for (int i = 0; i < perRound; ++i) {
            timer.start();
            Ambrix::StoreWriter::instance()->drain();
            const qint64 idleUs = timer.nsecsElapsed() / 1000;
            timer.restart();
            submitOnce(provider);
            providerNs += timer.nsecsElapsed();
            QThread::usleep(quint64(idleUs));
            timer.restart();
            bareExchange(manager, submitUrl, payload);
            floorNs += timer.nsecsElapsed();
        }
        ratios.append(double(providerNs) / double(floorNs));
        providerTotal += providerNs;
        floorTotal += floorNs;
    }
    receiver.terminate();
    receiver.waitForFinished(5000);

    const double median = AmbrixTest::median(ratios);
    const char *setting = qEnvironmentVariableIntValue("AMBRIX_BENCHMARK_SLOW_FLUSH") == 1 ? "slow flushes" : "tmpfs";
    out << "bench_submission [" << setting << "]: one submission " << providerTotal / (rounds * perRound) / 1000 << " us, floor "
        << floorTotal / (rounds * perRound) / 1000 << " us (GET + POST with a bare QNetworkAccessManager)\n";
    out << "bench_submission [" << setting << "]: ratio " << QString::number(median, 'f', 2) << " (target <= 1.2)" << Qt::endl;
    return 0;
}
