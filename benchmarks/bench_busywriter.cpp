// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// What the thread that owns a provider spends while the store writer is busy:
// a slider dragged over the modes, a submission right after another, the
// first submission right after a start, and a start. Each is measured as the
// time the thread spends handling events (and in the calls made to the
// provider), with every flush to disk as fast as it is, then 20 ms slower as
// on a busy disk or a network home directory, in the same run; the ratio of
// the two is the figure. Work right after the thread waited is slower by
// itself, and a provider's destruction waits for the writer, far longer with
// slow flushes: so the two runs alternate, round by round, and each
// destruction in the normal run is made to last as long as the same one of
// the slow run before it. A submission is also held against a bare GET and
// POST of a body as long as its payload, with the one hand-over to a
// sleeping thread that its record needs, alternating with it; run with
// TMPDIR on a tmpfs for that figure. What a system call costs is printed
// too: machine-wide tracing, or a busy host, makes every one of them dearer,
// and a submission makes more of them than the bare exchange. A start is
// also made in a process of its own, as an application makes it.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "storewriter_p.h"

#include "benchmarkharness.h"
#include "flushcounter.h"
#include "loopbackhttpserver.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Adds up the time this thread spends handling events, outside of waits.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Every thread's events pass here: the depth is this thread's alone.
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        if (m_depth++ > 0) {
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

// How long each provider's destruction took in the last slow round; the
// normal round after it waits as long at the same places.
struct Waits
{
    bool slow = false;
    QList<qint64> slowNs;
    qsizetype next = 0;

    void startRound(bool slowRound)
    {
        slow = slowRound;
        next = 0;
        if (slow)
            slowNs.clear();
    }

    template<typename Work>
    void wait(Work work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 tookNs = timer.nsecsElapsed();
        if (slow) {
            slowNs.append(tookNs);
            return;
        }
        const qint64 slowTookNs = next < slowNs.size() ? slowNs.at(next) : 0;
        ++next;
        if (slowTookNs > tookNs)
            QThread::usleep(quint64((slowTookNs - tookNs) / 1000));
    }

    void destroy(std::unique_ptr<Ambrix::Provider> &provider)
    {
        wait([&provider] { provider.reset(); });
    }
};

Waits destructions;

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

// Deletes the replies that the last exchange left for deletion, through the
// event loop as it would.
void deleteLeftReplies()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The time this thread spends on one submission, from submit() to its end,
// with the deletion of its replies; not that of the last exchange's.
double submissionNs(Ambrix::Provider *provider)
{
    deleteLeftReplies();
    QEventLoop loop;
    QObject::connect(provider, &Ambrix::Provider::submissionFinished, &loop, &QEventLoop::quit);
    const qint64 before = application()->busyNs();
    QElapsedTimer call;
    call.start();
    provider->submit();
    const qint64 submitNs = call.nsecsElapsed();
    loop.exec();
    deleteLeftReplies();
    return double(submitNs + application()->busyNs() - before);
}

// A thread that sleeps until something is posted to it, as the store writer
// does between submissions.
class SleepingThread
{
public:
    SleepingThread()
    {
        m_target.moveToThread(&m_thread);
        m_thread.start();
    }
    ~SleepingThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    // Hands it an empty job; returns how long that took this thread.
    qint64 handOverNs()
    {
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::postEvent(&m_target, new QEvent(QEvent::User));
        return timer.nsecsElapsed();
    }

private:
    QThread m_thread;
    QObject m_target;
};

SleepingThread *sleepingThread = nullptr;
QList<double> handOvers;

// The bare exchange: the same two requests, the POST with a body as long as
// the provider's payload, the answers read and not parsed, the replies
// deleted as the provider's are; and the one hand-over to a sleeping thread
// that a submission must make, as its record goes to the writer.
double bareGetAndPostNs(QNetworkAccessManager *network, const QUrl &server, const QByteArray &body)
{
    deleteLeftReplies();
    const qint64 before = application()->busyNs();
    QElapsedTimer call;
    qint64 callNs = 0;
    for (const bool post : { false, true }) {
        QNetworkRequest request(server.resolved(QUrl(QStringLiteral("/receiver/submit/org.example.bare"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QEventLoop loop;
        call.start();
        QNetworkReply *reply = post ? network->post(request, body) : network->get(request);
        callNs += call.nsecsElapsed();
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        call.start();
        reply->readAll();
        delete reply;
        callNs += call.nsecsElapsed();
    }
    const qint64 handOverNs = sleepingThread->handOverNs();
    handOvers.append(double(handOverNs));
    return double(callNs + handOverNs + application()->busyNs() - before);
}

QByteArray payloadOf(Ambrix::Provider *provider)
{
    QByteArray payload;
    QMetaObject::invokeMethod(provider, "jsonData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, payload),
                              Q_ARG(Ambrix::Provider::TelemetryMode, provider->telemetryMode()));
    return payload;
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

// From a provider's construction until its start count is in its file, the
// file read as bytes (a QSettings here would share the writer's).
double startOnDiskNs()
{
    QElapsedTimer timer;
    timer.start();
    auto provider = std::make_unique<Ambrix::Provider>();
    const QString productId = QStringLiteral("org.example.counted%1").arg(++productSerial);
    provider->setProductIdentifier(productId);
    const QString fileName = QSettings(QCoreApplication::organizationName(), QStringLiteral("Ambrix.") + productId).fileName();
    double ns = 0;
    while (ns == 0) {
        QCoreApplication::processEvents();
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("ApplicationStartCount=1"))
            ns = double(timer.nsecsElapsed());
        else
            QThread::usleep(200);
    }
    destructions.destroy(provider);
    return ns;
}

// A start: a provider made, its identifier set, ten sources added, and the
// turn that hands the start's writes over. Its destruction, which waits for
// the writer, is not part of it.
double startNs()
{
    const qint64 before = application()->busyNs();
    QElapsedTimer call;
    call.start();
    auto provider = std::make_unique<Ambrix::Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.editor"));
    for (int i = 0; i < 10; ++i)
        provider->addDataSource(new Source(QStringLiteral("source%1").arg(i)));
    const qint64 callNs = call.nsecsElapsed();
    QCoreApplication::processEvents();
    const double ns = double(callNs + application()->busyNs() - before);
    destructions.destroy(provider);
    return ns;
}

// The figures of one run, a value per measurement.
struct Figures
{
    QList<double> dragLongest, dragAll, afterSubmission, afterStart, bare, startOnDisk, start;

    // Also the run's time spent in the destructions that follow a start.
    QList<double> destructionNs;
};

void measureRound(const QUrl &server, QNetworkAccessManager *network, Figures *figures)
{
    {
        auto provider = newProvider(server);
        QCoreApplication::processEvents();
        const Drag dragged = drag(provider.get());
        figures->dragLongest.append(dragged.longestNs);
        figures->dragAll.append(dragged.allNs);
        destructions.destroy(provider);
    }
    {
        auto provider = newProvider(server);
        const QByteArray body(payloadOf(provider.get()).size(), ' ');
        // A due submission runs while the start's writes are on their way.
        figures->afterStart.append(submissionNs(provider.get()));
        for (int i = 0; i < 5; ++i) {
            if (i > 0)
                submissionNs(provider.get());
            figures->afterSubmission.append(submissionNs(provider.get()));
            // The floor comes right after a submission too, while its writes
            // are on their way.
            submissionNs(provider.get());
            figures->bare.append(bareGetAndPostNs(network, server, body));
        }
        destructions.destroy(provider);
    }
    figures->startOnDisk.append(startOnDiskNs());
    for (int i = 0; i < 5; ++i) {
        figures->start.append(startNs());
        if (destructions.slow)
            figures->destructionNs.append(double(destructions.slowNs.last()));
    }
}

// A start as an application makes it, in a process of its own that has just
// started: this program run again with the variable below set, which prints
// the start's time. Each process waits for its writes at its end.
const char childStart[] = "AMBRIX_BENCHMARK_START";

double startInNewProcessNs(bool slowFlushes)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childStart), slowFlushes ? QStringLiteral("slow") : QStringLiteral("normal"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("a start in a new process failed");
    return child.readAllStandardOutput().trimmed().toDouble();
}

int startInThisProcess(int argc, char *argv[], bool slowFlushes)
{
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.info=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));
    AmbrixTest::FlushCounts &flushes = AmbrixTest::flushCounts();
    flushes.mainThreadDelayMs = slowFlushes ? 20 : 0;
    flushes.otherThreadDelayMs = slowFlushes ? 20 : 0;
    destructions.startRound(true);
    std::printf("%.0f\n", startNs());
    return flushes.mainThread == 0 ? 0 : 1;
}

void compare(const char *name, const QList<double> &normal, const QList<double> &slow, double target)
{
    const double n = AmbrixTest::median(normal);
    const double s = AmbrixTest::median(slow);
    if (target > 0)
        std::fprintf(stderr, "%s: %.0f ns, with slow flushes %.0f ns, ratio %.2f (target <= %.2f)\n", name, n, s,
                     n > 0 ? s / n : 0, target);
    else
        std::fprintf(stderr, "%s: %.0f ns, with slow flushes %.0f ns, ratio %.2f\n", name, n, s, n > 0 ? s / n : 0);
}

// The median time of the plainest system call, in nanoseconds; 0 where it is not measured.
double systemCallNs()
{
#ifdef Q_OS_LINUX
    QList<double> batches;
    for (int batch = 0; batch < 9; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i)
            ::syscall(SYS_getppid);
        batches.append(double(timer.nsecsElapsed()) / 1000);
    }
    return AmbrixTest::median(batches);
#else
    return 0;
#endif
}

// Every provider of a round is gone by its end, and with it its writes.
void setSlowFlushes(bool slow)
{
    AmbrixTest::FlushCounts &flushes = AmbrixTest::flushCounts();
    flushes.mainThreadDelayMs = slow ? 20 : 0;
    flushes.otherThreadDelayMs = slow ? 20 : 0;
    destructions.startRound(slow);
}

} // namespace

