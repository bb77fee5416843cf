// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "payload_p.h"
#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtTest/QtTest>

using namespace Ambrix;

namespace {

// A source whose answer, mode and description the test chooses. The description is filled in by
// default because the payload leaves out a source without one, and tests of that rule pass an
// empty string on purpose.
class ValueSource : public AbstractDataSource
{
public:
    ValueSource(const QString &id, Provider::TelemetryMode mode, const QVariant &value,
                const QString &description = QStringLiteral("A test value."))
        : AbstractDataSource(id, mode), value(value), text(description)
    {
    }

    QString name() const override { return QStringLiteral("Name of ") + id(); }
    QString description() const override { return text; }
    QVariant data() override
    {
        // Counting calls lets a test tell a source that was never asked from one whose answer was
        // thrown away.
        ++calls;
        return value;
    }

    QVariant value;
    QString text;
    int calls = 0;
};

// Goes through the fixture of the same name and parses the bytes it returns. Bad JSON ends the
// process, since QCOMPARE and QVERIFY expand to a plain return and cannot be used in a function
// that returns a value. An empty payload is still an object and passes.
QJsonObject payloadOf(Provider &provider, Provider::TelemetryMode mode)
{
    const QByteArray json = AmbrixTest::payloadOf(provider, mode);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("jsonData returned no JSON object");
    return document.object();
}

// Gives the enumerator's own spelling, which serves as row name and as part of source ids. It is
// also the spelling that describeDataSources() and the manifest are expected to use.
QString modeName(Provider::TelemetryMode mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode));
}

// The privacy test crosses this list with itself, so a mode missing here would go untested. The
// key count checked in invokableSignature() fails when the enumeration grows, which is the
// reminder to extend the list.
const QList<Provider::TelemetryMode> allModes{ Provider::NoTelemetry, Provider::BasicSystemInformation,
                                               Provider::BasicUsageStatistics,
                                               Provider::DetailedSystemInformation,
                                               Provider::DetailedUsageStatistics };

const QVariantMap sample{ { QStringLiteral("value"), 1 } };

} // namespace

// Each test fills a fresh Provider with ValueSource objects, asks for the payload or a description
// of it, and compares the outcome with what the modes, descriptions and active states permit.
// Where privacy is at stake the call counters are checked too, because a value must not even be
// collected when it will not be sent.
class tst_Payload : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void init();
    void privacy_data();
    void privacy();
    void valueShapes_data();
    void valueShapes();
    void skippedSourcesWarnEveryTime();
    void duplicateIds();
    void emptyPayloads();
    void invokableSignature();
    void describeDataSources();
    void privacyManifest();
};

// Runs before every test function and again before every data row, so each Provider starts under
// the same organization and application name.
void tst_Payload::init()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_payload"));
}

void tst_Payload::privacy_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    for (Provider::TelemetryMode mode : allModes)
        QTest::newRow(qPrintable(modeName(mode))) << mode;
}

// A provider in each mode, with sources of every mode, active and inactive,
// with and without description: exactly what the mode allows leaves.
void tst_Payload::privacy()
{
    QFETCH(Provider::TelemetryMode, mode);

    Provider provider;
    QSet<QString> allowed;
    for (Provider::TelemetryMode sourceMode : allModes) {
        for (bool active : { true, false }) {
            for (bool described : { true, false }) {
                // Five modes, two active states and two description states give twenty sources per
                // row. The id spells out its combination, for example
                // "BasicUsageStatisticsInactiveBare", so a failed comparison names the rule that
                // was broken.
                const QString id = modeName(sourceMode) + (active ? QStringLiteral("Active") : QStringLiteral("Inactive"))
                        + (described ? QStringLiteral("Described") : QStringLiteral("Bare"));
                auto *source = new ValueSource(id, sourceMode, sample, described ? QStringLiteral("Shared.") : QString());
                provider.addDataSource(source);
                // Done after registration, because adding a source is also the point where the
                // provider reads its stored active state.
                source->setActive(active);
                // A source made with NoTelemetry counts as the most detailed level.
                const Provider::TelemetryMode reported = sourceMode == Provider::NoTelemetry
                        ? Provider::DetailedUsageStatistics : sourceMode;
                // NoTelemetry needs its own test, since as a provider mode it allows nothing,
                // whatever the comparison says. A source made with NoTelemetry is therefore
                // expected in the DetailedUsageStatistics row and in no lower one: the mistake of
                // leaving a source's mode unset must not make it easier to send.
                if (active && described && mode != Provider::NoTelemetry && mode >= reported)
                    allowed.insert(id);
            }
        }
    }

    // Limited to the wording about types, because the sources without a description cause a
    // different warning here that is expected.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("wrong type")));
    // The payload is built exactly once, as the counters at the end expect one call for each
    // source sent and none for the others.
    const QJsonObject payload = payloadOf(provider, mode);
    const QStringList keys = payload.keys();
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), allowed);
    for (const QString &id : allowed)
        QCOMPARE(payload.value(id).toObject(), QJsonObject::fromVariantMap(sample));

    // Nothing that was left out was even asked for its value.
    for (AbstractDataSource *source : provider.dataSources())
        QCOMPARE(static_cast<ValueSource *>(source)->calls, allowed.contains(source->id()) ? 1 : 0);
}

