// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/ApplicationVersionSource>
#include <AmbrixCore/CompilerInfoSource>
#include <AmbrixCore/CpuInfoSource>
#include <AmbrixCore/LocaleInfoSource>
#include <AmbrixCore/PlatformInfoSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/QPAInfoSource>
#include <AmbrixCore/QtVersionSource>
#include <AmbrixCore/ScreenInfoSource>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/UsageTimeSource>

#include "screeninfosource_p.h"
#include "providerfixtures.h"
#include "storewriter_p.h"
#include "testenvironment.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Ambrix;

namespace {

// Turns the class name in a test row into a fresh source that no Provider knows yet. The data
// tables can then stay plain strings, and each row gets its own object. An unknown name gives a
// null pointer, so a new source class needs a branch here before a row can name it.
std::unique_ptr<AbstractDataSource> makeSource(const QString &className)
{
    if (className == QLatin1String("ApplicationVersionSource"))
        return std::make_unique<ApplicationVersionSource>();
    if (className == QLatin1String("CompilerInfoSource"))
        return std::make_unique<CompilerInfoSource>();
    if (className == QLatin1String("CpuInfoSource"))
        return std::make_unique<CpuInfoSource>();
    if (className == QLatin1String("LocaleInfoSource"))
        return std::make_unique<LocaleInfoSource>();
    if (className == QLatin1String("PlatformInfoSource"))
        return std::make_unique<PlatformInfoSource>();
    if (className == QLatin1String("QPAInfoSource"))
        return std::make_unique<QPAInfoSource>();
    if (className == QLatin1String("QtVersionSource"))
        return std::make_unique<QtVersionSource>();
    if (className == QLatin1String("ScreenInfoSource"))
        return std::make_unique<ScreenInfoSource>();
    if (className == QLatin1String("StartCountSource"))
        return std::make_unique<StartCountSource>();
    if (className == QLatin1String("UsageTimeSource"))
        return std::make_unique<UsageTimeSource>();
    return nullptr;
}

// The sources whose values do not depend on a Provider's stored counters. StartCountSource and
// UsageTimeSource stay out because payloadByMode compares the full set of payload ids: adding them
// would put startCount and usageTime into the results from basic usage upwards. They have their
// own table in countersByMode_data.
const QStringList systemSourceClasses{
    QStringLiteral("ApplicationVersionSource"), QStringLiteral("CompilerInfoSource"),
    QStringLiteral("CpuInfoSource"),            QStringLiteral("LocaleInfoSource"),
    QStringLiteral("PlatformInfoSource"),       QStringLiteral("QPAInfoSource"),
    QStringLiteral("QtVersionSource"),          QStringLiteral("ScreenInfoSource"),
};

// Answers every lookup with "<context>|<source text>", so a test sees which
// context a text was asked in and that it was asked at call time.
class ContextEchoTranslator : public QTranslator
{
public:
    // For example, the name of the CPU source comes back as "Ambrix::CpuInfoSource|CPU
    // information".
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        return QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
    // A QTranslator with no loaded catalogue reports itself empty, and installTranslator() returns
    // false for an empty one. Without this override the QVERIFY around the install call would
    // fail.
    bool isEmpty() const override { return false; }
};

QByteArray payloadFor(Provider &provider, Provider::TelemetryMode mode)
{
    return AmbrixTest::payloadOf(provider, mode);
}

// Reduces a payload to its top-level ids in sorted order, which means the id lists in the data
// tables must be sorted too. Bytes that do not parse to a JSON object give an empty list.
QStringList payloadKeys(Provider &provider, Provider::TelemetryMode mode)
{
    QStringList keys = QJsonDocument::fromJson(payloadFor(provider, mode)).object().keys();
    keys.sort();
    return keys;
}

// Opens the settings a Provider with this product id uses, so a test can seed or inspect them from
// outside. The drain has to come before the open: usageTime reads the total back straight after
// provider.store(). The caller owns the result, and destroying it writes out pending changes, so a
// temporary is flushed at the end of its statement.
std::unique_ptr<QSettings> productStore(const QString &productId)
{
    Ambrix::StoreWriter::instance()->drain();
    return std::make_unique<QSettings>(QCoreApplication::organizationName(),
                                       QStringLiteral("Ambrix.") + productId);
}

// A start-count source an application extended; it must still be connected.
class LabelledStartCountSource : public StartCountSource
{
public:
    // Changes the display name alone. The value is inherited, which lets startCount compare it
    // with that of a plain StartCountSource.
    QString name() const override { return QStringLiteral("Launches"); }
};

} // namespace