int main(int argc, char *argv[])
{
    // In the home of the run that started it.
    const QByteArray start = qgetenv(childStart);
    if (!start.isEmpty())
        return startInThisProcess(argc, argv, start == "slow");
    AmbrixTest::isolateUserDirectories();
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.info=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));
    ServerThread server;
    SleepingThread sleeper;
    sleepingThread = &sleeper;
    QNetworkAccessManager network;
    AmbrixTest::FlushCounts &flushes = AmbrixTest::flushCounts();
    constexpr int rounds = 9;

    const double callNsBefore = systemCallNs();
    Figures warmUp;
    measureRound(server.url(), &network, &warmUp);
    Figures normal, slow;
    int mainFlushes = 0;
    for (int round = 0; round < rounds; ++round) {
        setSlowFlushes(true);
        flushes.reset();
        measureRound(server.url(), &network, &slow);
        mainFlushes += flushes.mainThread;
        setSlowFlushes(false);
        measureRound(server.url(), &network, &normal);
    }
    QList<double> newProcessStarts, slowNewProcessStarts;
    for (int round = 0; round < rounds * 3; ++round) {
        newProcessStarts.append(startInNewProcessNs(false));
        slowNewProcessStarts.append(startInNewProcessNs(true));
    }

    std::fprintf(stderr, "slider drag, 20 turns: the longest turn %.0f ns, with slow flushes %.0f ns (target <= 2 ms)\n",
                 AmbrixTest::median(normal.dragLongest), AmbrixTest::median(slow.dragLongest));
    compare("slider drag, all 20 turns", normal.dragAll, slow.dragAll, 1.3);
    compare("a submission right after another", normal.afterSubmission, slow.afterSubmission, 1.3);
    compare("the first submission right after a start", normal.afterStart, slow.afterStart, 1.3);
    AmbrixTest::report("a submission right after another, against a bare GET and POST",
                       { AmbrixTest::median(normal.afterSubmission), AmbrixTest::median(normal.bare) }, 1.3);
    const double handOverNs = AmbrixTest::median(handOvers);
    std::fprintf(stderr, "of the floor, the hand-over to a sleeping thread: %.0f ns; against the bare GET and POST "
                         "alone, ratio %.2f\n",
                 handOverNs, AmbrixTest::median(normal.afterSubmission) / (AmbrixTest::median(normal.bare) - handOverNs));
    // The same floor in both runs shows what is left of the machine's own
    // difference between them.
    compare("the bare GET and POST", normal.bare, slow.bare, 0);
    std::fprintf(stderr, "a start's count on disk after %.1f ms, with slow flushes %.1f ms (target < 100 ms)\n",
                 AmbrixTest::median(normal.startOnDisk) / 1e6, AmbrixTest::median(slow.startOnDisk) / 1e6);
    compare("a start (identifier, ten sources, its turn), right after the last provider's destruction", normal.start,
            slow.start, 1.3);
    std::fprintf(stderr, "the provider's destruction after a start with slow flushes, waiting for the writer: %.1f ms; "
                         "the normal run waits as long\n",
                 AmbrixTest::median(slow.destructionNs) / 1e6);
    compare("a start in a new process", newProcessStarts, slowNewProcessStarts, 1.3);
    std::fprintf(stderr, "flushes on the provider's thread with slow flushes: %d\n", mainFlushes);
    std::fprintf(stderr, "a system call: %.0f ns at the start, %.0f ns at the end\n", callNsBefore, systemCallNs());
    return 0;
}
