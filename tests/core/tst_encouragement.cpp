// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/provider.h>

#include "encouragementplanner_p.h"
#include "provider_p.h"

#include "storefixtures.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Ambrix;

namespace {

// Used both as the application's organization and by the store helpers, so that the provider and
// the tests open the same settings.
const QString organization = QStringLiteral("Ambrix Tests");
// Equals what an inactive timer reports as its remaining time and what
// EncouragementPlanner::delay() returns when nothing is to be planned.
constexpr qint64 notArmed = -1;

// A source that matters only for the mode it needs. participation() uses it to set how much there
// is to share.
class ModeSource : public AbstractDataSource
{
public:
    explicit ModeSource(Provider::TelemetryMode mode)
        : AbstractDataSource(QStringLiteral("modeSource"), mode)
    {
    }
    QString description() const override { return QStringLiteral("reports nothing"); }
    QVariant data() override { return QVariantMap(); }
};

// QSettings can be neither copied nor moved; returning it by value works because the call's result
// is constructed directly in the caller.
QSettings productStore(const QString &product)
{
    return AmbrixTest::productStoreOnDisk(organization, product);
}

// Stores a value as an earlier run would have left it. The settings object writes its changes out
// when it is destroyed, so they are stored on return. Call this before startProvider(), so that
// the provider finds the value.
void writeProductKey(const QString &product, const QString &key, const QVariant &value)
{
    QSettings settings(organization, QStringLiteral("Ambrix.") + product);
    settings.setValue(QStringLiteral("Ambrix/") + key, value);
}

// The same for the store that all products of a user share.
void writeGlobalKey(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
    settings.setValue(QStringLiteral("Ambrix/") + key, value);
}

// Takes an rvalue so that a store opened just for this call can be passed directly; it lives until
// the value has been returned.
QVariant readKey(QSettings &&settings, const QString &key)
{
    return settings.value(QStringLiteral("Ambrix/") + key);
}

// A start of the application: what an application does after creating its provider.
std::unique_ptr<Provider> startProvider(const QString &product)
{
    auto provider = std::make_unique<Provider>();
    // This start counts as well: with four earlier starts in the store, it is the fifth.
    provider->setProductIdentifier(product);
    return provider;
}

// Reaches the provider's internal planner, const so that tests only read it and steer it through
// the public interface. The reference is valid as long as the provider lives.
const EncouragementPlanner &plannerOf(Provider &provider)
{
    return ProviderPrivate::get(&provider)->encouragement;
}

const SteppedTimer &timerOf(Provider &provider)
{
    return plannerOf(provider).steps();
}

} // namespace

// Tests the planner alone, with a situation filled in by hand, and through a provider that reads
// its settings stores. Long delays are checked by the timer's remaining time instead of being
// waited for. Product stores are kept apart by nextProduct(); the global store is shared and has
// to be cleared by init().
class tst_Encouragement : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();

    void plannerOnItsOwn_data();
    void plannerOnItsOwn();
    void plannerArmsItsTimer();
    void noThresholdNeverArms();
    void startThreshold_data();
    void startThreshold();
    void planningStartsTheDelayOver();
    void usageThreshold_data();
    void usageThreshold();
    void participation_data();
    void participation();
    void repetition_data();
    void repetition();
    void globalSwitchOffArmsNothing();
    void firingRecordsInBothStoresBeforeTheSignal();
    void repetitionRightAfterFiringWaitsTheWholeInterval();

private:
    // A new identifier per call, starting with org.example.encouragement1, so counts and dates
    // stored by one test or data row never reach another.
    QString nextProduct() { return QStringLiteral("org.example.encouragement%1").arg(++m_products); }
    // Armed for about `seconds` (the test itself takes a moment), or not at all.
    static bool armedFor(Provider &provider, qint64 seconds, QByteArray *why);

    // Qt Test uses one object for the whole run, so the number keeps growing across tests and data
    // rows.
    int m_products = 0;
};

void tst_Encouragement::initTestCase()
{
    // Set once before the first provider is made, so that providers look in the stores that
    // writeProductKey() fills.
    QCoreApplication::setOrganizationName(organization);
}

