// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/SurveyInfo>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/FeedbackConfigWidget>
#include <AmbrixWidgets/NotificationPopup>

#include "testenvironment.h"
#include "widgettestsupport.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QUuid>
#include <QtGui/QAccessible>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

using namespace Ambrix;
using AmbrixTest::newProvider;

// Stands in for the web browser: records the addresses it was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // In call order. init() empties it, so a test finds only the addresses it opened itself.
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to be a slot with this name: QDesktopServices finds its handler by the method name given
    // in initTestCase().
    void open(const QUrl &url) { opened.append(url); }
};

// Counts the key releases delivered to the object it filters.
class KeyReleaseCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only counted, never swallowed: the base class lets it go on to the watched
        // object.
        if (event->type() == QEvent::KeyRelease)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

namespace {

// Each call draws a new UUID, so two surveys with the same path are still different ones. A test
// that needs the same survey twice keeps the object, as participate() does. The https scheme
// matters too: it is the one UrlRecorder is registered for.
SurveyInfo survey(const QString &path = QStringLiteral("/survey"))
{
    SurveyInfo info;
    info.setUuid(QUuid::createUuid());
    info.setUrl(QUrl(QStringLiteral("https://surveys.example.org") + path));
    return info;
}

// The invitation the popup shows: title, message and action text.
QStringList shownTexts(const NotificationPopup &popup)
{
    // The button's raw text keeps the & that marks its mnemonic, so the expected lists spell it
    // out. The action text must stay last: droppedInvitations() tells the two invitations apart by
    // it.
    return { popup.findChild<QLabel *>(QStringLiteral("title"))->text(),
             popup.findChild<QLabel *>(QStringLiteral("message"))->text(),
             popup.findChild<QPushButton *>(QStringLiteral("actionButton"))->text() };
}

QPushButton *actionButton(const NotificationPopup &popup)
{
    return popup.findChild<QPushButton *>(QStringLiteral("actionButton"));
}

// Null as long as the popup has never slid in: followsWithoutSlide() and withoutParent() rely on
// that.
QPropertyAnimation *animationOf(const NotificationPopup &popup)
{
    return popup.findChild<QPropertyAnimation *>();
}

// Calls the provider's method by name through the meta-object system. The direct connection runs
// it before returning, so the callers can look at the popup on the next line. The result stays
// false if the call itself fails.
bool offerSurvey(Provider *provider, const SurveyInfo &info)
{
    bool offered = false;
    QMetaObject::invokeMethod(provider, "selectSurvey", Qt::DirectConnection, Q_RETURN_ARG(bool, offered),
                              Q_ARG(Ambrix::SurveyInfo, info));
    return offered;
}

} // namespace

// Each test function, and each of its data rows, runs against a new window, popup and provider
// from init(). Only the recorder that plays the browser lives through the whole run.
class tst_NotificationPopup : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so settings that are read at
    // startup can still be made here.
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void droppedInvitations();
    void slideIn_data();
    void slideIn();
    void followsTheWindow();
    void followsWithoutSlide();
    void participate();
    void contribute_data();
    void contribute();
    void hidingWithoutAction_data();
    void hidingWithoutAction();
    void withoutParent();
    void accessibleNames();
    void typingGoesOn();
    void reachedByKeyboard_data();
    void reachedByKeyboard();

private:
    // Owns the line edit and the popup as child widgets. m_work and m_popup are plain pointers
    // into it, valid from init() until cleanup() resets the window.
    std::unique_ptr<QWidget> m_window;
    // Where the user is typing when the popup appears.
    QLineEdit *m_work = nullptr;
    // Owned here, not by the popup, which is only handed the raw pointer.
    std::unique_ptr<Provider> m_provider;
    NotificationPopup *m_popup = nullptr;
    UrlRecorder m_browser;
};

void tst_NotificationPopup::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    // texts() clears this name for some rows and sets the same one again.
    QCoreApplication::setApplicationName(QStringLiteral("tst_notificationpopup"));
    // From here on QDesktopServices hands https addresses to m_browser and starts no real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
}