// Qt Test calls the private slots in the order of declaration and feeds a test from the slot of
// the same name with "_data" added. The tests share process-wide state: application version,
// default locale, installed translators and the settings on disk. A test that changes one of the
// first three puts it back, and tests that use stored counters each take a product id of their
// own.
class tst_SystemSources : public QObject
{
    Q_OBJECT
public:
    // Qt Test runs this before the application object is constructed, so the directories are set
    // up before a test can open a settings store.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();

    void identity_data();
    void identity();
    void translatedOnEveryCall_data();
    void translatedOnEveryCall();
    void declaredFields_data();
    void declaredFields();

    void applicationVersion();
    void compiler();
    void cpu();
    void locale_data();
    void locale();
    void platform();
    void qpa();
    void qtVersion();
    void screensOfThePlatform();
    void dpiRounding_data();
    void dpiRounding();
    void twoScreens();
    void payloadByMode_data();
    void payloadByMode();

    void countersWithoutProvider();
    void startCount();
    void usageTime();
    void countersByMode_data();
    void countersByMode();
};

// Runs once, ahead of the test slots. productStore() builds its location from the organisation
// name, so that name must stay unchanged for the whole run.
void tst_SystemSources::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setOrganizationDomain(QString());
    QCoreApplication::setApplicationName(QStringLiteral("tst_systemsources"));
}

// One row per source. The mode column is the lowest mode in which the source takes part, and the
// two texts are the untranslated English ones. translatedOnEveryCall_data reuses this table, so
// renaming the className, name or description column breaks that test as well.
void tst_SystemSources::identity_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("application version")
        << "ApplicationVersionSource" << "applicationVersion" << Provider::BasicSystemInformation
        << "Application version" << "The version of the application.";
    QTest::newRow("compiler") << "CompilerInfoSource" << "compiler" << Provider::BasicSystemInformation
                              << "Compiler information"
                              << "The compiler used to build this application.";
    QTest::newRow("cpu") << "CpuInfoSource" << "cpu" << Provider::DetailedSystemInformation
                         << "CPU information" << "The amount and type of CPUs in the system.";
    QTest::newRow("locale") << "LocaleInfoSource" << "locale" << Provider::DetailedUsageStatistics
                            << "Locale information" << "The current region and language settings.";
    QTest::newRow("platform") << "PlatformInfoSource" << "platform" << Provider::BasicSystemInformation
                              << "Platform information" << "Type and version of the operating system.";
    QTest::newRow("qpa") << "QPAInfoSource" << "qpa" << Provider::BasicSystemInformation
                         << "QPA information" << "The Qt platform abstraction plugin.";
    QTest::newRow("qt version") << "QtVersionSource" << "qtVersion" << Provider::BasicSystemInformation
                                << "Qt version information"
                                << "The Qt version used by this application.";
    QTest::newRow("screens") << "ScreenInfoSource" << "screens" << Provider::DetailedSystemInformation
                             << "Screen parameters" << "Size and resolution of all connected screens.";
    QTest::newRow("start count") << "StartCountSource" << "startCount" << Provider::BasicUsageStatistics
                                 << "Launches count" << "How often the application has been started.";
    QTest::newRow("usage time") << "UsageTimeSource" << "usageTime" << Provider::BasicUsageStatistics
                                << "Usage time"
                                << "The total amount of time the application has been used.";
}

