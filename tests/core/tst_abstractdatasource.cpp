// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>

#include "testenvironment.h"

#include <QtCore/QSettings>
#include <QtTest/QtTest>

using namespace Ambrix;

namespace {

// Records what the hooks were called with, and where the settings stood.
class RecordingSource : public AbstractDataSource
{
public:
    // The default mode lets tests that do not care about the mode create a source without
    // arguments; reportedMode() passes its own.
    explicit RecordingSource(Provider::TelemetryMode mode = Provider::BasicSystemInformation)
        : AbstractDataSource(QStringLiteral("recording"), mode)
    {
    }

    QString description() const override { return QStringLiteral("Records hook calls."); }
    QVariant data() override { return QVariantMap(); }

    QStringList calls;

protected:
    // group() is read at the moment of the call, so each entry proves which group was open while
    // the hook ran, not just that it ran.
    void loadImpl(QSettings *settings) override { calls << QStringLiteral("load:") + settings->group(); }
    void storeImpl(QSettings *settings) override
    {
        calls << QStringLiteral("store:") + settings->group();
        // A relative key: it lands in whichever group is open, here "Source-recording/own".
        settings->setValue(QStringLiteral("own"), 7);
    }
    void resetImpl(QSettings *settings) override { calls << QStringLiteral("reset:") + settings->group(); }
};

// Passes no mode and overrides no hooks, so what the tests see of it is the behaviour of the base
// class alone.
class PlainSource : public AbstractDataSource
{
public:
    PlainSource() : AbstractDataSource(QStringLiteral("plain")) {}
    QString description() const override { return QStringLiteral("Plain."); }
    QVariant data() override { return QVariant(); }
};

} // namespace

class tst_AbstractDataSource : public QObject
{
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object, so the user directories are
    // already redirected when anything first asks for them.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void init();
    void reportedMode_data();
    void reportedMode();
    void defaults();
    void activeFlagRoundTrip();
    void missingActiveStateMakesActive();
    void hooksRunInTheSourceGroup();
    void resetLeavesCommonSettings();

private:
    std::unique_ptr<QSettings> settings;
};

// Runs before each test function and each data row, so no row sees the keys of an earlier one. The
// group stays open afterwards: the tests stand in for the caller that picks a source's group, and
// their keys are relative to it.
void tst_AbstractDataSource::init()
{
    settings = std::make_unique<QSettings>(QStringLiteral("AmbrixTest"), QStringLiteral("sources"));
    settings->clear();
    settings->beginGroup(QStringLiteral("Source-recording"));
}

void tst_AbstractDataSource::reportedMode_data()
{
    QTest::addColumn<Provider::TelemetryMode>("constructed");
    QTest::addColumn<Provider::TelemetryMode>("reported");

    // NoTelemetry would otherwise be reported at every level; it counts as the most private.
    QTest::newRow("none") << Provider::NoTelemetry << Provider::DetailedUsageStatistics;
    QTest::newRow("basic system") << Provider::BasicSystemInformation << Provider::BasicSystemInformation;
    QTest::newRow("basic usage") << Provider::BasicUsageStatistics << Provider::BasicUsageStatistics;
    QTest::newRow("detailed system") << Provider::DetailedSystemInformation << Provider::DetailedSystemInformation;
    QTest::newRow("detailed usage") << Provider::DetailedUsageStatistics << Provider::DetailedUsageStatistics;
}

// The mode can arrive through the constructor or the setter, and both must map it alike:
// NoTelemetry comes back as DetailedUsageStatistics either way.
void tst_AbstractDataSource::reportedMode()
{
    QFETCH(Provider::TelemetryMode, constructed);
    QFETCH(Provider::TelemetryMode, reported);

    RecordingSource source(constructed);
    QCOMPARE(source.telemetryMode(), reported);

    RecordingSource changed;
    changed.setTelemetryMode(constructed);
    QCOMPARE(changed.telemetryMode(), reported);
}

void tst_AbstractDataSource::defaults()
{
    PlainSource source;
    QVERIFY(source.isActive());
    QVERIFY(source.name().isEmpty());
    QCOMPARE(source.id(), QStringLiteral("plain"));
    QCOMPARE(source.telemetryMode(), Provider::DetailedUsageStatistics);
}

void tst_AbstractDataSource::activeFlagRoundTrip()
{
    RecordingSource source;
    source.setActive(false);
    source.store(settings.get());
    QCOMPARE(settings->value(QStringLiteral("dataSourceCommonSettings/activeState")), QVariant(false));

    // A new source starts active, so the inactive state found after load() can only come from the
    // settings.
    RecordingSource reloaded;
    reloaded.load(settings.get());
    QVERIFY(!reloaded.isActive());
    // load() must leave the caller's group open as it found it; a leftover subgroup would shift
    // the keys of whatever is read next.
    QCOMPARE(settings->group(), QStringLiteral("Source-recording"));
}

// The group is empty here. Switching the source off first shows that load() sets the flag to
// active when no state is stored, rather than leaving it alone.
void tst_AbstractDataSource::missingActiveStateMakesActive()
{
    RecordingSource source;
    source.setActive(false);
    source.load(settings.get());
    QVERIFY(source.isActive());
}

void tst_AbstractDataSource::hooksRunInTheSourceGroup()
{
    RecordingSource source;
    source.load(settings.get());
    source.store(settings.get());
    source.reset(settings.get());
    const QStringList expected{ QStringLiteral("load:Source-recording"),
                                QStringLiteral("store:Source-recording"),
                                QStringLiteral("reset:Source-recording") };
    QCOMPARE(source.calls, expected);
    // The key outlives reset() because this source's resetImpl() only records the call: the base
    // class does not remove a source's own keys by itself.
    QCOMPARE(settings->value(QStringLiteral("own")), QVariant(7));
}

// Comparing the whole key list shows both that reset() keeps the active state and that a source
// without hooks stores nothing else. The group is still "Source-recording" although the id is
// "plain", because the test chose it.
void tst_AbstractDataSource::resetLeavesCommonSettings()
{
    PlainSource source;
    source.setActive(false);
    source.store(settings.get());
    source.reset(settings.get());
    QCOMPARE(settings->allKeys(), QStringList(QStringLiteral("dataSourceCommonSettings/activeState")));
    QCOMPARE(settings->value(QStringLiteral("dataSourceCommonSettings/activeState")), QVariant(false));
}

QTEST_GUILESS_MAIN(tst_AbstractDataSource)
#include "tst_abstractdatasource.moc"