void tst_NotificationPopup::cleanupTestCase()
{
    // The handler is registered for the whole process, while m_browser goes away with the test
    // object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void tst_NotificationPopup::init()
{
    // Set anew for each test because texts() changes it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    // Made before the popup: Qt's tab order follows the order of creation, and reachedByKeyboard()
    // tabs from here into the popup.
    m_work = new QLineEdit(m_window.get());
    m_popup = new NotificationPopup(m_window.get());
    m_provider = newProvider({ Provider::BasicSystemInformation });
    // Tests such as participate() offer one survey right after another, so no waiting time between
    // surveys may get in the way.
    m_provider->setSurveyInterval(0);
    m_popup->setFeedbackProvider(m_provider.get());
    m_window->show();
    // Keyboard focus needs an active window. Without the wait QApplication::focusWidget() could
    // still be null when a test sends keys to it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_work->setFocus();
    m_browser.opened.clear();
}

void tst_NotificationPopup::cleanup()
{
    // The window goes first and takes the popup along, so the popup never outlives the provider it
    // was given.
    m_window.reset();
    m_provider.reset();
    // Undoes the right-to-left row of slideIn(). It belongs here because cleanup() also runs after
    // a failed test.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void tst_NotificationPopup::texts_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("forSurvey");
    // Title, message and action text, in the order shownTexts() returns them.
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("encouragement") << QStringLiteral("Sketcher") << false
                                   << QStringList{ QStringLiteral("Help us make Sketcher better!"),
                                                   QStringLiteral("You can help us improve Sketcher: share statistics and take part in surveys."),
                                                   QStringLiteral("&Contribute\u2026") };
    QTest::newRow("encouragement without name")
        << QString() << false
        << QStringList{ QStringLiteral("Help us make this application better!"),
                        QStringLiteral("You can help us improve this application: share statistics and take part in surveys."),
                        QStringLiteral("&Contribute\u2026") };
    QTest::newRow("survey") << QStringLiteral("Sketcher") << true
                            << QStringList{ QStringLiteral("We are looking for your feedback!"),
                                            QStringLiteral("We would like a few minutes of your time to provide feedback about Sketcher in a survey."),
                                            QStringLiteral("&Participate") };
    QTest::newRow("survey without name")
        << QString() << true
        << QStringList{ QStringLiteral("We are looking for your feedback!"),
                        QStringLiteral("We would like a few minutes of your time to provide feedback about this application in a survey."),
                        QStringLiteral("&Participate") };
    // A name that looks like a placeholder is not expanded again.
    QTest::newRow("name with %1") << QStringLiteral("Tool %2") << false
                                  << QStringList{ QStringLiteral("Help us make Tool %2 better!"),
                                                  QStringLiteral("You can help us improve Tool %2: share statistics and take part in surveys."),
                                                  QStringLiteral("&Contribute\u2026") };
}

void tst_NotificationPopup::texts()
{
    QFETCH(QString, displayName);
    QFETCH(bool, forSurvey);
    QFETCH(QStringList, texts);

    QGuiApplication::setApplicationDisplayName(displayName);
    // Qt falls back to the application name for an empty display name.
    if (displayName.isEmpty())
        QCoreApplication::setApplicationName(QString());
    // The popup is a child made before its window was shown, which would normally appear along
    // with it. It has to stay hidden until an invitation comes.
    QVERIFY(!m_popup->isVisible());
    if (forSurvey)
        QVERIFY(offerSurvey(m_provider.get(), survey()));
    else
        Q_EMIT m_provider->showEncouragementMessage();
    // Put back before the checks, since a failing one leaves the function at once. The popup must
    // therefore have settled its texts when the invitation arrived: the rows without a name still
    // expect "this application" below.
    QCoreApplication::setApplicationName(QStringLiteral("tst_notificationpopup"));

    QVERIFY(m_popup->isVisible());
    QCOMPARE(shownTexts(*m_popup), texts);
    // Appearing must not take the focus away from the line edit.
    QCOMPARE(QApplication::focusWidget(), m_work);
}

void tst_NotificationPopup::droppedInvitations()
{
    Q_EMIT m_provider->showEncouragementMessage();
    const QStringList encouragement = shownTexts(*m_popup);
    // The provider still reports the survey as offered. It is the popup that ignores it, because
    // an invitation is already showing.
    QVERIFY(offerSurvey(m_provider.get(), survey()));
    QCOMPARE(shownTexts(*m_popup), encouragement);

    m_popup->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QVERIFY(!m_popup->isVisible());
    // Once closed, the popup takes the next invitation again.
    QVERIFY(offerSurvey(m_provider.get(), survey()));
    QVERIFY(m_popup->isVisible());
    QCOMPARE(shownTexts(*m_popup).last(), QStringLiteral("&Participate"));

    // And an encouragement while a survey is offered is dropped as well.
    Q_EMIT m_provider->showEncouragementMessage();
    QCOMPARE(shownTexts(*m_popup).last(), QStringLiteral("&Participate"));
}

void tst_NotificationPopup::slideIn_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void tst_NotificationPopup::slideIn()
{
    QFETCH(Qt::LayoutDirection, direction);
    QGuiApplication::setLayoutDirection(direction);

    // The signal is handled before emit returns, so the checks below see the popup before the
    // slide has moved it.
    Q_EMIT m_provider->showEncouragementMessage();
    QCOMPARE(m_popup->size(), m_popup->sizeHint());
    // The popup belongs in the bottom corner at the end of the reading direction. In a 640 wide
    // window a popup 300 wide would sit at x = 340 from left to right, and at x = 0 from right to
    // left. The x stays the same for the whole slide; only y changes.
    const int x = direction == Qt::LeftToRight ? m_window->width() - m_popup->width() : 0;
    // Starts just out of sight, below the window's bottom edge.
    QCOMPARE(m_popup->pos(), QPoint(x, m_window->height()));
    QPropertyAnimation *animation = animationOf(*m_popup);
    QVERIFY(animation);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    QCOMPARE(animation->duration(), 100);
    QCOMPARE(animation->easingCurve().type(), QEasingCurve::InQuad);

    // The slide takes 100 ms; the limit of a full second leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 1000);
    QCOMPARE(m_popup->pos(), QPoint(x, m_window->height() - m_popup->height()));
    // QRect::bottom() is top + height - 1, so in a window 480 high both sides are 479: the last
    // pixel row of the popup is the last one of the window.
    QCOMPARE(m_popup->geometry().bottom(), m_window->rect().bottom());

    // The next show reuses the animation.
    m_popup->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QVERIFY(offerSurvey(m_provider.get(), survey()));
    QCOMPARE(m_popup->findChildren<QPropertyAnimation *>().size(), 1);
}

void tst_NotificationPopup::followsTheWindow()
{
    Q_EMIT m_provider->showEncouragementMessage();
    QPropertyAnimation *animation = animationOf(*m_popup);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);

    // Resized during the slide: the slide heads for the new corner.
    m_window->resize(800, 560);
    // The resize neither stops the slide nor finishes it early.
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    const QPoint corner(800 - m_popup->width(), 560 - m_popup->height());
    // The target changes inside the running animation. With the old one the popup would come to
    // rest at the corner of the 640x480 window.
    QCOMPARE(animation->endValue().toPoint(), corner);
    QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 1000);
    QCOMPARE(m_popup->pos(), corner);

    // Resized at rest: it moves at once.
    m_window->resize(700, 400);
    // No event loop runs between the resize and this check, so the popup must move while the
    // resize is being delivered.
    QCOMPARE(m_popup->pos(), QPoint(700 - m_popup->width(), 400 - m_popup->height()));
}