// The source is never given to a Provider, so id, mode, texts and the active state must all be
// right straight after construction.
void tst_SystemSources::identity()
{
    QFETCH(QString, className);
    QFETCH(QString, id);
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QString, name);
    QFETCH(QString, description);

    const auto source = makeSource(className);
    // A failed QVERIFY returns from the test, so a class name that makeSource does not know ends
    // here rather than in a null dereference.
    QVERIFY(source);
    QCOMPARE(source->id(), id);
    QCOMPARE(source->telemetryMode(), mode);
    QCOMPARE(source->name(), name);
    QCOMPARE(source->description(), description);
    QVERIFY(source->isActive());
}

// The order inside each list counts, because the test compares it directly with fields(). For
// locale that is region before language, not the alphabetical order.
void tst_SystemSources::declaredFields_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("fields");

    const QStringList value{ QStringLiteral("value") };
    QTest::newRow("application version") << "ApplicationVersionSource" << value;
    QTest::newRow("compiler") << "CompilerInfoSource" << QStringList{ QStringLiteral("type"), QStringLiteral("version") };
    QTest::newRow("cpu") << "CpuInfoSource" << QStringList{ QStringLiteral("architecture"), QStringLiteral("count") };
    QTest::newRow("locale") << "LocaleInfoSource" << QStringList{ QStringLiteral("region"), QStringLiteral("language") };
    QTest::newRow("platform") << "PlatformInfoSource" << QStringList{ QStringLiteral("os"), QStringLiteral("version") };
    QTest::newRow("qpa") << "QPAInfoSource" << QStringList{ QStringLiteral("name") };
    QTest::newRow("qt version") << "QtVersionSource" << value;
    // These are the members of one screen. The value itself is a list with one such map per
    // screen.
    QTest::newRow("screens") << "ScreenInfoSource"
                             << QStringList{ QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("dpi"),
                                             QStringLiteral("devicePixelRatio") };
    QTest::newRow("start count") << "StartCountSource" << value;
    QTest::newRow("usage time") << "UsageTimeSource" << value;
}

// The fields a source declares for the privacy manifest are exactly the
// members its value has: of the value itself, or of each element of a list.
void tst_SystemSources::declaredFields()
{
    QFETCH(QString, className);
    QFETCH(QStringList, fields);

    // ApplicationVersionSource has no value while the version is empty. Its member list would then
    // be empty and would not match the declared "value".
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    Provider provider;
    // release() gives up ownership because the provider is handed a raw pointer. Registration has
    // to come before data(): the two counter sources return an invalid value until they belong to
    // a provider.
    AbstractDataSource *source = makeSource(className).release();
    provider.addDataSource(source);
    QCOMPARE(source->fields(), fields);

    const QVariant value = source->data();
    // A single map is wrapped into a list of one, so the same loop checks both shapes.
    QVariantList objects = value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList{ value };
    // With an empty list the loop would compare nothing and the test would pass without having
    // checked a field.
    QVERIFY(!objects.isEmpty());
    for (const QVariant &object : std::as_const(objects)) {
        // A map returns its keys sorted, while the declared order is free. For screens that is
        // devicePixelRatio, dpi, height, width against width, height, dpi, devicePixelRatio, so
        // both copies are sorted before they are compared.
        QStringList members = object.toMap().keys();
        QStringList declared = fields;
        members.sort();
        declared.sort();
        QCOMPARE(members, declared);
    }
    QCoreApplication::setApplicationVersion(QString());
}

void tst_SystemSources::translatedOnEveryCall_data()
{
    identity_data();
}

