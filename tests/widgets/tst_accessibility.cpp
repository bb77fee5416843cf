// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AuditLogUiController>
#include <AmbrixWidgets/AuditLogBrowserDialog>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/NotificationPopup>

#include "widgettestsupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtTest/QTest>

using namespace Ambrix;

// The screens as a screen reader reads them: through the AT-SPI bus, by a
// client in another process (atspiprobe.py with pyatspi). Runs on the xcb
// platform, in a session bus of its own (see CMakeLists.txt).
namespace {

QString probeScript()
{
    return QStringLiteral(AMBRIX_ATSPI_PROBE);
}

// Every node of an accessibility tree, depth first.
void flatten(const QJsonObject &node, QList<QJsonObject> &into)
{
    // The parent goes in before its children, so the root is the first entry. A leaf ends the
    // recursion: a missing "children" key reads as an empty array.
    into.append(node);
    for (const QJsonValue &child : node.value(QLatin1String("children")).toArray())
        flatten(child.toObject(), into);
}

// The match is exact and case-sensitive, against the state names as the probe spells them. A node
// without a "states" array simply has no state, so the answer is false.
bool hasState(const QJsonObject &node, const char *state)
{
    return node.value(QLatin1String("states")).toArray().contains(QJsonValue(QLatin1String(state)));
}

// Gives role and quoted name, such as push button "Close". Besides filling failure messages, this
// text is compared literally in auditLogBrowser(), so a change of format has to be made there too.
QString describe(const QJsonObject &node)
{
    return QStringLiteral("%1 \"%2\"").arg(node.value(QLatin1String("role")).toString(),
                                           node.value(QLatin1String("name")).toString());
}

// Reads the tree of this process through the bus; the event loop runs
// meanwhile, since this process answers the probe's questions.
QList<QJsonObject> readTree()
{
    QProcess probe;
    probe.start(QStringLiteral(AMBRIX_ATSPI_PYTHON), { probeScript(), QStringLiteral("tree"),
                                                       QString::number(QCoreApplication::applicationPid()) });
    QList<QJsonObject> nodes;
    // Failure is reported as an empty list, here and below. Callers have to check for that before
    // looping, since a loop over no nodes would pass without testing anything.
    if (!probe.waitForStarted(10000))
        return nodes;
    // If the minute runs out, whatever the probe has written so far is parsed. Cut-off JSON parses
    // to an empty object and ends in the warning below, and the QProcess destructor kills a probe
    // that is still running.
    QDeadlineTimer deadline(60000);
    // Waiting with waitForFinished() would block the event loop. The probe's questions to this
    // process would then go unanswered and both sides would wait for each other.
    while (probe.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // An "error" key and an unreadable or empty answer are treated alike: the probe's own message
    // and its error output go to the test log, and the list stays empty.
    if (root.contains(QLatin1String("error")) || root.isEmpty())
        qWarning("atspiprobe: %s %s", qPrintable(root.value(QLatin1String("error")).toString()),
                 probe.readAllStandardError().constData());
    else
        flatten(root, nodes);
    return nodes;
}

// Keeps the nodes that carry the "showing" state, in tree order. An empty role stands for any
// role, otherwise the role has to match exactly.
QList<QJsonObject> showing(const QList<QJsonObject> &nodes, const QString &role)
{
    QList<QJsonObject> found;
    for (const QJsonObject &node : nodes) {
        if (hasState(node, "showing") && (role.isEmpty() || node.value(QLatin1String("role")).toString() == role))
            found.append(node);
    }
    return found;
}

// Listens to the bus's events for this process while \a act runs, until one
// satisfies \a wanted or the time is up.
class EventListener
{
public:
    // Returns true only once the probe has printed "ready". Call it before the action under test,
    // because an event sent before the probe listens would be lost. A probe that does not start,
    // stays silent for 30 seconds or prints something else first gives false.
    bool start()
    {
        m_probe.start(QStringLiteral(AMBRIX_ATSPI_PYTHON), { probeScript(), QStringLiteral("events"),
                                                             QString::number(QCoreApplication::applicationPid()) });
        if (!m_probe.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(30000);
        // Waiting for a complete line keeps half a word from being compared with "ready". The
        // event loop has to run here too, as this process may be questioned while the probe sets
        // itself up.
        while (!m_probe.canReadLine() && !deadline.hasExpired())
            QTest::qWait(20);
        return m_probe.readLine().trimmed() == "ready";
    }

    // Takes the events in order of arrival and returns the first that satisfies the predicate.
    // Lines after it stay buffered in the process for a later call. On timeout the result is an
    // empty object, which callers detect with isEmpty(), so a predicate should not accept an empty
    // event.
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &wanted)
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            // Drains all complete lines before waiting again, so a burst of events is handled in
            // one pass. A line that is not a JSON object becomes an empty object and is still
            // recorded.
            while (m_probe.canReadLine()) {
                const QJsonObject event = QJsonDocument::fromJson(m_probe.readLine()).object();
                m_seen.append(event);
                if (wanted(event))
                    return event;
            }
            QTest::qWait(20);
        }
        return {};
    }

