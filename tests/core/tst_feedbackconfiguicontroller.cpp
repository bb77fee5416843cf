// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>
#include <AmbrixCore/provider.h>

#include "cataloguetestenvironment.h"

#include <QtCore/QMetaEnum>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Ambrix;

using ModeList = QList<Provider::TelemetryMode>;

namespace {

// Minimal data source for filling a provider. The base class receives the id and mode and this
// class keeps only the description, so a test can build any mix of modes and texts. The
// description is returned exactly as given, including an empty one, which the details tests depend
// on.
class TestSource : public AbstractDataSource
{
public:
    TestSource(const QString &id, Provider::TelemetryMode mode, const QString &description)
        : AbstractDataSource(id, mode)
        , m_description(description)
    {
    }

    QString description() const override { return m_description; }
    // The checks look at modes and descriptions only, so an empty map is enough to satisfy the
    // interface.
    QVariant data() override { return QVariantMap(); }

private:
    QString m_description;
};

// Turns an enumerator's name into its value through Qt's meta-object data, so that data rows can
// spell modes as plain strings. Only names known to the meta-enum are accepted.
Provider::TelemetryMode modeNamed(const QString &name)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Provider::TelemetryMode>().keyToValue(name.toLatin1().constData(), &ok);
    // keyToValue reports an unknown key through ok. A misspelt name in a data row ends the whole
    // run here instead of passing a meaningless mode on to the controller.
    if (!ok)
        qFatal("unknown telemetry mode %s", qPrintable(name));
    return Provider::TelemetryMode(value);
}

// Each source as "<mode>" or "<mode>:<description>"; a source without a
// description gets its id as one, "<mode>:" gives it an empty one.
void addSources(Provider *provider, const QStringList &sources)
{
    int n = 0;
    for (const QString &entry : sources) {
        // Numbering starts at source1 and restarts with each call, so ids are distinct within one
        // call only. Two calls on the same provider both produce a source1.
        const QString id = QStringLiteral("source%1").arg(++n);
        // Only the first colon separates the two parts, so a description may itself contain
        // colons. "BasicSystemInformation:Version" gives the mode BasicSystemInformation and the
        // text "Version".
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const Provider::TelemetryMode mode = modeNamed(colon < 0 ? entry : entry.left(colon));
        // No colon and nothing after the colon are different cases: "BasicUsageStatistics" as
        // first entry is described as "source1", while "BasicUsageStatistics:" gets an empty
        // description.
        const QString description = colon < 0 ? id : entry.mid(colon + 1);
        provider->addDataSource(new TestSource(id, mode, description));
    }
}

} // namespace

// Checks how the controller turns a provider's data sources into a list of selectable telemetry
// positions, and how it words those and the three survey positions. Position 0 stands for no
// telemetry, and the other positions follow in ascending mode order. Most tests build a provider
// with addSources, hand it to a fresh controller and compare positions, modes and texts. The order
// matters: offered modes are collected when the provider is set, while details also take in
// sources added later.
class tst_FeedbackConfigUiController : public QObject
{
    Q_OBJECT

public:
    // Qt Test finds this function by its name and calls it before the application object is
    // created, so the environment is in place before any test runs. It must stay static and public
    // for that. The name and description tests compare literal English texts and therefore depend
    // on it.
    static void initMain()
    {
        // English, with the library's catalogues from the build tree.
        AmbrixTest::isolateWithCatalogues(AMBRIX_TEST_DATA_DIR);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row.
    void init();

    void withoutProvider();
    // Qt Test pairs a slot with the one of the same name ending in _data: it calls the _data slot
    // first, then runs the test once for each row. Renaming one of the two breaks the pair.
    void offeredModes_data();
    void offeredModes();
    void modeToIndex_data();
    void modeToIndex();
    void providerChange();
    void providerSetAgainAfterNewSources();
    void destroyedProvider();

    void names_data();
    void names();
    void descriptions_data();
    void descriptions();
    void applicationName();

    void details_data();
    void details();
    void detailsOfLateSource();
    void textsForViews();

    void surveyIndexes_data();
    void surveyIndexes();
    void surveyIntervals_data();
    void surveyIntervals();
    void surveyDescriptions_data();
    void surveyDescriptions();
};

void tst_FeedbackConfigUiController::init()
{
    // The display name is global to the process and applicationName() changes it. Clearing it here
    // keeps that value out of controllers built by tests that run later.
    QGuiApplication::setApplicationDisplayName(QString());
}

void tst_FeedbackConfigUiController::withoutProvider()
{
    FeedbackConfigUiController controller;
    QCOMPARE(controller.feedbackProvider(), nullptr);
    // The list of modes is empty until a provider has been set for the first time. Setting a null
    // provider later is a different state with one entry, as providerChange() shows.
    QCOMPARE(controller.telemetryModeCount(), 0);
    QCOMPARE(controller.surveyModeCount(), 3);
    // With an empty list each of these indexes is out of range, and the fallback is NoTelemetry
    // with no details.
    for (int index : {-1, 0, 1, 4}) {
        QCOMPARE(controller.telemetryIndexToMode(index), Provider::NoTelemetry);
        QCOMPARE(controller.telemetryModeDetails(index), QString());
    }
    QCOMPARE(controller.telemetryModeToIndex(Provider::DetailedUsageStatistics), 0);
    // The name is found even though the list is empty, because index 0 falls back to NoTelemetry
    // and the name comes from that mode.
    QCOMPARE(controller.telemetryModeName(0), QStringLiteral("Disabled"));
    QCOMPARE(controller.surveyIndexToInterval(1), 90);
}

void tst_FeedbackConfigUiController::offeredModes_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<ModeList>("offered");