// Anything that becomes a JSON object or array is accepted, typed containers included; single
// values are refused. The rows pair the raw variant with the JSON expected from it.
void tst_Payload::valueShapes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QJsonValue>("reported"); // undefined: refused

    // An undefined value is also what QJsonObject::value() returns for a missing key, so the same
    // expectation fits the direct conversion and the lookup in the payload.
    const QJsonValue refused(QJsonValue::Undefined);
    QTest::newRow("map") << QVariant(QVariantMap{ { QStringLiteral("a"), 1 }, { QStringLiteral("b"), QStringLiteral("x") } })
                         << QJsonValue(QJsonObject{ { QStringLiteral("a"), 1 }, { QStringLiteral("b"), QStringLiteral("x") } });
    // Empty is not refused: the source appears with an empty object, which tells it apart from one
    // that was left out.
    QTest::newRow("empty map") << QVariant(QVariantMap()) << QJsonValue(QJsonObject());
    QTest::newRow("hash") << QVariant(QVariantHash{ { QStringLiteral("a"), 2 } }) << QJsonValue(QJsonObject{ { QStringLiteral("a"), 2 } });
    QTest::newRow("list") << QVariant(QVariantList{ 1, QStringLiteral("two") }) << QJsonValue(QJsonArray{ 1, QStringLiteral("two") });
    QTest::newRow("string list") << QVariant(QStringList{ QStringLiteral("a"), QStringLiteral("b") })
                                 << QJsonValue(QJsonArray{ QStringLiteral("a"), QStringLiteral("b") });
    QTest::newRow("int list") << QVariant::fromValue(QList<int>{ 3, 4 }) << QJsonValue(QJsonArray{ 3, 4 });
    QTest::newRow("typed map") << QVariant::fromValue(QMap<QString, int>{ { QStringLiteral("k"), 5 } })
                               << QJsonValue(QJsonObject{ { QStringLiteral("k"), 5 } });
    QTest::newRow("json object") << QVariant(QJsonObject{ { QStringLiteral("j"), true } }) << QJsonValue(QJsonObject{ { QStringLiteral("j"), true } });
    QTest::newRow("json array") << QVariant(QJsonArray{ 1 }) << QJsonValue(QJsonArray{ 1 });
    // Qt would turn these into lists of characters or bytes.
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << refused;
    QTest::newRow("byte array") << QVariant(QByteArray("abc")) << refused;
    QTest::newRow("int") << QVariant(42) << refused;
    QTest::newRow("double") << QVariant(1.5) << refused;
    QTest::newRow("bool") << QVariant(true) << refused;
    QTest::newRow("null") << QVariant() << refused;
    QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://example.org"))) << refused;
    // The variant holds a JSON type, but its content is a string, so it is the content that
    // decides.
    QTest::newRow("json string") << QVariant(QJsonValue(QStringLiteral("s"))) << refused;
}

void tst_Payload::valueShapes()
{
    QFETCH(QVariant, value);
    QFETCH(QJsonValue, reported);

    // The conversion is checked alone first, so a failure here points to it and not to the
    // provider around it.
    QCOMPARE(reportedJson(value), reported);

    Provider provider;
    // The source's level lies below the mode asked for, so only the shape of the value can keep it
    // out of the payload.
    provider.addDataSource(new ValueSource(QStringLiteral("shape"), Provider::BasicSystemInformation, value));
    // One announcement covers one message. The payload is built twice in this function, hence the
    // second announcement further down.
    if (reported.isUndefined())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^wrong type for \"shape\" QVariant\\(")));
    const QJsonObject payload = payloadOf(provider, Provider::DetailedUsageStatistics);
    QCOMPARE(payload.value(QStringLiteral("shape")), reported);
    // The public call gives the document the screens' slot gives.
    if (reported.isUndefined())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^wrong type for \"shape\" QVariant\\(")));
    QCOMPARE(provider.payload(Provider::DetailedUsageStatistics),
             QJsonDocument(payload).toJson(QJsonDocument::Indented));
}

