// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Data sources declared in QML: the provider's "sources" list, the wrappers of
// the built-in sources, "PropertySource" and "PropertyRatioSource", and a
// survey from a real submission reaching a QML handler.

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/provider.h>

#include "loopbackhttpserver.h"
#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExpression>
#include <QtQml/QQmlListReference>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using Ambrix::AbstractDataSource;
using Ambrix::Provider;

namespace {

// The expected warnings in this file spell out line numbers that count these two lines. Adding an
// import here shifts them all, such as skipped.qml:4:5.
const QByteArray imports = "import QtQml 2.15\nimport org.cadrel.ambrix 1.0\n";

// The default is the highest mode, at which sources of every level report. Text that is not a JSON
// object gives an empty object, so a broken payload shows up as missing keys.
QJsonObject payload(Provider *provider, Provider::TelemetryMode mode = Provider::DetailedUsageStatistics)
{
    return QJsonDocument::fromJson(AmbrixTest::payloadOf(*provider, mode)).object();
}

// Lists what the provider holds on the C++ side, in its order. This can differ from the QML
// "sources" list, which the tests read through QQmlListReference.
QStringList sourceIds(const Provider *provider)
{
    QStringList ids;
    for (const AbstractDataSource *source : provider->dataSources())
        ids.append(source->id());
    return ids;
}

} // namespace

// Two views of the same sources run through these tests. The provider holds AbstractDataSource
// objects, seen with sourceIds() and payload(), while its QML property "sources" lists the wrapper
// elements. The tests change one side, from a document, a script or setProperty(), and check what
// the other side reports. The wrapper classes are reached by property and signal name, not through
// their headers.
class tst_QmlSources : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void builtInSourcesInsideProvider_data();
    void builtInSourcesInsideProvider();
    void sourcesKeepTheirOrder();
    void modeWrites();
    void propertySourcePayload_data();
    void propertySourcePayload();
    void propertySourceSignals();
    void dataBeforeSourceId();
    void skippedSourceIsLocated_data();
    void skippedSourceIsLocated();
    void ratioSourceInEitherOrder_data();
    void ratioSourceInEitherOrder();
    void listClearKeepsSources();
    void reappendingHeldSources_data();
    void reappendingHeldSources();
    void nullElementIsIgnored();
    void sourceOfAnotherProvider();
    void wrapperOutlivesProvider();
    void surveyReachesQmlHandler();

private:
    std::unique_ptr<QObject> create(const QByteArray &body, const QString &file = QString());
    static Provider *providerOf(QObject *root);

    QQmlEngine m_engine;
};

void tst_QmlSources::initTestCase()
{
    m_engine.addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR));
}