    // NoTelemetry is offered even when no source asks for it, so a provider without sources still
    // gives one position.
    QTest::newRow("no sources") << QStringList() << ModeList{Provider::NoTelemetry};
    QTest::newRow("basic and detailed usage")
            << QStringList{QStringLiteral("BasicSystemInformation"), QStringLiteral("DetailedUsageStatistics")}
            << ModeList{Provider::NoTelemetry, Provider::BasicSystemInformation, Provider::DetailedUsageStatistics};
    // Five sources with four distinct modes must give five positions: the repeated
    // BasicUsageStatistics counts once, NoTelemetry is added, and the result is sorted by mode,
    // not by the order of adding.
    QTest::newRow("every mode, out of order, repeated")
            << QStringList{QStringLiteral("DetailedUsageStatistics"), QStringLiteral("BasicUsageStatistics"),
                           QStringLiteral("DetailedSystemInformation"), QStringLiteral("BasicSystemInformation"),
                           QStringLiteral("BasicUsageStatistics")}
            << ModeList{Provider::NoTelemetry, Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                        Provider::DetailedSystemInformation, Provider::DetailedUsageStatistics};
    // The base class reports such a source at the most detailed level.
    QTest::newRow("source created with NoTelemetry")
            << QStringList{QStringLiteral("NoTelemetry")}
            << ModeList{Provider::NoTelemetry, Provider::DetailedUsageStatistics};
    // An empty description only leaves the source out of the details text. Its mode still becomes
    // a position.
    QTest::newRow("sources without description count")
            << QStringList{QStringLiteral("DetailedSystemInformation:")}
            << ModeList{Provider::NoTelemetry, Provider::DetailedSystemInformation};
}

void tst_FeedbackConfigUiController::offeredModes()
{
    QFETCH(QStringList, sources);
    QFETCH(ModeList, offered);

    Provider provider;
    addSources(&provider, sources);
    // Inactive sources are still offered: the user may turn them on again.
    const QList<AbstractDataSource *> all = provider.dataSources();
    // Switching the sources off before the controller sees them proves that the active state plays
    // no part in collecting the modes.
    for (AbstractDataSource *source : all)
        source->setActive(false);

    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    QCOMPARE(controller.telemetryModeCount(), offered.size());
    // Checks both directions for each position, so that for offered modes the two conversions are
    // exact inverses.
    for (int i = 0; i < offered.size(); ++i) {
        QCOMPARE(controller.telemetryIndexToMode(i), offered.at(i));
        QCOMPARE(controller.telemetryModeToIndex(offered.at(i)), i);
    }
    // One step outside either end of the list gives NoTelemetry, so a bad index can never select a
    // mode that shares data.
    QCOMPARE(controller.telemetryIndexToMode(-1), Provider::NoTelemetry);
    QCOMPARE(controller.telemetryIndexToMode(int(offered.size())), Provider::NoTelemetry);
}