    // One compact JSON object per line, meant for the failure message: it shows which events did
    // arrive when the wanted one did not.
    QString seen() const
    {
        QStringList lines;
        for (const QJsonObject &event : m_seen)
            lines.append(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        return lines.join(QLatin1Char('\n'));
    }

    // Closing the channel gives the probe end of input. It then has 10 seconds to exit before it
    // is killed, and the last wait collects the killed process, so that m_probe is not destroyed
    // while still running.
    ~EventListener()
    {
        m_probe.closeWriteChannel();
        if (!m_probe.waitForFinished(10000))
            m_probe.kill();
        m_probe.waitForFinished(5000);
    }

private:
    QProcess m_probe;
    // Every event read by waitFor(), including the ones that matched, in order of arrival.
    QList<QJsonObject> m_seen;
};

} // namespace

// The tests share no members: each builds its own widgets, and a provider where it needs one. What
// they have in common is process-wide, namely the environment and bus set up in initMain() and the
// application names set in initTestCase().
class tst_Accessibility : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, which is why the
    // environment and the bus are prepared here and not in initTestCase().
    static void initMain()
    {
        AmbrixTest::isolateWidgetTest();
        // Qt turns on its AT-SPI bridge even if no assistive technology is announced on the bus.
        // It has to be set before the application starts.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // The registry must run before the application, which joins it at start.
        const int started = QProcess::execute(QStringLiteral(AMBRIX_ATSPI_PYTHON),
                                              { QStringLiteral(AMBRIX_ATSPI_PROBE), QStringLiteral("start") });
        // execute() returns a negative value if the script cannot be started or crashes, so this
        // covers those cases as well as a failing exit code. Aborting here gives one clear message
        // instead of a timeout in each test.
        if (started != 0)
            qFatal("cannot reach the AT-SPI bus: is this a dbus-run-session with at-spi2-core and pyatspi?");
    }

private Q_SLOTS:
    void initTestCase();
    void configurationDialog_data();
    void configurationDialog();
    void buttonChangeIsAnnounced();
    void popupIsAnnounced();
    void auditLogBrowser();
};

void tst_Accessibility::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_accessibility"));
    // The popup's expected texts contain this name, as in "Help us make Sketcher better!", so the
    // two have to change together.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    // A failure in initTestCase() makes Qt Test skip the remaining tests, so none of them runs on
    // another platform plugin.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// The first two columns are set on the provider, the last two are expected in the dialog: the name
// of the visible button, and the level text that opens the telemetry slider's description.
void tst_Accessibility::configurationDialog_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("level");
    QTest::newRow("new user") << Provider::NoTelemetry << -1 << QStringLiteral("No, I do not want to contribute.")
                              << QStringLiteral("Disabled");
    QTest::newRow("returning user") << Provider::BasicUsageStatistics << 90 << QStringLiteral("Contribute!")
                                    << QStringLiteral("Basic system information and usage statistics");
}

