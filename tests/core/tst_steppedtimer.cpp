// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "steppedtimer_p.h"

#include "testenvironment.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <limits>

using namespace Ambrix;

namespace {
// Checks, in real time, a timer that leads a borrowed QTimer to deadlines counted in 64-bit
// milliseconds, some of them beyond what an int can hold. The tests share one setup: a QTimer, a
// SteppedTimer driving it, and a spy on the QTimer's own timeout, so what is counted is the signal
// the target's users would see. The waits run the event loop, which both the steps and the final
// timeout depend on.
constexpr qint64 day = qint64(24) * 60 * 60 * 1000;
}

class tst_SteppedTimer : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void shortDelayArmsTheTimerDirectly();
    void dueDeadlineFiresAtTheNextPass_data();
    void dueDeadlineFiresAtTheNextPass();
    void longDelayIsSteppedAndFiresOnceOnTime();
    void delaysBeyondTheTimerRangeDoNotFireEarly_data();
    void delaysBeyondTheTimerRangeDoNotFireEarly();
    void stopDuringSteppingCancels();
    void restartReplacesTheDeadline();
};

void tst_SteppedTimer::shortDelayArmsTheTimerDirectly()
{
    QTimer target;
    SteppedTimer timer(&target);
    QSignalSpy spy(&target, &QTimer::timeout);

    QElapsedTimer clock;
    clock.start();
    timer.start(60);
    QVERIFY(target.isActive());
    QVERIFY(target.isSingleShot());
    QVERIFY(timer.remainingTime() > 0 && timer.remainingTime() <= 60);

    QVERIFY(spy.wait(5000));
    // The clock started before the timer, so it covers the whole delay. Only firing early is an
    // error; the 5000 ms above just bound a hang.
    QVERIFY2(clock.elapsed() >= 60, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!timer.isActive());
    // -1 means no deadline, which differs from the 0 of a deadline that is due but not yet
    // delivered.
    QCOMPARE(timer.remainingTime(), -1);
}

void tst_SteppedTimer::dueDeadlineFiresAtTheNextPass_data()
{
    QTest::addColumn<qint64>("delay");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-5000);
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min();
}

void tst_SteppedTimer::dueDeadlineFiresAtTheNextPass()
{
    QFETCH(qint64, delay);
    QTimer target;
    SteppedTimer timer(&target);
    QSignalSpy spy(&target, &QTimer::timeout);

    timer.start(delay);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.remainingTime(), 0);
    QCOMPARE(spy.count(), 0); // never synchronously
    QVERIFY(spy.wait(1000));
    QCOMPARE(spy.count(), 1);
}

void tst_SteppedTimer::longDelayIsSteppedAndFiresOnceOnTime()
{
    QTimer target;
    SteppedTimer timer(&target);
    // Steps of 15 ms make 100 ms take at least seven (6 x 15 = 90), so stepping is exercised
    // without waiting for days.
    timer.setMaximumStep(15);
    QSignalSpy spy(&target, &QTimer::timeout);

    QElapsedTimer clock;
    clock.start();
    timer.start(100);
    // Only the last stretch is left to the driven timer.
    QVERIFY(!target.isActive());
    QVERIFY(timer.isActive());

    QVERIFY(spy.wait(5000));
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!timer.isActive());
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

void tst_SteppedTimer::delaysBeyondTheTimerRangeDoNotFireEarly_data()
{
    QTest::addColumn<qint64>("delay");
    QTest::addColumn<qint64>("minimumRemaining");
    // Widened before the addition, since INT_MAX + 1 would overflow as an int. The result is
    // 2147483648 ms, a little under 25 days.
    const qint64 justAbove32Bits = qint64(std::numeric_limits<int>::max()) + 1;
    QTest::newRow("just above 32 bits") << justAbove32Bits << justAbove32Bits - 5000;
    // 2592000000 ms, which cut to 32 bits would be -1702967296 and so look overdue. The 5000 ms of
    // slack cover the time between the start and the reading.
    QTest::newRow("30 days") << 30 * day << 30 * day - 5000;
    QTest::newRow("90 days") << 90 * day << 90 * day - 5000;
    // No exact remainder is expected here, only more than a century.
    QTest::newRow("beyond the clock's range") << std::numeric_limits<qint64>::max() << 100 * 365 * day;
}

void tst_SteppedTimer::delaysBeyondTheTimerRangeDoNotFireEarly()
{
    QFETCH(qint64, delay);
    QFETCH(qint64, minimumRemaining);
    QTimer target;
    SteppedTimer timer(&target);
    QSignalSpy spy(&target, &QTimer::timeout);

    timer.start(delay);
    QVERIFY(timer.isActive());
    QVERIFY(!target.isActive());
    // A delay that wrapped around in 32 bits would have fired at once.
    QTest::qWait(30);
    QCOMPARE(spy.count(), 0);
    QVERIFY(timer.isActive());
    const qint64 remaining = timer.remainingTime();
    QVERIFY2(remaining >= minimumRemaining && remaining <= delay, qPrintable(QString::number(remaining)));
}

void tst_SteppedTimer::stopDuringSteppingCancels()
{
    QTimer target;
    SteppedTimer timer(&target);
    timer.setMaximumStep(10);
    QSignalSpy spy(&target, &QTimer::timeout);

    timer.start(40);
    QTest::qWait(15);
    timer.stop();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.remainingTime(), -1);
    // Together with the 15 ms above this goes well past the 40 ms deadline, so a step left running
    // would show up.
    QTest::qWait(80);
    QCOMPARE(spy.count(), 0);
}

void tst_SteppedTimer::restartReplacesTheDeadline()
{
    QTimer target;
    SteppedTimer timer(&target);
    QSignalSpy spy(&target, &QTimer::timeout);

    timer.start(30 * day);
    timer.start(20);
    QVERIFY(target.isActive());
    QVERIFY(spy.wait(5000));

    timer.start(0);
    // Replaces the zero delay before the event loop has run, so its pending timeout must be
    // withdrawn: the count stays at the 1 from the wait above.
    timer.start(30 * day);
    QTest::qWait(30);
    QCOMPARE(spy.count(), 1);
    QVERIFY(timer.remainingTime() > 29 * day);
}

QTEST_GUILESS_MAIN(tst_SteppedTimer)
#include "tst_steppedtimer.moc"
