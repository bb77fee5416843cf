// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Loading the org.cadrel.ambrix module into a real engine: the plugin's
// metadata and resources, the module versions and the registered types.

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>
#include <AmbrixCore/provider.h>

#include "testenvironment.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QMetaEnum>
#include <QtCore/QPluginLoader>
#include <QtCore/QResource>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QTest>

#include <memory>

using Ambrix::Provider;

// The slots run in declaration order, so initTestCase() has the engine load the module before
// entryPoints() opens the same library by path. QML goes through create(), which builds a snippet
// on the one shared engine. Tests that expect a failure pass a string for the errors and look into
// it; the others only need an object back.
class tst_QmlPlugin : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this static function before it constructs the application object, so the
    // directories are isolated before the engine exists.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void pluginMetadata();
    void entryPoints();
    void embeddedQmldir();
    void moduleVersions_data();
    void moduleVersions();
    void createTypes_data();
    void createTypes();
    void abstractBaseClass();
    void telemetryModeNames_data();
    void telemetryModeNames();

private:
    std::unique_ptr<QObject> create(const QByteArray &qml, QString *errors = nullptr);

    QQmlEngine m_engine;
    // The path of the library file itself, for the tests that open it without going through the
    // engine's import lookup.
    const QString m_pluginPath = QStringLiteral(AMBRIX_QML_PLUGIN_PATH);
};

// A check that fails here makes Qt Test skip the test functions, so none of them runs against a
// module that could not be loaded.
void tst_QmlPlugin::initTestCase()
{
    // The path has to be known before the first create(), because the import is resolved while the
    // component compiles.
    m_engine.addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR));
    QVERIFY(QFile::exists(m_pluginPath));
    // The engine must be the first to load the library: once it is loaded, the
    // module counts as linked in and its optional plugin is not asked for types.
    QVERIFY(create("import org.cadrel.ambrix 1.0\nProvider {}\n"));
}

// Returns null when the document fails to compile or to instantiate. With errors set, the text is
// stored there, empty on success, and nothing is printed; without it, a failure is logged so that
// the caller's QVERIFY has an explanation next to it.
std::unique_ptr<QObject> tst_QmlPlugin::create(const QByteArray &qml, QString *errors)
{
    QQmlComponent component(&m_engine);
    // The URL is not opened, since the data is given directly; it serves as the document's name in
    // error messages.
    component.setData(qml, QUrl(QStringLiteral("file:///virtual/tst_qmlplugin.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (errors)
        *errors = component.errorString();
    else if (!object)
        qWarning().noquote() << component.errorString();
    // The object does not depend on the local component, and the caller is its sole owner.
    return object;
}

void tst_QmlPlugin::pluginMetadata()
{
    // Read without running any of the plugin's code.
    QPluginLoader loader(m_pluginPath);
    const QJsonObject metaData = loader.metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(),
             QStringLiteral("org.qt-project.Qt.QQmlExtensionInterface"));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QStringLiteral("QmlPlugin"));
    // The whole array is compared, so a second URI in the metadata would fail as well as a missing
    // one.
    QCOMPARE(metaData.value(QLatin1String("uri")).toArray(),
             QJsonArray{ QStringLiteral("org.cadrel.ambrix") });
}

void tst_QmlPlugin::entryPoints()
{
    QLibrary library(m_pluginPath);
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    // The module registration function has C++ linkage.
    for (const char *symbol : { "qt_plugin_instance", "qt_plugin_query_metadata_v2",
                                "_Z36qml_register_types_org_cadrel_ambrixv" })
        QVERIFY2(library.resolve(symbol), symbol);

    using InstanceFunction = QObject *(*)();
    // The loop above has returned from the test if this symbol did not resolve, so the pointer is
    // not null here. The cast is needed because resolve() returns a generic function pointer.
    const auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    QObject *plugin = instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->metaObject()->className(), "Ambrix::QmlPlugin");
    // inherits() compares class names along the meta-object chain, so the plugin's header is not
    // needed.
    QVERIFY(plugin->inherits("QQmlExtensionPlugin"));
    // A second call must hand out the same instance and not build another plugin object.
    QCOMPARE(instance(), plugin);
}