void tst_FeedbackConfigUiController::modeToIndex_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("index");

    // Gives the positions 0 NoTelemetry, 1 BasicSystemInformation and 2 DetailedUsageStatistics,
    // which the expected indexes below refer to.
    const QStringList basicAndDetailed{QStringLiteral("BasicSystemInformation"),
                                       QStringLiteral("DetailedUsageStatistics")};
    // The lookup takes the first offered mode that is not lower than the one asked for.
    // BasicUsageStatistics is above position 1, so position 2 is chosen.
    QTest::newRow("not offered maps to the next higher")
            << basicAndDetailed << int(Provider::BasicUsageStatistics) << 2;
    QTest::newRow("between two offered") << basicAndDetailed << int(Provider::DetailedSystemInformation) << 2;
    QTest::newRow("no telemetry") << basicAndDetailed << int(Provider::NoTelemetry) << 0;
    // The lookup compares numeric values and does not need a real enumerator: the first offered
    // mode at or above 7 is the one at position 1.
    QTest::newRow("value between the modes") << basicAndDetailed << 7 << 1;
    // When no offered mode is high enough, the result is position 0 and not the highest position.
    // The fallback is to share nothing.
    QTest::newRow("above every offered one")
            << QStringList{QStringLiteral("BasicSystemInformation")} << int(Provider::DetailedUsageStatistics) << 0;
    QTest::newRow("above every mode") << basicAndDetailed << 0x50 << 0;
    QTest::newRow("only no telemetry") << QStringList() << int(Provider::BasicSystemInformation) << 0;
}

void tst_FeedbackConfigUiController::modeToIndex()
{
    QFETCH(QStringList, sources);
    QFETCH(int, mode);
    QFETCH(int, index);

    Provider provider;
    addSources(&provider, sources);
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    // The column holds a plain int so that rows can carry values without an enumerator, such as 7
    // and 0x50. The cast hands them on unchanged.
    QCOMPARE(controller.telemetryModeToIndex(Provider::TelemetryMode(mode)), index);
}

void tst_FeedbackConfigUiController::providerChange()
{
    Provider basic;
    addSources(&basic, {QStringLiteral("BasicSystemInformation")});
    Provider detailed;
    addSources(&detailed, {QStringLiteral("DetailedSystemInformation"), QStringLiteral("DetailedUsageStatistics")});

    FeedbackConfigUiController controller;
    QSignalSpy changed(&controller, &FeedbackConfigUiController::providerChanged);

    controller.setFeedbackProvider(&basic);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(controller.feedbackProvider(), &basic);
    // NoTelemetry plus the one mode of the basic provider.
    QCOMPARE(controller.telemetryModeCount(), 2);

    // Setting the provider that is already set does nothing and emits no signal.
    // providerSetAgainAfterNewSources() has to work around this.
    controller.setFeedbackProvider(&basic);
    QCOMPARE(changed.size(), 1);

    controller.setFeedbackProvider(&detailed);
    QCOMPARE(changed.size(), 2);
    // The list is rebuilt for the new provider and not merged with the old one. Otherwise
    // BasicSystemInformation would still be there and the count would be 4.
    QCOMPARE(controller.telemetryModeCount(), 3);
    QCOMPARE(controller.telemetryIndexToMode(1), Provider::DetailedSystemInformation);

    // Through the property system, as QML sets it.
    QVERIFY(controller.setProperty("feedbackProvider", QVariant::fromValue(&basic)));
    QCOMPARE(changed.size(), 3);
    QCOMPARE(controller.property("telemetryModeCount").toInt(), 2);

    controller.setFeedbackProvider(nullptr);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(controller.feedbackProvider(), nullptr);
    // Setting null rebuilds the list without sources, which leaves NoTelemetry alone, unlike the
    // count of 0 before any provider was set.
    QCOMPARE(controller.telemetryModeCount(), 1);
    QCOMPARE(controller.telemetryIndexToMode(0), Provider::NoTelemetry);
    QCOMPARE(controller.telemetryModeDetails(0), QString());
}

