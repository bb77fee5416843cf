// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/FeedbackConfigWidget>

#include "testenvironment.h"
#include "widgettestsupport.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTextBrowser>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Ambrix;
using AmbrixTest::newProvider;

namespace {

QPushButton *button(const QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    // The dialog must contain the "buttonBox" child and the box the requested button, because
    // callers use the result without a check.
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
}

// The name has to match the object name of the slider exactly; any other name gives null, which
// the callers would dereference.
QSlider *slider(const QDialog &dialog, const char *name)
{
    return dialog.findChild<QSlider *>(QLatin1String(name));
}

// Which of the two buttons shows: "contribute", "decline" or "both".
QString shownButtons(const QDialog &dialog)
{
    // isHidden() reports an explicit hide, while isVisible() is also false for every child of a
    // dialog that has not been shown. buttonVisibility reads the buttons without showing the
    // dialog, so isVisible() would answer "none" there.
    const bool ok = !button(dialog, QDialogButtonBox::Ok)->isHidden();
    const bool close = !button(dialog, QDialogButtonBox::Close)->isHidden();
    // No test expects "none"; it is there so that a failed comparison names that state.
    return ok && close ? QStringLiteral("both") : ok ? QStringLiteral("contribute") : close ? QStringLiteral("decline") : QStringLiteral("none");
}

// A user's provider with two levels to offer and the choice stored earlier.
std::unique_ptr<Provider> storedChoice(Provider::TelemetryMode mode, int interval)
{
    // Two levels are offered, so the telemetry slider runs from 0 to 2 and a stored
    // BasicUsageStatistics stands at 2.
    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics });
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(interval);
    // The caller owns the provider. The dialog gets a plain pointer to it, so the tests declare
    // the provider first and it outlives the dialog.
    return provider;
}

} // namespace

// The tests bind a provider of their own to a dialog, move the sliders and look at two things:
// which button shows, and what reaches the provider when the dialog closes. With both sliders at 0
// the declining button shows, with either above 0 the contributing one. Slider moves stay in the
// dialog until a button is pressed, and pressing either button stores the choice, while Escape
// drops it.
class tst_FeedbackConfigDialog : public QObject
{
    Q_OBJECT

public:
    // This runs before QTEST_MAIN creates the application, and so before the first widget or
    // provider.
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void initTestCase();

    void buttonTexts();
    void buttonVisibility_data();
    void buttonVisibility();
    void storing_data();
    void storing();
    void escapeStoresNothing();
    void acceptWithoutProvider();
    void keyboardOnly();
    void tabOrder_data();
    void tabOrder();
    void keysThatClose_data();
    void keysThatClose();
};

void tst_FeedbackConfigDialog::initTestCase()
{
    // QSettings derives its location from the organization and application names, so they are set
    // before a test makes a provider.
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_feedbackconfigdialog"));
}

void tst_FeedbackConfigDialog::buttonTexts()
{
    FeedbackConfigDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Feedback Settings"));
    QCOMPARE(button(dialog, QDialogButtonBox::Ok)->text(), QStringLiteral("&Contribute!"));
    QCOMPARE(button(dialog, QDialogButtonBox::Close)->text(), QStringLiteral("&No, I do not want to contribute."));
    // Without a provider there is no stored choice to pick a button by, so both stay in view.
    QCOMPARE(shownButtons(dialog), QStringLiteral("both"));
}

void tst_FeedbackConfigDialog::buttonVisibility_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("interval");
    // Binding the same provider more than once must leave the button rule working; the last row
    // does so.
    QTest::addColumn<int>("setProviderTimes");
    // Slider moves, each "telemetrySlider=N" or "surveySlider=N", with the buttons shown after each.
    QTest::addColumn<QStringList>("moves");
    // The two lists run in parallel: entry i here belongs to move i, so both need the same length.
    QTest::addColumn<QStringList>("shown");

    // An interval of -1 stands for no surveys. This row has no moves and checks just the state
    // after loading.
    QTest::newRow("nothing shared") << Provider::NoTelemetry << -1 << 1 << QStringList{} << QStringList{};
    // Survey position 1 is enough to contribute with telemetry still at 0. Going back to 0 leaves
    // both sliders at nothing, so the declining button returns.
    QTest::newRow("surveys count") << Provider::NoTelemetry << -1 << 1
                                   << QStringList{ QStringLiteral("surveySlider=1"), QStringLiteral("surveySlider=0") }
                                   << QStringList{ QStringLiteral("contribute"), QStringLiteral("decline") };
    QTest::newRow("telemetry counts") << Provider::NoTelemetry << -1 << 1
                                      << QStringList{ QStringLiteral("telemetrySlider=2"), QStringLiteral("telemetrySlider=0") }
                                      << QStringList{ QStringLiteral("contribute"), QStringLiteral("decline") };
    // The stored mode puts the telemetry slider at 2. Moving it to 0 leaves nothing shared, as
    // surveys are off too, and survey position 2 then brings the contributing button back.
    QTest::newRow("loaded choice") << Provider::BasicUsageStatistics << -1 << 1
                                   << QStringList{ QStringLiteral("telemetrySlider=0"), QStringLiteral("surveySlider=2") }
                                   << QStringList{ QStringLiteral("decline"), QStringLiteral("contribute") };
    // Interval 0 is a choice to take part in surveys, so the dialog opens with the contributing
    // button although telemetry is off.
    QTest::newRow("provider set twice") << Provider::NoTelemetry << 0 << 2
                                        << QStringList{ QStringLiteral("surveySlider=0"), QStringLiteral("telemetrySlider=1") }
                                        << QStringList{ QStringLiteral("decline"), QStringLiteral("contribute") };
}

