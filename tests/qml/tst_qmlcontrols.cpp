// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// The ready-made pages of org.cadrel.ambrix.controls in a real window, driven
// by the keyboard: what they show after a restart, what they write, where Tab
// goes, and how they follow the audit log and the language.

#include <AmbrixCore/feedbackconfiguicontroller.h>
#include <AmbrixCore/provider.h>

#include "providerfixtures.h"
#include "cataloguetestenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTranslator>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <memory>

using Ambrix::Provider;

namespace {

// One source at each mode, so every position of the slider is offered.
const QByteArray settingsWindow = R"(
import QtQuick
import QtQuick.Controls
import org.cadrel.ambrix
import org.cadrel.ambrix.controls

ApplicationWindow {
    property alias provider: provider
    width: 640
    height: 1000
    visible: true

    Provider {
        id: provider
        ApplicationVersionSource {}
        StartCountSource {}
        ScreenInfoSource {}
        PropertySource { sourceId: "features"; description: "Features used"; data: ({ "count": 1 }) }
    }
    SettingsPage {
        anchors.fill: parent
        provider: provider
    }
}
)";

// The page gets no provider here: it has to find the records in the audit directory by itself.
const QByteArray auditWindow = R"(
import QtQuick
import QtQuick.Controls
import org.cadrel.ambrix.controls

ApplicationWindow {
    width: 640
    height: 480
    visible: true
    AuditLogPage { anchors.fill: parent }
}
)";

// The two settings that the settings page writes. In these tests a survey interval of -1 means no
// surveys, 0 means every survey and 90 a few.
struct StoredChoice
{
    Provider::TelemetryMode mode;
    int surveyInterval;
};

// Reads through a new provider, as the application would after a restart, so it shows what was
// stored and not what a live object remembers.
StoredChoice storedChoice()
{
    Provider provider;
    return {provider.telemetryMode(), provider.surveyInterval()};
}

// The provider is gone on return, so a page loaded afterwards has to take the choice from storage.
void storeChoice(Provider::TelemetryMode mode, int surveyInterval)
{
    Provider provider;
    provider.setTelemetryMode(mode);
    provider.setSurveyInterval(surveyInterval);
}

// Ends with a slash, so file names can be appended directly.
QString auditDirectory()
{
    return AmbrixTest::auditDirectory() + QLatin1Char('/');
}

// Items lie in the window's visual tree, whoever their QObject parent is.
QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    // The search goes depth first and includes root itself; if several items share a name, the
    // first one found wins.
    if (root->objectName() == objectName)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

// Each test runs against one document at a time. init() resets the stored choice and the audit
// log, load() creates the document and waits for its window, item() and tabChain() then work on
// that window, and cleanup() destroys it. The engine is shared by all tests, so whatever a test
// changes in it or in the application must be undone before the next one.
class tst_QmlControls : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        // English, with the library's catalogues from the build tree.
        AmbrixTest::isolateWithCatalogues(AMBRIX_TEST_DATA_DIR);
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void settingsAfterRestart_data();
    void settingsAfterRestart();
    void keyboardWritesTheChoice();
    void tabOrder_data();
    void tabOrder();
    void textsFollowTheLanguage();

    void auditLogFollowsSubmissions();
    void deletingAsksFirst();

    void bannerLeavesTheFocus();

private:
    // Replaces the document held in m_root, which destroys the previous one. Returns null if
    // creation fails or the window is not exposed in time.
    QQuickWindow *load(const QByteArray &qml);
    QQuickItem *item(const char *objectName) const;
    QStringList tabChain(int steps);

    QQmlEngine m_engine;
    // Declared after the engine, so it is destroyed first; QML objects must not outlive their
    // engine.
    std::unique_ptr<QObject> m_root;
};

void tst_QmlControls::initTestCase()
{
    // QtTest runs this once before the first init(), so the names are set before a test creates
    // its first provider.
    QGuiApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QGuiApplication::setApplicationName(QStringLiteral("tst_qmlcontrols"));
    // This name turns up in translated texts, such as the survey choice that
    // textsFollowTheLanguage() compares.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Notes"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0"));
    m_engine.addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR));
}

void tst_QmlControls::init()
{
    // A test that needs another starting point calls storeChoice() again before load(), as the
    // page's provider is created there.
    storeChoice(Provider::NoTelemetry, -1);
    // Tests that write records have to create the directory again.
    QDir(auditDirectory()).removeRecursively();
}

void tst_QmlControls::cleanup()
{
    // Runs after a failed test too, so its window cannot keep the focus during the next one.
    // Resetting twice does no harm for tests that have already closed their document.
    m_root.reset();
}

