// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/provider.h>
#include <AmbrixCore/surveyinfo.h>

#include "provider_p.h"

#include "storefixtures.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaProperty>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <limits>
#include <memory>

using namespace Ambrix;

namespace {

// initTestCase() gives this name to the application and productStore() opens stores under it, so
// both must use the same constant for the helpers and the provider to meet in one store.
const QString organization = QStringLiteral("Ambrix Tests");
// Lower case with braces is the form QUuid::toString() writes, so the tests can compare this
// string directly with entries of the completed list.
const QString surveyUuid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
const QString surveyUrl = QStringLiteral("https://surveys.example.org/s/1");
// Marks a row without any last survey. It lies far outside the day counts in use, and selection()
// checks for it before negating the number, because negating the smallest int overflows.
constexpr int never = std::numeric_limits<int>::min();

// Reports a constant 5, which the target expressions in the tests are built around:
// "startCount.value >= 5" holds, while "startCount.value > 5" does not.
class StartCountSource : public AbstractDataSource
{
public:
    StartCountSource()
        : AbstractDataSource(QStringLiteral("startCount"), Provider::DetailedUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("how often the application started"); }
    QVariant data() override { return QVariantMap { { QStringLiteral("value"), 5 } }; }
};

// QSettings can be neither copied nor moved, so it is handed out as a temporary built in place.
// Callers use it within one expression and keep no handle open.
QSettings productStore(const QString &product)
{
    return AmbrixTest::productStoreOnDisk(organization, product);
}

QSettings globalStore()
{
    return AmbrixTest::globalStoreOnDisk();
}

// Binds to a temporary store that dies at the end of the caller's statement. The QSettings
// destructor writes pending changes out, so a provider started on the next line can already find
// the value.
void writeKey(QSettings &&settings, const QString &key, const QVariant &value)
{
    settings.setValue(QStringLiteral("Ambrix/") + key, value);
}

// Passes no default, so a key that was never written comes back as an invalid QVariant, which
// converts to an empty list or an invalid date.
QVariant readKey(QSettings &&settings, const QString &key)
{
    return settings.value(QStringLiteral("Ambrix/") + key);
}

// A string that is no uuid, including an empty one, becomes a null QUuid, and an empty url string
// an empty QUrl. The rows for incomplete surveys rely on both.
SurveyInfo survey(const QString &uuid, const QString &url = surveyUrl, const QString &target = QString())
{
    SurveyInfo info;
    info.setUuid(QUuid::fromString(uuid));
    info.setUrl(QUrl(url));
    info.setTarget(target);
    return info;
}

// The private slot, called by name as the reply handler's loop does.
bool select(Provider &provider, const SurveyInfo &info)
{
    // The direct connection makes the slot run inside invokeMethod(), so its return value is in
    // result when the call comes back. A queued call could not return one.
    bool result = false;
    // A failed lookup must not pass for a refusal: result would still be false, and each test
    // expecting a refusal would succeed without the slot having run.
    if (!QMetaObject::invokeMethod(&provider, "selectSurvey", Qt::DirectConnection,
                                   Q_RETURN_ARG(bool, result), Q_ARG(Ambrix::SurveyInfo, info)))
        qFatal("selectSurvey is not invokable");
    return result;
}

// An answer's surveys, numbered from 0 in their uuids' last digits.
QJsonArray answer(int count)
{
    // For i = 3 the uuid ends in twelve digits, 000000000003, and the url's path is "/3".
    // numberOf() gets the number back from that path, so the two must change together.
    QJsonArray surveys;
    for (int i = 0; i < count; ++i)
        surveys.append(QJsonObject{ { QStringLiteral("uuid"), QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0')) },
                                    { QStringLiteral("url"), QStringLiteral("https://surveys.example.org/%1").arg(i) } });
    return surveys;
}

// The path "/3" loses its slash and becomes 3. Text that is no number would turn into 0, which is
// also the first survey's number, so use this only on surveys made by answer().
int numberOf(const SurveyInfo &survey)
{
    return survey.url().path().mid(1).toInt();
}

// Drives a stepper and notes what it was asked.
struct StepperRecord
{
    // Numbers of the surveys in the order they were offered. A survey offered twice, as after a
    // second examine(), appears twice.
    QList<int> offered;
    // Runs parallel to offered: entry n is the switch value passed along with the survey at
    // offered[n].
    QList<bool> enabledAsTold;
    int switchReads = 0;
    int finished = 0;
    // Number of the survey to accept. With -1 none is accepted, because answer() counts from 0.
    int takes = -1;
    // Read through the callback each time the stepper asks, not copied when the stepper is made,
    // so setting it after make() still has an effect.
    bool enabled = true;

    // The callbacks keep a pointer to this record, so it must stay where it is and outlive the
    // stepper. The tests declare the record first, which makes the stepper go first at the end of
    // the scope.
    std::unique_ptr<SurveyStepper> make()
    {
        // The callbacks are, in order: read the switch, offer one survey along with the switch's
        // value, and report the end. Returning true from the second means the survey is taken and
        // stops the search.
        return std::make_unique<SurveyStepper>(
            [this] {
                ++switchReads;
                return enabled;
            },
            [this](const SurveyInfo &survey, bool enabledNow) {
                offered.append(numberOf(survey));
                enabledAsTold.append(enabledNow);
                return numberOf(survey) == takes;
            },
            [this] { ++finished; });
    }
};

// Refers to the provider's own history instead of a copy, so later completions show through it. It
// must not be used once that provider is gone.
const SurveyHistory &historyOf(Provider &provider)
{
    return ProviderPrivate::get(&provider)->surveys;
}

// Starting a second provider for the same product plays a restart of the application, since it
// loads what the first one stored. Values a test wants loaded must therefore be written before
// this call.
std::unique_ptr<Provider> startProvider(const QString &product)
{
    auto provider = std::make_unique<Provider>();
    provider->setProductIdentifier(product);
    provider->addDataSource(new StartCountSource);
    return provider;
}

} // namespace

// Stands in for a receiver connected by signature. The slot spells its parameter
// Ambrix::SurveyInfo because moc records type names as written, and a string-based connection
// compares those names with the signal's.
class SurveyReceiver : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void receive(const Ambrix::SurveyInfo &info)
    {
        received = info;
        ++calls;
    }

public:
    SurveyInfo received;
    int calls = 0;
};

