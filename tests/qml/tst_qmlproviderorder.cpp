// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// A Provider element's values, whatever order they are declared in, belong to
// the product it names; a slider dragged over the modes submits once.

#include <AmbrixCore/provider.h>

#include "loopbackhttpserver.h"
#include "testenvironment.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using Ambrix::Provider;

namespace {

// Used both for the application and for storeOnDisk(), which must agree or the test would look
// into a different settings file.
const QString organization = QStringLiteral("AmbrixTest");
// This is the domain set in initTestCase() reversed, followed by the application name set there.
// Changing either there without changing this would leave declarationOrder() checking for a file
// that nobody writes.
const QString defaultProduct = QStringLiteral("org.ambrix.test.tst_qmlproviderorder");

// Read once the providers that wrote it are gone: their destruction waits
// until everything they wrote is on disk.
QSettings storeOnDisk(const QString &productId)
{
    // QSettings cannot be copied; returning the temporary directly constructs it in the caller's
    // variable.
    return QSettings(organization, QStringLiteral("Ambrix.") + productId);
}

} // namespace

// declarationOrder() follows values from the QML element to the settings file and back into a
// second provider. dragSubmitsOnce() follows mode changes to the requests a local server receives.
// Both build their providers with create() on the shared engine.
class tst_QmlProviderOrder : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void declarationOrder_data();
    void declarationOrder();
    void dragSubmitsOnce();

private:
    std::unique_ptr<Provider> create(const QByteArray &body);

    QQmlEngine m_engine;
};

void tst_QmlProviderOrder::initTestCase()
{
    // The identity is set before any provider is created, because the settings location and the
    // default product depend on it.
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setOrganizationDomain(QStringLiteral("test.ambrix.org"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_qmlproviderorder"));
    m_engine.addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR));
}

// Returns null when the document fails or its root is not a Provider.
std::unique_ptr<Provider> tst_QmlProviderOrder::create(const QByteArray &body)
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQml 2.15\nimport org.cadrel.ambrix 1.0\n" + body, QUrl(QStringLiteral("file:///virtual/order.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    auto *provider = qobject_cast<Provider *>(object.get());
    // Ownership moves only when the cast succeeds; a root of another type stays with object and is
    // deleted on return.
    if (provider)
        object.release();
    return std::unique_ptr<Provider>(provider);
}

void tst_QmlProviderOrder::declarationOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("productId");

    // The placeholder is filled in per row in the loop below.
    const QByteArray identifier = "productIdentifier: \"%1\"\n";
    const QByteArray mode = "telemetryMode: Provider.DetailedSystemInformation\n";
    const QByteArray surveys = "surveyInterval: 30\n";
    const QByteArray encouragement = "applicationStartsUntilEncouragement: 3\nencouragementDelay: 60\n"
                                     "applicationUsageTimeUntilEncouragement: 600\nencouragementInterval: 7\n";
    // Each row holds the same four blocks in another order, so the expected values are the same
    // for all of them.
    const QList<std::pair<const char *, QByteArrayList>> orders = {
        { "identifier first", { identifier, mode, surveys, encouragement } },
        { "identifier last", { mode, surveys, encouragement, identifier } },
        { "identifier between", { mode, identifier, encouragement, surveys } },
        { "encouragement first", { encouragement, surveys, identifier, mode } },
    };
    int row = 0;
    for (const auto &[name, lines] : orders) {
        // Counting starts at 1, giving org.example.ordered1 to org.example.ordered4. With a
        // product of its own, no row can pass on values that an earlier row stored.
        const QString productId = QStringLiteral("org.example.ordered%1").arg(++row);
        QByteArray body = "Provider {\n";
        // The identifier block is recognized by its content and is the only one passed through
        // arg(); the others have no placeholder to fill.
        for (const QByteArray &line : lines)
            body += line == identifier ? QString::fromLatin1(identifier).arg(productId).toLatin1() : line;
        QTest::newRow(name) << body + "}\n" << productId;
    }
}

