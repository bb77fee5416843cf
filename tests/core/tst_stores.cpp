// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "auditlog_p.h"
#include "settingsstore_p.h"
#include "storewriter_p.h"

#include "flushcounter.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using namespace Ambrix;

namespace {

// Exercises the settings stores, the writer that flushes them and the audit log against real
// files. Changes made through a provider or a store callback reach the disk later, on the writer's
// thread, so tests drain the writer or poll before they look at a file. The global on/off switch
// is instead written at once and looked up again at each check. Cases that need a whole process
// life, such as quitting, run in a separate probe program. Product files outlive a test, so tests
// use identifiers of their own or delete the file first.
QString globalFile()
{
    return SettingsStore::globalFileName();
}

// Writes the global store as another program would: the file itself, either
// replaced whole (a new file) or rewritten in place (the same file).
void writeGlobalText(const QByteArray &text, bool inPlace)
{
    // Neither QFile nor QSaveFile creates missing directories, and a test may have removed this
    // one.
    QDir().mkpath(QFileInfo(globalFile()).path());
    if (inPlace) {
        QFile file(globalFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        return;
    }
    // QSaveFile writes a temporary file and renames it over the old one at commit(), so readers
    // find either the old text or the new, in a different file.
    QSaveFile file(globalFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    QVERIFY(file.commit());
}

// The values "on" and "no" are equally long, so switching between them leaves the file size
// unchanged.
QByteArray switchText(const QByteArray &value)
{
    return "[Ambrix]\nEnabled=" + value + "\n";
}

// Stores a counter of its own, so that its group is written at every store().
class TallySource : public AbstractDataSource
{
public:
    TallySource()
        : AbstractDataSource(QStringLiteral("tally"), Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("Counts its stores."); }
    QVariant data() override { return m_stores; }

protected:
    // Replaces the count in memory, so a load() that misses a recent store sets the count back and
    // shows in the total.
    void loadImpl(QSettings *settings) override { m_stores = settings->value(QStringLiteral("stores"), 0).toInt(); }
    // Counts first, then writes: the stored number includes the store in progress.
    void storeImpl(QSettings *settings) override { settings->setValue(QStringLiteral("stores"), ++m_stores); }

private:
    int m_stores = 0;
};

} // namespace

class tst_Stores : public QObject
{
    Q_OBJECT

public:
    // QtTest calls initMain() before it creates the application object, so the directories are set
    // before anything can look up a path.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void flushesStayOffTheProvidersThread();
    void abandonedLockFreezesNothing();
    void usesOfAStore_data();
    void usesOfAStore();
    void burstReachesTheDisk_data();
    void burstReachesTheDisk();
    void providerBeforeApplicationWarns();

    void switchValues_data();
    void switchValues();
    void switchChangeSeenAtNextCheck_data();
    void switchChangeSeenAtNextCheck();
    void switchChangeSeenThroughItsFiles_data();
    void switchChangeSeenThroughItsFiles();
    void switchWrittenForTools();

    void storeLocations();
    void auditDirectory_data();
    void auditDirectory();
    void auditRecords();
};

void tst_Stores::initTestCase()
{
    // The organisation name is part of the product store's path; tests that open such a file by
    // name repeat "AmbrixTest".
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_stores"));
}

void tst_Stores::cleanup()
{
    // Must come before the removals: a write still pending could otherwise bring a file back and
    // leak into the next test.
    StoreWriter::instance()->drain();
    QFile::remove(globalFile());
    QDir(AuditLog::directory()).removeRecursively();
}

void tst_Stores::flushesStayOffTheProvidersThread()
{
    AmbrixTest::FlushCounts &flushes = AmbrixTest::flushCounts();
    // Each flush of the writer takes long enough for every turn below to find it busy.
    flushes.otherThreadDelayMs = 15;
    // Drops the flushes counted in earlier tests, so that the checks below cover this provider
    // alone.
    flushes.reset();
    const QString productId = QStringLiteral("org.example.dragged");
    {
        Provider provider;
        provider.setProductIdentifier(productId);
        auto *tally = new TallySource;
        provider.addDataSource(tally);
        // A slider dragged over the modes, one change per turn, with the
        // other uses of the stores in between.
        const Provider::TelemetryMode modes[] = { Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                                  Provider::DetailedSystemInformation,
                                                  Provider::DetailedUsageStatistics };
        for (int turn = 0; turn < 12; ++turn) {
            provider.setTelemetryMode(modes[turn % 4]);
            if (turn % 3 == 0)
                provider.store();
            // Stores at turns 0 and 3 have made the count 2 by now. Reading anything older back
            // from the file would make the final count fall short of 4, even while the writer is
            // still busy.
            if (turn == 5)
                provider.load();
            // Turns the provider off for the rest of the loop. The store() at turn 9 still counts:
            // being disabled does not stop local storing.
            if (turn == 7)
                provider.setEnabled(!provider.isEnabled());
            QTest::qWait(5);
        }
        provider.setEnabled(true);
        provider.setTelemetryMode(Provider::BasicUsageStatistics);
        // One for each of the turns 0, 3, 6 and 9; neither changing the mode nor switching on and
        // off stores the sources.
        QCOMPARE(tally->data().toInt(), 4);
        QCOMPARE(flushes.mainThread.load(), 0);
    }
    flushes.otherThreadDelayMs = 0;
    // Checked again after the block because destroying the provider must not flush on this thread
    // either.
    QCOMPARE(flushes.mainThread.load(), 0);
    // Without this, a run in which nothing was flushed at all would pass the checks for zero
    // above.
    QVERIFY(flushes.otherThreads.load() > 0);

    // The last of everything reached the disk, in the writer's flushes.
    QSettings store(QStringLiteral("AmbrixTest"), QStringLiteral("Ambrix.") + productId);
    const SettingsStore::ProductValues values = SettingsStore::readProduct(store);
    QCOMPARE(values.telemetryMode, Provider::BasicUsageStatistics);
    // Still one start, although load() ran again in the middle.
    QCOMPARE(values.startCount, 1);
    QCOMPARE(store.value(SettingsStore::sourceGroup(QStringLiteral("tally")) + QStringLiteral("/stores")).toInt(), 4);
    QVERIFY(SettingsStore::readSwitch(*SettingsStore::inspectGlobal(QSettings::UserScope)));
}

void tst_Stores::abandonedLockFreezesNothing()
{
    // A crash between creating the lock and writing its owner leaves it empty;
    // Qt would wait until it is 30 seconds old.
    const QString productId = QStringLiteral("org.example.crashed");
    const QString fileName = SettingsStore::productFileName(QStringLiteral("AmbrixTest"), productId);
    QVERIFY(QDir().mkpath(QFileInfo(fileName).path()));
    QFile lock(fileName + QStringLiteral(".lock"));
    // Opening for writing creates the file and closing it at once leaves it at zero bytes: a fresh
    // lock without an owner.
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();

    QElapsedTimer elapsed;
    elapsed.start();
    Provider provider;
    provider.setProductIdentifier(productId);
    provider.setTelemetryMode(Provider::BasicUsageStatistics);
    QCoreApplication::processEvents();
    // Read as bytes: a QSettings of this process would share the writer's.
    const auto written = [&fileName] {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("ApplicationStartCount=1");
    };
    // Polls while running the event loop. The limit lies well below the 30 seconds after which the
    // lock would count as stale by age, so passing means that the writer did not wait for that.
    QTRY_VERIFY_WITH_TIMEOUT(written(), 10000);
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    // The abandoned lock is gone and no new one was left in its place.
    QVERIFY(!QFileInfo::exists(lock.fileName()));
}

void tst_Stores::usesOfAStore_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QVariantMap>("expected");
    // If the group stayed open, the second value would end up as Source-x/Ambrix/b instead of
    // Ambrix/b.
    QTest::newRow("a use leaves a group open")
        << QStringLiteral("open group")
        << QVariantMap{ { QStringLiteral("Source-x/a"), QStringLiteral("1") },
                        { QStringLiteral("Ambrix/b"), QStringLiteral("2") } };
    QTest::newRow("a use within a use of the same store")
        << QStringLiteral("nested")
        << QVariantMap{ { QStringLiteral("outer"), QStringLiteral("1") },
                        { QStringLiteral("inner"), QStringLiteral("2") },
                        { QStringLiteral("after"), QStringLiteral("3") } };
    // The key "gone" is missing from the expected values on purpose: the test compares the
    // complete key lists, so a removal that got lost fails too.
    QTest::newRow("a use changes back what the use before it changed")
        << QStringLiteral("undone")
        << QVariantMap{ { QStringLiteral("changed"), QStringLiteral("1") },
                        { QStringLiteral("kept"), QStringLiteral("1") } };
    QTest::newRow("another program rewrote the file")
        << QStringLiteral("rewritten")
        << QVariantMap{ { QStringLiteral("mine"), QStringLiteral("1") },
                        { QStringLiteral("theirs"), QStringLiteral("2") },
                        { QStringLiteral("later"), QStringLiteral("3") } };
}

// Each use of a store starts at its top with every value written so far,
// whatever the use before it left behind.
void tst_Stores::usesOfAStore()
{
    QFETCH(QString, scenario);
    QFETCH(QVariantMap, expected);
    // Gives each scenario its own file; "open group" becomes org.example.used.open-group.
    const QString productId = QStringLiteral("org.example.used.") + QString(scenario).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString fileName = SettingsStore::productFileName(QStringLiteral("AmbrixTest"), productId);
    // cleanup() leaves product files alone, so one from an earlier run has to go here.
    QFile::remove(fileName);

    if (scenario == QLatin1String("open group")) {
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            settings->beginGroup(QStringLiteral("Source-x"));
            settings->setValue(QStringLiteral("a"), 1);
        });
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            QCOMPARE(settings->group(), QString());
            settings->setValue(QStringLiteral("Ambrix/b"), 2);
        });
    } else if (scenario == QLatin1String("nested")) {
        SettingsStore::withProduct(productId, [&productId](QSettings *settings) {
            settings->setValue(QStringLiteral("outer"), 1);
            // The inner use runs to its end while the outer one is still open. The outer settings
            // must stay usable for "after", and must not drop "inner" when they are written.
            SettingsStore::withProduct(productId, [](QSettings *inner) {
                inner->setValue(QStringLiteral("inner"), 2);
            });
            settings->setValue(QStringLiteral("after"), 3);
        });
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            QCOMPARE(settings->value(QStringLiteral("inner")).toInt(), 2);
        });
    } else if (scenario == QLatin1String("undone")) {
        // Within one turn: each use is told apart from the values the one
        // before it left, not from the file.
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            for (const char *key : { "gone", "changed", "kept" })
                settings->setValue(QLatin1String(key), 1);
        });
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            settings->remove(QStringLiteral("gone"));
            settings->setValue(QStringLiteral("changed"), 2);
        });
        SettingsStore::withProduct(productId, [](QSettings *settings) {
            QVERIFY(!settings->contains(QStringLiteral("gone")));
            QCOMPARE(settings->value(QStringLiteral("changed")).toInt(), 2);
            // The value goes 1, 2, 1. Compared with the state before the second use, nothing would
            // seem to have changed, and the 2 could stay; it has to be compared with what the
            // second use left.
            settings->setValue(QStringLiteral("changed"), 1);
        });
    } else {
        SettingsStore::withProduct(productId, [](QSettings *settings) { settings->setValue(QStringLiteral("mine"), 1); });
        // Puts "mine" on disk first. Left pending, it could be written after the replacement below
        // and blur what the test shows.
        StoreWriter::instance()->drain();
        QSaveFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In the INI format QSettings keeps keys without a group under [General], so these read
        // back as plain "mine" and "theirs".
        file.write("[General]\nmine=1\ntheirs=2\n");
        QVERIFY(file.commit());
        QString seen;
        // The callback has run by the time withProduct() returns, so "seen" can be compared
        // outside it, where a failed check ends the test and not just the lambda.
        SettingsStore::withProduct(productId, [&seen](QSettings *settings) {
            seen = settings->value(QStringLiteral("theirs")).toString();
            settings->setValue(QStringLiteral("later"), 3);
        });
        QCOMPARE(seen, QStringLiteral("2"));
    }
    StoreWriter::instance()->drain();

    QSettings written(fileName, QSettings::IniFormat);
    QStringList keys = written.allKeys();
    keys.sort();
    QStringList expectedKeys = expected.keys();
    expectedKeys.sort();
    // Whole key lists are compared, so surplus keys fail as well as missing ones. The values below
    // are compared as text because an INI file does not keep their types.
    QCOMPARE(keys, expectedKeys);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(written.value(it.key()).toString(), it.value().toString());
}