void tst_FeedbackConfigUiController::providerSetAgainAfterNewSources()
{
    Provider provider;
    addSources(&provider, {QStringLiteral("BasicSystemInformation")});
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    addSources(&provider, {QStringLiteral("BasicUsageStatistics")});
    // The new source brings a third mode, but the list was collected when the provider was set and
    // does not grow by itself.
    QCOMPARE(controller.telemetryModeCount(), 2);

    Provider other;
    // The detour through another provider is needed because setting the same one again is ignored.
    // Coming back collects the modes afresh, now including BasicUsageStatistics.
    controller.setFeedbackProvider(&other);
    controller.setFeedbackProvider(&provider);
    QCOMPARE(controller.telemetryModeCount(), 3);
    QCOMPARE(controller.telemetryIndexToMode(2), Provider::BasicUsageStatistics);
}

void tst_FeedbackConfigUiController::destroyedProvider()
{
    // Declared outside the inner block so that it outlives the provider, whose destruction at the
    // closing brace is what the test is about.
    FeedbackConfigUiController controller;
    {
        Provider provider;
        addSources(&provider, {QStringLiteral("BasicSystemInformation")});
        controller.setFeedbackProvider(&provider);
    }
    // The controller must notice the destruction and drop its pointer. The details call below
    // would otherwise read the sources of a destroyed object, since index 1 was a valid position
    // before.
    QCOMPARE(controller.feedbackProvider(), nullptr);
    QCOMPARE(controller.telemetryModeDetails(1), QString());
}

void tst_FeedbackConfigUiController::names_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");

    QTest::newRow("none") << int(Provider::NoTelemetry) << QStringLiteral("Disabled");
    QTest::newRow("basic system") << int(Provider::BasicSystemInformation) << QStringLiteral("Basic system information");
    QTest::newRow("basic usage") << int(Provider::BasicUsageStatistics)
                                 << QStringLiteral("Basic system information and usage statistics");
    QTest::newRow("detailed system") << int(Provider::DetailedSystemInformation)
                                     << QStringLiteral("Detailed system information and basic usage statistics");
    QTest::newRow("detailed usage") << int(Provider::DetailedUsageStatistics)
                                    << QStringLiteral("Detailed system information and usage statistics");
    // A value without an enumerator has no name, and telemetryName returns an empty string instead
    // of the name of a nearby mode.
    QTest::newRow("not a mode") << 0x11 << QString();
}

void tst_FeedbackConfigUiController::names()
{
    QFETCH(int, mode);
    QFETCH(QString, name);

    Provider provider;
    addSources(&provider, {QStringLiteral("BasicSystemInformation"), QStringLiteral("BasicUsageStatistics"),
                           QStringLiteral("DetailedSystemInformation"), QStringLiteral("DetailedUsageStatistics")});
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    QCOMPARE(controller.telemetryName(Provider::TelemetryMode(mode)), name);
    // The way through the position must end at the same name, which holds because all four modes
    // are offered. Rows with an empty name are left out: the lookup rounds to an offered position,
    // which does have a name.
    if (!name.isEmpty())
        QCOMPARE(controller.telemetryModeName(controller.telemetryModeToIndex(Provider::TelemetryMode(mode))), name);
}