void tst_SystemSources::translatedOnEveryCall()
{
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(QString, description);

    // The source exists before the language changes, as in an application.
    const auto source = makeSource(className);
    ContextEchoTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The translation context is the qualified class name, so every source must look its texts up
    // under its own class and not under a shared base.
    const QString context = QStringLiteral("Ambrix::") + className;
    const QString translatedName = source->name();
    const QString translatedDescription = source->description();
    // Removed before the comparisons so that the last one can check the way back to English. A
    // source that kept its first answer would pass the translated checks and fail there.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(translatedName, context + QLatin1Char('|') + name);
    QCOMPARE(translatedDescription, context + QLatin1Char('|') + description);
    QCOMPARE(source->name(), name);
}

void tst_SystemSources::applicationVersion()
{
    // The source is built before the version is set, so the test also shows that data() reads the
    // version at the time of the call.
    ApplicationVersionSource source;
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    QCOMPARE(source.data(), QVariant(QVariantMap{ { QStringLiteral("value"), QStringLiteral("1.2.3") } }));

    QCoreApplication::setApplicationVersion(QString());
    // An empty version must give an invalid QVariant, not a map holding an empty string.
    const QVariant none = source.data();
    QVERIFY(!none.isValid());
}

void tst_SystemSources::compiler()
{
    // What the compiler of this test build says about itself; the library is
    // built by the same one.
    QVariantMap expected;
#if defined(__clang__)
    // Clang has to be tested first: it defines __GNUC__ as well and would otherwise be expected to
    // report itself as GCC.
    expected.insert(QStringLiteral("type"), QStringLiteral("Clang"));
    // Major and minor number only, so a Clang 17.0.6 is expected as "17.0".
    expected.insert(QStringLiteral("version"),
                    QString::number(__clang_major__) + QLatin1Char('.') + QString::number(__clang_minor__));
#elif defined(__GNUC__)
    expected.insert(QStringLiteral("type"), QStringLiteral("GCC"));
    expected.insert(QStringLiteral("version"),
                    QString::number(__GNUC__) + QLatin1Char('.') + QString::number(__GNUC_MINOR__));
#else
    // No version is inserted here, and since whole maps are compared, the source must leave the
    // key out too.
    expected.insert(QStringLiteral("type"), QStringLiteral("unknown"));
#endif
    CompilerInfoSource source;
    const QVariant value = source.data();
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantMap>());
    QCOMPARE(value.toMap(), expected);
}

void tst_SystemSources::cpu()
{
    CpuInfoSource source;
    const QVariantMap value = source.data().toMap();
    // QVariantMap::keys() is sorted, so this checks the exact set of keys whatever order the
    // source inserted them in.
    QCOMPARE(value.keys(), (QStringList{ QStringLiteral("architecture"), QStringLiteral("count") }));
    QCOMPARE(value.value(QStringLiteral("architecture")), QVariant(QSysInfo::currentCpuArchitecture()));
    const QVariant count = value.value(QStringLiteral("count"));
    // The type is checked apart from the number because toInt() would also accept a string such as
    // "8".
    QCOMPARE(count.metaType(), QMetaType::fromType<int>());
    QCOMPARE(count.toInt(), QThread::idealThreadCount());
}

void tst_SystemSources::locale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("language");
    // Language and region are independent: a source that derived the region from the language
    // would answer Germany here and France in the next row.
    QTest::newRow("de_AT") << QLocale(QLocale::German, QLocale::Austria) << "Austria" << "German";
    QTest::newRow("fr_CA") << QLocale(QLocale::French, QLocale::Canada) << "Canada" << "French";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "Japan" << "Japanese";
}

void tst_SystemSources::locale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, region);
    QFETCH(QString, language);

    // A default-constructed QLocale copies the current default. It is put back before the
    // comparison because a failing QCOMPARE returns at once and would leave the row's locale set
    // for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(locale);
    LocaleInfoSource source;
    const QVariant value = source.data();
    QLocale::setDefault(previous);

    // English names, never the locale's own ones or codes.
    QCOMPARE(value, QVariant(QVariantMap{ { QStringLiteral("region"), region },
                                          { QStringLiteral("language"), language } }));
}

