// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/UsageTimeSource>

#include "provider_p.h"
#include "storewriter_p.h"
#include "storefixtures.h"
#include "testenvironment.h"

#include <QtCore/QSettings>
#include <QtTest/QtTest>

#include <limits>

using namespace Ambrix;

namespace {

// Part of where a product's store lives, so init() has to set the same name that the tests use
// when they open the file.
const QString organization = QStringLiteral("AmbrixTest");

// Opens the file separately from any Provider, so a test sees what is on disk and not what the
// provider remembers. QSettings cannot be copied, which works here because the object is returned
// directly. Used as a temporary, it writes its changes when it is destroyed at the end of the
// statement.
QSettings productStore(const QString &productId)
{
    return AmbrixTest::productStoreOnDisk(organization, productId);
}

QSettings globalStore()
{
    return AmbrixTest::globalStoreOnDisk();
}

// Deletes whatever XDG_CONFIG_HOME names, with all its content, so the variable must already point
// to a directory made for the test. The empty directory is then put back for the next store.
void removeStores()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QDir(config).removeRecursively();
    QDir().mkpath(config);
}

// A source with nothing to report. Its active state is the part of interest, because the provider
// loads and stores that for any source.
class FlagSource : public AbstractDataSource
{
public:
    explicit FlagSource(const QString &id) : AbstractDataSource(id, Provider::BasicSystemInformation) {}
    QString description() const override { return QStringLiteral("A flag."); }
    QVariant data() override { return QVariantMap(); }
};

// What a counter source reports, as a submission would send it.
int reported(AbstractDataSource *source)
{
    // A missing or non-numeric "value" also reads as 0, so an expected 0 does not prove that the
    // key is there.
    return source->data().toMap().value(QStringLiteral("value")).toInt();
}

} // namespace

// The tests work on both sides of the settings files: they write a store before a Provider takes
// on its identifier, or change the provider and read the file back. StoreWriter stands between the
// two and may hold a write for later, which is why some tests drain it before they look. Where a
// result depends on time, ProviderPrivate gives access to the usage clock so that its source can
// be replaced.
class tst_Provider : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void init();

    void defaultProductIdentifier_data();
    void defaultProductIdentifier();
    void productStoreOrganization_data();
    void productStoreOrganization();
    void startsAreCountedPerProduct();

    void storedMode_data();
    void storedMode();
    void badValuesLoadAsDefaults_data();
    void badValuesLoadAsDefaults();
    void futureTimestampsArePulledBack();
    void globalTimesMerge_data();
    void globalTimesMerge();
    void unparsableStoreIsKept();
    void unwritableStoreKeepsMemory();

    void settersNotifyAndPersist_data();
    void settersNotifyAndPersist();
    void encouragementDelayIsNeverNegative();
    void restoreDefaults();
    void globalSwitch();

    void usageClockOnItsOwn_data();
    void usageClockOnItsOwn();
    void storeFoldsUsageTime();
    void usageTimeIsStoredWithoutAQuit();
    void storeKeepsLargerSharedTotal();
    void storeRunsAtQuit();
    void sourcesLoadAndStoreTheirGroups();
};