void tst_FeedbackConfigDialog::buttonVisibility()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, interval);
    QFETCH(int, setProviderTimes);
    QFETCH(QStringList, moves);
    QFETCH(QStringList, shown);

    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics });
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(interval);
    FeedbackConfigDialog dialog;
    for (int i = 0; i < setProviderTimes; ++i)
        dialog.setFeedbackProvider(provider.get());
    // Either half is enough to contribute. The interval is compared with >= 0 because 0 asks for
    // surveys at any time and just negative values turn them off.
    const bool contributes = mode != Provider::NoTelemetry || interval >= 0;
    // This is checked before a slider is moved, so the button has to be right from loading the
    // provider alone.
    QCOMPARE(shownButtons(dialog), contributes ? QStringLiteral("contribute") : QStringLiteral("decline"));

    for (int i = 0; i < moves.size(); ++i) {
        // A move such as "surveySlider=1" splits into the object name of the slider and the
        // position 1.
        const QStringList move = moves.at(i).split(QLatin1Char('='));
        slider(dialog, move.first().toLatin1().constData())->setValue(move.last().toInt());
        QCOMPARE(shownButtons(dialog), shown.at(i));
    }
}

void tst_FeedbackConfigDialog::storing_data()
{
    QTest::addColumn<Provider::TelemetryMode>("initialMode");
    QTest::addColumn<int>("initialInterval");
    QTest::addColumn<int>("telemetryPosition");
    QTest::addColumn<int>("surveyPosition");
    QTest::addColumn<Provider::TelemetryMode>("storedMode");
    QTest::addColumn<int>("storedInterval");

    QTest::newRow("declining as it was") << Provider::NoTelemetry << -1 << 0 << 0 << Provider::NoTelemetry << -1;
    // Both sliders go to 0, so the stored mode and the interval of 90 must be replaced by
    // NoTelemetry and -1; closing with the declining button has to write these, not leave the old
    // choice.
    QTest::newRow("declining after sharing") << Provider::BasicUsageStatistics << 90 << 0 << 0
                                             << Provider::NoTelemetry << -1;
    // Position 2 is the second of the two offered levels, and survey position 1 stands for every
    // 90 days.
    QTest::newRow("contributing") << Provider::NoTelemetry << -1 << 2 << 1 << Provider::BasicUsageStatistics << 90;
    // Survey position 2 is stored as interval 0, which counts as contributing even with telemetry
    // off.
    QTest::newRow("surveys only") << Provider::NoTelemetry << -1 << 0 << 2 << Provider::NoTelemetry << 0;
}

void tst_FeedbackConfigDialog::storing()
{
    QFETCH(Provider::TelemetryMode, initialMode);
    QFETCH(int, initialInterval);
    QFETCH(int, telemetryPosition);
    QFETCH(int, surveyPosition);
    QFETCH(Provider::TelemetryMode, storedMode);
    QFETCH(int, storedInterval);

    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics });
    provider->setTelemetryMode(initialMode);
    provider->setSurveyInterval(initialInterval);
    // The identifier is kept so that a second provider can look up the same stored settings at the
    // end.
    const QString product = provider->productIdentifier();

    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    slider(dialog, "telemetrySlider")->setValue(telemetryPosition);
    slider(dialog, "surveySlider")->setValue(surveyPosition);
    // Moving the sliders alone must not write to the provider; the new mode arrives with the
    // button press.
    QVERIFY(provider->telemetryMode() == initialMode);

    const bool contributes = storedMode != Provider::NoTelemetry || storedInterval >= 0;
    // The button is chosen from the expected result, and the check that follows confirms that the
    // dialog shows this one.
    QPushButton *visible = button(dialog, contributes ? QDialogButtonBox::Ok : QDialogButtonBox::Close);
    QVERIFY(visible->isVisible());
    QTest::mouseClick(visible, Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    // Declining is accepted as well: the Close button stores a choice here, so its result is not
    // Rejected.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(provider->telemetryMode(), storedMode);
    QCOMPARE(provider->surveyInterval(), storedInterval);

    // Stored for good: a provider of the same product reads it back.
    Provider reread;
    // Setting the identifier is what connects this new provider to the settings stored above, so
    // its values come from storage and not from the first object.
    reread.setProductIdentifier(product);
    QCOMPARE(reread.telemetryMode(), storedMode);
    QCOMPARE(reread.surveyInterval(), storedInterval);
}