void tst_SystemSources::platform()
{
    // The expected values come from QSysInfo on the same machine, so the test holds on any
    // operating system.
    PlatformInfoSource source;
    QCOMPARE(source.data(), QVariant(QVariantMap{ { QStringLiteral("os"), QSysInfo::productType() },
                                                  { QStringLiteral("version"), QSysInfo::productVersion() } }));
}

void tst_SystemSources::qpa()
{
    // The expected name is fixed, so the test program has to run with Qt's offscreen platform
    // plugin; under another plugin this test fails.
    QPAInfoSource source;
    QCOMPARE(source.data(),
             QVariant(QVariantMap{ { QStringLiteral("name"), QStringLiteral("offscreen") } }));
}

void tst_SystemSources::qtVersion()
{
    QtVersionSource source;
    const QVariant value = source.data().toMap().value(QStringLiteral("value"));
    QCOMPARE(value.metaType(), QMetaType::fromType<QString>());
    // qVersion() is the version of the Qt library loaded at run time, which can differ from the
    // one the code was compiled against.
    QCOMPARE(value.toString(), QString::fromLatin1(qVersion()));
    QCOMPARE(source.data().toMap().size(), 1);
}

void tst_SystemSources::screensOfThePlatform()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The test relies on the platform plugin offering exactly one screen. Several screens are
    // covered by twoScreens, which needs no real ones.
    QCOMPARE(screens.size(), 1);
    const QScreen *screen = screens.first();

    ScreenInfoSource source;
    const QVariant value = source.data();
    // The value is a list even for a single screen, so the shape of the payload does not depend on
    // the number of screens.
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantList>());
    const QVariantList list = value.toList();
    QCOMPARE(list.size(), 1);
    const QVariantMap entry = list.first().toMap();
    QCOMPARE(entry.size(), 4);
    QCOMPARE(entry.value(QStringLiteral("width")), QVariant(screen->size().width()));
    QCOMPARE(entry.value(QStringLiteral("height")), QVariant(screen->size().height()));
    QCOMPARE(entry.value(QStringLiteral("dpi")),
             QVariant(int(std::lround(screen->physicalDotsPerInch()))));
    // The ratio is a qreal, which is float in some Qt builds; the cast fixes the expected type as
    // double.
    QCOMPARE(entry.value(QStringLiteral("devicePixelRatio")), QVariant(double(screen->devicePixelRatio())));
    // The comparisons above would also hold if both sides were zero, so this makes sure a real
    // size was read.
    QVERIFY(entry.value(QStringLiteral("width")).toInt() > 0);
}

// Halves round away from zero: 0.5 gives 1 and -2.5 gives -3. Adding 0.5 and taking the floor
// would turn -2.5 into -2, which is what the negative rows catch.
void tst_SystemSources::dpiRounding_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("expected");
    QTest::newRow("95.5") << 95.5 << 96;
    QTest::newRow("141.2") << 141.2 << 141;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("0.5") << 0.5 << 1;
    QTest::newRow("-0.5") << -0.5 << -1;
    QTest::newRow("-1.4") << -1.4 << -1;
    QTest::newRow("-2.5") << -2.5 << -3;
    // Infinity gives 0, whereas a finite value that is too large gives the int limit. The check
    // for non-finite values therefore has to come before the clamping, or infinity would end up as
    // the maximum.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
    // Converting a double outside the range of int is undefined in C++, so the value must be
    // limited before it is cast.
    QTest::newRow("too large") << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("too small") << -1e12 << std::numeric_limits<int>::min();
}

void tst_SystemSources::dpiRounding()
{
    QFETCH(double, dpi);
    QFETCH(int, expected);
    QCOMPARE(roundedDpi(dpi), expected);
}