// Runs before every function and every data row. Without the clean-up, start counts would carry
// over from one test to the next. The names are set again because some tests change them; together
// they give the default identifier "org.ambrix.test.tst_provider".
void tst_Provider::init()
{
    removeStores();
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setOrganizationDomain(QStringLiteral("test.ambrix.org"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_provider"));
}

// The domain's parts are reversed and the application name is put behind them. Empty parts
// survive: ".x" splits into an empty part and "x", which reversed and joined with "y" gives
// "x..y". Without a domain the name stands alone, with no dot before it.
void tst_Provider::defaultProductIdentifier_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("identifier");

    QTest::newRow("reversed domain") << "a.b" << "c" << "b.a.c";
    QTest::newRow("three parts") << "test.ambrix.org" << "app" << "org.ambrix.test.app";
    QTest::newRow("no domain") << "" << "c" << "c";
    QTest::newRow("empty parts kept") << ".x" << "y" << "x..y";
}

void tst_Provider::defaultProductIdentifier()
{
    QFETCH(QString, domain);
    QFETCH(QString, application);
    QFETCH(QString, identifier);

    QCoreApplication::setOrganizationDomain(domain);
    QCoreApplication::setApplicationName(application);
    // Made only after the names are set, because the constructor derives the identifier from them.
    Provider provider;
    QCOMPARE(provider.productIdentifier(), identifier);
    // The start under the default identifier is counted once control returns to the event loop, so
    // the loop has to turn before the store is read.
    QCoreApplication::processEvents();
    QCOMPARE(productStore(identifier).value(QStringLiteral("Ambrix/ApplicationStartCount")), QVariant(1));
}

// The name comes first, then the domain, then a fixed text, so there is always an organization to
// file the store under.
void tst_Provider::productStoreOrganization_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name") << "Maker" << "maker.example" << "Maker";
    QTest::newRow("domain") << "" << "maker.example" << "maker.example";
    QTest::newRow("neither") << "" << "" << "Unknown Organization";
}

void tst_Provider::productStoreOrganization()
{
    QFETCH(QString, name);
    QFETCH(QString, domain);
    QFETCH(QString, expected);

    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setOrganizationDomain(domain);
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.product"));
    // Setting the mode causes a write, and the start count of this run is expected in the same
    // store.
    provider.setTelemetryMode(Provider::BasicUsageStatistics);

    QSettings store = AmbrixTest::productStoreOnDisk(expected, QStringLiteral("org.example.product"));
    QCOMPARE(store.value(QStringLiteral("Ambrix/StatisticsCollectionMode")),
             QVariant(QStringLiteral("BasicUsageStatistics")));
    QCOMPARE(store.value(QStringLiteral("Ambrix/ApplicationStartCount")), QVariant(1));
}

void tst_Provider::startsAreCountedPerProduct()
{
    {
        Provider provider;
        QSignalSpy changed(&provider, &Provider::providerSettingsChanged);
        provider.setProductIdentifier(QStringLiteral("org.example.one"));
        // Setting the same identifier again must neither signal nor count another start; otherwise
        // the total for "org.example.one" below would be 3 and not 2.
        provider.setProductIdentifier(QStringLiteral("org.example.one"));
        QCOMPARE(changed.count(), 1);
        provider.setProductIdentifier(QStringLiteral("org.example.two"));
    }
    {
        Provider provider;
        provider.setProductIdentifier(QStringLiteral("org.example.one"));
    }
    QCOMPARE(productStore(QStringLiteral("org.example.one")).value(QStringLiteral("Ambrix/ApplicationStartCount")), QVariant(2));
    QCOMPARE(productStore(QStringLiteral("org.example.two")).value(QStringLiteral("Ambrix/ApplicationStartCount")), QVariant(1));
    // Replaced within its turn, the constructor's default identifier leaves nothing behind...
    const QString defaultId = QStringLiteral("org.ambrix.test.tst_provider");
    // Checking that a file is absent means something only when no write is waiting that could
    // still create it.
    StoreWriter::instance()->drain();
    QVERIFY(!QFileInfo::exists(SettingsStore::productFileName(organization, defaultId)));
    // ...while a lone one counts its starts, whether its turn ends or the provider goes first.
    {
        Provider provider;
        QCoreApplication::processEvents();
    }
    {
        // Destroyed at once, without a turn of the event loop, so its start has to be counted on
        // the way out. With the one before, that makes 2.
        Provider provider;
    }
    QCOMPARE(productStore(defaultId).value(QStringLiteral("Ambrix/ApplicationStartCount")), QVariant(2));
}