// An encouragement recorded in the global store counts for every product. Left over from an
// earlier test, it would keep later providers from arming their timers.
void tst_Encouragement::init()
{
    QSettings global(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
    global.clear();
}

// Fills in the explanation in any case; QVERIFY2 prints it only on failure.
bool tst_Encouragement::armedFor(Provider &provider, qint64 seconds, QByteArray *why)
{
    const qint64 remaining = timerOf(provider).remainingTime();
    *why = "remaining " + QByteArray::number(remaining) + " ms, expected "
        + QByteArray::number(seconds) + " s";
    if (seconds == notArmed)
        return remaining == -1;
    // Accepts up to three seconds less than expected but nothing more: for 300 s, from 297001 to
    // 300000 ms.
    return remaining <= seconds * 1000 && remaining > seconds * 1000 - 3000;
}

// Everything except the thresholds favours a message here: many starts, long use, no delay, and a
// mode that ends at sharing nothing. Without a threshold the timer must still stay idle.
void tst_Encouragement::noThresholdNeverArms()
{
    const QString product = nextProduct();
    writeProductKey(product, QStringLiteral("ApplicationStartCount"), 100);
    writeProductKey(product, QStringLiteral("ApplicationTime"), 100000);
    auto provider = startProvider(product);
    QSignalSpy spy(provider.get(), &Provider::showEncouragementMessage);
    provider->setEncouragementDelay(0);
    provider->setEncouragementInterval(1);
    provider->setTelemetryMode(Provider::BasicSystemInformation);
    provider->setTelemetryMode(Provider::NoTelemetry);

    QVERIFY(!timerOf(*provider).isActive());
    // Gives a timer armed with no delay the chance to fire.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

// The provider's own start is added to the stored ones, so 3 makes the fourth and 4 the fifth. A
// threshold that has been passed counts like one just reached, and 0 is reached at once.
void tst_Encouragement::startThreshold_data()
{
    QTest::addColumn<int>("earlierStarts");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("armed");

    QTest::newRow("first of five") << 0 << 5 << false;
    QTest::newRow("fourth of five") << 3 << 5 << false;
    QTest::newRow("fifth of five") << 4 << 5 << true;
    QTest::newRow("tenth of five") << 9 << 5 << true;
    QTest::newRow("threshold 1, first start") << 0 << 1 << true;
    QTest::newRow("threshold 0") << 0 << 0 << true;
}

void tst_Encouragement::startThreshold()
{
    QFETCH(int, earlierStarts);
    QFETCH(int, threshold);
    QFETCH(bool, armed);

    const QString product = nextProduct();
    // For a first start the key is left out altogether instead of being stored as 0.
    if (earlierStarts > 0)
        writeProductKey(product, QStringLiteral("ApplicationStartCount"), earlierStarts);
    auto provider = startProvider(product);
    provider->setApplicationStartsUntilEncouragement(threshold);

    QByteArray why;
    // No delay is set in this test, so 300 s is the default.
    QVERIFY2(armedFor(*provider, armed ? 300 : notArmed, &why), why.constData());
}

void tst_Encouragement::planningStartsTheDelayOver()
{
    auto provider = startProvider(nextProduct());
    provider->setApplicationStartsUntilEncouragement(1);
    // Lets the 300 s run down a little, so that a restarted delay can be told from one that went
    // on.
    QTest::qWait(80);
    const qint64 before = timerOf(*provider).remainingTime();
    QVERIFY(before > 0);

    // Nothing has been shown yet, so the interval does not change the delay itself; setting it
    // only makes the provider plan again.
    provider->setEncouragementInterval(7);
    const qint64 after = timerOf(*provider).remainingTime();
    // A delay that simply went on could not have grown. The margin of 40 ms is half the time
    // waited.
    QVERIFY2(after > before + 40, QByteArray::number(before) + " then " + QByteArray::number(after));
    QVERIFY(after <= 300000);
}

// The expected wait is the longer of the delay and the usage time still missing. With 3000 of 3600
// s used, 600 s are missing: that outweighs a delay of 300 s but not one of 900 s. A start
// threshold of -1 means there is none.
void tst_Encouragement::usageThreshold_data()
{
    QTest::addColumn<int>("storedUsage");
    QTest::addColumn<int>("usageThreshold");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("earlierStarts");
    QTest::addColumn<int>("startThreshold");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("600 s short of 3600") << 3000 << 3600 << 300 << 0 << -1 << qint64(600);
    QTest::newRow("delay longer than what is left") << 3000 << 3600 << 900 << 0 << -1 << qint64(900);
    QTest::newRow("threshold passed") << 4000 << 3600 << 300 << 0 << -1 << qint64(300);
    QTest::newRow("threshold 0 counts as reached") << 0 << 0 << 300 << 0 << -1 << qint64(300);
    QTest::newRow("threshold 0, no delay") << 0 << 0 << 0 << 0 << -1 << qint64(0);
    // Both thresholds have to be met: the usage is long enough, but this is the first start of
    // five.
    QTest::newRow("starts not reached") << 5000 << 3600 << 300 << 0 << 5 << notArmed;
    // Starts cannot be reached by waiting, usage can. The start threshold is met, so the timer
    // covers the 600 s of use still missing.
    QTest::newRow("starts reached, usage later") << 3000 << 3600 << 300 << 5 << 2 << qint64(600);
}

void tst_Encouragement::usageThreshold()
{
    QFETCH(int, storedUsage);
    QFETCH(int, usageThreshold);
    QFETCH(int, delay);
    QFETCH(int, earlierStarts);
    QFETCH(int, startThreshold);
    QFETCH(qint64, expected);

    const QString product = nextProduct();
    writeProductKey(product, QStringLiteral("ApplicationTime"), storedUsage);
    writeProductKey(product, QStringLiteral("ApplicationStartCount"), earlierStarts);
    auto provider = startProvider(product);
    provider->setApplicationStartsUntilEncouragement(startThreshold);
    provider->setEncouragementDelay(delay);
    provider->setApplicationUsageTimeUntilEncouragement(usageThreshold);

    QByteArray why;
    QVERIFY2(armedFor(*provider, expected, &why), why.constData());
}

// A first encouragement is due only while the user could still contribute more. Full participation
// means every survey, interval 0, and a mode as high as the sources can make use of.
void tst_Encouragement::participation_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("surveyInterval");
    // An int and not the enumeration, so that -1 can stand for no source.
    QTest::addColumn<int>("sourceMode"); // -1: no source
    QTest::addColumn<bool>("armed");

    QTest::newRow("shares nothing") << Provider::NoTelemetry << -1 << -1 << true;
    QTest::newRow("everything, no sources")
        << Provider::DetailedUsageStatistics << 0 << -1 << false;
    // Without sources there is no data to share, so even NoTelemetry counts as full participation
    // once every survey is accepted.
    QTest::newRow("every survey, no sources") << Provider::NoTelemetry << 0 << -1 << false;
    QTest::newRow("everything the sources offer")
        << Provider::DetailedSystemInformation << 0 << int(Provider::DetailedSystemInformation) << false;
    // The source needs a higher mode than the user has chosen, so there is still something to ask
    // for.
    QTest::newRow("a source above the mode")
        << Provider::DetailedSystemInformation << 0 << int(Provider::DetailedUsageStatistics) << true;
    QTest::newRow("everything, surveys spaced") << Provider::DetailedUsageStatistics << 30 << -1 << true;
    QTest::newRow("everything, no surveys") << Provider::DetailedUsageStatistics << -1 << -1 << true;
}

void tst_Encouragement::participation()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, surveyInterval);
    QFETCH(int, sourceMode);
    QFETCH(bool, armed);

    auto provider = startProvider(nextProduct());
    if (sourceMode >= 0)
        provider->addDataSource(new ModeSource(Provider::TelemetryMode(sourceMode)));
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(surveyInterval);
    provider->setApplicationStartsUntilEncouragement(1);

    QByteArray why;
    QVERIFY2(armedFor(*provider, armed ? 300 : notArmed, &why), why.constData());
}

