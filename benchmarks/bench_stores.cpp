// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// What the settings stores cost the thread that owns a provider: a start, the
// global switch on an unchanged store, and the selection of a survey with its
// switch check, each against a floor measured in the same run. Run once on
// tmpfs and once with slowflush preloaded (AMBRIX_BENCHMARK_SLOW_FLUSH=1):
// then the start's floor is the same reads without any write, since a flush
// no longer waits on this thread, made after as long a wait as the start's.
// The same start with slow flushes against it without them, in one run, is
// measured by bench_busywriter.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/SurveyInfo>

#include "provider_p.h"
#include "settingsstore_p.h"
#include "storewriter_p.h"

#include "benchmarkharness.h"
#include "handmadestart.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtCore/QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Source : public Ambrix::AbstractDataSource
{
public:
    Source(const QString &id, const QVariantMap &value)
        : AbstractDataSource(id, Ambrix::Provider::BasicUsageStatistics)
        , m_value(value)
    {
    }
    QString description() const override { return QStringLiteral("A benchmark source."); }
    QVariant data() override { return m_value; }

private:
    QVariantMap m_value;
};

using namespace AmbrixBenchmark;
using AmbrixTest::median;

} // namespace

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));
    const bool slowFlush = qEnvironmentVariableIntValue("AMBRIX_BENCHMARK_SLOW_FLUSH") == 1;
    const char *setting = slowFlush ? "slow flushes" : "tmpfs";

    // A start: until the identifier is set and the sources are added. The
    // provider's destruction waits for the writer and is measured apart.
    {
        constexpr int rounds = 15;
        const int perRound = slowFlush ? 5 : 40;
        QList<double> starts, drains, backToBackFloors, waitedFloors;
        const auto startOnce = [&](QElapsedTimer &timer, qint64 *startNs, qint64 *drainNs) {
            timer.start();
            auto *provider = new Ambrix::Provider;
            provider->setProductIdentifier(ownProduct);
            for (int i = 0; i < 10; ++i)
                provider->addDataSource(new Source(QStringLiteral("source%1").arg(i), QVariantMap()));
            *startNs += timer.nsecsElapsed();
            timer.start();
            delete provider;
            *drainNs += timer.nsecsElapsed();
        };
        QElapsedTimer timer;
        qint64 warmStart = 0, warmDrain = 0;
        startOnce(timer, &warmStart, &warmDrain);
        handMadeStart(!slowFlush);
        for (int round = 0; round < rounds; ++round) {
            qint64 startNs = 0, drainNs = 0;
            for (int i = 0; i < perRound; ++i) {
                // On tmpfs the same reads, not timed, put each start where
                // each floor run is: just after the same work.
                if (!slowFlush)
                    handMadeStart(false);
                startOnce(timer, &startNs, &drainNs);
            }
            starts.append(double(startNs) / perRound);
            drains.append(double(drainNs) / perRound);
            timer.start();
            for (int i = 0; i < perRound; ++i)
                handMadeStart(!slowFlush);
            backToBackFloors.append(double(timer.nsecsElapsed()) / perRound);
            if (!slowFlush)
                continue;
            // With slow flushes each start follows the last provider's drain,
            // 80 ms in which this thread waits, and work after such a wait
            // takes half as long again (as a start does on tmpfs after a sleep
            // as long): the floor runs after as long a wait, and neither is
            // warmed up by reads beforehand.
            qint64 floorNs = 0;
            for (int i = 0; i < perRound; ++i) {
                QThread::usleep(qint64(drainNs / perRound / 1000));
                timer.start();
                handMadeStart(false);
                floorNs += timer.nsecsElapsed();
            }
            waitedFloors.append(double(floorNs) / perRound);
        }
        const AmbrixTest::Comparison start{ median(starts), median(slowFlush ? waitedFloors : backToBackFloors) };
        std::fprintf(stderr, "[%s] start, floor: the same reads by hand%s\n", setting,
                     slowFlush ? " and no write, after as long a wait as the provider's destruction"
                               : " and the start counts' writes");
        AmbrixTest::report(slowFlush ? "start (slow flushes)" : "start (tmpfs)", start, slowFlush ? 1.1 : 1.3);
        std::fprintf(stderr, "[%s] the provider's destruction, waiting for the writer: %.0f ns\n", setting,
                     median(drains));
        if (slowFlush) {
            const AmbrixTest::Comparison backToBack{ median(starts), median(backToBackFloors) };
            std::fprintf(stderr, "[%s] the same start against the same reads run back to back, without the wait: "
                                 "%.0f ns against %.0f ns, ratio %.2f\n",
                         setting, backToBack.subject, backToBack.floor, backToBack.ratio());
        } else {
            // The control for the slow flushes' figures: the wait alone, with
            // no flush made slow, costs the start what they seem to.
            QList<double> waitedStarts;
            for (int round = 0; round < rounds; ++round) {
                qint64 startNs = 0, drainNs = 0;
                for (int i = 0; i < 5; ++i) {
                    QThread::usleep(80000);
                    startOnce(timer, &startNs, &drainNs);
                }
                waitedStarts.append(double(startNs) / 5);
            }
            std::fprintf(stderr, "[%s] the same start after a sleep of 80 ms: %.0f ns\n", setting,
                         median(waitedStarts));
        }
    }

    Ambrix::Provider provider;
    provider.setProductIdentifier(ownProduct);
    provider.addDataSource(new Source(QStringLiteral("startCount"), { { QStringLiteral("value"), 12 } }));
    provider.addDataSource(new Source(QStringLiteral("usageTime"), { { QStringLiteral("value"), 7200 } }));
    provider.addDataSource(new Source(QStringLiteral("platform"), { { QStringLiteral("os"), QStringLiteral("linux") } }));
    provider.setSurveyInterval(0);
    QCoreApplication::processEvents();
    provider.setEnabled(false);
    provider.setEnabled(true);
    QCoreApplication::processEvents();
    Ambrix::StoreWriter::instance()->drain();
    const QByteArray globalFile = QFile::encodeName(Ambrix::SettingsStore::globalFileName());

    // The switch on a store nobody changes; the floor is one stat() of its file.
    {
        int on = 0;
        struct stat info;
        const auto result = AmbrixTest::compare(41, 20000, [&] { on += provider.isEnabled(); },
                                                [&] { on += ::stat(globalFile.constData(), &info) == 0; });
        std::fprintf(stderr, "[%s] isEnabled() on an unchanged store: %.0f ns per call (target <= 2000 ns); "
                             "one stat() of its file %.0f ns, ratio %.2f\n",
                     setting, result.subject, result.floor, result.ratio());
        if (on == 0)
            return 1;
    }

    // A survey whose target is read through to its last comparison, which fails.
    {
        const QString target = QStringLiteral("(startCount.value >= 10 && usageTime.value >= 36000) || platform.os == \"freebsd\"");
        QByteArray json("{\"startCount\":{\"value\":10},\"usageTime\":{\"value\":3600},\"platform\":{\"os\":\"bsd\"}}");
        while (json.size() < target.toUtf8().size())
            json.insert(1, ' ');
        const Ambrix::SurveyInfo survey = Ambrix::SurveyInfo::fromJson(QJsonObject{
            { QStringLiteral("uuid"), QUuid::createUuid().toString() },
            { QStringLiteral("url"), QStringLiteral("https://surveys.example.org/1") },
            { QStringLiteral("target"), target } });
        Ambrix::ProviderPrivate *d = Ambrix::ProviderPrivate::get(&provider);
        int taken = 0;
        qsizetype members = 0;
        const auto result = AmbrixTest::compare(41, 4000, [&] { taken += d->selectSurvey(survey); },
                                                [&] { members += QJsonDocument::fromJson(json).object().size(); });
        std::fprintf(stderr, "[%s] survey target of %d bytes, JSON text of %d bytes\n", setting,
                     int(target.toUtf8().size()), int(json.size()));
        // A survey is selected once per submission: reported, with no target.
        std::fprintf(stderr, "[%s] selectSurvey with its switch check: %.0f ns against a floor of %.0f ns, ratio %.2f\n",
                     setting, result.subject, result.floor, result.ratio());
        if (taken != 0 || members == 0)
            return 1;
    }
    return 0;
}