// Only the exact spelling of an enumerator is accepted. Everything else, a number or another case
// included, loads as NoTelemetry, so a damaged setting can never raise what is sent.
void tst_Provider::storedMode_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Provider::TelemetryMode>("loaded");

    QTest::newRow("key name") << QVariant(QStringLiteral("BasicUsageStatistics")) << Provider::BasicUsageStatistics;
    QTest::newRow("highest") << QVariant(QStringLiteral("DetailedUsageStatistics")) << Provider::DetailedUsageStatistics;
    QTest::newRow("unknown word") << QVariant(QStringLiteral("Everything")) << Provider::NoTelemetry;
    QTest::newRow("wrong case") << QVariant(QStringLiteral("basicusagestatistics")) << Provider::NoTelemetry;
    QTest::newRow("number") << QVariant(32) << Provider::NoTelemetry;
    QTest::newRow("list") << QVariant(QStringList{ QStringLiteral("a"), QStringLiteral("b") }) << Provider::NoTelemetry;
    QTest::newRow("empty") << QVariant(QString()) << Provider::NoTelemetry;
}

void tst_Provider::storedMode()
{
    QFETCH(QVariant, stored);
    QFETCH(Provider::TelemetryMode, loaded);

    // Written before the provider takes the identifier, because that is when it loads the store.
    productStore(QStringLiteral("org.example.mode")).setValue(QStringLiteral("Ambrix/StatisticsCollectionMode"), stored);
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.mode"));
    QCOMPARE(provider.telemetryMode(), loaded);
}

// Each row damages a single key with a wrong type or an impossible value. The keys not named in
// the row are missing, so they load as defaults too.
void tst_Provider::badValuesLoadAsDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("interval as text") << "SurveyInterval" << QVariant(QStringLiteral("often"));
    QTest::newRow("interval as list") << "SurveyInterval" << QVariant(QStringList{ QStringLiteral("1"), QStringLiteral("2") });
    QTest::newRow("negative starts") << "ApplicationStartCount" << QVariant(-7);
    QTest::newRow("starts as text") << "ApplicationStartCount" << QVariant(QStringLiteral("many"));
    QTest::newRow("negative time") << "ApplicationTime" << QVariant(-5);
    QTest::newRow("time as text") << "ApplicationTime" << QVariant(QStringLiteral("long"));
    QTest::newRow("surveys as number") << "CompletedSurveys" << QVariant(12);
    QTest::newRow("last survey as text") << "LastSurvey" << QVariant(QStringLiteral("yesterday"));
}

void tst_Provider::badValuesLoadAsDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);

    productStore(QStringLiteral("org.example.bad")).setValue(QStringLiteral("Ambrix/") + key, stored);
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.bad"));
    ProviderPrivate *d = ProviderPrivate::get(&provider);
    // A clock that stands still keeps the reported usage at exactly the loaded value, however long
    // the test takes.
    d->usage.setElapsedSource([] { return qint64(0); });
    auto *starts = new StartCountSource;
    auto *usage = new UsageTimeSource;
    provider.addDataSource(starts);
    provider.addDataSource(usage);

    QCOMPARE(provider.surveyInterval(), -1);
    // The unusable count is taken as 0 and the present start is added, which gives 1; a stored -7
    // must not lead to -6.
    QCOMPARE(reported(starts), 1);
    QCOMPARE(reported(usage), 0);
    QVERIFY(d->surveys.completed().isEmpty());
    QVERIFY(!d->surveys.lastSurvey().isValid());
    QCOMPARE(provider.telemetryMode(), Provider::NoTelemetry);
}

void tst_Provider::futureTimestampsArePulledBack()
{
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    QSettings store = productStore(QStringLiteral("org.example.future"));
    store.setValue(QStringLiteral("Ambrix/LastSubmission"), tomorrow);
    store.setValue(QStringLiteral("Ambrix/LastSurvey"), tomorrow);
    store.setValue(QStringLiteral("Ambrix/LastEncouragement"), tomorrow);
    // The object stays alive until the end of the function, so the values are pushed to disk here
    // for the provider to find.
    store.sync();

    // Taken on both sides of the load, because a time in the future is replaced by the moment of
    // loading, which the test can only enclose between two readings. Left in the future, such a
    // time would hold back whatever waits for an interval to pass since then.
    const QDateTime before = QDateTime::currentDateTime();
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.future"));
    const QDateTime after = QDateTime::currentDateTime();
    const ProviderPrivate *d = ProviderPrivate::get(&provider);
    const QDateTime times[] = { d->schedule.lastSubmission(), d->surveys.lastSurvey(),
                                d->encouragement.lastEncouragement() };
    for (const QDateTime &time : times) {
        QVERIFY(time >= before);
        QVERIFY(time <= after);
    }
}