void tst_Stores::burstReachesTheDisk_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("stores");
    // 20 turns and a last store(); the quit stores once more.
    QTest::newRow("provider destroyed right after") << QStringLiteral("destroy") << 21;
    QTest::newRow("application quits") << QStringLiteral("quit") << 22;
}

void tst_Stores::burstReachesTheDisk()
{
    QFETCH(QString, ending);
    QFETCH(int, stores);

    const QString fileName = SettingsStore::productFileName(QStringLiteral("AmbrixTest"), QStringLiteral("org.example.burst"));
    // Both rows use the same product, so the second must not find the first one's counts.
    QFile::remove(fileName);
    QProcess probe;
    // A process of its own, because what matters is whether the last changes survive its end.
    probe.start(QStringLiteral(AMBRIX_STORE_PROBE), { ending });
    QVERIFY(probe.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    // This process never opened the file: what it reads is what reached the disk.
    const auto settings = SettingsStore::openProduct(QStringLiteral("AmbrixTest"), QStringLiteral("org.example.burst"));
    QCOMPARE(settings->fileName(), fileName);
    const SettingsStore::ProductValues values = SettingsStore::readProduct(*settings);
    QCOMPARE(values.surveyInterval, 90);
    QCOMPARE(values.telemetryMode, Provider::BasicSystemInformation);
    QCOMPARE(values.startCount, 1);
    QCOMPARE(settings->value(SettingsStore::sourceGroup(QStringLiteral("counting")) + QStringLiteral("/stores")).toInt(),
             stores);
    // The active state lies in a group shared by all sources' naming, nested inside the source's
    // own group.
    QCOMPARE(settings->value(SettingsStore::sourceGroup(QStringLiteral("counting")) + QLatin1Char('/')
                             + SettingsStore::commonSourceGroup() + QLatin1Char('/') + SettingsStore::activeStateKey())
                 .toBool(),
             true);
}

void tst_Stores::providerBeforeApplicationWarns()
{
    QProcess probe;
    // Needs another process: this one already has its application object when the tests run.
    probe.start(QStringLiteral(AMBRIX_STORE_PROBE), { QStringLiteral("early") });
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    const QByteArray errors = probe.readAllStandardError();
    QVERIFY2(errors.contains("Provider created before the application object"), errors.constData());
    QVERIFY(probe.readAllStandardOutput().isEmpty());
}

void tst_Stores::switchValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("warns");

    QTest::newRow("missing key") << QByteArray("[Ambrix]\nLastSurvey=@Invalid()\n") << true << false;
    // An empty text makes the test write no file at all, which reads as on, just like a file
    // without the key.
    QTest::newRow("no file") << QByteArray() << true << false;
    // Case and surrounding blanks do not matter, as "OFF" and " No " show.
    for (const char *off : { "false", "0", "no", "off", "OFF", "False", " No " })
        QTest::addRow("off: %s", off) << switchText(off) << false << false;
    for (const char *on : { "true", "1", "yes", "on", "TRUE", "Yes" })
        QTest::addRow("on: %s", on) << switchText(on) << true << false;
    // Values that cannot be understood count as off and give a warning. Numbers get no special
    // treatment: "2" is not on merely for being nonzero.
    for (const char *unknown : { "perhaps", "2", "-1", "enabled", "", "\"\"" })
        QTest::addRow("unknown: '%s'", unknown) << switchText(unknown) << false << true;
}