void tst_FeedbackConfigUiController::descriptions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("description");

    // The name contains characters that formatting could alter. "%2" would be replaced if a second
    // arg() ran over text that already holds the name, and "&" and "<" would change if the text
    // were escaped. The expected texts contain the name unchanged.
    const QString app = QStringLiteral("Rock & <Roll> %2");
    QTest::newRow("none, named") << int(Provider::NoTelemetry) << app << QStringLiteral("Don't share anything");
    // The text for no telemetry does not mention the application, so it is the same with and
    // without a name.
    QTest::newRow("none") << int(Provider::NoTelemetry) << QString() << QStringLiteral("Don't share anything");
    // The English catalogue shows the source text's doubled "and" once.
    QTest::newRow("basic system, named")
            << int(Provider::BasicSystemInformation) << app
            << QStringLiteral("Share basic system information such as the version of Rock & <Roll> %2 and the operating system");
    QTest::newRow("basic system")
            << int(Provider::BasicSystemInformation) << QString()
            << QStringLiteral("Share basic system information such as the version of the application and the operating system");
    QTest::newRow("basic usage, named")
            << int(Provider::BasicUsageStatistics) << app
            << QStringLiteral("Share basic system information and basic statistics on how often you use Rock & <Roll> %2");
    QTest::newRow("basic usage")
            << int(Provider::BasicUsageStatistics) << QString()
            << QStringLiteral("Share basic system information and basic statistics on how often you use the application");
    QTest::newRow("detailed system, named")
            << int(Provider::DetailedSystemInformation) << app
            << QStringLiteral("Share basic statistics on how often you use Rock & <Roll> %2, as well as more detailed information about your system");
    QTest::newRow("detailed system")
            << int(Provider::DetailedSystemInformation) << QString()
            << QStringLiteral("Share basic statistics on how often you use the application, as well as more detailed information about your system");
    QTest::newRow("detailed usage, named")
            << int(Provider::DetailedUsageStatistics) << app
            << QStringLiteral("Share detailed system information and statistics on how often individual features of Rock & <Roll> %2 are used.");
    QTest::newRow("detailed usage")
            << int(Provider::DetailedUsageStatistics) << QString()
            << QStringLiteral("Share detailed system information and statistics on how often individual features of the application are used.");
    QTest::newRow("not a mode, named") << 0x41 << app << QString();
    // Unknown modes give an empty description whether or not a name is set.
    QTest::newRow("not a mode") << -1 << QString() << QString();
}

void tst_FeedbackConfigUiController::descriptions()
{
    QFETCH(int, mode);
    QFETCH(QString, applicationName);
    QFETCH(QString, description);

    FeedbackConfigUiController controller;
    // No provider is set in this test: descriptions depend on the mode and the application name
    // only.
    controller.setApplicationName(applicationName);
    QCOMPARE(controller.telemetryDescription(Provider::TelemetryMode(mode)), description);
}

void tst_FeedbackConfigUiController::applicationName()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Display Name"));
    FeedbackConfigUiController controller;
    QCOMPARE(controller.applicationName(), QStringLiteral("Display Name"));
    // Read once: a later change of the display name does not reach the controller.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Other"));
    QCOMPARE(controller.applicationName(), QStringLiteral("Display Name"));

    QSignalSpy changed(&controller, &FeedbackConfigUiController::applicationNameChanged);
    controller.setApplicationName(QStringLiteral("Display Name"));
    QCOMPARE(changed.size(), 0);

    // An empty name is a valid value and a real change. It is announced, and the texts switch to
    // the wording with "the application".
    controller.setApplicationName(QString());
    QCOMPARE(changed.size(), 1);
    // The signal carries the new name as its first argument.
    QCOMPARE(changed.at(0).at(0).toString(), QString());
    QCOMPARE(controller.telemetryDescription(Provider::BasicUsageStatistics),
             QStringLiteral("Share basic system information and basic statistics on how often you use the application"));

    QVERIFY(controller.setProperty("applicationName", QStringLiteral("Writer")));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("Writer"));
    QCOMPARE(controller.telemetryDescription(Provider::BasicUsageStatistics),
             QStringLiteral("Share basic system information and basic statistics on how often you use Writer"));
    QCOMPARE(controller.surveyModeDescription(0), QStringLiteral("Don't participate in usability surveys about Writer"));
}