// QtTest runs the private slots in the order they are declared, feeding each test the rows of its
// _data() function. init() and cleanup() surround every single row, so the global store starts
// empty each time, while nextProduct() keeps the product stores apart.
class tst_Surveys : public QObject
{
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object, so the user directories are
    // already redirected when the first settings are opened.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fromJson_data();
    void fromJson();
    void valueType();
    void travelsThroughQueuedConnections();

    void selection_data();
    void selection();
    void selectionLogsWhatItDecides();
    void firstQualifyingOfThree();

    void stepperOnItsOwn_data();
    void stepperOnItsOwn();
    void stepperLooksInSteps();
    void newerAnswerReplacesTheRest();
    void stepperDeletedByWhoTakesTheSurvey_data();
    void stepperDeletedByWhoTakesTheSurvey();

    void completion();
    void completionOnceSurvivesARestart();
    void completionDelaysOtherProducts();
    void laterProductLastSurveyIsKept();

private:
    // Counts up before use, giving surveys1, surveys2 and so on. A fresh name for each test or row
    // means that no stored interval, date or completed list carries over from an earlier one.
    QString nextProduct() { return QStringLiteral("org.example.surveys%1").arg(++m_products); }
    int m_products = 0;
};

void tst_Surveys::initTestCase()
{
    // Must come before the first provider starts, so that its settings belong to the organization
    // productStore() looks under.
    QCoreApplication::setOrganizationName(organization);
}

void tst_Surveys::init()
{
    // The global store is shared by all products, so one test's completion time would hold back
    // surveys in the next. Product stores need no clearing, as each name is used by one test run
    // only.
    globalStore().clear();
}

void tst_Surveys::cleanup()
{
    // Done here and not at the end of the test that sets the rules, because a failing QVERIFY or
    // QCOMPARE returns early and would leave debug output on for the following tests.
    QLoggingCategory::setFilterRules(QString());
}