// Registration accepts sources that the payload will skip: all three are counted and "quiet" can
// be looked up. They are sorted out each time a payload is built.
void tst_Payload::skippedSourcesWarnEveryTime()
{
    Provider provider;
    provider.addDataSource(new ValueSource(QString(), Provider::BasicSystemInformation, sample));
    provider.addDataSource(new ValueSource(QStringLiteral("quiet"), Provider::BasicSystemInformation, sample, QString()));
    provider.addDataSource(new ValueSource(QStringLiteral("kept"), Provider::BasicSystemInformation, sample));
    QVERIFY(provider.dataSource(QStringLiteral("quiet")));
    QCOMPARE(provider.dataSources().size(), 3);

    // Both warnings are announced anew in each round, so a warning given only the first time would
    // fail the second round.
    for (int build = 0; build < 2; ++build) {
        QTest::ignoreMessage(QtWarningMsg, "Skipping data source with empty name!");
        QTest::ignoreMessage(QtWarningMsg, "Source \"quiet\" has no description, ignoring!");
        QCOMPARE(payloadOf(provider, Provider::BasicSystemInformation).keys(), QStringList(QStringLiteral("kept")));
    }
}

// Two different objects may share an id. Both stay registered in the order they were added, but
// lookup and payload use the later one, since a JSON object has room for one value per key.
void tst_Payload::duplicateIds()
{
    Provider provider;
    auto *first = new ValueSource(QStringLiteral("twin"), Provider::BasicSystemInformation,
                                  QVariantMap{ { QStringLiteral("which"), QStringLiteral("first") } });
    auto *second = new ValueSource(QStringLiteral("twin"), Provider::BasicSystemInformation,
                                   QVariantMap{ { QStringLiteral("which"), QStringLiteral("second") } });
    provider.addDataSource(first);
    provider.addDataSource(second);

    QCOMPARE(provider.dataSources(), (QList<AbstractDataSource *>{ first, second }));
    QCOMPARE(provider.dataSource(QStringLiteral("twin")), second);
    QCOMPARE(payloadOf(provider, Provider::BasicSystemInformation).value(QStringLiteral("twin"))
                     .toObject().value(QStringLiteral("which")).toString(),
             QStringLiteral("second"));

    // The same object twice would be deleted twice: refused.
    QSignalSpy changed(&provider, &Provider::dataSourcesChanged);
    // Refusals are checked by their effects: a warning, no change signal and an unchanged count.
    // The spy is created after the two valid additions, so it has to stay at zero.
    QTest::ignoreMessage(QtWarningMsg, "Data source \"twin\" is already registered");
    provider.addDataSource(first);
    QTest::ignoreMessage(QtWarningMsg, "Refusing to add a null data source");
    provider.addDataSource(nullptr);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(provider.dataSources().size(), 2);
}

void tst_Payload::emptyPayloads()
{
    Provider provider;
    QCOMPARE(payloadOf(provider, Provider::DetailedUsageStatistics), QJsonObject());

    auto *source = new ValueSource(QStringLiteral("s"), Provider::BasicSystemInformation, sample);
    provider.addDataSource(source);
    // The source would be allowed in any other mode; with NoTelemetry the result is an empty
    // object and the source is not asked.
    QCOMPARE(payloadOf(provider, Provider::NoTelemetry), QJsonObject());
    QCOMPARE(source->calls, 0);
}