QQuickWindow *tst_QmlControls::load(const QByteArray &qml)
{
    QQmlComponent component(&m_engine);
    // The document comes from memory; the URL gives it a base and a name for error messages.
    component.setData(qml, QUrl(QStringLiteral("file:///virtual/tst_qmlcontrols.qml")));
    m_root.reset(component.create());
    if (!m_root) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    auto *window = qobject_cast<QQuickWindow *>(m_root.get());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // Items only get active focus in an active window, and activation may arrive later. Tests that
    // depend on it at once therefore use the QTRY macros.
    window->requestActivate();
    return window;
}

QQuickItem *tst_QmlControls::item(const char *objectName) const
{
    auto *window = qobject_cast<QQuickWindow *>(m_root.get());
    // QQuickWindow::contentItem() is the root of the whole scene, so the header and open popups
    // are searched as well, not only the content area of the ApplicationWindow.
    QQuickItem *found = window ? findItem(window->contentItem(), QLatin1String(objectName)) : nullptr;
    // Ending the process here lets callers use the result without a null check.
    if (!found)
        qFatal("no item %s", objectName);
    return found;
}

// What has the keyboard focus after each of \a steps presses of Tab.
QStringList tst_QmlControls::tabChain(int steps)
{
    auto *window = qobject_cast<QQuickWindow *>(m_root.get());
    QStringList chain;
    for (int step = 0; step < steps; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        // A list's focus lies on its current row.
        const QQuickItem *focused = window->activeFocusItem();
        // Climbs to the nearest named ancestor, so an unnamed row of the list "rawData" is
        // reported as "rawData".
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentItem();
        chain.append(focused ? focused->objectName() : QStringLiteral("(none)"));
    }
    return chain;
}

void tst_QmlControls::settingsAfterRestart_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("surveyInterval");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("surveyChoice");

    // The last column is the index of the checked survey button: an interval of -1 selects 0, 90
    // selects 1 and 0 selects 2.
    QTest::newRow("nothing chosen") << int(Provider::NoTelemetry) << -1 << 0 << QStringLiteral("Disabled") << 0;
    QTest::newRow("basic, a few surveys") << int(Provider::BasicSystemInformation) << 90 << 1
                                          << QStringLiteral("Basic system information") << 1;
    QTest::newRow("detailed usage, every survey")
            << int(Provider::DetailedUsageStatistics) << 0 << 4
            << QStringLiteral("Detailed system information and usage statistics") << 2;
    QTest::newRow("usage, no surveys") << int(Provider::BasicUsageStatistics) << -1 << 2
                                       << QStringLiteral("Basic system information and usage statistics") << 0;
}

// The page shows what is stored, so what it says is what is sent, and
// loading it writes nothing.
void tst_QmlControls::settingsAfterRestart()
{
    QFETCH(int, mode);
    QFETCH(int, surveyInterval);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(int, surveyChoice);

    // Overrides the choice stored by init() and has to come before load().
    storeChoice(Provider::TelemetryMode(mode), surveyInterval);
    QVERIFY(load(settingsWindow));

    QTRY_COMPARE(item("telemetrySlider")->property("value").toDouble(), double(position));
    // Four as the upper end gives five positions, 0 to 4, because the document has sources for
    // every mode.
    QCOMPARE(item("telemetrySlider")->property("to").toDouble(), 4.0);
    QCOMPARE(item("telemetryName")->property("text").toString(), name);
    // Checks all three buttons, so a second checked one fails as well.
    for (int choice = 0; choice < 3; ++choice) {
        const QByteArray objectName = "surveyChoice" + QByteArray::number(choice);
        QCOMPARE(item(objectName.constData())->property("checked").toBool(), choice == surveyChoice);
    }

    // The data the page offers to show is what the provider would send.
    auto *provider = m_root->property("provider").value<Provider *>();
    QVERIFY(provider);
    // The model is a list of lines; joined with newlines it must equal the payload text exactly.
    const QString shown = item("rawData")->property("model").toStringList().join(QLatin1Char('\n'));
    if (mode == Provider::NoTelemetry)
        QVERIFY(shown.isEmpty());
    else
        QCOMPARE(shown, QString::fromUtf8(AmbrixTest::payloadOf(*provider, Provider::TelemetryMode(mode))));

    // The page is closed before storage is read, so something written while closing would be
    // noticed too.
    m_root.reset();
    const StoredChoice stored = storedChoice();
    QCOMPARE(int(stored.mode), mode);
    QCOMPARE(stored.surveyInterval, surveyInterval);
}