void tst_Surveys::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QUuid>("uuid");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("valid");

    const QUuid id = QUuid::fromString(surveyUuid);
    // Also shows that an unknown key such as "title" does no harm.
    QTest::newRow("complete")
        << QByteArray(R"({"uuid": "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", "url": "https://surveys.example.org/s/1",
                          "target": "startCount.value >= 5", "title": "ignored"})")
        << id << QUrl(surveyUrl) << QStringLiteral("startCount.value >= 5") << true;
    QTest::newRow("empty object") << QByteArray("{}") << QUuid() << QUrl() << QString() << false;
    // The parts are read independently: the uuid is kept although the missing url makes the whole
    // invalid.
    QTest::newRow("no url")
        << QByteArray(R"({"uuid": "3f2504e0-4f89-41d3-9a0c-0305e82c3301"})") << id << QUrl() << QString() << false;
    QTest::newRow("unparsable uuid")
        << QByteArray(R"({"uuid": "survey-1", "url": "https://surveys.example.org/s/1"})")
        << QUuid() << QUrl(surveyUrl) << QString() << false;
    // QUuid compares values, not text, so case and braces in the reply make no difference.
    QTest::newRow("upper case uuid without braces")
        << QByteArray(R"({"uuid": "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "url": "https://surveys.example.org/s/1"})")
        << id << QUrl(surveyUrl) << QString() << true;
    // A value of the wrong JSON type counts as missing. Nothing is converted: 17 does not become a
    // uuid, and the url is not taken out of its array.
    QTest::newRow("values that are not strings")
        << QByteArray(R"({"uuid": 17, "url": ["https://surveys.example.org/s/1"], "target": true})")
        << QUuid() << QUrl() << QString() << false;
    // Tolerant mode mends what a hand-written reply gets wrong.
    QTest::newRow("tolerant url")
        << QByteArray(R"({"uuid": "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "url": "https://surveys.example.org/a b"})")
        << id << QUrl(QStringLiteral("https://surveys.example.org/a%20b")) << QString() << true;
    // The address is handed to the desktop's opener: only a web page will do.
    for (const char *address : { "file:///etc/hostname", "javascript:alert(1)", "mailto:a@example.org",
                                 "ftp://surveys.example.org/s", "http:///s/1", "/s/1" }) {
        QTest::addRow("address %s", address)
            << QByteArray(R"({"uuid": "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "url": ")" + QByteArray(address) + "\"}")
            << id << QUrl(QString::fromLatin1(address)) << QString() << false;
    }
    QTest::newRow("plain http") << QByteArray(R"({"uuid": "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "url": "http://s.example.org/"})")
                                << id << QUrl(QStringLiteral("http://s.example.org/")) << QString() << true;
}

void tst_Surveys::fromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QUuid, uuid);
    QFETCH(QUrl, url);
    QFETCH(QString, target);
    QFETCH(bool, valid);

    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Catches a typing error in a row's JSON. Without it, an unparsable text would give an empty
    // object and look like a reply without surveys.
    QVERIFY(document.isObject());
    const SurveyInfo info = SurveyInfo::fromJson(document.object());
    QCOMPARE(info.uuid(), uuid);
    QCOMPARE(info.url(), url);
    QCOMPARE(info.target(), target);
    QCOMPARE(info.isValid(), valid);
}

void tst_Surveys::valueType()
{
    SurveyInfo original = survey(surveyUuid, surveyUrl, QStringLiteral("startCount.value >= 5"));
    SurveyInfo copy = original;
    copy.setUrl(QUrl(QStringLiteral("https://surveys.example.org/other")));
    copy.setTarget(QString());
    // A setter on a copy detaches: the original keeps its data.
    QCOMPARE(original.url(), QUrl(surveyUrl));
    QCOMPARE(original.target(), QStringLiteral("startCount.value >= 5"));
    QCOMPARE(copy.uuid(), original.uuid());

    // The reverse of the check above: here the source of the assignment is changed afterwards, and
    // the assigned object must keep the old uuid.
    SurveyInfo assigned;
    assigned = original;
    original.setUuid(QUuid());
    QCOMPARE(assigned.uuid(), QUuid::fromString(surveyUuid));
    QVERIFY(assigned.isValid());
    QVERIFY(!original.isValid());

    const QMetaType type = QMetaType::fromType<SurveyInfo>();
    // Queued connections made by signature look the type up by this text, so the namespace has to
    // be part of the name.
    QCOMPARE(QByteArray(type.name()), QByteArray("Ambrix::SurveyInfo"));
    // fromName() finds only registered types, so this also proves that the type is registered
    // under its qualified name.
    QCOMPARE(QMetaType::fromName("Ambrix::SurveyInfo"), type);

    // Read-only gadget properties, in this order.
    const QMetaObject &meta = SurveyInfo::staticMetaObject;
    QStringList names;
    // Starting at propertyOffset() leaves out properties of a base gadget. The list compared below
    // is therefore exactly what SurveyInfo itself declares.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        QVERIFY(!meta.property(i).isWritable());
        names.append(QString::fromLatin1(meta.property(i).name()));
    }
    QCOMPARE(names, QStringList({ QStringLiteral("isValid"), QStringLiteral("url"),
                                  QStringLiteral("target"), QStringLiteral("uuid") }));

    const QVariant variant = QVariant::fromValue(assigned);
    QCOMPARE(variant.metaType(), type);
    // readOnGadget() works on the address of a plain value, so the survey is taken out of the
    // variant first. The checks on it cover the round trip through QVariant as well.
    const SurveyInfo back = variant.value<SurveyInfo>();
    QCOMPARE(back.uuid(), assigned.uuid());
    QCOMPARE(meta.property(meta.indexOfProperty("isValid")).readOnGadget(&back).toBool(), true);
    QCOMPARE(meta.property(meta.indexOfProperty("url")).readOnGadget(&back).toUrl(), QUrl(surveyUrl));
    QCOMPARE(meta.property(meta.indexOfProperty("target")).readOnGadget(&back).toString(),
             QStringLiteral("startCount.value >= 5"));
}