// \a body follows the two import lines: its first line is line 3 of the document.
std::unique_ptr<QObject> tst_QmlSources::create(const QByteArray &body, const QString &file)
{
    QQmlComponent component(&m_engine);
    // Tests that expect a located warning can choose the file name, so that the pattern matches
    // their own document.
    const QString name = file.isEmpty() ? QStringLiteral("document") : file;
    component.setData(imports + body, QUrl(QStringLiteral("file:///virtual/%1.qml").arg(name)));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

// Accepts both document shapes used here: a Provider as the root, or a root object with a
// "provider" property. The result is null if neither fits. It stays owned by the document, so the
// root must be kept alive while it is used.
Provider *tst_QmlSources::providerOf(QObject *root)
{
    if (auto *provider = qobject_cast<Provider *>(root))
        return provider;
    return qvariant_cast<Provider *>(root->property("provider"));
}

// Each row gives the identifier and the default mode of one wrapper. The identifiers cannot be
// derived from the type names: ScreenInfoSource reports as "screens" and CompilerInfoSource as
// "compiler".
void tst_QmlSources::builtInSourcesInsideProvider_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::newRow("ApplicationVersionSource") << QByteArray("ApplicationVersionSource")
                                              << QStringLiteral("applicationVersion") << Provider::BasicSystemInformation;
    QTest::newRow("CompilerInfoSource") << QByteArray("CompilerInfoSource") << QStringLiteral("compiler")
                                        << Provider::BasicSystemInformation;
    QTest::newRow("CpuInfoSource") << QByteArray("CpuInfoSource") << QStringLiteral("cpu")
                                   << Provider::DetailedSystemInformation;
    QTest::newRow("LocaleInfoSource") << QByteArray("LocaleInfoSource") << QStringLiteral("locale")
                                      << Provider::DetailedUsageStatistics;
    QTest::newRow("OpenGLInfoSource") << QByteArray("OpenGLInfoSource") << QStringLiteral("opengl")
                                      << Provider::DetailedSystemInformation;
    QTest::newRow("PlatformInfoSource") << QByteArray("PlatformInfoSource") << QStringLiteral("platform")
                                        << Provider::BasicSystemInformation;
    QTest::newRow("QPAInfoSource") << QByteArray("QPAInfoSource") << QStringLiteral("qpa")
                                   << Provider::BasicSystemInformation;
    QTest::newRow("QtVersionSource") << QByteArray("QtVersionSource") << QStringLiteral("qtVersion")
                                     << Provider::BasicSystemInformation;
    QTest::newRow("ScreenInfoSource") << QByteArray("ScreenInfoSource") << QStringLiteral("screens")
                                      << Provider::DetailedSystemInformation;
    QTest::newRow("StartCountSource") << QByteArray("StartCountSource") << QStringLiteral("startCount")
                                      << Provider::BasicUsageStatistics;
    QTest::newRow("UsageTimeSource") << QByteArray("UsageTimeSource") << QStringLiteral("usageTime")
                                     << Provider::BasicUsageStatistics;
}

void tst_QmlSources::builtInSourcesInsideProvider()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, id);
    QFETCH(Provider::TelemetryMode, mode);

    const auto object = create("Provider { " + type + " { objectName: \"wrapper\" } }\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    // The provider must hold this source and nothing else, so it adds none of its own.
    QCOMPARE(sourceIds(provider), QStringList{ id });
    AbstractDataSource *source = provider->dataSource(id);
    QVERIFY(source);
    QCOMPARE(source->telemetryMode(), mode);
    QVERIFY(!source->description().isEmpty());

    QQmlListReference sources(provider, "sources");
    QCOMPARE(sources.count(), 1);
    QObject *wrapper = sources.at(0);
    // The name was set on the QML element, so finding it here shows that the list returns the
    // wrapper and not the C++ source behind it.
    QCOMPARE(wrapper->objectName(), QStringLiteral("wrapper"));
    // The mode is checked on both objects: on the source above and through the wrapper's "mode"
    // property here.
    QCOMPARE(wrapper->property("mode").value<Provider::TelemetryMode>(), mode);
    // Declared inside the provider, the wrapper goes with it.
    QCOMPARE(wrapper->parent(), provider);
}