void tst_FeedbackConfigUiController::details_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("details");

    // Offers position 1 for BasicSystemInformation, 2 for BasicUsageStatistics and 3 for
    // DetailedUsageStatistics. The order is mixed on purpose, so that the expected lists show
    // sorting by mode and, within one mode, the order of adding.
    const QStringList sources{
        QStringLiteral("DetailedUsageStatistics:Features"),
        QStringLiteral("BasicSystemInformation:Version"),
        QStringLiteral("BasicUsageStatistics:Starts"),
        QStringLiteral("BasicSystemInformation:"),
        QStringLiteral("BasicSystemInformation:Platform"),
        QStringLiteral("BasicUsageStatistics:Usage <time> & more"),
    };
    QTest::newRow("no telemetry has none") << sources << 0 << QString();
    // The fourth source has the same mode but an empty description, so it gets no list item.
    QTest::newRow("basic system") << sources << 1
                                  << QStringLiteral("<ul><li>Version</li><li>Platform</li></ul>");
    // A position covers its own mode and the lower ones, so Version and Platform come before
    // Starts. The text with "<time> &" goes into the list as it is, without escaping.
    QTest::newRow("basic usage includes lower")
            << sources << 2
            << QStringLiteral("<ul><li>Version</li><li>Platform</li><li>Starts</li><li>Usage <time> & more</li></ul>");
    QTest::newRow("highest lists all by mode")
            << sources << 3
            << QStringLiteral("<ul><li>Version</li><li>Platform</li><li>Starts</li><li>Usage <time> & more</li>"
                              "<li>Features</li></ul>");
    QTest::newRow("past the end") << sources << 4 << QString();
    QTest::newRow("negative") << sources << -1 << QString();
    // A valid position whose sources all lack a description gives an empty list element, while an
    // invalid index or position 0 gives an empty string.
    QTest::newRow("nothing described")
            << QStringList{QStringLiteral("BasicSystemInformation:")} << 1 << QStringLiteral("<ul></ul>");
}

void tst_FeedbackConfigUiController::details()
{
    QFETCH(QStringList, sources);
    QFETCH(int, index);
    QFETCH(QString, details);

    Provider provider;
    addSources(&provider, sources);
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    QCOMPARE(controller.telemetryModeDetails(index), details);
}

// The lists a view binds to carry the texts the functions give, and say when
// they change: with the provider, its sources and the application name.
void tst_FeedbackConfigUiController::textsForViews()
{
    Provider provider;
    addSources(&provider, {QStringLiteral("BasicSystemInformation:Version")});
    FeedbackConfigUiController controller;
    // Set before the spy is attached, so that this change is not counted below.
    controller.setApplicationName(QString());
    QSignalSpy textsChanged(&controller, &FeedbackConfigUiController::textsChanged);
    controller.setFeedbackProvider(&provider);
    QCOMPARE(textsChanged.size(), 1);

    // Reads the list anew on each call, so later checks see the current texts. An index past the
    // end gives an empty map, which makes a comparison fail instead of crashing.
    auto entry = [&](int index) { return controller.telemetryModes().value(index).toMap(); };
    QCOMPARE(controller.telemetryModes().size(), 2);
    QCOMPARE(entry(1).value(QStringLiteral("mode")).toInt(), int(Provider::BasicSystemInformation));
    QCOMPARE(entry(1).value(QStringLiteral("name")).toString(), controller.telemetryModeName(1));
    QCOMPARE(entry(1).value(QStringLiteral("description")).toString(), controller.telemetryModeDescription(1));
    QCOMPARE(entry(1).value(QStringLiteral("details")).toString(), QStringLiteral("<ul><li>Version</li></ul>"));
    QCOMPARE(entry(0).value(QStringLiteral("details")).toString(), QString());

    addSources(&provider, {QStringLiteral("BasicSystemInformation:Platform")});
    // A new source announces changed texts without the provider being set again. The number of
    // positions is unaffected, but the details of position 1 grow.
    QCOMPARE(textsChanged.size(), 2);
    QCOMPARE(entry(1).value(QStringLiteral("details")).toString(), QStringLiteral("<ul><li>Version</li><li>Platform</li></ul>"));

    controller.setApplicationName(QStringLiteral("Writer"));
    QCOMPARE(textsChanged.size(), 3);
    const QVariantList surveys = controller.surveyModes();
    // If this fails, QCOMPARE leaves the function, so the at() calls in the loop below never run
    // on a shorter list.
    QCOMPARE(surveys.size(), 3);
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(surveys.at(index).toMap().value(QStringLiteral("interval")).toInt(), controller.surveyIndexToInterval(index));
        QCOMPARE(surveys.at(index).toMap().value(QStringLiteral("description")).toString(),
                 controller.surveyModeDescription(index));
    }

    // A provider that is gone tells nothing any more.
    Provider other;
    controller.setFeedbackProvider(&other);
    // Switching the provider may itself emit the signal. Clearing the spy leaves only what the
    // former provider could cause.
    textsChanged.clear();
    addSources(&provider, {QStringLiteral("DetailedUsageStatistics:Features")});
    QCOMPARE(textsChanged.size(), 0);
}