void tst_FeedbackConfigDialog::escapeStoresNothing()
{
    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics });
    // The spies are attached after newProvider() has set the provider up, so they count just what
    // the dialog causes.
    QSignalSpy modeChanged(provider.get(), &Provider::telemetryModeChanged);
    QSignalSpy intervalChanged(provider.get(), &Provider::surveyIntervalChanged);

    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Both sliders leave their loaded positions, so there is a changed choice that Escape has to
    // drop.
    slider(dialog, "telemetrySlider")->setValue(2);
    slider(dialog, "surveySlider")->setValue(2);
    QTest::keyClick(&dialog, Qt::Key_Escape);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(provider->telemetryMode(), Provider::NoTelemetry);
    QCOMPARE(provider->surveyInterval(), -1);
    // A count of 0 also rules out that the dialog wrote the new choice and then put the old one
    // back, which the two values alone would not show.
    QCOMPARE(modeChanged.count(), 0);
    QCOMPARE(intervalChanged.count(), 0);
}

void tst_FeedbackConfigDialog::acceptWithoutProvider()
{
    FeedbackConfigDialog dialog;
    dialog.show();
    // Both buttons are shown without a provider, so Ok can be clicked. There is nowhere to store a
    // choice, and the dialog still closes as accepted.
    QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Everything the dialog offers is reachable and usable with the keyboard.
void tst_FeedbackConfigDialog::keyboardOnly()
{
    // Three levels are offered, so the telemetry slider ends at position 3, the value that the End
    // key has to reach.
    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                  Provider::DetailedUsageStatistics });
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // Tabs forward to the named control; fails after a full round without it.
    const auto tabTo = [&](const QString &name) {
        // The name is compared before Tab is sent, so a control that already has the focus counts
        // as reached. The limit of 20 ends the search when the name does not turn up.
        for (int i = 0; i < 20; ++i) {
            if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
                return true;
            // Before any child has the focus there is no focus widget, and the key goes to the
            // dialog itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
        }
        return false;
    };

    QVERIFY(tabTo(QStringLiteral("telemetrySlider")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(slider(dialog, "telemetrySlider")->value(), 3);

    // This button belongs to the telemetry page, which shows once the slider has left 0, so it can
    // be reached now but not before the End key.
    QVERIFY(tabTo(QStringLiteral("rawTelemetryButton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto *details = dialog.findChild<QTextBrowser *>(QStringLiteral("telemetryDetails"));
    // The level moved to is not yet stored in the provider, so the expected payload names it
    // explicitly.
    QCOMPARE(details->toPlainText(),
             QString::fromUtf8(AmbrixTest::payloadOf(*provider, Provider::DetailedUsageStatistics)));

    QVERIFY(tabTo(QStringLiteral("auditLogLabel")));
    QVERIFY(tabTo(QStringLiteral("surveySlider")));
    // One step to the right goes from 0 to 1, which is stored as an interval of 90 below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(slider(dialog, "surveySlider")->value(), 1);

    // The visible button is the next stop; Enter on the dialog presses it too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // With telemetry and surveys both on, the declining button is hidden and Tab must skip it.
    QCOMPARE(QApplication::focusWidget(), button(dialog, QDialogButtonBox::Ok));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(provider->telemetryMode(), Provider::DetailedUsageStatistics);
    QCOMPARE(provider->surveyInterval(), 90);
}

void tst_FeedbackConfigDialog::tabOrder_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("interval");
    // This column holds the text of the one button that shows for the stored choice, which the
    // round uses to recognise it.
    QTest::addColumn<QString>("button");
    QTest::newRow("new user") << Provider::NoTelemetry << -1 << QStringLiteral("&No, I do not want to contribute.");
    QTest::newRow("returning user") << Provider::BasicUsageStatistics << 90 << QStringLiteral("&Contribute!");
}

// A full round of Tab, and one of Shift+Tab, stops at every control and at
// the one visible button, never at a hidden one, and gets out of the link.
void tst_FeedbackConfigDialog::tabOrder()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, interval);
    // This variable hides the button() helper inside the test, so the button is told apart by its
    // text.
    QFETCH(QString, button);

    const auto provider = storedChoice(mode, interval);
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The slider goes from 2 to 1 and not to 0, so the telemetry page with its two extra stops
    // stays in the round.
    if (mode != Provider::NoTelemetry)
        dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"))->setValue(1);

    // Presses the key until the focus is back where it started and returns the names of the stops.
    // The starting control is recorded when it is reached again, since its name is added before
    // the check that ends the loop. A focus caught in one control runs into the limit of 20, and
    // the names of the others are then absent from the result.
    const auto round = [&](Qt::Key key) {
        QStringList stops;
        QWidget *first = QApplication::focusWidget();
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *now = QApplication::focusWidget();
            // The prefix makes a stop at a hidden widget differ from every expected name, so it
            // shows up in the comparison.
            if (!now->isVisible())
                stops.append(QStringLiteral("hidden ") + now->objectName());
            else if (auto *pushButton = qobject_cast<QPushButton *>(now); pushButton && pushButton->text() == button)
                stops.append(QStringLiteral("button"));
            else
                stops.append(now->objectName());
            if (now == first)
                break;
        }
        // Rounds start at different controls and run in both directions, so the names are compared
        // as a sorted set. This tells which stops exist, not the order in which they come.
        stops.sort();
        stops.removeDuplicates();
        return stops;
    };
    QStringList expected{ QStringLiteral("auditLogLabel"), QStringLiteral("button"),
                          QStringLiteral("surveySlider"), QStringLiteral("telemetrySlider") };
    // These two controls are on the telemetry page and can take the focus just while something is
    // shared.
    if (mode != Provider::NoTelemetry)
        expected += { QStringLiteral("rawTelemetryButton"), QStringLiteral("telemetryDetails") };
    expected.sort();
    QCOMPARE(round(Qt::Key_Tab), expected);
    // The first round ends on the control where it began, so the way back starts from the same
    // place.
    QCOMPARE(round(Qt::Key_Backtab), expected);
}