void tst_QmlSources::sourcesKeepTheirOrder()
{
    const auto object = create("Provider {\n"
                               "    ApplicationVersionSource {}\n"
                               "    ScreenInfoSource {}\n"
                               "    PropertySource { sourceId: \"mine\"; description: \"Mine.\" }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    // The order of declaration is kept on the C++ side, also where built-in sources and a
    // PropertySource are mixed.
    QCOMPARE(sourceIds(provider),
             (QStringList{ QStringLiteral("applicationVersion"), QStringLiteral("screens"), QStringLiteral("mine") }));
    QCOMPARE(QQmlListReference(provider, "sources").count(), 3);
}

void tst_QmlSources::modeWrites()
{
    // The locale source starts at DetailedUsageStatistics, which leaves room to move it to a lower
    // level and see the payload change.
    const auto object = create("Provider { LocaleInfoSource { id: locale } }\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    AbstractDataSource *source = provider->dataSource(QStringLiteral("locale"));
    QVERIFY(source);
    QObject *wrapper = QQmlListReference(provider, "sources").at(0);
    // Connected by signature because the wrapper's class is not included here.
    QSignalSpy changed(wrapper, SIGNAL(telemetryModeChanged()));
    QVERIFY(!payload(provider, Provider::BasicSystemInformation).contains(QLatin1String("locale")));

    // The expression runs in the wrapper's own context with the wrapper as its scope, so "mode" is
    // its property and "Provider" the type imported by the document.
    QQmlExpression write(m_engine.contextForObject(wrapper), wrapper, QStringLiteral("mode = Provider.BasicSystemInformation"));
    write.evaluate();
    QVERIFY(!write.hasError());
    QCOMPARE(changed.count(), 1);
    // The write goes through to the source, which from now on reports at the lowest system
    // information level too.
    QCOMPARE(source->telemetryMode(), Provider::BasicSystemInformation);
    QVERIFY(payload(provider, Provider::BasicSystemInformation).contains(QLatin1String("locale")));

    // Writing the same mode again must not signal. Over the four writes of this test the count
    // runs 1, 1, 2, 3.
    write.evaluate();
    QCOMPARE(changed.count(), 1);

    // NoTelemetry is stored and reads back as the most private level, so a
    // second write of it is a change again.
    QVERIFY(wrapper->setProperty("mode", QVariant::fromValue(Provider::NoTelemetry)));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(wrapper->property("mode").value<Provider::TelemetryMode>(), Provider::DetailedUsageStatistics);
    QCOMPARE(source->telemetryMode(), Provider::DetailedUsageStatistics);
    QVERIFY(wrapper->setProperty("mode", QVariant::fromValue(Provider::NoTelemetry)));
    QCOMPARE(changed.count(), 3);
}

void tst_QmlSources::propertySourcePayload_data()
{
    QTest::addColumn<QByteArray>("data");
    // An undefined value stands for "the key is absent from the payload".
    QTest::addColumn<QJsonValue>("reported");
    // The parentheses make the script parser read an object literal; bare braces would start a
    // block.
    QTest::newRow("object") << QByteArray("({ \"answer\": 42, \"nested\": { \"ok\": true } })")
                            << QJsonValue(QJsonObject{ { QStringLiteral("answer"), 42 },
                                                       { QStringLiteral("nested"), QJsonObject{ { QStringLiteral("ok"), true } } } });
    QTest::newRow("array") << QByteArray("[1, \"two\"]") << QJsonValue(QJsonArray{ QJsonValue(1), QJsonValue(QStringLiteral("two")) });
    // Only objects and arrays are reported. Numbers and strings are valid JSON values as well, but
    // the source is left out with a warning.
    QTest::newRow("number") << QByteArray("42") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("string") << QByteArray("\"text\"") << QJsonValue(QJsonValue::Undefined);
    // Empty data leaves the property out of the document altogether, which must end like a value
    // of the wrong type.
    QTest::newRow("unset") << QByteArray() << QJsonValue(QJsonValue::Undefined);
}

void tst_QmlSources::propertySourcePayload()
{
    QFETCH(QByteArray, data);
    QFETCH(QJsonValue, reported);

    // For the "array" row this gives: ; data: [1, "two"]. The separator is part of it, so the
    // unset row leaves no stray semicolon.
    const QByteArray binding = data.isEmpty() ? QByteArray() : "; data: " + data;
    const auto object = create("Provider {\n"
                               "    QtVersionSource {}\n"
                               "    PropertySource { sourceId: \"custom\"; description: \"Custom values.\"" + binding + " }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    // The expected message is registered before the payload is built. Qt Test fails the function
    // if it does not arrive, so this also checks that the warning is given.
    if (reported.isUndefined())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^wrong type for \"custom\"")));
    const QJsonObject sent = payload(provider);
    // value() returns an undefined value for a missing key, so one comparison covers both the
    // reported and the refused rows.
    QCOMPARE(sent.value(QLatin1String("custom")), reported);
    // The refusal is the one source's, not the payload's.
    QVERIFY(sent.contains(QLatin1String("qtVersion")));
    // Reported only from its own level up.
    QVERIFY(!payload(provider, Provider::DetailedSystemInformation).contains(QLatin1String("custom")));
}