// A value of -1 means that the store has no such key. Of two times the later one wins: 10 days ago
// in the product's store and 2 in the global one load as 2. With only one present, that one is
// used.
void tst_Provider::globalTimesMerge_data()
{
    QTest::addColumn<int>("productDaysAgo");
    QTest::addColumn<int>("globalDaysAgo");
    QTest::addColumn<int>("loadedDaysAgo");

    QTest::newRow("global later wins") << 10 << 2 << 2;
    QTest::newRow("global earlier loses") << 2 << 10 << 2;
    QTest::newRow("only global") << -1 << 5 << 5;
    QTest::newRow("only product") << 5 << -1 << 5;
}

void tst_Provider::globalTimesMerge()
{
    QFETCH(int, productDaysAgo);
    QFETCH(int, globalDaysAgo);
    QFETCH(int, loadedDaysAgo);

    const QDateTime now = QDateTime::currentDateTime();
    QSettings product = productStore(QStringLiteral("org.example.merge"));
    QSettings global = globalStore();
    // Surveys and encouragements follow the same merging rule, so one table serves both keys.
    for (const QString &key : { QStringLiteral("Ambrix/LastSurvey"), QStringLiteral("Ambrix/LastEncouragement") }) {
        if (productDaysAgo >= 0)
            product.setValue(key, now.addDays(-productDaysAgo));
        if (globalDaysAgo >= 0)
            global.setValue(key, now.addDays(-globalDaysAgo));
    }
    product.sync();
    global.sync();

    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.merge"));
    const ProviderPrivate *d = ProviderPrivate::get(&provider);
    // Counted against the same "now" that the stored times were derived from, so a midnight during
    // the test does not shift the result.
    QCOMPARE(d->surveys.lastSurvey().daysTo(now), qint64(loadedDaysAgo));
    QCOMPARE(d->encouragement.lastEncouragement().daysTo(now), qint64(loadedDaysAgo));
}

void tst_Provider::unparsableStoreIsKept()
{
    // The path is taken from a store object so that the test need not know how file names are
    // built. The directory is made by hand because init() has just emptied everything above it.
    const QString fileName = productStore(QStringLiteral("org.example.garbage")).fileName();
    QDir().mkpath(QFileInfo(fileName).path());
    // One good line followed by broken ones. The interval of 30 can still be read and is kept,
    // while the mode ends up as NoTelemetry.
    const QByteArray garbage = "[Ambrix]\nSurveyInterval=30\nthis is not a setting\n[broken\nStatisticsCollectionMode=Bogus\n";
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read; kept a copy")));
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.garbage"));
    QCOMPARE(provider.surveyInterval(), 30);
    QCOMPARE(provider.telemetryMode(), Provider::NoTelemetry);

    // The copy must match byte for byte, since it is what remains of the lines the settings reader
    // could not use.
    QFile copy(fileName + QStringLiteral(".unreadable"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), garbage);
    QCOMPARE(productStore(QStringLiteral("org.example.garbage")).value(QStringLiteral("Ambrix/SurveyInterval")), QVariant(30));
}