void tst_NotificationPopup::followsWithoutSlide()
{
    // Shown directly and not through an invitation, so no slide has started and no animation
    // exists. Following the window has to work without one.
    m_popup->show();
    // An invitation brings the popup to its size hint, as slideIn() checks; here the test does it.
    m_popup->resize(m_popup->sizeHint());
    QVERIFY(!animationOf(*m_popup));
    m_window->resize(500, 300);
    QCOMPARE(m_popup->pos(), QPoint(500 - m_popup->width(), 300 - m_popup->height()));
}

void tst_NotificationPopup::participate()
{
    const SurveyInfo offered = survey(QStringLiteral("/spring"));
    QVERIFY(offerSurvey(m_provider.get(), offered));
    actionButton(*m_popup)->click();

    // The handler is called within the click, so the address is already recorded.
    QCOMPARE(m_browser.opened, QList<QUrl>{ offered.url() });
    QVERIFY(!m_popup->isVisible());
    // The provider recorded the survey as taken: it is never offered again.
    QVERIFY(!offerSurvey(m_provider.get(), offered));
    // A refused survey must not bring the popup up either.
    QVERIFY(!m_popup->isVisible());
    // A different survey still gets through: the refusal concerns the one that was taken, not
    // surveys as such.
    QVERIFY(offerSurvey(m_provider.get(), survey(QStringLiteral("/autumn"))));
    QVERIFY(m_popup->isVisible());
}