void tst_QmlControls::keyboardWritesTheChoice()
{
    QQuickWindow *window = load(settingsWindow);
    QVERIFY(window);
    auto *provider = m_root->property("provider").value<Provider *>();
    QQuickItem *slider = item("telemetrySlider");
    // init() stored NoTelemetry, so the slider starts at 0 and two steps to the right lead to
    // position 2, BasicUsageStatistics.
    slider->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    // Compared without waiting: the choice has to reach the provider while the key is handled.
    QCOMPARE(provider->telemetryMode(), Provider::BasicUsageStatistics);
    QCOMPARE(item("telemetryName")->property("text").toString(),
             QStringLiteral("Basic system information and usage statistics"));

    // Space chooses the survey mode that has the focus.
    item("surveyChoice2")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(provider->surveyInterval(), 0);
    // With the page and its provider gone, the values read next can only come from storage.
    m_root.reset();
    QCOMPARE(storedChoice().mode, Provider::BasicUsageStatistics);
    QCOMPARE(storedChoice().surveyInterval, 0);
}

void tst_QmlControls::tabOrder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("showRawData");
    QTest::addColumn<QStringList>("chain");

    // Both chains begin with the slider and end with it again, which shows that Tab wraps around
    // after the last control.
    const QStringList surveys{QStringLiteral("surveyChoice0"), QStringLiteral("surveyChoice1"), QStringLiteral("surveyChoice2")};
    // Nothing is shared: there is no data to show, so its switch takes no focus.
    QTest::newRow("new user") << int(Provider::NoTelemetry) << false
                              << QStringList{QStringLiteral("telemetrySlider")} + surveys
                                         + QStringList{QStringLiteral("auditLogButton"), QStringLiteral("telemetrySlider")};
    QTest::newRow("returning user, with the data shown")
            << int(Provider::DetailedUsageStatistics) << true
            << QStringList{QStringLiteral("telemetrySlider"), QStringLiteral("rawDataSwitch"), QStringLiteral("rawData")}
                    + surveys + QStringList{QStringLiteral("auditLogButton"), QStringLiteral("telemetrySlider")};
}

// Every control is reached, in reading order, and nothing hidden takes the focus.
void tst_QmlControls::tabOrder()
{
    QFETCH(int, mode);
    QFETCH(bool, showRawData);
    QFETCH(QStringList, chain);

    storeChoice(Provider::TelemetryMode(mode), -1);
    QQuickWindow *window = load(settingsWindow);
    QVERIFY(window);
    if (showRawData) {
        // The data is hidden until this switch is turned on, and hidden items are skipped by Tab.
        item("rawDataSwitch")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(item("rawData")->isVisible());
    }
    // Focus starts on the last control, so the first Tab wraps to the slider, the first entry of
    // the chain.
    item("auditLogButton")->forceActiveFocus();
    // One press for each entry: six for the new user, eight for the returning one.
    QCOMPARE(tabChain(int(chain.size())), chain);
}

// A language change reaches both the page's own texts and the controller's.
void tst_QmlControls::textsFollowTheLanguage()
{
    QVERIFY(load(settingsWindow));
    QCOMPARE(item("telemetryName")->property("text").toString(), QStringLiteral("Disabled"));
    QCOMPARE(item("telemetryHeading")->property("text").toString(), QStringLiteral("Contribute statistics"));

    QTranslator german;
    QVERIFY(german.load(QStringLiteral(AMBRIX_TEST_DATA_DIR "/locale/de/LC_MESSAGES/ambrixprovider6_qt.qm")));
    // Qt asks the translator installed last first, so German takes precedence over the English
    // texts already in place.
    QVERIFY(QCoreApplication::installTranslator(&german));
    // Bindings with translated strings are not evaluated again until the engine is told to.
    m_engine.retranslate();
    QTRY_COMPARE(item("telemetryName")->property("text").toString(), QStringLiteral("Deaktiviert"));
    QCOMPARE(item("telemetryHeading")->property("text").toString(), QStringLiteral("Statistiken beitragen"));
    QCOMPARE(item("surveyChoice0")->property("text").toString(),
             QStringLiteral("Nicht an Umfragen zur Benutzerfreundlichkeit von Notes teilnehmen"));

    // The engine and the application are shared, and later tests compare English texts, so the
    // translator is taken out again.
    QCoreApplication::removeTranslator(&german);
    m_engine.retranslate();
    QTRY_COMPARE(item("telemetryName")->property("text").toString(), QStringLiteral("Disabled"));
}