void tst_Provider::unwritableStoreKeepsMemory()
{
    // A directory where the file belongs can be neither read nor replaced, even by root.
    const QString fileName = productStore(QStringLiteral("org.example.readonly")).fileName();
    // Blocks the file's own path and nothing else, so the provider's other files stay writable.
    QVERIFY(QDir().mkpath(fileName));

    const QRegularExpression warning(QStringLiteral("^Unable to write settings file \".*Ambrix.org.example.readonly.conf\"$"));
    {
        // The start count and the mode reach the store in one write, which fails once.
        QTest::ignoreMessage(QtWarningMsg, warning);
        // The provider is destroyed inside the block, which keeps its failed write next to the one
        // warning announced for it.
        Provider provider;
        provider.setProductIdentifier(QStringLiteral("org.example.readonly"));
        QCOMPARE(provider.telemetryMode(), Provider::NoTelemetry);
        provider.setTelemetryMode(Provider::DetailedUsageStatistics);
        // The mode set by the user holds for this run although it could not be saved.
        QCOMPARE(provider.telemetryMode(), Provider::DetailedUsageStatistics);
    }
    {
        // A later write, once the first has landed, fails on its own.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QTest::ignoreMessage(QtWarningMsg, warning);
        Provider provider;
        provider.setProductIdentifier(QStringLiteral("org.example.readonly"));
        // Carries out the write for the counted start now. Without this the new interval could
        // join it, and one of the two announced warnings would not come.
        StoreWriter::instance()->drain();
        provider.setSurveyInterval(30);
        QCOMPARE(provider.surveyInterval(), 30);
    }
    QVERIFY(QFileInfo(fileName).isDir());
}

// Each row names a property, the signal it must raise and the key it is stored under. An empty key
// marks a value that must leave the store unchanged.
void tst_Provider::settersNotifyAndPersist_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("notifySignal");
    QTest::addColumn<QString>("persistedKey");
    QTest::addColumn<QVariant>("persistedValue");

    const QByteArray settingsChanged = "providerSettingsChanged";
    QTest::newRow("surveyInterval") << QByteArray("surveyInterval") << QVariant(90)
                                    << QByteArray("surveyIntervalChanged") << "SurveyInterval" << QVariant(90);
    QTest::newRow("telemetryMode") << QByteArray("telemetryMode") << QVariant::fromValue(Provider::DetailedSystemInformation)
                                   << QByteArray("telemetryModeChanged") << "StatisticsCollectionMode"
                                   << QVariant(QStringLiteral("DetailedSystemInformation"));
    // Policy values come from the application on every start and are never stored.
    QTest::newRow("feedbackServer") << QByteArray("feedbackServer") << QVariant(QUrl(QStringLiteral("https://feedback.example.org/")))
                                    << settingsChanged << QString() << QVariant();
    QTest::newRow("submissionInterval") << QByteArray("submissionInterval") << QVariant(7) << settingsChanged << QString() << QVariant();
    QTest::newRow("starts") << QByteArray("applicationStartsUntilEncouragement") << QVariant(5) << settingsChanged << QString() << QVariant();
    QTest::newRow("usage") << QByteArray("applicationUsageTimeUntilEncouragement") << QVariant(3600) << settingsChanged << QString() << QVariant();
    QTest::newRow("delay") << QByteArray("encouragementDelay") << QVariant(900) << settingsChanged << QString() << QVariant();
    QTest::newRow("interval") << QByteArray("encouragementInterval") << QVariant(30) << settingsChanged << QString() << QVariant();
}

void tst_Provider::settersNotifyAndPersist()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, notifySignal);
    QFETCH(QString, persistedKey);
    QFETCH(QVariant, persistedValue);

    Provider provider;
    // Read after construction, so keys the provider has already written by itself are not blamed
    // on the setter.
    const QStringList keysBefore = productStore(provider.productIdentifier()).allKeys();
    // The table gives the bare name, while the meta-object looks up a full signature, so the empty
    // parentheses are added. An unknown name gives -1 and stops the test before a spy is attached
    // to nothing.
    const int signalIndex = provider.metaObject()->indexOfSignal(notifySignal + "()");
    QVERIFY(signalIndex >= 0);
    QSignalSpy spy(&provider, provider.metaObject()->method(signalIndex));

    QVERIFY(provider.setProperty(property.constData(), value));
    QCOMPARE(spy.count(), 1);
    // Setting the same value again must succeed without a second signal.
    QVERIFY(provider.setProperty(property.constData(), value));
    QCOMPARE(spy.count(), 1);

    QSettings store = productStore(provider.productIdentifier());
    if (persistedKey.isEmpty()) {
        QCOMPARE(store.allKeys(), keysBefore);
    } else {
        QCOMPARE(store.value(QStringLiteral("Ambrix/") + persistedKey), persistedValue);
        // A second provider gets the same default identifier and so reads the same store, which
        // shows that the stored form can be loaded back and not only written.
        Provider reloaded;
        QCOMPARE(reloaded.property(property.constData()), value);
    }
}