void tst_Surveys::travelsThroughQueuedConnections()
{
    auto provider = startProvider(nextProduct());
    provider->setSurveyInterval(0);
    SurveyReceiver receiver;
    // By signature, as QML and string-based connections find it: only the
    // type's name is known there.
    QVERIFY(connect(provider.get(), SIGNAL(surveyAvailable(Ambrix::SurveyInfo)),
                    &receiver, SLOT(receive(Ambrix::SurveyInfo)), Qt::QueuedConnection));

    QVERIFY(select(*provider, survey(surveyUuid)));
    // The survey was picked and announced during select(), but a queued connection only posts an
    // event. The slot runs once QTRY_COMPARE lets the event loop turn.
    QCOMPARE(receiver.calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.calls, 1, 5000);
    QCOMPARE(receiver.received.uuid(), QUuid::fromString(surveyUuid));
    QCOMPARE(receiver.received.url(), QUrl(surveyUrl));

    // A queued call of the completion slot by name.
    QVERIFY(QMetaObject::invokeMethod(provider.get(), "surveyCompleted", Qt::QueuedConnection,
                                      Q_ARG(Ambrix::SurveyInfo, receiver.received)));
    // Still empty, because the call is only queued. This proves that the later entry came through
    // the event loop.
    QVERIFY(historyOf(*provider).completed().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(historyOf(*provider).completed(), QStringList(surveyUuid), 5000);
}

void tst_Surveys::selection_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<int>("lastSurveyDaysAgo"); // negative: in the future
    QTest::addColumn<QStringList>("completed");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("picked");

    const QStringList none;
    // The survey under test stands second, so the lookup has to get past an entry that does not
    // match.
    const QStringList done { QStringLiteral("{00000000-0000-0000-0000-000000000001}"), surveyUuid };
    const QString lower = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    const QString upper = lower.toUpper();
    const QString holds = QStringLiteral("startCount.value >= 5");

    // The baseline: switch on, no spacing, nothing completed and no target. The rows after it
    // change one condition or a few, so a failure points at the rule concerned.
    QTest::newRow("qualifies") << true << 0 << never << none << surveyUuid << surveyUrl << QString() << true;
    QTest::newRow("no url") << true << 0 << never << none << surveyUuid << QString() << QString() << false;
    QTest::newRow("null uuid") << true << 0 << never << none << QString() << surveyUrl << QString() << false;
    QTest::newRow("switched off") << false << 0 << never << none << surveyUuid << surveyUrl << QString() << false;
    QTest::newRow("switched off, spaced") << false << 30 << never << none << surveyUuid << surveyUrl << QString() << false;

    QTest::newRow("completed, braced") << true << 0 << never << done << surveyUuid << surveyUrl << QString() << false;
    QTest::newRow("completed, bare") << true << 0 << never << done << lower << surveyUrl << QString() << false;
    QTest::newRow("completed, upper case") << true << 0 << never << done << upper << surveyUrl << QString() << false;
    QTest::newRow("completed, upper case braced")
        << true << 0 << never << done << (QLatin1Char('{') + upper + QLatin1Char('}')) << surveyUrl << QString() << false;
    QTest::newRow("another one completed")
        << true << 0 << never << QStringList(done.first()) << upper << surveyUrl << QString() << true;

    QTest::newRow("interval 0, survey just completed") << true << 0 << 0 << none << surveyUuid << surveyUrl << QString() << true;
    // With interval 0 the last survey's time plays no part, not even one 30 days ahead.
    QTest::newRow("interval 0, last survey in the future")
        << true << 0 << -30 << none << surveyUuid << surveyUrl << QString() << true;
    // The same future time does block once an interval is set, as 90 days since then have not
    // passed.
    QTest::newRow("interval 90, last survey in the future")
        << true << 90 << -30 << none << surveyUuid << surveyUrl << QString() << false;
    QTest::newRow("interval 90, never") << true << 90 << never << none << surveyUuid << surveyUrl << QString() << true;
    // These three rows fix the boundary: 89 days are too few, and 90 are enough without waiting
    // for day 91.
    QTest::newRow("interval 90, 89 days") << true << 90 << 89 << none << surveyUuid << surveyUrl << QString() << false;
    QTest::newRow("interval 90, exactly 90 days") << true << 90 << 90 << none << surveyUuid << surveyUrl << QString() << true;
    QTest::newRow("interval 90, 91 days") << true << 90 << 91 << none << surveyUuid << surveyUrl << QString() << true;

    QTest::newRow("target holds") << true << 0 << never << none << surveyUuid << surveyUrl << holds << true;
    // The source reports 5, and 5 > 5 is false. Together with the row before, this shows that the
    // expression is evaluated and not just parsed.
    QTest::newRow("target does not hold")
        << true << 0 << never << none << surveyUuid << surveyUrl << QStringLiteral("startCount.value > 5") << false;
    // A target that cannot be evaluated or parsed refuses the survey. It is not treated like an
    // absent target, which lets every user qualify.
    QTest::newRow("target of an unknown source")
        << true << 0 << never << none << surveyUuid << surveyUrl << QStringLiteral("nosuch.value == 5") << false;
    QTest::newRow("target does not parse")
        << true << 0 << never << none << surveyUuid << surveyUrl << QStringLiteral("startCount.value >=") << false;
    // Conditions add up: a target that holds does not make up for only 10 of the 90 days having
    // passed.
    QTest::newRow("target holds, too early") << true << 90 << 10 << none << surveyUuid << surveyUrl << holds << false;
}