void tst_NotificationPopup::contribute_data()
{
    QTest::addColumn<bool>("accept");
    // The popup hides however the dialog ends, so both rows share the same expectations.
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void tst_NotificationPopup::contribute()
{
    QFETCH(bool, accept);

    Q_EMIT m_provider->showEncouragementMessage();
    QString dialogName;
    QObject *dialogParent = nullptr;
    Provider *dialogProvider = nullptr;
    bool popupVisibleMeanwhile = false;
    // Set up before the click, which returns only when the dialog is closed. The lambda just takes
    // notes: a failing QVERIFY in it would leave the lambda alone, before the dialog is closed,
    // and not the test function.
    auto seen = AmbrixTest::whenModal([&](QWidget *modal) {
        dialogName = modal->objectName();
        dialogParent = modal->parent();
        if (auto *page = modal->findChild<FeedbackConfigWidget *>())
            dialogProvider = page->feedbackProvider();
        popupVisibleMeanwhile = m_popup->isVisible();
        auto *dialog = qobject_cast<QDialog *>(modal);
        // Closing the dialog here is what lets the click below return.
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    actionButton(*m_popup)->click();

    // Tells a dialog that never opened from one with the wrong contents.
    QVERIFY(*seen);
    QCOMPARE(dialogName, QStringLiteral("Ambrix__FeedbackConfigDialog"));
    QCOMPARE(dialogParent, m_popup);
    QCOMPARE(dialogProvider, m_provider.get());
    // The popup stays up behind the dialog and hides only after it.
    QVERIFY(popupVisibleMeanwhile);
    QVERIFY(!m_popup->isVisible());
    // The dialog is the popup's child, so one left behind would stay until the popup itself is
    // destroyed.
    QVERIFY(!m_popup->findChild<FeedbackConfigDialog *>());
    QVERIFY(m_browser.opened.isEmpty());
}

void tst_NotificationPopup::hidingWithoutAction_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close button") << QStringLiteral("close");
    // The test compares only with "escape" and "close"; this value takes its last branch.
    QTest::newRow("close button by keyboard") << QStringLiteral("keyboard close");
}

void tst_NotificationPopup::hidingWithoutAction()
{
    QFETCH(QString, how);

    QVERIFY(offerSurvey(m_provider.get(), survey()));
    // Escape has to start inside the popup, and the step back with Backtab starts from this
    // button.
    actionButton(*m_popup)->setFocus();
    auto *closeButton = m_popup->findChild<QPushButton *>(QStringLiteral("closeButton"));
    // The window never sees a key release that reached the popup.
    KeyReleaseCounter windowReleases;
    // keyClick() sends a press and then a release, and a key event that a widget does not accept
    // travels on to its parent. A release the popup let through would be counted here.
    m_window->installEventFilter(&windowReleases);
    if (how == QLatin1String("escape")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        QTest::mouseClick(closeButton, Qt::LeftButton);
    } else {
        // The close button comes right before the action button in the tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), closeButton);
        // A button reacts to Space when the key is released, so the popup hides in the middle of
        // handling that release.
        QTest::keyClick(closeButton, Qt::Key_Space);
    }

    QVERIFY(!m_popup->isVisible());
    QCOMPARE(windowReleases.count, 0);
    QVERIFY(m_browser.opened.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_NotificationPopup::withoutParent()
{
    // Announced before the popup is made, so the warning is caught whenever it comes. The test
    // also fails if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("needs a parent")));
    NotificationPopup orphan(nullptr);
    orphan.setFeedbackProvider(m_provider.get());
    // Both popups listen to this provider, so both get the signal.
    Q_EMIT m_provider->showEncouragementMessage();
    QVERIFY(!orphan.isVisible());
    QVERIFY(!animationOf(orphan));
    // The popup in the window took it.
    QVERIFY(m_popup->isVisible());
}

void tst_NotificationPopup::accessibleNames()
{
    Q_EMIT m_provider->showEncouragementMessage();
    const auto nameOf = [&](const char *object) {
        // The result is null when there is no widget or no interface for it. The substitute text
        // then makes the comparison fail readably instead of crashing.
        QAccessibleInterface *face =
            QAccessible::queryAccessibleInterface(m_popup->findChild<QWidget *>(QLatin1String(object)));
        return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
    };
    QCOMPARE(nameOf("closeButton"), QStringLiteral("Close"));
    // Without the & that the button's own text has: the mnemonic marker is not part of the spoken
    // name.
    QCOMPARE(nameOf("actionButton"), QStringLiteral("Contribute\u2026"));

    // The popup itself is a notification that says its title and message.
    QAccessibleInterface *popup = QAccessible::queryAccessibleInterface(m_popup);
    QCOMPARE(popup->role(), QAccessible::Notification);
    QCOMPARE(popup->text(QAccessible::Name), QStringLiteral("Help us make Sketcher better!"));
    QCOMPARE(popup->text(QAccessible::Description),
             QStringLiteral("You can help us improve Sketcher: share statistics and take part in surveys."));
}

// Keys typed while the popup slides in still go to the user's work: Space
// does not open the dialog, Enter presses nothing.
void tst_NotificationPopup::typingGoesOn()
{
    Q_EMIT m_provider->showEncouragementMessage();
    QVERIFY(m_popup->isVisible());
    // The focus widget is looked up when the keys are sent, so they would land on the popup if it
    // had taken the focus. The text in m_work would then come out different.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a b"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_work->text(), QStringLiteral("a b"));
    QVERIFY(m_popup->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_NotificationPopup::reachedByKeyboard_data()
{
    QTest::addColumn<bool>("forSurvey");
    QTest::addColumn<QString>("how");
    QTest::newRow("tab, encouragement") << false << QStringLiteral("tab");
    QTest::newRow("tab, survey") << true << QStringLiteral("tab");
    QTest::newRow("mnemonic, encouragement") << false << QStringLiteral("mnemonic");
    QTest::newRow("mnemonic, survey") << true << QStringLiteral("mnemonic");
}

void tst_NotificationPopup::reachedByKeyboard()
{
    QFETCH(bool, forSurvey);
    QFETCH(QString, how);

    if (forSurvey)
        QVERIFY(offerSurvey(m_provider.get(), survey()));
    else
        Q_EMIT m_provider->showEncouragementMessage();
    // Only the encouragement opens a dialog.
    auto seen = forSurvey ? std::make_shared<bool>(false) : AmbrixTest::whenModal([](QWidget *) {});

    if (how == QLatin1String("tab")) {
        // From the user's work, Tab reaches the popup's buttons, the action among them.
        QList<QWidget *> visited;
        // Four Tabs at most, so an action button that cannot be reached ends in the failed
        // comparison below and not in an endless loop.
        for (int i = 0; i < 4 && QApplication::focusWidget() != actionButton(*m_popup); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        QCOMPARE(QApplication::focusWidget(), actionButton(*m_popup));
        QVERIFY(visited.contains(m_popup->findChild<QPushButton *>(QStringLiteral("closeButton"))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        QTest::keyClick(m_work, forSurvey ? Qt::Key_P : Qt::Key_C, Qt::AltModifier);
    }
    // A mnemonic presses the button with an animated click that finishes a moment later, so the
    // result has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!m_popup->isVisible(), 5000);
    QCOMPARE(m_browser.opened.size(), forSurvey ? 1 : 0);
    // The encouragement must have opened its dialog. For a survey the flag is a plain false that
    // nothing changes.
    QCOMPARE(*seen, !forSurvey);
}

// The moc output is included below because UrlRecorder and the test class declare Q_OBJECT in a
// .cpp file and not in a header.
QTEST_MAIN(tst_NotificationPopup)
#include "tst_notificationpopup.moc"