void tst_Provider::encouragementDelayIsNeverNegative()
{
    Provider provider;
    // Negative delays are raised to 0 by the setter itself, as the getter shows straight away.
    provider.setEncouragementDelay(-5);
    QCOMPARE(provider.encouragementDelay(), 0);
}

void tst_Provider::restoreDefaults()
{
    Provider provider;
    provider.setTelemetryMode(Provider::DetailedUsageStatistics);
    provider.setSurveyInterval(90);
    // The spies are attached after the two setters, so they count only what restoreDefaults()
    // raises: one signal for each value that really changed.
    QSignalSpy modeChanged(&provider, &Provider::telemetryModeChanged);
    QSignalSpy intervalChanged(&provider, &Provider::surveyIntervalChanged);

    provider.restoreDefaults();
    QCOMPARE(provider.telemetryMode(), Provider::NoTelemetry);
    QCOMPARE(provider.surveyInterval(), -1);
    QCOMPARE(modeChanged.count(), 1);
    QCOMPARE(intervalChanged.count(), 1);

    QSettings store = productStore(provider.productIdentifier());
    QCOMPARE(store.value(QStringLiteral("Ambrix/StatisticsCollectionMode")), QVariant(QStringLiteral("NoTelemetry")));
    // The default is written out as -1, not expressed by removing the key.
    QCOMPARE(store.value(QStringLiteral("Ambrix/SurveyInterval")), QVariant(-1));
}

void tst_Provider::globalSwitch()
{
    Provider first;
    first.setProductIdentifier(QStringLiteral("org.example.first"));
    Provider second;
    second.setProductIdentifier(QStringLiteral("org.example.second"));
    // With no global store on disk the switch counts as on.
    QVERIFY(first.isEnabled());

    // Another application of the user turns it off: seen at the next check, by every product.
    {
        // The inner block matters: the settings object writes its change when it goes out of
        // scope, before the providers are asked again.
        QSettings global = globalStore();
        global.setValue(QStringLiteral("Ambrix/Enabled"), false);
    }
    QVERIFY(!first.isEnabled());
    QVERIFY(!second.isEnabled());

    QSignalSpy changed(&first, &Provider::enabledChanged);
    // The switch is already off, so this changes nothing and must not signal. Turning it on is a
    // change, and the second provider sees it although it was made through the first.
    first.setEnabled(false);
    QCOMPARE(changed.count(), 0);
    first.setEnabled(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(second.isEnabled());
    // Until this write is on disk the provider answers from memory; let it land.
    StoreWriter::instance()->drain();
    QCOMPARE(globalStore().value(QStringLiteral("Ambrix/Enabled")).toBool(), true);

    // A value that is neither on nor off stops submissions, with one warning naming the file.
    globalStore().setValue(QStringLiteral("Ambrix/Enabled"), QStringLiteral("perhaps"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^The global switch \"perhaps\" in \".*/Cadrel/Ambrix.conf\" is neither on nor off")));
    QVERIFY(!first.isEnabled());
    QVERIFY(!second.isEnabled());
}