void tst_QmlProviderOrder::declarationOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, productId);

    {
        // The provider lives in this inner scope so that it is destroyed, and its writes finished,
        // before the store is read below.
        const auto provider = create(body);
        QVERIFY(provider);
        QCOMPARE(provider->productIdentifier(), productId);
        QCOMPARE(provider->telemetryMode(), Provider::DetailedSystemInformation);
        QCOMPARE(provider->surveyInterval(), 30);
        QCOMPARE(provider->applicationStartsUntilEncouragement(), 3);
        QCOMPARE(provider->encouragementDelay(), 60);
        QCOMPARE(provider->applicationUsageTimeUntilEncouragement(), 600);
        QCOMPARE(provider->encouragementInterval(), 7);
        // Gives work queued during creation a chance to run before the provider is destroyed.
        QCoreApplication::processEvents();
    }

    // On disk in the application's own store, and nothing in the default one.
    const QSettings store = storeOnDisk(productId);
    // The mode is stored by its enum name, not by its number.
    QCOMPARE(store.value(QStringLiteral("Ambrix/StatisticsCollectionMode")).toString(),
             QStringLiteral("DetailedSystemInformation"));
    QCOMPARE(store.value(QStringLiteral("Ambrix/SurveyInterval")).toInt(), 30);
    // One provider has run for this product so far, so its start is counted once, and under the
    // declared identifier.
    QCOMPARE(store.value(QStringLiteral("Ambrix/ApplicationStartCount")).toInt(), 1);
    // Asking QSettings for its file name does not create the file, so this check does not disturb
    // what it looks for.
    QVERIFY(!QFileInfo::exists(storeOnDisk(defaultProduct).fileName()));

    // The next start reads them back from there.
    const auto again = create("Provider { productIdentifier: \"" + productId.toLatin1() + "\" }\n");
    QVERIFY(again);
    // The second element declares nothing but the identifier, so these values can only come from
    // the store.
    QCOMPARE(again->telemetryMode(), Provider::DetailedSystemInformation);
    QCOMPARE(again->surveyInterval(), 30);
}

void tst_QmlProviderOrder::dragSubmitsOnce()
{
    // Declared before the provider, so it is destroyed after it and stays reachable for the
    // provider's whole life.
    AmbrixTest::LoopbackHttpServer server;
    // The document reads serverUrl while it is created, so the property has to be set first.
    m_engine.rootContext()->setContextProperty(QStringLiteral("serverUrl"), server.url());
    const auto provider = create("Provider {\n"
                                 "    productIdentifier: \"org.example.dragged\"\n"
                                 "    feedbackServer: serverUrl\n"
                                 "    submissionInterval: 1\n"
                                 "    LocaleInfoSource {}\n"
                                 "    CpuInfoSource {}\n"
                                 "}\n");
    QVERIFY(provider);
    QSignalSpy finished(provider.get(), &Provider::submissionFinished);

    // A slider's onMoved over the modes, one change per turn, settling on the highest.
    const Provider::TelemetryMode modes[] = { Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                              Provider::DetailedSystemInformation, Provider::DetailedUsageStatistics };
    // Twenty turns are five passes over the four modes. The last one is turn 19, and 19 % 4 = 3
    // selects DetailedUsageStatistics, the mode checked below.
    for (int turn = 0; turn < 20; ++turn) {
        provider->setTelemetryMode(modes[turn % 4]);
        QTest::qWait(5);
    }
    QCOMPARE(provider->telemetryMode(), Provider::DetailedUsageStatistics);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), true);
    // Nothing more follows from the drag.
    QVERIFY(!finished.wait(1500));

    // One submission accounts for two requests, the last of which carries the payload; a second
    // submission would raise the number.
    QCOMPARE(server.requests().size(), 2);
    const QJsonObject posted = QJsonDocument::fromJson(server.requests().last().body).object();
    // The locale source reports only from DetailedUsageStatistics up, so its presence shows that
    // the payload was built for the mode the drag settled on and not for one it passed through.
    QVERIFY2(posted.contains(QStringLiteral("locale")), server.requests().last().body.constData());
    QVERIFY(posted.contains(QStringLiteral("cpu")));
}

QTEST_GUILESS_MAIN(tst_QmlProviderOrder)

#include "tst_qmlproviderorder.moc"