// Once an encouragement has been shown, the rule is stricter: sharing anything or taking any
// surveys ends it, where a first one is held back only by full participation. Otherwise the next
// is due when the interval has passed since the last.
void tst_Encouragement::repetition_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("inGlobalStore");
    QTest::addColumn<int>("interval");
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<bool>("armed");

    const auto none = Provider::NoTelemetry;
    QTest::newRow("interval 0: never again") << 100 << false << 0 << none << -1 << false;
    QTest::newRow("interval -1: never again") << 100 << false << -1 << none << -1 << false;
    QTest::newRow("10 of 30 days passed") << 10 << false << 30 << none << -1 << true;
    QTest::newRow("30 days from now") << 0 << false << 30 << none << -1 << true;
    QTest::newRow("40 of 30 days passed") << 40 << false << 30 << none << -1 << true;
    // The date is found in the global store only and counts just like the product's own.
    QTest::newRow("encouraged by another application") << 10 << true << 30 << none << -1 << true;
    QTest::newRow("shares something since")
        << 40 << false << 30 << Provider::BasicSystemInformation << -1 << false;
    QTest::newRow("takes surveys since") << 40 << false << 30 << none << 90 << false;
    QTest::newRow("takes every survey since") << 40 << false << 30 << none << 0 << false;
}