// The total is the larger of the clock's own value and the one found on disk, plus the whole
// seconds elapsed. Stored 50 with 2500 ms elapsed and 500 on disk gives 500 + 2 = 502; 120 with
// 1999 ms gives 121. A negative value on disk is ignored, and the sum stops at the largest int
// instead of overflowing.
void tst_Provider::usageClockOnItsOwn_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("storedMeanwhile"); // by another instance
    QTest::addColumn<int>("total");

    const int most = std::numeric_limits<int>::max();
    QTest::newRow("whole seconds only") << 120 << qint64(1999) << 0 << 121;
    QTest::newRow("larger shared total") << 50 << qint64(0) << 500 << 500;
    QTest::newRow("shared total and this run") << 50 << qint64(2500) << 500 << 502;
    QTest::newRow("smaller shared total") << 50 << qint64(1000) << 20 << 51;
    QTest::newRow("negative on disk") << 10 << qint64(0) << -5 << 10;
    QTest::newRow("saturates") << most - 1 << qint64(5000) << 0 << most;
    QTest::newRow("shared total saturates") << 0 << qint64(5000) << most << most;
}

void tst_Provider::usageClockOnItsOwn()
{
    QFETCH(int, stored);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, storedMeanwhile);
    QFETCH(int, total);

    UsageClock clock;
    qint64 now = 40000; // what the source says before counting begins is not counted
    clock.setElapsedSource([&] { return now; });
    // Counting starts here, at a reading of 40000, so only what is added to "now" afterwards goes
    // into the total.
    clock.setStored(stored);
    QCOMPARE(clock.total(), stored);
    now += elapsedMs;
    // fold() takes the value now on disk, returns the new total and keeps it as the clock's own,
    // so total() has to agree right after.
    QCOMPARE(clock.fold(storedMeanwhile), total);
    QCOMPARE(clock.total(), total);
    // Nothing elapsed since: a second fold adds nothing.
    QCOMPARE(clock.fold(storedMeanwhile), total);
}

void tst_Provider::storeFoldsUsageTime()
{
    const QString productId = QStringLiteral("org.example.usage");
    productStore(productId).setValue(QStringLiteral("Ambrix/ApplicationTime"), 120);
    // Declared before the provider because the clock's source refers to it: locals are destroyed
    // in reverse order, so it outlives a provider that may read the clock while it is being
    // destroyed.
    qint64 elapsedMs = 0;
    Provider provider;
    provider.setProductIdentifier(productId);
    ProviderPrivate::get(&provider)->usage.setElapsedSource([&] { return elapsedMs; });
    auto *usage = new UsageTimeSource;
    provider.addDataSource(usage);
    // Lets waiting writes finish before opening the file, so a comparison never sees the value of
    // the previous store().
    const auto stored = [&] {
        StoreWriter::instance()->drain();
        return productStore(productId).value(QStringLiteral("Ambrix/ApplicationTime"));
    };

    // The readings are running totals, not steps. 1100 ms is one whole second on top of 120, and
    // 1900 ms is still one. At 2000 ms the second one is complete and gives 122. If a store
    // dropped its remainder, the 900 ms since the first store and the 100 ms after it would be
    // lost and the value would stay at 121.
    elapsedMs = 1100;
    QCOMPARE(reported(usage), 121);
    provider.store();
    QCOMPARE(stored(), QVariant(121));
    QCOMPARE(reported(usage), 121);

    // The second store adds only what elapsed since the first; the rest of a
    // second counts towards the next.
    elapsedMs = 1900;
    provider.store();
    QCOMPARE(stored(), QVariant(121));
    QCOMPARE(reported(usage), 121);
    elapsedMs = 2000;
    provider.store();
    QCOMPARE(stored(), QVariant(122));
    QCOMPARE(reported(usage), 122);
}

void tst_Provider::usageTimeIsStoredWithoutAQuit()
{
    const QString productId = QStringLiteral("org.example.logout");
    productStore(productId).setValue(QStringLiteral("Ambrix/ApplicationTime"), 120);
    qint64 elapsedMs = 0;
    Provider provider;
    provider.setProductIdentifier(productId);
    UsageClock &usage = ProviderPrivate::get(&provider)->usage;
    usage.setElapsedSource([&] { return elapsedMs; });
    // The reading then stands still, so any number of timed stores leaves the total at 121.
    elapsedMs = 1100;

    // Every ten minutes in earnest; a session killed at logout keeps what was stored.
    QVERIFY(usage.storeTimer()->isActive());
    QCOMPARE(usage.storeTimer()->interval(), 10 * 60 * 1000);
    // Shortens the wait for the test. The comparison that follows keeps the event loop running for
    // up to five seconds, and the timer needs that loop to fire.
    usage.setStoreInterval(200);
    QTRY_COMPARE_WITH_TIMEOUT(productStore(productId).value(QStringLiteral("Ambrix/ApplicationTime")),
                              QVariant(121), 5000);
    // Still active after it has fired, so the stores repeat and do not stop at the first.
    QVERIFY(usage.storeTimer()->isActive());
}