// Names, roles and values as a screen reader gets them from the dialog.
void tst_Accessibility::configurationDialog()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, interval);
    QFETCH(QString, button);
    QFETCH(QString, level);

    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics });
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(interval);
    // Declared after the provider, so the dialog is destroyed first and does not outlive the
    // provider it was given.
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QList<QJsonObject> nodes = readTree();
    QVERIFY2(!nodes.isEmpty(), "the probe read no tree");

    // Every control a user can reach has a name.
    for (const QJsonObject &node : showing(nodes, QString())) {
        if (hasState(node, "focusable"))
            QVERIFY2(!node.value(QLatin1String("name")).toString().isEmpty(), qPrintable(describe(node)));
    }

    // One button shows, the fitting one; the other is not offered.
    QStringList buttons;
    for (const QJsonObject &node : showing(nodes, QStringLiteral("push button")))
        buttons.append(node.value(QLatin1String("name")).toString());
    QVERIFY2(buttons.contains(button), qPrintable(buttons.join(QLatin1String(", "))));
    // Derives the button that must be absent from the expected one. For the new user the expected
    // text starts with "No", so the other is "Contribute!"; for the returning user it is the
    // reverse.
    const QString other = button.startsWith(QLatin1String("No")) ? QStringLiteral("Contribute!")
                                                                 : QStringLiteral("No, I do not want to contribute.");
    QVERIFY2(!buttons.contains(other), qPrintable(buttons.join(QLatin1String(", "))));

    // The sliders: named by their headings, saying the level and what it shares.
    QJsonObject telemetry;
    // Both objects stay empty unless a slider with the matching name is showing, and the checks
    // after the loop rely on that.
    QJsonObject surveys;
    for (const QJsonObject &node : showing(nodes, QStringLiteral("slider"))) {
        if (node.value(QLatin1String("name")).toString() == QLatin1String("Contribute Statistics"))
            telemetry = node;
        else if (node.value(QLatin1String("name")).toString() == QLatin1String("Participate in Surveys"))
            surveys = node;
    }
    QVERIFY(!telemetry.isEmpty());
    QVERIFY(!surveys.isEmpty());
    const QString telemetryDescription = telemetry.value(QLatin1String("description")).toString();
    // The colon is part of the check, so the level has to be the whole text before it: the new
    // user's description must start with "Disabled:".
    QVERIFY2(telemetryDescription.startsWith(level + QLatin1Char(':')), qPrintable(telemetryDescription));
    QVERIFY2(surveys.value(QLatin1String("description")).toString().contains(QLatin1String("surveys")),
             qPrintable(surveys.value(QLatin1String("description")).toString()));
    // The slider position expected for each row: 0 for NoTelemetry, 2 for BasicUsageStatistics
    // with the two sources given above. The cast is there because QCOMPARE wants both sides of the
    // same type.
    QCOMPARE(telemetry.value(QLatin1String("value")).toObject().value(QLatin1String("current")).toDouble(),
             double(mode == Provider::NoTelemetry ? 0 : 2));

    // The audit log is a link.
    const QList<QJsonObject> links = showing(nodes, QStringLiteral("link"));
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().value(QLatin1String("name")).toString(), QStringLiteral("View previously submitted data..."));

    // The list of what is shared is a text to read line by line.
    if (mode != Provider::NoTelemetry) {
        // The checks sit inside the loop, so without this flag a missing "What is shared" node
        // would let the test pass.
        bool found = false;
        for (const QJsonObject &node : showing(nodes, QString())) {
            if (node.value(QLatin1String("name")).toString() != QLatin1String("What is shared"))
                continue;
            found = true;
            QVERIFY(node.value(QLatin1String("interfaces")).toArray().contains(QJsonValue(QLatin1String("Text"))));
            QVERIFY(hasState(node, "multi_line"));
            QVERIFY(hasState(node, "focusable"));
            QVERIFY(node.value(QLatin1String("text")).toString().contains(QLatin1String("source1")));
        }
        QVERIFY(found);
    }
}