void tst_Encouragement::repetition()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, inGlobalStore);
    QFETCH(int, interval);
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, surveyInterval);
    QFETCH(bool, armed);

    const QString product = nextProduct();
    const QDateTime last = QDateTime::currentDateTime().addDays(-daysAgo);
    if (inGlobalStore)
        writeGlobalKey(QStringLiteral("LastEncouragement"), last);
    else
        writeProductKey(product, QStringLiteral("LastEncouragement"), last);

    auto provider = startProvider(product);
    QSignalSpy spy(provider.get(), &Provider::showEncouragementMessage);
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(surveyInterval);
    provider->setEncouragementInterval(interval);
    provider->setApplicationStartsUntilEncouragement(1);

    // Due after 10 of 30 days means about 20 days from now. After 40 of 30 days the difference is
    // negative, and the usual delay of 300 s applies instead.
    const qint64 expected = armed
        ? std::max<qint64>(300, QDateTime::currentDateTime().secsTo(last.addDays(interval)))
        : notArmed;
    QByteArray why;
    QVERIFY2(armedFor(*provider, expected, &why), why.constData());
    // A delay that overflowed the timer's range would fire at once.
    QTest::qWait(30);
    QCOMPARE(spy.count(), 0);
}

// With no delay, one start needed and no usage time needed, a message would be due at once;
// disabling the provider has to outweigh all of that.
void tst_Encouragement::globalSwitchOffArmsNothing()
{
    auto provider = startProvider(nextProduct());
    provider->setEnabled(false);
    provider->setEncouragementDelay(0);
    provider->setApplicationStartsUntilEncouragement(1);
    provider->setApplicationUsageTimeUntilEncouragement(0);
    QVERIFY(!timerOf(*provider).isActive());
}