void tst_Stores::switchValues()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, enabled);
    QFETCH(bool, warns);

    if (!text.isEmpty())
        writeGlobalText(text, false);
    // ignoreMessage() also demands the message: the test fails if it does not come. The path is
    // escaped because its dots would otherwise match any character.
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The global switch \".*\" in \"%1\" is neither on nor off; "
                                                                             "submissions and surveys stay off$")
                                                                  .arg(QRegularExpression::escape(globalFile()))));
    }
    // The expected message above is used up by one warning, so a second one, from the repeated
    // check below, fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Provider provider;
    QCOMPARE(provider.isEnabled(), enabled);
    // Once per change of the file, not once per check.
    QCOMPARE(provider.isEnabled(), enabled);
}

void tst_Stores::switchChangeSeenAtNextCheck_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("file replaced") << false;
    // The hard case: same file, same length, so neither a new file nor a new size gives the change
    // away.
    QTest::newRow("rewritten in place, same size") << true;
}

void tst_Stores::switchChangeSeenAtNextCheck()
{
    QFETCH(bool, inPlace);

    Provider provider;
    writeGlobalText(switchText("on"), inPlace);
    QVERIFY(provider.isEnabled());
    // Long enough for a new time stamp, well within the same second.
    QTest::qWait(20);
    writeGlobalText(switchText("no"), inPlace);
    QVERIFY(!provider.isEnabled());
    QTest::qWait(20);
    writeGlobalText(switchText("on"), inPlace);
    QVERIFY(provider.isEnabled());

    // Settled long ago and unchanged: still answered right.
    QTest::qWait(100);
    QVERIFY(provider.isEnabled());
    // A result kept from the quiet period must not hide this change, even though the checks before
    // it found nothing new.
    writeGlobalText(switchText("no"), inPlace);
    QVERIFY(!provider.isEnabled());
}

