// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// What the thread that owns a provider spends while the store writer is busy:
// a slider dragged over the modes, a submission right after another, and the
// first submission right after a start. Each is measured as the time the
// thread spends handling events (and in the calls made to the provider), with
// every flush to disk as fast as it is, then 20 ms slower as on a busy disk or
// a network home directory, in the same run; the ratio of the two is the
// figure. A submission is also held against a bare GET and POST.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "benchmarkharness.h"
#include "flushcounter.h"
#include "loopbackhttpserver.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>
#include <memory>

namespace {

// Adds up the time this thread spends handling events, outside of waits.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0 || QThread::currentThread() != thread()) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        m_busyNs += timer.nsecsElapsed();
        --m_depth;
        return handled;
    }

    qint64 busyNs() const { return m_busyNs; }

private:
    int m_depth = 0;
    qint64 m_busyNs = 0;
};

TimedApplication *application()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

class Source : public Ambrix::AbstractDataSource
{
public:
    explicit Source(const QString &id)
        : AbstractDataSource(id, Ambrix::Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("A benchmark source."); }
    QVariant data() override { return QVariantMap{ { QStringLiteral("value"), 42 } }; }
    void storeImpl(QSettings *settings) override { settings->setValue(QStringLiteral("stored"), ++m_stored); }
    void resetImpl(QSettings *settings) override { settings->setValue(QStringLiteral("reset"), ++m_reset); }

private:
    int m_stored = 0;
    int m_reset = 0;
};

// The loopback server answers on a thread of its own, so that its work is not
// counted as the provider's.
class ServerThread
{
public:
    ServerThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] { m_server = std::make_unique<AmbrixTest::LoopbackHttpServer>(); },
                                  Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return m_server->url(); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<AmbrixTest::LoopbackHttpServer> m_server;
};

int productSerial = 0;

std::unique_ptr<Ambrix::Provider> newProvider(const QUrl &server)
{
    auto provider = std::make_unique<Ambrix::Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.busy%1").arg(++productSerial));
    provider->setFeedbackServer(server);
    for (int i = 0; i < 5; ++i)
        provider->addDataSource(new Source(QStringLiteral("source%1").arg(i)));
    provider->setTelemetryMode(Ambrix::Provider::BasicUsageStatistics);
    return provider;
}

// The time this thread spends on one submission, from submit() to its end.
double submissionNs(Ambrix::Provider *provider)
{
    QEventLoop loop;
    QObject::connect(provider, &Ambrix::Provider::submissionFinished, &loop, &QEventLoop::quit);
    const qint64 before = application()->busyNs();
    QElapsedTimer call;
    call.start();
    provider->submit();
    const qint64 submitNs = call.nsecsElapsed();
    loop.exec();
    return double(submitNs + application()->busyNs() - before);
}

double bareGetAndPostNs(QNetworkAccessManager *network, const QUrl &server)
{
    const qint64 before = application()->busyNs();
    QElapsedTimer call;
    qint64 callNs = 0;
    for (const bool post : { false, true }) {
        QNetworkRequest request(server.resolved(QUrl(QStringLiteral("/receiver/submit/org.example.bare"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QEventLoop loop;
        call.start();
        QNetworkReply *reply = post ? network->post(request, QByteArray(200, ' ')) : network->get(request);
        callNs += call.nsecsElapsed();
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        delete reply;
    }
    return double(callNs + application()->busyNs() - before);
}

struct Drag
{
    double longestNs = 0;
    double allNs = 0;
};

// Twenty changes of the mode, one per turn, 5 ms apart, as a slider's onMoved makes them.
Drag drag(Ambrix::Provider *provider)
{
    const Ambrix::Provider::TelemetryMode modes[] = { Ambrix::Provider::BasicSystemInformation,
                                                      Ambrix::Provider::BasicUsageStatistics,
                                                      Ambrix::Provider::DetailedSystemInformation,
                                                      Ambrix::Provider::DetailedUsageStatistics };
    Drag result;
    for (int turn = 0; turn < 20; ++turn) {
        const qint64 before = application()->busyNs();
        QElapsedTimer call;
        call.start();
        provider->setTelemetryMode(modes[turn % 4]);
        const qint64 callNs = call.nsecsElapsed();
        QCoreApplication::processEvents();
        const double turnNs = double(callNs + application()->busyNs() - before);
        result.longestNs = std::max(result.longestNs, turnNs);
        result.allNs += turnNs;
        QThread::msleep(5);
    }
    return result;
}

struct Figures
{
    double dragLongest = 0;
    double dragAll = 0;
    double afterSubmission = 0;
    double afterStart = 0;
    double bare = 0;
};

Figures measure(const QUrl &server, int rounds)
{
    QList<double> longest, all, afterSubmission, afterStart, bare;
    QNetworkAccessManager network;
    for (int round = 0; round < rounds; ++round) {
        {
            auto provider = newProvider(server);
            QCoreApplication::processEvents();
            const Drag dragged = drag(provider.get());
            longest.append(dragged.longestNs);
            all.append(dragged.allNs);
        }
        {
            auto provider = newProvider(server);
            // A due submission runs while the start's writes are on their way.
            afterStart.append(submissionNs(provider.get()));
            afterSubmission.append(submissionNs(provider.get()));
        }
        bare.append(bareGetAndPostNs(&network, server));
    }
    return { AmbrixTest::median(longest), AmbrixTest::median(all), AmbrixTest::median(afterSubmission),
             AmbrixTest::median(afterStart), AmbrixTest::median(bare) };
}

void compare(const char *name, double normal, double slow, double target)
{
    std::fprintf(stderr, "%s: %.0f ns, with slow flushes %.0f ns, ratio %.2f (target <= %.2f)\n", name, normal, slow,
                 normal > 0 ? slow / normal : 0, target);
}

} // namespace

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.info=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));
    ServerThread server;
    AmbrixTest::FlushCounts &flushes = AmbrixTest::flushCounts();
    constexpr int rounds = 9;

    measure(server.url(), 1); // warm up
    const Figures normal = measure(server.url(), rounds);
    flushes.mainThreadDelayMs = 20;
    flushes.otherThreadDelayMs = 20;
    flushes.reset();
    const Figures slow = measure(server.url(), rounds);
    const int mainFlushes = flushes.mainThread;
    flushes.mainThreadDelayMs = 0;
    flushes.otherThreadDelayMs = 0;

    std::fprintf(stderr, "slider drag, 20 turns: the longest turn %.0f ns, with slow flushes %.0f ns (target <= 2 ms)\n",
                 normal.dragLongest, slow.dragLongest);
    compare("slider drag, all 20 turns", normal.dragAll, slow.dragAll, 1.3);
    compare("a submission right after another", normal.afterSubmission, slow.afterSubmission, 1.3);
    compare("the first submission right after a start", normal.afterStart, slow.afterStart, 1.3);
    AmbrixTest::report("a submission right after another, against a bare GET and POST",
                       { normal.afterSubmission, normal.bare }, 1.3);
    // Slow flushes leave the machine idle more often, which slows any work a
    // little: the same floor in both runs shows how much.
    compare("the bare GET and POST", normal.bare, slow.bare, 1.3);
    const double againstFloor = (slow.afterSubmission / slow.bare) / (normal.afterSubmission / normal.bare);
    std::fprintf(stderr, "a submission right after another, each against the bare GET and POST of its run: "
                         "ratio %.2f with slow flushes to without\n", againstFloor);
    std::fprintf(stderr, "flushes on the provider's thread with slow flushes: %d\n", mainFlushes);
    return 0;
}