void tst_Encouragement::firingRecordsInBothStoresBeforeTheSignal()
{
    const QString product = nextProduct();
    // Named before anything is written: opening a store flushes what this process has pending.
    const QString productFile = productStore(product).fileName();
    const QString globalFile = QSettings(QStringLiteral("Cadrel"), QStringLiteral("Ambrix")).fileName();
    // Reads the raw file, because settings objects within one process share values that have not
    // been written yet. A file that does not exist counts as not recorded.
    const auto onDisk = [](const QString &fileName) {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("LastEncouragement=");
    };
    auto provider = startProvider(product);
    QDateTime productValue;
    QDateTime globalValue;
    bool productOnDisk = false;
    bool globalOnDisk = false;
    int shown = 0;
    // Runs while the signal is being emitted, so the variables keep what the stores held at that
    // moment and not what may be written afterwards.
    connect(provider.get(), &Provider::showEncouragementMessage, this, [&] {
        ++shown;
        // On disk, not only in this process: another application started now sees it.
        productOnDisk = onDisk(productFile);
        globalOnDisk = onDisk(globalFile);
        productValue = readKey(productStore(product), QStringLiteral("LastEncouragement")).toDateTime();
        globalValue = readKey(QSettings(QStringLiteral("Cadrel"), QStringLiteral("Ambrix")),
                              QStringLiteral("LastEncouragement")).toDateTime();
    });

    const QDateTime before = QDateTime::currentDateTime();
    provider->setApplicationStartsUntilEncouragement(1);
    // The first call armed the timer with the default 300 s; this one plans again without a delay.
    provider->setEncouragementDelay(0);
    // Even with no delay the message comes from the event loop, never from inside the setter.
    QCOMPARE(shown, 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 5000);

    const QDateTime fired = plannerOf(*provider).lastEncouragement();
    QVERIFY(fired >= before && fired <= QDateTime::currentDateTime());
    // Both stores must hold exactly the planner's time, not two readings of the clock.
    QCOMPARE(productValue, fired);
    QCOMPARE(globalValue, fired);
    QVERIFY(productOnDisk);
    QVERIFY(globalOnDisk);

    // Not re-armed by firing.
    QVERIFY(!timerOf(*provider).isActive());
    QTest::qWait(30);
    QCOMPARE(shown, 1);

    // Another product of the same user counts that encouragement as its own.
    auto other = startProvider(nextProduct());
    // This product's own store is new, so the date can only have come from the global one.
    QCOMPARE(plannerOf(*other).lastEncouragement(), fired);
    other->setApplicationStartsUntilEncouragement(1);
    // No interval was set, so one encouragement is enough and the second product stays quiet
    // although its threshold is reached.
    QVERIFY(!timerOf(*other).isActive());
}

void tst_Encouragement::repetitionRightAfterFiringWaitsTheWholeInterval()
{
    const QString product = nextProduct();
    {
        auto provider = startProvider(product);
        QSignalSpy spy(provider.get(), &Provider::showEncouragementMessage);
        provider->setEncouragementInterval(30);
        provider->setEncouragementDelay(0);
        provider->setApplicationStartsUntilEncouragement(1);
        QVERIFY(spy.wait(5000));
    }

    // The next start of a user who still shares nothing: 30 days, well past
    // a timer's 32-bit range, and certainly not at once.
    auto provider = startProvider(product);
    QSignalSpy spy(provider.get(), &Provider::showEncouragementMessage);
    provider->setEncouragementInterval(30);
    // Without a delay, the interval alone decides how long to wait.
    provider->setEncouragementDelay(0);
    provider->setApplicationStartsUntilEncouragement(1);
    QByteArray why;
    // 30 days are 2,592,000 s, or 2,592,000,000 ms, above the 2,147,483,647 that a signed 32-bit
    // number holds.
    QVERIFY2(armedFor(*provider, qint64(30) * 24 * 60 * 60, &why), why.constData());
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

// The first three columns configure the planner, the next five describe the situation, and the
// last is the expected delay in seconds, -1 for none.
void tst_Encouragement::plannerOnItsOwn_data()
{
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("usage");
    QTest::addColumn<int>("intervalDays");
    QTest::addColumn<int>("startCount");
    QTest::addColumn<int>("usedSeconds");
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<int>("encouragedDaysAgo"); // -1: never
    QTest::addColumn<qint64>("delay");

    const auto none = Provider::NoTelemetry;
    QTest::newRow("no threshold") << -1 << -1 << -1 << 9 << 0 << none << -1 << -1 << qint64(-1);
    QTest::newRow("starts reached") << 3 << -1 << -1 << 3 << 0 << none << -1 << -1 << qint64(300);
    QTest::newRow("starts not reached") << 3 << -1 << -1 << 2 << 0 << none << -1 << -1 << qint64(-1);
    // 400 of 1000 s are used, so the missing 600 s outweigh the default delay of 300 s.
    QTest::newRow("usage still to come") << -1 << 1000 << -1 << 0 << 400 << none << -1 << -1 << qint64(600);
    QTest::newRow("shares everything") << 1 << -1 << -1 << 5 << 0 << Provider::DetailedUsageStatistics << 0 << -1
                                       << qint64(-1);
    QTest::newRow("once only, done") << 1 << -1 << 0 << 5 << 0 << none << -1 << 3 << qint64(-1);
    // Three of seven days have passed, which leaves four, or 345,600 s.
    QTest::newRow("repeated, not yet due") << 1 << -1 << 7 << 5 << 0 << none << -1 << 3 << qint64(4 * 24 * 3600);
    // Overdue by 23 days, but sharing basic information is enough to end the repetition.
    QTest::newRow("repeated, but takes part now") << 1 << -1 << 7 << 5 << 0 << Provider::BasicSystemInformation << -1
                                                  << 30 << qint64(-1);
}

void tst_Encouragement::plannerOnItsOwn()
{
    QFETCH(int, starts);
    QFETCH(int, usage);
    QFETCH(int, intervalDays);
    QFETCH(int, startCount);
    QFETCH(int, usedSeconds);
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, surveyInterval);
    QFETCH(int, encouragedDaysAgo);
    QFETCH(qint64, delay);

    EncouragementPlanner planner;
    planner.starts = starts;
    planner.usageSeconds = usage;
    planner.intervalDays = intervalDays;
    // One reading of the clock serves for both the last encouragement and the present, so the
    // result can be compared exactly.
    const QDateTime now = QDateTime::currentDateTime();
    EncouragementPlanner::Situation situation;
    situation.startCount = startCount;
    situation.usageSeconds = usedSeconds;
    situation.mode = mode;
    situation.highestMode = Provider::DetailedUsageStatistics;
    situation.surveyInterval = surveyInterval;
    // A null date stands for no encouragement so far.
    situation.lastEncouragement = encouragedDaysAgo < 0 ? QDateTime() : now.addDays(-encouragedDaysAgo);
    situation.now = now;
    QCOMPARE(planner.delay(situation), delay);
}