void tst_SystemSources::twoScreens()
{
    // Builds the entries with screenEntry() directly, because the test platform has one screen.
    // The two differ in density and ratio: 95.5 rounds up to 96 and 141.2 down to 141.
    const QVariantList screens{
        screenEntry(QSize(1920, 1080), 95.5, 1.0),
        screenEntry(QSize(1920, 1080), 141.2, 1.25),
    };
    const QVariantMap first = screens.at(0).toMap();
    const QVariantMap second = screens.at(1).toMap();
    QCOMPARE(first.value(QStringLiteral("width")), QVariant(1920));
    QCOMPARE(first.value(QStringLiteral("height")), QVariant(1080));
    QCOMPARE(first.value(QStringLiteral("dpi")), QVariant(96));
    QCOMPARE(second.value(QStringLiteral("dpi")), QVariant(141));
    QCOMPARE(first.value(QStringLiteral("devicePixelRatio")), QVariant(1.0));
    QCOMPARE(second.value(QStringLiteral("devicePixelRatio")), QVariant(1.25));
    // QVariant compares numbers across types, so the checks above would also accept a dpi held as
    // a double. The types are therefore checked on their own.
    QCOMPARE(second.value(QStringLiteral("dpi")).metaType(), QMetaType::fromType<int>());
    QCOMPARE(second.value(QStringLiteral("devicePixelRatio")).metaType(), QMetaType::fromType<double>());
}

// The modes build on each other: each row's ids include those of the rows above it. Basic usage
// adds nothing here because the counters are not registered in this test.
void tst_SystemSources::payloadByMode_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QStringList>("ids");
    const QStringList basic{ QStringLiteral("applicationVersion"), QStringLiteral("compiler"),
                             QStringLiteral("platform"), QStringLiteral("qpa"),
                             QStringLiteral("qtVersion") };
    QStringList detailedSystem = basic;
    detailedSystem << QStringLiteral("cpu") << QStringLiteral("screens");
    // payloadKeys returns sorted ids, so the appended ones must move into place: cpu goes between
    // compiler and platform.
    detailedSystem.sort();
    QStringList everything = detailedSystem;
    everything << QStringLiteral("locale");
    everything.sort();

    QTest::newRow("none") << Provider::NoTelemetry << QStringList();
    QTest::newRow("basic system") << Provider::BasicSystemInformation << basic;
    QTest::newRow("basic usage") << Provider::BasicUsageStatistics << basic;
    QTest::newRow("detailed system") << Provider::DetailedSystemInformation << detailedSystem;
    QTest::newRow("detailed usage") << Provider::DetailedUsageStatistics << everything;
}

void tst_SystemSources::payloadByMode()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QStringList, ids);

    // The applicationVersion id is expected in every row except "none", and its source has no
    // value without a version.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.ambrix.tests.payload"));
    // All sources are registered whatever the mode; leaving some out of the payload is up to the
    // provider.
    for (const QString &className : systemSourceClasses)
        provider.addDataSource(makeSource(className).release());

    QCOMPARE(payloadKeys(provider, mode), ids);
    // Relies on the enum values rising with the amount of detail, so that this covers both
    // detailed modes.
    if (mode >= Provider::DetailedSystemInformation) {
        const QJsonObject payload = QJsonDocument::fromJson(payloadFor(provider, mode)).object();
        QVERIFY(payload.value(QStringLiteral("screens")).isArray());
        // JSON has a single number type, so Qt reports an integer count as a double as well.
        QVERIFY(payload.value(QStringLiteral("cpu")).toObject().value(QStringLiteral("count")).isDouble());
    }
    QCoreApplication::setApplicationVersion(QString());
}

void tst_SystemSources::countersWithoutProvider()
{
    // Nothing to read before registration; the value is null, not a crash.
    StartCountSource starts;
    UsageTimeSource usage;
    QVERIFY(!starts.data().isValid());
    QVERIFY(!usage.data().isValid());
}