void tst_Payload::invokableSignature()
{
    const QMetaObject &meta = Provider::staticMetaObject;
    // Callers that invoke the method by name depend on this exact normalized signature, with the
    // enumeration fully qualified. The meta-object reaches it although it is private, so changing
    // its name, argument or return type breaks them without a compile error.
    const int index = meta.indexOfMethod("jsonData(Ambrix::Provider::TelemetryMode)");
    QVERIFY(index >= 0);
    const QMetaMethod method = meta.method(index);
    QCOMPARE(method.access(), QMetaMethod::Private);
    QCOMPARE(QByteArray(method.typeName()), QByteArray("QByteArray"));

    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    QCOMPARE(QByteArray(modes.name()), QByteArray("TelemetryMode"));
    QVERIFY(!modes.isFlag());
    QCOMPARE(modes.keyCount(), 5);

    // The indented layout of the JSON writer.
    Provider provider;
    provider.addDataSource(new ValueSource(QStringLiteral("s"), Provider::BasicSystemInformation, sample));
    const QByteArray json = AmbrixTest::payloadOf(provider, Provider::BasicSystemInformation);
    // Compared byte for byte, including the four-space indent and the final newline, because this
    // text is shown and returned as it stands.
    QCOMPARE(json, QByteArray("{\n    \"s\": {\n        \"value\": 1\n    }\n}\n"));
}

// One line per source, in order of registration. Source "b" is inactive and has no description,
// yet it is listed, and its NoTelemetry mode is shown as the DetailedUsageStatistics it counts as.
void tst_Payload::describeDataSources()
{
    Provider provider;
    QVERIFY(provider.describeDataSources().isEmpty());
    provider.addDataSource(new ValueSource(QStringLiteral("a"), Provider::BasicUsageStatistics, sample));
    auto *inactive = new ValueSource(QStringLiteral("b"), Provider::NoTelemetry, sample, QString());
    provider.addDataSource(inactive);
    inactive->setActive(false);
    QCOMPARE(provider.describeDataSources(),
             QStringLiteral("BasicUsageStatistics: Name of a\nDetailedUsageStatistics: Name of b\n"));
}

// What the application may send, for every source that could be sent; the
// user's choices and the values themselves play no part.
void tst_Payload::privacyManifest()
{
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.manifest"));
    auto *declared = new ValueSource(QStringLiteral("a"), Provider::BasicSystemInformation, sample);
    declared->setFields({ QStringLiteral("value"), QStringLiteral("unit") });
    provider.addDataSource(declared);
    auto *inactive = new ValueSource(QStringLiteral("b"), Provider::NoTelemetry, sample);
    inactive->setActive(false);
    provider.addDataSource(inactive);
    provider.addDataSource(new ValueSource(QStringLiteral("c"), Provider::BasicSystemInformation, sample, QString()));
    provider.addDataSource(new ValueSource(QString(), Provider::BasicSystemInformation, sample));
    // This one repeats the id "a" and holds a plain number, which a payload would refuse. The
    // manifest lists it all the same and keeps both entries, since it describes sources and does
    // not look at values.
    auto *again = new ValueSource(QStringLiteral("a"), Provider::DetailedSystemInformation, QVariant(5));
    provider.addDataSource(again);
    // A low mode on purpose: "b" counts as DetailedUsageStatistics and still has to appear.
    provider.setTelemetryMode(Provider::BasicSystemInformation);

    // Those that can never be sent are left out with the payload's warnings.
    QTest::ignoreMessage(QtWarningMsg, "Source \"c\" has no description, ignoring!");
    QTest::ignoreMessage(QtWarningMsg, "Skipping data source with empty name!");
    const QJsonObject manifest = provider.privacyManifest();

    // An entry has no "fields" key unless the source declared some, so the list is added by hand
    // for the first one only.
    const auto entry = [](const QString &id, const QString &mode) {
        return QJsonObject{ { QLatin1String("id"), id },
                            { QLatin1String("name"), QStringLiteral("Name of ") + id },
                            { QLatin1String("description"), QStringLiteral("A test value.") },
                            { QLatin1String("telemetryMode"), mode } };
    };
    QJsonObject first = entry(QStringLiteral("a"), QStringLiteral("BasicSystemInformation"));
    first.insert(QLatin1String("fields"), QJsonArray{ QStringLiteral("value"), QStringLiteral("unit") });
    const QJsonObject expected{
        { QLatin1String("manifestVersion"), 1 },
        { QLatin1String("productIdentifier"), QStringLiteral("org.example.manifest") },
        { QLatin1String("sources"),
          QJsonArray{ first, entry(QStringLiteral("b"), QStringLiteral("DetailedUsageStatistics")),
                      entry(QStringLiteral("a"), QStringLiteral("DetailedSystemInformation")) } },
    };
    QCOMPARE(manifest, expected);
    // A sum of zero shows that building the manifest collected nothing.
    QCOMPARE(declared->calls + inactive->calls + again->calls, 0);
}

QTEST_GUILESS_MAIN(tst_Payload)
#include "tst_payload.moc"