// A page left open while the application submits lists the new record, and
// shows it when it is the newest.
void tst_QmlControls::auditLogFollowsSubmissions()
{
    QVERIFY(load(auditWindow));
    QQuickItem *records = item("records");
    QCOMPARE(records->property("count").toInt(), 0);

    // init() removed the directory, so the page was opened before it existed and has to notice it
    // as well as the file.
    QVERIFY(QDir().mkpath(auditDirectory()));
    QFile file(auditDirectory() + QStringLiteral("20250303-140509.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The record has one top-level entry, which is why one row of details is expected below.
    file.write(R"({"startCount": {"data": {"value": 3}, "description": "Starts", "telemetryMode": "BasicUsageStatistics"}})");
    file.close();
    QTRY_COMPARE(records->property("count").toInt(), 1);
    QTRY_COMPARE(item("recordDetails")->property("count").toInt(), 1);
    QVERIFY(item("recordDetails")->property("model").toStringList().constFirst().contains(QLatin1String("startCount")));

    // The later time stamp in the name makes this the newest record. It has two entries against
    // one in the first, so the detail count shows which record is on display.
    QFile newer(auditDirectory() + QStringLiteral("20250304-090000.log"));
    QVERIFY(newer.open(QIODevice::WriteOnly));
    newer.write(R"({"screens": {"data": [], "description": "Screens", "telemetryMode": "DetailedSystemInformation"},)"
                R"( "platform": {"data": {}, "description": "Platform", "telemetryMode": "BasicSystemInformation"}})");
    newer.close();
    QTRY_COMPARE(records->property("count").toInt(), 2);
    QTRY_COMPARE(item("recordDetails")->property("count").toInt(), 2);
}

// Enter right after asking to delete keeps the log; only the destructive
// button, chosen on purpose, deletes it.
void tst_QmlControls::deletingAsksFirst()
{
    QVERIFY(QDir().mkpath(auditDirectory()));
    QFile file(auditDirectory() + QStringLiteral("20250303-140509.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty object is enough here, as only the existence of the file matters.
    file.write("{}");
    file.close();

    QQuickWindow *window = load(auditWindow);
    QVERIFY(window);
    // The dialog is looked up among the QObject children because a popup is not itself an item;
    // its buttons are items and are found with item().
    QObject *confirmation = m_root->findChild<QObject *>(QStringLiteral("deleteConfirmation"));
    QVERIFY(confirmation);
    QQuickItem *deleteButton = item("deleteButton");
    // The button is enabled once the page has found the record.
    QTRY_VERIFY(deleteButton->isEnabled());

    // Each of these keys, pressed while the keep button has the focus, must close the dialog and
    // leave the file alone.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
        deleteButton->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(confirmation->property("opened").toBool());
        // item() ends the process if the button is not in the scene, so it is called only after
        // the dialog has opened.
        QTRY_COMPARE(window->activeFocusItem(), item("keepButton"));
        QTest::keyClick(window, key);
        // Waiting for visible and not for opened lets a closing transition finish, so the next
        // round starts with the dialog gone.
        QTRY_VERIFY(!confirmation->property("visible").toBool());
        // On failure the message names the key that deleted the log.
        QVERIFY2(QFile::exists(file.fileName()), QKeySequence(key).toString().toUtf8().constData());
    }

    deleteButton->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(confirmation->property("opened").toBool());
    QTRY_COMPARE(window->activeFocusItem(), item("keepButton"));
    // One Tab away from the default button is the destructive one, which Return then presses.
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), item("confirmDeleteButton"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!QFile::exists(file.fileName()));
    // With its only record deleted, the page has nothing left to delete.
    QTRY_VERIFY(!deleteButton->isEnabled());
}

// An invitation that appears leaves the keyboard where the user was typing.
void tst_QmlControls::bannerLeavesTheFocus()
{
    QQuickWindow *window = load(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix
import org.cadrel.ambrix.controls

ApplicationWindow {
    property alias provider: provider
    width: 640
    height: 300
    visible: true
    Provider { id: provider }
    header: InvitationBanner { objectName: "banner"; provider: provider; applicationName: "Notes" }
    TextField { objectName: "editor"; focus: true; width: 300 }
}
)");
    QVERIFY(window);
    QQuickItem *editor = item("editor");
    // Typing has to wait for this, as keys sent before the window is active would not reach the
    // editor.
    QTRY_VERIFY(editor->hasActiveFocus());
    for (const char key : {'a', 'b'})
        QTest::keyClick(window, key);
    auto *provider = m_root->property("provider").value<Provider *>();
    // Called by name through the meta-object; the check fails if there is no such method.
    QVERIFY(QMetaObject::invokeMethod(provider, "showEncouragementMessage"));
    QQuickItem *banner = item("banner");
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->property("title").toString(), QStringLiteral("Help us make Notes better!"));
    // Space would press a button that had taken the focus. With the focus unchanged it is plain
    // text, so "ab" becomes "ab c".
    for (const char key : {' ', 'c'})
        QTest::keyClick(window, key);
    QVERIFY(editor->hasActiveFocus());
    QCOMPARE(editor->property("text").toString(), QStringLiteral("ab c"));
    // The keys typed into the editor must not have dismissed the banner either.
    QVERIFY(banner->isVisible());
}

QTEST_MAIN(tst_QmlControls)

#include "tst_qmlcontrols.moc"