void tst_SystemSources::startCount()
{
    const QString productId = QStringLiteral("org.ambrix.tests.starts");
    // Each pass stands for one earlier launch: a provider is created, given its product id and
    // destroyed. The provider below does the same a third time, so the count must be 3. That holds
    // only if the store has no earlier count for this product id.
    for (int start = 1; start <= 2; ++start) {
        Provider provider;
        provider.setProductIdentifier(productId);
    }

    Provider provider;
    provider.setProductIdentifier(productId);
    // The raw pointers are handed to the provider and stay in use here, so the provider has to
    // outlive the checks below.
    auto *plain = new StartCountSource;
    auto *extended = new LabelledStartCountSource;
    provider.addDataSource(plain);
    provider.addDataSource(extended);

    const QVariant value = plain->data().toMap().value(QStringLiteral("value"));
    QCOMPARE(value.metaType(), QMetaType::fromType<int>());
    QCOMPARE(value.toInt(), 3);
    QCOMPARE(plain->data().toMap().size(), 1);
    // Recognised by its dynamic type, so a subclass is connected too.
    QCOMPARE(extended->data(), plain->data());
}

void tst_SystemSources::usageTime()
{
    const QString productId = QStringLiteral("org.ambrix.tests.usage");
    // Seeded before the provider gets its product id, so the earlier total is there to be found.
    // The temporary QSettings is destroyed at the end of this statement, which writes the value
    // out.
    productStore(productId)->setValue(QStringLiteral("Ambrix/ApplicationTime"), 120);

    Provider provider;
    provider.setProductIdentifier(productId);
    auto *source = new UsageTimeSource;
    provider.addDataSource(source);

    // The stored total plus the whole seconds of this run, which has just begun.
    const QVariant value = source->data().toMap().value(QStringLiteral("value"));
    QCOMPARE(value.metaType(), QMetaType::fromType<int>());
    // The extra second allows for the clock passing a full second between setting up the provider
    // and reading the value.
    QVERIFY2(value.toInt() >= 120 && value.toInt() <= 121, qPrintable(value.toString()));

    provider.store();
    const int stored = productStore(productId)->value(QStringLiteral("Ambrix/ApplicationTime")).toInt();
    QVERIFY(stored >= 120);
    // After storing, the seconds of this run are part of the stored total and must not be added
    // again. If 121 was written, the source must say 121, not 122.
    QCOMPARE(source->data().toMap().value(QStringLiteral("value")).toInt(), stored);
}

// Both counters appear from basic usage upwards, and so also in detailed system mode, although
// that mode is named after system data.
void tst_SystemSources::countersByMode_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QStringList>("ids");
    const QStringList both{ QStringLiteral("startCount"), QStringLiteral("usageTime") };
    QTest::newRow("basic system") << Provider::BasicSystemInformation << QStringList();
    QTest::newRow("basic usage") << Provider::BasicUsageStatistics << both;
    QTest::newRow("detailed system") << Provider::DetailedSystemInformation << both;
    QTest::newRow("detailed usage") << Provider::DetailedUsageStatistics << both;
}

void tst_SystemSources::countersByMode()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QStringList, ids);

    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.ambrix.tests.countermodes"));
    provider.addDataSource(new StartCountSource);
    provider.addDataSource(new UsageTimeSource);
    QCOMPARE(payloadKeys(provider, mode), ids);
    if (!ids.isEmpty()) {
        const QJsonObject payload = QJsonDocument::fromJson(payloadFor(provider, mode)).object();
        // The rows share one product id, and each row's provider counts as another start. The
        // number therefore depends on how many rows ran before, which is why the check is for at
        // least 1 and not for an exact value.
        QVERIFY(payload.value(QStringLiteral("startCount")).toObject().value(QStringLiteral("value")).toInt() >= 1);
    }
}

// QTEST_MAIN creates a GUI application here, which the screen and platform plugin tests need. The
// moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_SystemSources)
#include "tst_systemsources.moc"