void tst_Stores::switchChangeSeenThroughItsFiles_data()
{
    QTest::addColumn<QString>("written");
    QTest::newRow("the store, in a directory made after the last check") << globalFile();
    // On Unix, QSettings falls back to this file for keys the application's own file lacks: for a
    // store in a directory Cadrel it is Cadrel.conf next to that directory.
    QTest::newRow("the organisation-wide file beside the store's directory")
        << QFileInfo(globalFile()).path() + QStringLiteral(".conf");
}

// Only changes of the files the switch is read from count, wherever they
// appear; what other programs write beside them does not.
void tst_Stores::switchChangeSeenThroughItsFiles()
{
    QFETCH(QString, written);
    const QString directory = QFileInfo(globalFile()).path();
    // Removed before the provider's first check, so in the first row both the directory and the
    // file appear only afterwards.
    QVERIFY(QDir(directory).removeRecursively());

    Provider provider;
    QVERIFY(provider.isEnabled());
    // Sits in the same directory as the organisation-wide file and says "no", but the switch is
    // not read from it. The block around the write closes the file, so its text is on disk before
    // the check.
    const QString beside = QFileInfo(directory).path() + QStringLiteral("/Other.conf");
    {
        QFile file(beside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(switchText("no"));
    }
    QVERIFY(provider.isEnabled());

    // Needed for the first row, whose directory was removed above; in the second the parent
    // directory is already there.
    QVERIFY(QDir().mkpath(QFileInfo(written).path()));
    QSaveFile file(written);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(switchText("no"));
    QVERIFY(file.commit());
    QVERIFY(!provider.isEnabled());
    QVERIFY(QFile::remove(written));
    // With the file gone the switch returns to its default, on, rather than keeping the last value
    // read.
    QVERIFY(provider.isEnabled());
    QFile::remove(beside);
}

void tst_Stores::switchWrittenForTools()
{
    // No drain is needed before reading this back, unlike with the product stores.
    QVERIFY(SettingsStore::writeGlobalSwitch(false));
    // Written at once, where every application of the user reads it.
    QSettings global(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
    // Compared as text, since the word in the file is what other programs read.
    QCOMPARE(global.value(QStringLiteral("Ambrix/Enabled")).toString(), QStringLiteral("false"));
    Provider provider;
    QVERIFY(!provider.isEnabled());
    QVERIFY(SettingsStore::writeGlobalSwitch(true));
    QVERIFY(provider.isEnabled());
}

void tst_Stores::storeLocations()
{
    // Qt's own choice of path is the reference, so the names must agree with what a plain
    // QSettings would open on the same platform.
    QCOMPARE(SettingsStore::productFileName(QStringLiteral("Org"), QStringLiteral("a.b")),
             QSettings(QStringLiteral("Org"), QStringLiteral("Ambrix.a.b")).fileName());
    QCOMPARE(SettingsStore::globalFileName(), QSettings(QStringLiteral("Cadrel"), QStringLiteral("Ambrix")).fileName());
    QCOMPARE(SettingsStore::globalFileName(QSettings::SystemScope),
             QSettings(QSettings::SystemScope, QStringLiteral("Cadrel"), QStringLiteral("Ambrix")).fileName());

    // The provider's product store follows the organisation name, then the domain.
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.located"));
    // Setting the identifier is enough to create the product's file, but only once the writer is
    // done.
    StoreWriter::instance()->drain();
    QVERIFY(QFileInfo::exists(SettingsStore::productFileName(QStringLiteral("AmbrixTest"), QStringLiteral("org.example.located"))));
}

void tst_Stores::auditDirectory_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("application");
    QTest::newRow("organisation and application") << QStringLiteral("AmbrixTest") << QStringLiteral("tst_stores");
    QTest::newRow("no organisation") << QString() << QStringLiteral("tst_stores");
}

void tst_Stores::auditDirectory()
{
    QFETCH(QString, organization);
    QFETCH(QString, application);
    // Put back at the end because later tests build product file names from the organisation name.
    const QString previous = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    // Qt derives this location from the organisation and application names, so it has to be asked
    // after both are set.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/ambrix/audit");
    QCOMPARE(AuditLog::directory(), expected);
    QCOMPARE(AuditLog::directoryFor(organization, application), expected);
    QCoreApplication::setOrganizationName(previous);
}

void tst_Stores::auditRecords()
{
    const QString directory = AuditLog::directory();
    const QDateTime time(QDate(2025, 3, 3), QTime(14, 5, 9, 250));
    QList<ReportedSource> report(2);
    // Added in reverse alphabetical order so that the sorting by id shows when the record is read
    // back.
    report[0].id = QStringLiteral("zeta");
    report[0].description = QStringLiteral("Last");
    report[0].mode = Provider::DetailedUsageStatistics;
    report[0].data = QJsonObject{ { QStringLiteral("value"), 1 } };
    report[1].id = QStringLiteral("alpha");
    report[1].description = QStringLiteral("First");
    report[1].mode = Provider::BasicSystemInformation;
    report[1].data = QJsonArray{ 1, 2 };
    const QByteArray record = AuditLog::serialize(report);

    // The name holds whole seconds while it is free, so the 250 ms are dropped here. The second
    // write finds it taken and appends -250. The third has 0 ms, finds the plain name taken as
    // well and moves on to -001.
    const QString first = AuditLog::write(directory, time, record);
    const QString second = AuditLog::write(directory, time, record);
    const QString third = AuditLog::write(directory, time.addMSecs(-250), AuditLog::serialize({}));
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("20250303-140509.log"));
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("20250303-140509-250.log"));
    QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("20250303-140509-001.log"));

    const QList<QDateTime> keys = AuditLog::keys(directory);
    const QDateTime whole = time.addMSecs(-250);
    // Newest first: .250, .001, .000. The keys come from the file names, so the first record is
    // listed at the whole second, not at the time passed to write().
    QCOMPARE(keys, (QList<QDateTime>{ time, whole.addMSecs(1), whole }));
    for (const QDateTime &key : keys)
        QCOMPARE(AuditLog::keyOfFileName(AuditLog::fileName(key)), key);

    QList<AuditLog::Entry> entries;
    bool isRecord = false;
    // The whole second belongs to the first file written, which holds the two sources.
    QVERIFY(AuditLog::read(directory, whole, &entries, nullptr, &isRecord));
    QVERIFY(isRecord);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).sourceId, QStringLiteral("alpha"));
    QCOMPARE(entries.at(0).mode, int(Provider::BasicSystemInformation));
    QCOMPARE(entries.at(0).data, QJsonValue(QJsonArray{ 1, 2 }));
    QCOMPARE(entries.at(1).description, QStringLiteral("Last"));
    // A report without sources is still a valid record, and reading it clears the two entries left
    // in the list from before.
    QVERIFY(AuditLog::read(directory, whole.addMSecs(1), &entries, nullptr, &isRecord));
    QVERIFY(isRecord);
    QVERIFY(entries.isEmpty());
    QString error;
    // No file has this key, so reading fails and fills in the error text.
    QVERIFY(!AuditLog::read(directory, whole.addSecs(1), &entries, &error));
    QVERIFY(!error.isEmpty());

    // This key names the second file, the one ending in -250, although the first was written with
    // the same time.
    QVERIFY(AuditLog::remove(directory, time));
    QCOMPARE(AuditLog::keys(directory).size(), 2);
    QCOMPARE(AuditLog::removeAll(directory), 2);
    QVERIFY(AuditLog::keys(directory).isEmpty());
    // Hidden files are listed too, so a leftover lock or temporary file would be noticed.
    QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(tst_Stores)

#include "tst_stores.moc"