void tst_FeedbackConfigDialog::keysThatClose_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Tells whether the key is expected to close the dialog and store the choice, or to leave it
    // open.
    QTest::addColumn<bool>("stores");
    const int none = Qt::NoModifier;
    const int alt = Qt::AltModifier;
    QTest::newRow("new user, Enter") << Provider::NoTelemetry << -1 << int(Qt::Key_Return) << none << true;
    // Alt+N is the mnemonic of the declining button, which is the visible one for a new user;
    // Alt+C in the next row belongs to the hidden button.
    QTest::newRow("new user, Alt+N") << Provider::NoTelemetry << -1 << int(Qt::Key_N) << alt << true;
    QTest::newRow("new user, Alt+C") << Provider::NoTelemetry << -1 << int(Qt::Key_C) << alt << false;
    QTest::newRow("returning user, Enter") << Provider::BasicUsageStatistics << 90 << int(Qt::Key_Return) << none << true;
    QTest::newRow("returning user, Alt+C") << Provider::BasicUsageStatistics << 90 << int(Qt::Key_C) << alt << true;
    // For a returning user the roles are swapped: the contributing button shows, so Alt+N must do
    // nothing.
    QTest::newRow("returning user, Alt+N") << Provider::BasicUsageStatistics << 90 << int(Qt::Key_N) << alt << false;
}

// Enter presses the visible button and so stores the choice; the hidden
// button's mnemonic does nothing.
void tst_FeedbackConfigDialog::keysThatClose()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, interval);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stores);

    const auto provider = storedChoice(mode, interval);
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Right after opening the first slider has the focus; move it as a user
    // would, so that storing is seen.
    QSlider *telemetry = dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"));
    if (mode != Provider::NoTelemetry)
        telemetry->setValue(1);
    // The spy starts after the stored choice has been set up, so it sees just the write made on
    // closing.
    QSignalSpy stored(provider.get(), &Provider::telemetryModeChanged);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A mnemonic presses its button after a short animation.
    if (stores)
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    else
        QTest::qWait(250);
    // In the rows that store nothing, the wait above gives an animated press time to take effect,
    // so a dialog that is still open means that the key was ignored.
    QCOMPARE(dialog.isVisible(), !stores);
    if (stores) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The widget can still be read after the dialog has closed, and its level must be the one
        // that was stored.
        QCOMPARE(provider->telemetryMode(), dialog.findChild<FeedbackConfigWidget *>()->telemetryMode());
        // A returning user went from position 2 to 1, which changes the mode and gives one signal.
        // A new user stays at 0, so storing NoTelemetry again changes nothing and gives none.
        QCOMPARE(stored.count(), mode != Provider::NoTelemetry ? 1 : 0);
    }
}

// Q_OBJECT in a .cpp file needs the moc output included after the class, as the last line does.
QTEST_MAIN(tst_FeedbackConfigDialog)
#include "tst_feedbackconfigdialog.moc"