void tst_Surveys::selection()
{
    QFETCH(bool, enabled);
    QFETCH(int, surveyInterval);
    // A value of 90 is written to the product's store as now minus 90 days. A value of -30 becomes
    // addDays(30), a date ahead of now, and goes to the global store.
    QFETCH(int, lastSurveyDaysAgo);
    QFETCH(QStringList, completed);
    QFETCH(QString, uuid);
    QFETCH(QString, url);
    QFETCH(QString, target);
    QFETCH(bool, picked);

    // What earlier runs left in the store.
    const QString product = nextProduct();
    writeKey(productStore(product), QStringLiteral("SurveyInterval"), surveyInterval);
    if (!completed.isEmpty())
        writeKey(productStore(product), QStringLiteral("CompletedSurveys"), completed);
    // The product's own time is pulled back to now at load, another
    // application's is taken as it is.
    if (lastSurveyDaysAgo != never)
        writeKey(lastSurveyDaysAgo < 0 ? globalStore() : productStore(product), QStringLiteral("LastSurvey"),
                 QDateTime::currentDateTime().addDays(-lastSurveyDaysAgo));

    // Created only after all keys are written, because stored values are picked up when the
    // provider starts.
    auto provider = startProvider(product);
    provider->setEnabled(enabled);
    QSignalSpy spy(provider.get(), &Provider::surveyAvailable);

    const SurveyInfo info = survey(uuid, url, target);
    QCOMPARE(select(*provider, info), picked);
    // The return value and the signal must agree: a picked survey is announced exactly once, a
    // refused one not at all.
    QCOMPARE(spy.count(), picked ? 1 : 0);
    if (picked) {
        const SurveyInfo announced = spy.first().first().value<SurveyInfo>();
        QCOMPARE(announced.uuid(), info.uuid());
        QCOMPARE(announced.url(), info.url());
        QCOMPARE(announced.target(), info.target());
    }
}