// Moving the slider so that the other button shows is said.
void tst_Accessibility::buttonChangeIsAnnounced()
{
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    EventListener listener;
    QVERIFY(listener.start());
    // The slider is found by its object name, so the name in the dialog and the one here belong
    // together. The move comes after start() has returned, so its announcement cannot be missed.
    dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"))->setValue(1);
    const QJsonObject said = listener.waitFor([](const QJsonObject &event) {
        return event.value(QLatin1String("role")).toString() == QLatin1String("notification")
            && event.value(QLatin1String("type")).toString() == QLatin1String("object:state-changed:showing");
    });
    QVERIFY2(!said.isEmpty(), qPrintable(listener.seen()));
    QCOMPARE(said.value(QLatin1String("name")).toString(), QStringLiteral("The dialog's button now says: Contribute!"));
}

// The popup is announced as a notification with its title and message, and
// the focus stays where the user works.
void tst_Accessibility::popupIsAnnounced()
{
    QWidget window;
    window.resize(640, 480);
    auto *work = new QLineEdit(&window);
    auto *popup = new NotificationPopup(&window);
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    popup->setFeedbackProvider(provider.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The focus is placed before the popup appears, so that the comparison at the end can tell
    // whether the popup took it.
    work->setFocus();

    EventListener listener;
    QVERIFY(listener.start());
    // Emitting the provider's signal directly shows the popup at once, without having to meet the
    // provider's own conditions for an encouragement.
    Q_EMIT provider->showEncouragementMessage();
    const QJsonObject said = listener.waitFor([](const QJsonObject &event) {
        return event.value(QLatin1String("role")).toString() == QLatin1String("notification")
            && event.value(QLatin1String("type")).toString() == QLatin1String("object:state-changed:showing")
            && event.value(QLatin1String("detail1")).toInt() == 1;
    });
    QVERIFY2(!said.isEmpty(), qPrintable(listener.seen()));
    QCOMPARE(said.value(QLatin1String("name")).toString(), QStringLiteral("Help us make Sketcher better!"));
    QCOMPARE(said.value(QLatin1String("description")).toString(),
             QStringLiteral("You can help us improve Sketcher: share statistics and take part in surveys."));
    // QWidget::focusWidget() names the child that last got setFocus(), even if the window is not
    // active, so the check does not depend on a window manager activating it.
    QCOMPARE(window.focusWidget(), work);
}

// The browser with an empty log: every control named, the record readable.
void tst_Accessibility::auditLogBrowser()
{
    AuditLogBrowserDialog browser;
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    const QList<QJsonObject> nodes = readTree();
    QVERIFY2(!nodes.isEmpty(), "the probe read no tree");
    QStringList named;
    for (const QJsonObject &node : showing(nodes, QString())) {
        if (hasState(node, "focusable")) {
            QVERIFY2(!node.value(QLatin1String("name")).toString().isEmpty(), qPrintable(describe(node)));
            named.append(describe(node));
        }
    }
    // Sorting only gives the failure messages a steady order; the lookups below do not need it.
    named.sort();
    QVERIFY2(named.contains(QStringLiteral("combo box \"Data Submission:\"")), qPrintable(named.join(QLatin1String(", "))));
    QVERIFY2(named.contains(QStringLiteral("push button \"Close\"")), qPrintable(named.join(QLatin1String(", "))));
    bool record = false;
    // Searches all nodes, not just the showing ones, so the record is found whatever its state.
    // The flag makes the test fail if no node has that name.
    for (const QJsonObject &node : nodes) {
        if (node.value(QLatin1String("name")).toString() == QLatin1String("Submitted data")) {
            record = true;
            QCOMPARE(node.value(QLatin1String("text")).toString(), QStringLiteral("No data has been sent at this point."));
        }
    }
    QVERIFY(record);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