void tst_FeedbackConfigUiController::detailsOfLateSource()
{
    Provider provider;
    addSources(&provider, {QStringLiteral("BasicSystemInformation:Version"),
                           QStringLiteral("BasicUsageStatistics:Starts")});
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(&provider);
    // Above every offered position: it maps to position 0 and so shows everywhere.
    addSources(&provider, {QStringLiteral("DetailedSystemInformation:Screens")});
    // Still NoTelemetry, BasicSystemInformation and BasicUsageStatistics: the mode of the late
    // source did not become a position.
    QCOMPARE(controller.telemetryModeCount(), 3);
    // A source is listed when the position of its mode is not above the one asked for. Screens has
    // 0 and Version has 1, so both appear, while Starts has 2 and does not.
    QCOMPARE(controller.telemetryModeDetails(1), QStringLiteral("<ul><li>Version</li><li>Screens</li></ul>"));
    QCOMPARE(controller.telemetryModeDetails(2),
             QStringLiteral("<ul><li>Version</li><li>Starts</li><li>Screens</li></ul>"));
}

void tst_FeedbackConfigUiController::surveyIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interval");

    // Intervals do not rise with the index: -1 means no surveys, 90 sets a minimum distance in
    // days, and 0 means no distance at all.
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("quarterly") << 1 << 90;
    QTest::newRow("every") << 2 << 0;
    // An index outside 0 to 2 gives -1, the same as taking no part in surveys.
    QTest::newRow("past the end") << 3 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void tst_FeedbackConfigUiController::surveyIndexes()
{
    QFETCH(int, index);
    QFETCH(int, interval);

    FeedbackConfigUiController controller;
    QCOMPARE(controller.surveyIndexToInterval(index), interval);
}

void tst_FeedbackConfigUiController::surveyIntervals_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("index");

    // Any negative interval counts as no surveys, not just -1.
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("0") << 0 << 2;
    // 89 and 90 mark the boundary: 0 to 89 select position 2, and from 90 upwards it is position
    // 1.
    QTest::newRow("89") << 89 << 2;
    QTest::newRow("90") << 90 << 1;
    QTest::newRow("365") << 365 << 1;
}

void tst_FeedbackConfigUiController::surveyIntervals()
{
    QFETCH(int, interval);
    QFETCH(int, index);

    FeedbackConfigUiController controller;
    QCOMPARE(controller.surveyIntervalToIndex(interval), index);
    // The position maps back to an interval that selects the same position.
    QCOMPARE(controller.surveyIntervalToIndex(controller.surveyIndexToInterval(index)), index);
}

void tst_FeedbackConfigUiController::surveyDescriptions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("description");

    const QString app = QStringLiteral("Writer");
    QTest::newRow("none, named") << 0 << app << QStringLiteral("Don't participate in usability surveys about Writer");
    // Without a name this text drops the "about" part altogether, while the other two say "the
    // application" instead.
    QTest::newRow("none") << 0 << QString() << QStringLiteral("Don't participate in usability surveys");
    QTest::newRow("quarterly, named")
            << 1 << app << QStringLiteral("Participate in surveys about Writer not more than four times a year");
    QTest::newRow("quarterly")
            << 1 << QString()
            << QStringLiteral("Participate in surveys about the application not more than four times a year");
    QTest::newRow("every, named")
            << 2 << app
            << QStringLiteral("Participate in surveys about Writer whenever one is available (they can be deferred or skipped)");
    QTest::newRow("every")
            << 2 << QString()
            << QStringLiteral("Participate in surveys about the application whenever one is available (they can be deferred or skipped)");
    // An index outside the three positions gives an empty text, with or without a name.
    QTest::newRow("past the end, named") << 3 << app << QString();
    QTest::newRow("negative") << -1 << QString() << QString();
}

void tst_FeedbackConfigUiController::surveyDescriptions()
{
    QFETCH(int, index);
    QFETCH(QString, applicationName);
    QFETCH(QString, description);

    FeedbackConfigUiController controller;
    controller.setApplicationName(applicationName);
    QCOMPARE(controller.surveyModeDescription(index), description);
}

// Supplies main(), which runs initMain, creates the application object and then runs the test
// slots. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(tst_FeedbackConfigUiController)

#include "tst_feedbackconfiguicontroller.moc"