void tst_QmlSources::propertySourceSignals()
{
    // No provider is involved: the element must store its properties and signal them on its own.
    const auto object = create("PropertySource {}\n");
    QVERIFY(object);
    QObject *source = object.get();
    // The signal is listed separately because its name does not follow from the property:
    // "sourceId" is announced by idChanged.
    struct Case
    {
        const char *property;
        const char *signal;
        QVariant value;
    };
    const Case cases[] = {
        { "sourceId", SIGNAL(idChanged(QString)), QStringLiteral("custom") },
        { "name", SIGNAL(nameChanged(QString)), QStringLiteral("Custom") },
        { "description", SIGNAL(descriptionChanged(QString)), QStringLiteral("Custom values.") },
        { "data", SIGNAL(dataChanged(QVariant)), QVariantMap{ { QStringLiteral("a"), 1 } } },
    };
    // Each value is written twice and may signal only once, with the new value as the argument.
    // The last case leaves "data" at { "a": 1 }, which the script below writes again.
    for (const Case &c : cases) {
        QSignalSpy spy(source, c.signal);
        QVERIFY(source->setProperty(c.property, c.value));
        QVERIFY(source->setProperty(c.property, c.value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first(), c.value);
        QCOMPARE(source->property(c.property), c.value);
    }
    // The same object written again from script is an equal value.
    QSignalSpy data(source, SIGNAL(dataChanged(QVariant)));
    // The script creates a new object each time it runs, so the count stays at 0 only if the
    // contents are compared and not the identity.
    QQmlExpression write(m_engine.contextForObject(source), source, QStringLiteral("data = { \"a\": 1 }"));
    write.evaluate();
    QVERIFY(!write.hasError());
    QCOMPARE(data.count(), 0);
}

void tst_QmlSources::dataBeforeSourceId()
{
    // Without an identifier when the document is complete: the author hears of it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^file:///virtual/document.qml:7:9: .*without sourceId")));
    const auto object = create("QtObject {\n"
                               "    id: root\n"
                               "    property string idText\n"
                               "    property Provider provider: Provider {\n"
                               "        PropertySource {\n"
                               "            data: ({ \"kept\": true })\n"
                               "            description: \"Set before its identifier.\"\n"
                               "            sourceId: root.idText\n"
                               "        }\n"
                               "    }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    QObject *source = QQmlListReference(provider, "sources").at(0);
    // root.idText is still empty, so the binding has run and produced an empty identifier, while
    // the data has already been stored.
    QCOMPARE(source->property("sourceId").toString(), QString());
    QCOMPARE(source->property("data").toMap(), (QVariantMap{ { QStringLiteral("kept"), true } }));

    // The write re-evaluates the binding on sourceId at once, so no event loop is needed before
    // the checks.
    object->setProperty("idText", QStringLiteral("late"));
    QCOMPARE(source->property("sourceId").toString(), QStringLiteral("late"));
    // The data set before there was an identifier must now be reported under it, without being
    // written again.
    QCOMPARE(payload(provider).value(QLatin1String("late")).toObject(),
             (QJsonObject{ { QStringLiteral("kept"), true } }));
}

// An incomplete source is reported twice: by the wrapper with its position in the document, and by
// the provider when it builds a payload. Empty patterns mean that neither may warn.
void tst_QmlSources::skippedSourceIsLocated_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("providerWarning");
    QTest::newRow("no sourceId")
        << QByteArray("description: \"Nameless.\"; data: ({ \"a\": 1 })")
        << QStringLiteral("^file:///virtual/skipped.qml:4:5: QML PropertySource: Data source without sourceId")
        << QStringLiteral("^Skipping data source with empty name!");
    QTest::newRow("no description")
        << QByteArray("sourceId: \"bare\"; data: ({ \"a\": 1 })")
        << QStringLiteral("^file:///virtual/skipped.qml:4:5: QML PropertySource: Data source \"bare\" has no description")
        << QStringLiteral("^Source \"bare\" has no description");
    QTest::newRow("complete") << QByteArray("sourceId: \"fine\"; description: \"Fine.\"; data: ({ \"a\": 1 })")
                              << QString() << QString();
    // Bindings are evaluated after the element has been handed over.
    QTest::newRow("bound") << QByteArray("sourceId: [\"bo\", \"und\"].join(\"\"); description: sourceId + \" values.\"; data: ({ \"a\": 1 })")
                           << QString() << QString();
}

void tst_QmlSources::skippedSourceIsLocated()
{
    QFETCH(QByteArray, properties);
    QFETCH(QString, warning);
    QFETCH(QString, providerWarning);

    // The pattern covers the messages of both sides, so a complete source fails the test whichever
    // of them complains. In the other case the warning is required, not merely tolerated.
    if (warning.isEmpty())
        QTest::failOnWarning(QRegularExpression(QStringLiteral("skips it|empty name|no description")));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const auto object = create("Provider {\n"
                               "    PropertySource { " + properties + " }\n"
                               "}\n",
                               QStringLiteral("skipped"));
    QVERIFY(object);
    // Registered only after create(), because the provider's message is expected from the payload
    // call below.
    if (!providerWarning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(providerWarning));
    // The document declares a single source, so the payload has one entry if it was accepted and
    // none if it was skipped.
    QCOMPARE(payload(providerOf(object.get())).size(), warning.isEmpty() ? 1 : 0);
}

void tst_QmlSources::ratioSourceInEitherOrder_data()
{
    QTest::addColumn<bool>("objectFirst");
    QTest::newRow("object, then propertyName") << true;
    QTest::newRow("propertyName, then object") << false;
}

void tst_QmlSources::ratioSourceInEitherOrder()
{
    QFETCH(bool, objectFirst);
    // The source starts without an object or a property name, so the test can supply them in
    // either order. The value mapping is in place once the document is complete.
    const auto object = create("QtObject {\n"
                               "    id: root\n"
                               "    property int view: 2\n"
                               "    property Provider provider: Provider {\n"
                               "        PropertyRatioSource {\n"
                               "            id: ratio\n"
                               "            sourceId: \"viewMode\"\n"
                               "            description: \"How long each view is shown.\"\n"
                               "            Component.onCompleted: ratio.addValueMapping(2, \"grid\")\n"
                               "        }\n"
                               "    }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    QObject *ratio = QQmlListReference(provider, "sources").at(0);
    QSignalSpy changed(ratio, SIGNAL(changed()));

    // A QVERIFY inside a lambda returns from the lambda only; the failure is still recorded for
    // the test.
    const auto writeObject = [&] { QVERIFY(ratio->setProperty("object", QVariant::fromValue(object.get()))); };
    const auto writeName = [&] { QVERIFY(ratio->setProperty("propertyName", QStringLiteral("view"))); };
    if (objectFirst)
        writeObject();
    else
        writeName();
    // The first write signals although the source cannot observe anything yet with only half of
    // its settings.
    QCOMPARE(changed.count(), 1);
    objectFirst ? writeName() : writeObject();
    QCOMPARE(changed.count(), 2);
    // Both values are already set, so writing them again must leave the count at 2.
    writeObject();
    writeName();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ratio->property("object").value<QObject *>(), object.get());
    QCOMPARE(ratio->property("propertyName").toString(), QStringLiteral("view"));

    // Whole seconds are counted: hold the value just over one.
    QTest::qWait(1100);
    const QJsonObject shares = payload(provider).value(QLatin1String("viewMode")).toObject();
    // The value 2 is reported by its mapped name. It was the only value held, so there is no other
    // key.
    QCOMPARE(shares.keys(), QStringList{ QStringLiteral("grid") });
    // The view did not change while it was observed, so its share of the time is the whole, 1.0.
    QCOMPARE(shares.value(QLatin1String("grid")).toObject().value(QLatin1String("property")).toDouble(), 1.0);
}

void tst_QmlSources::listClearKeepsSources()
{
    // The functions are declared inside the element so that "sources" is read and assigned from
    // script, the way an application would do it.
    const auto object = create("Provider { id: provider; PlatformInfoSource {} QtVersionSource {}\n"
                               "    function count() { return sources.length }\n"
                               "    function clearAll() { sources = [] }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    QVariant count;
    // A QML function without type annotations returns a QVariant, so the return argument must have
    // that type.
    QVERIFY(QMetaObject::invokeMethod(provider, "count", Q_RETURN_ARG(QVariant, count)));
    QCOMPARE(count.toInt(), 2);
    QVERIFY(QMetaObject::invokeMethod(provider, "clearAll"));
    QVERIFY(QMetaObject::invokeMethod(provider, "count", Q_RETURN_ARG(QVariant, count)));
    QCOMPARE(count.toInt(), 0);
    // Assigning an empty list empties the list seen from QML, but the provider goes on holding
    // both sources and reporting them.
    QCOMPARE(sourceIds(provider), (QStringList{ QStringLiteral("platform"), QStringLiteral("qtVersion") }));
    QVERIFY(payload(provider).contains(QLatin1String("qtVersion")));
}

// "listed" is what the QML list must contain after the script, "held" what the provider must hold.
// They differ because taking an element off the list does not remove its source, and listing an
// element twice does not add it twice.
void tst_QmlSources::reappendingHeldSources_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("held");
    const QStringList both{ QStringLiteral("a"), QStringLiteral("b") };
    QTest::newRow("assign the whole list") << QStringLiteral("sources = [b, a]")
                                           << QStringList{ QStringLiteral("b"), QStringLiteral("a") } << both;
    // The list [a, b] becomes [a, a], while the provider still holds a and b once each.
    QTest::newRow("replace") << QStringLiteral("sources[1] = a")
                             << QStringList{ QStringLiteral("a"), QStringLiteral("a") } << both;
    QTest::newRow("remove last") << QStringLiteral("sources.length = 1") << QStringList{ QStringLiteral("a") } << both;
    // The new source c takes the place of a in the list, but is added after a and b in the
    // provider.
    QTest::newRow("replace with a new source") << QStringLiteral("sources[0] = c")
                                               << QStringList{ QStringLiteral("c"), QStringLiteral("b") }
                                               << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    // The list grows to four entries, a being listed twice. The provider gains only c and has
    // three.
    QTest::newRow("push") << QStringLiteral("sources.push(c, a)")
                          << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a") }
                          << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
}

void tst_QmlSources::reappendingHeldSources()
{
    QFETCH(QString, script);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, held);

    // a and b start inside the provider, while c is a property of the root, so it belongs to no
    // provider until a script lists it.
    const auto object = create("QtObject {\n"
                               "    property Provider provider: Provider {\n"
                               "        PropertySource { id: a; sourceId: \"a\"; description: \"A.\" }\n"
                               "        PropertySource { id: b; sourceId: \"b\"; description: \"B.\" }\n"
                               "        function change() { " + script.toUtf8() + " }\n"
                               "    }\n"
                               "    property PropertySource extra: PropertySource { id: c; sourceId: \"c\"; description: \"C.\" }\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    // Listing a source again that this provider holds must be silent; the "already" message is for
    // one held by another provider, as in sourceOfAnotherProvider().
    QTest::failOnWarning(QRegularExpression(QStringLiteral("already")));
    QVERIFY(QMetaObject::invokeMethod(provider, "change"));

    QQmlListReference sources(provider, "sources");
    QStringList listedIds;
    // The wrappers are read through the list by index, so duplicates and order are kept for the
    // comparison.
    for (qsizetype i = 0; i < sources.count(); ++i)
        listedIds.append(sources.at(i)->property("sourceId").toString());
    QCOMPARE(listedIds, listed);
    QCOMPARE(sourceIds(provider), held);
}

void tst_QmlSources::nullElementIsIgnored()
{
    const auto object = create("Provider { ApplicationVersionSource {} }\n", QStringLiteral("null"));
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    QQmlListReference sources(provider, "sources");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^file:///virtual/null.qml:3:1: QML Provider: Ignoring a null data source")));
    // The append itself succeeds, as the list accepts the call; that the element was dropped shows
    // in the counts below.
    QVERIFY(sources.append(nullptr));
    QCOMPARE(sources.count(), 1);
    QCOMPARE(provider->dataSources().size(), 1);
}

void tst_QmlSources::sourceOfAnotherProvider()
{
    const auto object = create("QtObject {\n"
                               "    property Provider provider: Provider { PropertySource { id: shared; sourceId: \"shared\"; description: \"S.\" } }\n"
                               "    property Provider other: Provider {}\n"
                               "    function steal() { other.sources.push(shared) }\n"
                               "}\n", QStringLiteral("other"));
    QVERIFY(object);
    auto *other = qvariant_cast<Provider *>(object->property("other"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^file:///virtual/other.qml:4:.*already belongs to another provider")));
    QVERIFY(QMetaObject::invokeMethod(object.get(), "steal"));
    // The refused source must not reach the second provider, and the first must still hold it.
    QVERIFY(other->dataSources().isEmpty());
    QCOMPARE(sourceIds(providerOf(object.get())), QStringList{ QStringLiteral("shared") });
}

void tst_QmlSources::wrapperOutlivesProvider()
{
    // Created on its own and before the provider, so it is not a child of it and survives the
    // inner scope.
    const auto wrapper = create("PropertySource { sourceId: \"kept\"; description: \"Outlives.\" }\n");
    QVERIFY(wrapper);
    {
        const auto provider = create("Provider {}\n");
        QVERIFY(provider);
        QVERIFY(QQmlListReference(provider.get(), "sources").append(wrapper.get()));
        QCOMPARE(sourceIds(qobject_cast<Provider *>(provider.get())), QStringList{ QStringLiteral("kept") });
    }
    // The provider deleted the source; the wrapper must not reach for it.
    QCOMPARE(wrapper->property("sourceId").toString(), QString());
    // setProperty() returns true because the property exists and can be written. The value itself
    // is dropped, as the last check shows, and the point is that neither write touches the deleted
    // source.
    QVERIFY(wrapper->setProperty("data", QVariantMap{ { QStringLiteral("a"), 1 } }));
    QVERIFY(wrapper->setProperty("mode", QVariant::fromValue(Provider::BasicUsageStatistics)));
    QCOMPARE(wrapper->property("data"), QVariant());
}

void tst_QmlSources::surveyReachesQmlHandler()
{
    // Declared before the document, so the server is still there when the provider is destroyed.
    AmbrixTest::LoopbackHttpServer server;
    // Only a POST is answered with surveys; other requests get the default reply. The first
    // survey's target needs a start count below 0 and cannot match, the second needs at least 1,
    // which this start satisfies. Only the second may therefore reach the handler.
    server.setHandler([](const Ambrix::HttpRequest &request) {
        AmbrixTest::LoopbackReply reply;
        if (request.method == "POST")
            reply.body = R"({"surveys": [
                {"uuid": "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", "url": "https://surveys.example.org/never", "target": "startCount.value < 0"},
                {"uuid": "{3f2504e0-4f89-41d3-9a0c-0305e82c3302}", "url": "https://surveys.example.org/qml", "target": "startCount.value >= 1"}
            ]})";
        return reply;
    });
    // Set before the document is created, because feedbackServer reads it then.
    m_engine.rootContext()->setContextProperty(QStringLiteral("serverUrl"), server.url());
    // The mode is the level from which StartCountSource reports, so the start count is part of the
    // payload. The handler copies the survey into properties that the test can read.
    const auto object = create("Provider {\n"
                               "    property url announced\n"
                               "    property string uuid\n"
                               "    feedbackServer: serverUrl\n"
                               "    telemetryMode: Provider.BasicUsageStatistics\n"
                               "    surveyInterval: 0\n"
                               "    onSurveyAvailable: (survey) => { announced = survey.url; uuid = survey.uuid }\n"
                               "    StartCountSource {}\n"
                               "}\n");
    QVERIFY(object);
    Provider *provider = providerOf(object.get());
    provider->submit();
    // Keeps the event loop running until the handler has stored the address, or fails after ten
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(object->property("announced").toUrl(),
                              QUrl(QStringLiteral("https://surveys.example.org/qml")), 10000);
    // The handler sets both properties in one run, so the identifier is there as soon as the
    // address is.
    QCOMPARE(object->property("uuid").toString(), QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3302}"));
    // The payload the QML-declared source contributed went out with the POST.
    QCOMPARE(server.requests().size(), 2);
    const QJsonObject posted = QJsonDocument::fromJson(server.requests().last().body).object();
    QVERIFY(posted.value(QLatin1String("startCount")).toObject().contains(QLatin1String("value")));
}

QTEST_MAIN(tst_QmlSources)

#include "tst_qmlsources.moc"