void tst_QmlPlugin::embeddedQmldir()
{
    // Loading the library registered the resource, stored as it is.
    QCOMPARE(QResource(QStringLiteral(":/qt/qml/org/cadrel/ambrix/qmldir")).compressionAlgorithm(),
             QResource::NoCompression);
    QFile qmldir(QStringLiteral(":/qt/qml/org/cadrel/ambrix/qmldir"));
    QVERIFY(qmldir.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, including the order of the lines and the empty line at the
    // end.
    QCOMPARE(qmldir.readAll(),
             QByteArray("module org.cadrel.ambrix\n"
                        "linktarget AmbrixQml\n"
                        "optional plugin AmbrixQml\n"
                        "classname org_cadrel_ambrixPlugin\n"
                        "typeinfo AmbrixQml.qmltypes\n"
                        "prefer :/qt/qml/org/cadrel/ambrix/\n"
                        "\n"));
}

void tst_QmlPlugin::moduleVersions_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("exists");
    QTest::newRow("1.0") << QByteArray("1.0") << true;
    QTest::newRow("254.0") << QByteArray("254.0") << true;
    QTest::newRow("254.254") << QByteArray("254.254") << true;
    // 2.0 lies between the accepted 1.0 and 254.0, so the row shows that the major versions are
    // not accepted as one continuous range.
    QTest::newRow("2.0") << QByteArray("2.0") << false;
}

void tst_QmlPlugin::moduleVersions()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, exists);
    QString errors;
    // QtObject comes from QtQml, so the outcome depends on the import line alone and not on a type
    // of the module.
    const auto object = create("import QtQml 2.15\nimport org.cadrel.ambrix " + version + "\nQtObject {}\n",
                               &errors);
    QCOMPARE(bool(object), exists);
    // The text is checked too, so that a snippet failing for some other reason does not count as a
    // refused version.
    if (!exists)
        QVERIFY2(errors.contains(QLatin1String("not installed")), qPrintable(errors));
}

void tst_QmlPlugin::createTypes_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("className");
    QTest::newRow("Provider") << QByteArray("Provider") << QByteArray("Ambrix::Provider");
    // For these the C++ class is the element name with a prefix: CpuInfoSource is expected to be
    // Ambrix::QmlCpuInfoSource. Provider and the two controllers are registered under their own
    // class names.
    for (const char *source : { "ApplicationVersionSource", "CompilerInfoSource", "CpuInfoSource",
                                "LocaleInfoSource", "OpenGLInfoSource", "PlatformInfoSource",
                                "QPAInfoSource", "QtVersionSource", "ScreenInfoSource",
                                "StartCountSource", "UsageTimeSource", "PropertySource",
                                "PropertyRatioSource" })
        QTest::newRow(source) << QByteArray(source) << "Ambrix::Qml" + QByteArray(source);
    QTest::newRow("AuditLogUiController") << QByteArray("AuditLogUiController")
                                          << QByteArray("Ambrix::AuditLogUiController");
    QTest::newRow("FeedbackConfigUiController") << QByteArray("FeedbackConfigUiController")
                                                << QByteArray("Ambrix::FeedbackConfigUiController");
}

void tst_QmlPlugin::createTypes()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, className);
    const auto object = create("import org.cadrel.ambrix 1.0\n" + type + " {}\n");
    QVERIFY(object);
    QVERIFY2(object->inherits(className.constData()), object->metaObject()->className());
    QVERIFY(!object->parent());
    // The prefix picks out the source wrappers, which must share one base class; the rows for
    // Provider and the controllers skip this check.
    if (className.startsWith("Ambrix::Qml"))
        QVERIFY(object->inherits("Ambrix::QmlAbstractDataSource"));
}

void tst_QmlPlugin::abstractBaseClass()
{
    QString errors;
    // Passing the string also keeps the expected failure out of the log.
    QVERIFY(!create("import org.cadrel.ambrix 1.0\nAbstractDataSource {}\n", &errors));
    QVERIFY2(errors.contains(QLatin1String("abstract base class")), qPrintable(errors));
}

void tst_QmlPlugin::telemetryModeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    // Pins the number of modes: a mode added to or removed from the enum fails here until this
    // number is changed too.
    QCOMPARE(modes.keyCount(), 5);
    for (int i = 0; i < modes.keyCount(); ++i)
        QTest::newRow(modes.key(i)) << QByteArray(modes.key(i));
}

void tst_QmlPlugin::telemetryModeNames()
{
    QFETCH(QByteArray, name);
    // The int property forces the name through QML's own enum lookup, and the result is then
    // compared with the value the C++ meta-enum gives for the same key.
    const auto object = create("import QtQml 2.15\nimport org.cadrel.ambrix 1.0\n"
                               "QtObject { property int value: Provider." + name + " }\n");
    QVERIFY(object);
    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    QCOMPARE(object->property("value").toInt(), modes.keyToValue(name.constData()));
}

QTEST_MAIN(tst_QmlPlugin)

#include "tst_qmlplugin.moc"