void tst_Encouragement::plannerArmsItsTimer()
{
    EncouragementPlanner planner;
    planner.starts = 1;
    planner.intervalDays = 7;
    EncouragementPlanner::Situation situation;
    situation.startCount = 1;
    situation.highestMode = Provider::DetailedUsageStatistics;
    // Whole seconds, rounded down from milliseconds; together with the time the test takes, this
    // is why the checks allow two seconds.
    const auto remainingSeconds = [&] { return planner.steps().remainingTime() / 1000; };

    planner.plan(situation);
    QVERIFY(planner.steps().isActive());
    QVERIFY(qAbs(remainingSeconds() - 300) <= 2);

    // Its own last encouragement counts, and its own clock, whatever the situation says.
    planner.setLastEncouragement(QDateTime::currentDateTime().addDays(-3));
    // Contradicts the planner on purpose: with these values no encouragement would be known and
    // the clock would be a year behind. The four days that are left show that plan() uses its own.
    situation.lastEncouragement = QDateTime();
    situation.now = QDateTime::currentDateTime().addYears(-1);
    planner.plan(situation);
    QVERIFY(qAbs(remainingSeconds() - 4 * 24 * 3600) <= 2);

    // A later time from another application wins, an earlier one does not.
    planner.mergeLastEncouragement(QDateTime::currentDateTime().addDays(-10));
    planner.plan(situation);
    QVERIFY(qAbs(remainingSeconds() - 4 * 24 * 3600) <= 2);
    // One day ago is later than three days ago and replaces it, so six of the seven days remain.
    planner.mergeLastEncouragement(QDateTime::currentDateTime().addDays(-1));
    planner.plan(situation);
    QVERIFY(qAbs(remainingSeconds() - 6 * 24 * 3600) <= 2);

    // Planning that decides against it stops what was armed.
    planner.starts = 5;
    planner.plan(situation);
    QVERIFY(!planner.steps().isActive());
    planner.starts = 1;
    planner.plan(situation);
    planner.stop();
    QVERIFY(!planner.steps().isActive());
}

// The timers need an event loop but no user interface, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_Encouragement)
#include "tst_encouragement.moc"