void tst_Provider::storeKeepsLargerSharedTotal()
{
    const QString productId = QStringLiteral("org.example.shared");
    productStore(productId).setValue(QStringLiteral("Ambrix/ApplicationTime"), 50);
    Provider provider;
    provider.setProductIdentifier(productId);
    // With no time elapsing, a change in the total can only come from the store.
    ProviderPrivate::get(&provider)->usage.setElapsedSource([] { return qint64(0); });
    auto *usage = new UsageTimeSource;
    provider.addDataSource(usage);
    QCOMPARE(reported(usage), 50);
    // Another instance of the same application stored more meanwhile.
    productStore(productId).setValue(QStringLiteral("Ambrix/ApplicationTime"), 500);

    // Storing reads the file before writing it. The larger 500 wins over the provider's own 50 and
    // also becomes its total in memory, so two running instances do not wipe out each other's
    // time.
    provider.store();
    StoreWriter::instance()->drain();
    QCOMPARE(productStore(productId).value(QStringLiteral("Ambrix/ApplicationTime")), QVariant(500));
    QCOMPARE(reported(usage), 500);
}

void tst_Provider::storeRunsAtQuit()
{
    Provider provider;
    auto *source = new FlagSource(QStringLiteral("flag"));
    provider.addDataSource(source);
    source->setActive(false);

    // Emits the signal by name without ending the test's event loop. The call is direct, so the
    // signal is raised before the store is opened below.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QSettings store = productStore(provider.productIdentifier());
    // The key is expected even when less than a second has passed, so its presence shows that the
    // store ran.
    QVERIFY(store.contains(QStringLiteral("Ambrix/ApplicationTime")));
    QCOMPARE(store.value(QStringLiteral("Source-flag/dataSourceCommonSettings/activeState")).toBool(), false);
}

void tst_Provider::sourcesLoadAndStoreTheirGroups()
{
    const QString productId = QStringLiteral("org.example.sources");
    // A source's settings live in a group named "Source-" followed by its id. The entry has to be
    // there before addDataSource(), which reads it.
    productStore(productId).setValue(QStringLiteral("Source-off/dataSourceCommonSettings/activeState"), false);

    Provider provider;
    provider.setProductIdentifier(productId);
    auto *off = new FlagSource(QStringLiteral("off"));
    auto *on = new FlagSource(QStringLiteral("on"));
    QSignalSpy changed(&provider, &Provider::dataSourcesChanged);
    provider.addDataSource(off);
    provider.addDataSource(on);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!off->isActive());
    // Without a stored entry a source is active, so switching it off is the state that has to be
    // saved.
    QVERIFY(on->isActive());

    on->setActive(false);
    // The changed state goes to disk here. Otherwise load() below would find no entry for "on" to
    // confirm that it is inactive.
    provider.store();
    QSettings store = productStore(productId);
    QCOMPARE(store.value(QStringLiteral("Source-on/dataSourceCommonSettings/activeState")).toBool(), false);

    // load() reads every source's group again.
    store.setValue(QStringLiteral("Source-off/dataSourceCommonSettings/activeState"), true);
    // The provider reads the file through its own settings object, so the change must be on disk
    // before load() is called.
    store.sync();
    provider.load();
    QVERIFY(off->isActive());
    QVERIFY(!on->isActive());
}

// No window system is needed. The application object has to exist all the same, for its names, its
// event loop and its aboutToQuit signal.
QTEST_GUILESS_MAIN(tst_Provider)
#include "tst_provider.moc"