void tst_Surveys::selectionLogsWhatItDecides()
{
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.debug=true"));
    auto provider = startProvider(nextProduct());
    provider->setSurveyInterval(0);

    // Expected messages have to be registered before the call that prints them. QtTest fails the
    // test if one of them does not appear, so the exact wording is part of the check.
    QTest::ignoreMessage(QtDebugMsg, R"(got survey: QUrl("https://surveys.example.org/s/1") "startCount.value >= 5")");
    QTest::ignoreMessage(QtDebugMsg, R"(picked survey: QUrl("https://surveys.example.org/s/1"))");
    QVERIFY(select(*provider, survey(surveyUuid, surveyUrl, QStringLiteral("startCount.value >= 5"))));

    QTest::ignoreMessage(QtDebugMsg, R"(got survey: QUrl("https://surveys.example.org/s/1") "startCount.value >=")");
    QTest::ignoreMessage(QtDebugMsg, "failed to parse target expression");
    QVERIFY(!select(*provider, survey(surveyUuid, surveyUrl, QStringLiteral("startCount.value >="))));

    // Refused on the other rules: nothing but the first message.
    QTest::ignoreMessage(QtDebugMsg, R"(got survey: QUrl("") "")");
    QVERIFY(!select(*provider, survey(surveyUuid, QString())));
}

void tst_Surveys::firstQualifyingOfThree()
{
    auto provider = startProvider(nextProduct());
    provider->setSurveyInterval(0);
    QSignalSpy spy(provider.get(), &Provider::surveyAvailable);

    const QJsonArray surveys = QJsonDocument::fromJson(R"([
        {"uuid": "{00000000-0000-0000-0000-00000000000a}", "url": "https://surveys.example.org/a", "target": "startCount.value > 5"},
        {"uuid": "{00000000-0000-0000-0000-00000000000b}", "url": "https://surveys.example.org/b", "target": "startCount.value == 5"},
        {"uuid": "{00000000-0000-0000-0000-00000000000c}", "url": "https://surveys.example.org/c"},
        {"uuid": "{00000000-0000-0000-0000-00000000000d}", "url": "https://surveys.example.org/d"}
    ])").array();
    // Guards the raw JSON above: a syntax error would leave an empty array, and the loop would end
    // without offering anything.
    QCOMPARE(surveys.size(), 4);

    // Offered in the server's order until one is taken.
    int taken = -1;
    // Survey a is refused because 5 > 5 is false, and b is taken because 5 == 5 holds, so taken
    // becomes 1 and the loop stops. Surveys c and d would qualify too, having no target, but are
    // not reached.
    for (int i = 0; i < surveys.size() && taken < 0; ++i) {
        if (select(*provider, SurveyInfo::fromJson(surveys.at(i).toObject())))
            taken = i;
    }
    QCOMPARE(taken, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<SurveyInfo>().url(), QUrl(QStringLiteral("https://surveys.example.org/b")));

    // Announcing uses nothing up: the same surveys qualify after the next submission.
    QVERIFY(select(*provider, SurveyInfo::fromJson(surveys.at(1).toObject())));
    QVERIFY(select(*provider, SurveyInfo::fromJson(surveys.at(2).toObject())));
    QVERIFY(historyOf(*provider).completed().isEmpty());
    // Only a completed survey sets this time. If announcing set it, a survey the user ignored
    // would delay the next one by the whole interval.
    QVERIFY(!historyOf(*provider).lastSurvey().isValid());
}

void tst_Surveys::stepperOnItsOwn_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("takes"); // -1: none
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("offered");

    QTest::newRow("empty answer") << 0 << -1 << true << QList<int>();
    QTest::newRow("first taken") << 3 << 0 << true << QList<int>{ 0 };
    QTest::newRow("third taken, the rest not looked at") << 5 << 2 << true << QList<int>{ 0, 1, 2 };
    QTest::newRow("none taken") << 4 << -1 << true << QList<int>{ 0, 1, 2, 3 };
    // The stepper passes the switch's value on and does not act on it: both surveys are still
    // offered, each with false. Refusing them is left to the callback.
    QTest::newRow("switched off: told so") << 2 << -1 << false << QList<int>{ 0, 1 };
}

void tst_Surveys::stepperOnItsOwn()
{
    QFETCH(int, count);
    QFETCH(int, takes);
    QFETCH(bool, enabled);
    QFETCH(QList<int>, offered);

    StepperRecord record;
    record.takes = takes;
    record.enabled = enabled;
    auto stepper = record.make();
    // One step for the whole answer.
    stepper->setStepTime(60 * 1000);
    // With a step of 60 seconds all surveys fit into the first step, which runs inside this call.
    // The results can thus be checked without an event loop.
    stepper->examine(answer(count));
    QCOMPARE(record.offered, offered);
    QCOMPARE(record.enabledAsTold, QList<bool>(offered.size(), enabled));
    // Once for the step; not at all for an answer without surveys.
    QCOMPARE(record.switchReads, count > 0 ? 1 : 0);
    // The end is reported once in every case: survey taken, none taken, or empty answer.
    QCOMPARE(record.finished, 1);
    QCOMPARE(stepper->remaining(), 0);
    // Lets events run that may still be posted, so a second end or a late offer would show in the
    // checks below.
    QTest::qWait(10);
    QCOMPARE(record.finished, 1);
    QCOMPARE(record.offered, offered);
}

void tst_Surveys::stepperLooksInSteps()
{
    StepperRecord record;
    auto stepper = record.make();
    QCOMPARE(stepper->stepTime(), SurveyStepper::defaultStepMs);
    // Every step as long as one survey: each is looked at in a turn of its own.
    stepper->setStepTime(0);
    stepper->examine(answer(4));
    // The first step runs within examine() and the rest waits for the event loop: one of four
    // surveys is offered, three remain and no end is reported yet.
    QCOMPARE(record.offered, QList<int>{ 0 });
    QCOMPARE(record.finished, 0);
    QCOMPARE(stepper->remaining(), 3);
    bool otherWorkRan = false;
    // Posted after the first step, this notes whether it got its turn while surveys were still
    // outstanding. If the steps ran back to back, offered would hold 4 and the flag would stay
    // false.
    QMetaObject::invokeMethod(this, [&] { otherWorkRan = record.offered.size() < 4; }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(record.finished, 1, 5000);
    QVERIFY(otherWorkRan);
    QCOMPARE(record.offered, (QList<int>{ 0, 1, 2, 3 }));
    // The switch is read again at every step: a change between steps counts.
    QCOMPARE(record.switchReads, 4);
    QCOMPARE(stepper->remaining(), 0);
}

void tst_Surveys::newerAnswerReplacesTheRest()
{
    StepperRecord record;
    auto stepper = record.make();
    stepper->setStepTime(0);
    stepper->examine(answer(5));
    QCOMPARE(record.offered, QList<int>{ 0 });
    stepper->examine(answer(2));
    // The second call took its own first step at once: of two surveys one is offered and one
    // remains. The four left from the older answer no longer count.
    QCOMPARE(stepper->remaining(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(record.finished, 1, 5000);
    // The older answer's rest is dropped, and with it its end.
    QTest::qWait(20);
    // The first 0 comes from the older answer, then 0 and 1 from the newer one. A leftover step of
    // the older answer would add further numbers or a second end.
    QCOMPARE(record.offered, (QList<int>{ 0, 0, 1 }));
    QCOMPARE(record.finished, 1);
}

void tst_Surveys::stepperDeletedByWhoTakesTheSurvey_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("deleted by the one who takes it") << true;
    QTest::newRow("deleted while it looks on") << false;
}

// The provider that owns the stepper may be deleted by a receiver of surveyAvailable.
void tst_Surveys::stepperDeletedByWhoTakesTheSurvey()
{
    QFETCH(bool, taken);

    int offered = 0;
    int finished = 0;
    // Declared apart from its creation because the callback below resets this very variable.
    std::unique_ptr<SurveyStepper> stepper;
    stepper = std::make_unique<SurveyStepper>(
        [] { return true; },
        [&](const SurveyInfo &, bool) {
            // Copied to a local because the reset may destroy the callback along with the stepper
            // that holds it. After that, its captures, taken among them, must not be touched.
            const bool result = taken;
            ++offered;
            stepper.reset();
            return result;
        },
        [&] { ++finished; });
    stepper->setStepTime(0);
    stepper->examine(answer(3));
    QVERIFY(!stepper);
    QTest::qWait(20);
    // One offer and no end in both rows: after the callback returns, the stepper may neither go on
    // to the second survey nor report the end, whichever result it was given.
    QCOMPARE(offered, 1);
    QCOMPARE(finished, 0);
}

void tst_Surveys::completion()
{
    const QString product = nextProduct();
    auto provider = startProvider(product);
    provider->setSurveyInterval(0);
    QSignalSpy available(provider.get(), &Provider::surveyAvailable);
    QSignalSpy interval(provider.get(), &Provider::surveyIntervalChanged);

    // The two readings enclose the three completions, so the recorded time can be checked without
    // knowing it exactly.
    const QDateTime before = QDateTime::currentDateTime();
    provider->surveyCompleted(survey(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
    provider->surveyCompleted(survey(surveyUuid));
    provider->surveyCompleted(SurveyInfo()); // recorded like any other
    const QDateTime after = QDateTime::currentDateTime();

    const QString nullId = QUuid().toString();
    // Completions are listed in order and not merged: the same survey reported twice gives two
    // entries. The bare upper case uuid is recorded in the braced lower case form.
    const QStringList expected { surveyUuid, surveyUuid, nullId };
    // A reference into the provider, to be used only up to the reset below. completedAt is a copy
    // and does not depend on it.
    const SurveyHistory &history = historyOf(*provider);
    QCOMPARE(history.completed(), expected);
    const QDateTime completedAt = history.lastSurvey();
    QVERIFY(completedAt >= before && completedAt <= after);

    // Read while the provider is still alive, so the completion has to reach the stores by itself
    // and not only at shutdown.
    QCOMPARE(readKey(productStore(product), QStringLiteral("CompletedSurveys")).toStringList(), expected);
    QCOMPARE(readKey(productStore(product), QStringLiteral("LastSurvey")).toDateTime(), completedAt);
    QCOMPARE(readKey(globalStore(), QStringLiteral("LastSurvey")).toDateTime(), completedAt);
    // Recording a completion neither announces a survey nor changes the interval.
    QCOMPARE(available.count(), 0);
    QCOMPARE(interval.count(), 0);

    // Never offered again, however the server writes the uuid.
    QVERIFY(!select(*provider, survey(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))));
    QVERIFY(!select(*provider, survey(QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"))));
    // Another uuid still qualifies right after a completion because the interval is 0. The
    // refusals above are therefore due to the completed list, not to the time.
    QVERIFY(select(*provider, survey(QStringLiteral("{00000000-0000-0000-0000-000000000002}"))));

    // A restart loads the whole list.
    provider.reset();
    provider = startProvider(product);
    QCOMPARE(historyOf(*provider).completed(), expected);
}

void tst_Surveys::completionOnceSurvivesARestart()
{
    // A one-element list comes back from some stores as a plain string.
    const QString product = nextProduct();
    {
        // The inner scope destroys this provider before the second one starts, as at the end of a
        // real run.
        auto provider = startProvider(product);
        provider->setSurveyInterval(0);
        provider->surveyCompleted(survey(surveyUuid));
    }
    auto provider = startProvider(product);
    QCOMPARE(historyOf(*provider).completed(), QStringList(surveyUuid));
    QVERIFY(!select(*provider, survey(surveyUuid)));
}

void tst_Surveys::completionDelaysOtherProducts()
{
    const QString other = nextProduct();
    writeKey(productStore(other), QStringLiteral("SurveyInterval"), 90);
    // On its own this date would let a survey through, 200 days being more than 90. A refusal
    // further down can thus only come from the time the first product recorded.
    writeKey(productStore(other), QStringLiteral("LastSurvey"), QDateTime::currentDateTime().addDays(-200));

    auto provider = startProvider(nextProduct());
    provider->setSurveyInterval(0);
    provider->surveyCompleted(survey(surveyUuid));
    const QDateTime completedAt = historyOf(*provider).lastSurvey();

    // The later global time wins over the other product's own.
    auto second = startProvider(other);
    QCOMPARE(historyOf(*second).lastSurvey(), completedAt);
    const SurveyInfo another = survey(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
    QVERIFY(!select(*second, another));
    // The same survey passes once the interval is 0, which shows that the spacing alone had
    // blocked it.
    second->setSurveyInterval(0);
    QVERIFY(select(*second, another));
}

void tst_Surveys::laterProductLastSurveyIsKept()
{
    const QString product = nextProduct();
    // The product's own date is the later one: 10 days ago against 100 in the global store. The
    // two differ in outcome, since with an interval of 90 the global date would let the survey
    // through and the product's own does not.
    const QDateTime own = QDateTime::currentDateTime().addDays(-10);
    writeKey(productStore(product), QStringLiteral("LastSurvey"), own);
    writeKey(globalStore(), QStringLiteral("LastSurvey"), QDateTime::currentDateTime().addDays(-100));

    auto provider = startProvider(product);
    QCOMPARE(historyOf(*provider).lastSurvey(), own);
    provider->setSurveyInterval(90);
    QVERIFY(!select(*provider, survey(surveyUuid)));
}

// Provides a QCoreApplication, which is enough for the queued calls and timed waits here. The moc
// file is included below because the classes with Q_OBJECT are defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_Surveys)
#include "tst_surveys.moc"
