// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AuditLogUiController>

#include <AmbrixWidgets/AuditLogBrowserDialog>

#include "loopbackhttpserver.h"
#include "testenvironment.h"
#include "widgettestsupport.h"

#include <QtCore/QAbstractItemModel>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtTest/QTest>

using namespace Ambrix;

namespace {

// Passing the HTML through a QTextDocument gives the same plain form that a QTextBrowser returns
// from toPlainText(), so text from the controller and text from the view can be compared directly.
QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

QComboBox *entryBox(const QDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("logEntryBox"));
}

QTextBrowser *entryView(const QDialog &dialog)
{
    return dialog.findChild<QTextBrowser *>(QStringLiteral("logEntryView"));
}

// The dialog must hold a child named "buttonBox", since the result of findChild is used at once. A
// standard button that the box does not have comes back as null.
QPushButton *button(const QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
}

// What the controller renders for the entry in \a row of its list.
QString entryText(const AuditLogUiController &controller, int row)
{
    // The entry is looked up by the date and time that the model keeps under Qt::UserRole, not by
    // its position, so the row must be a valid one of this controller's list.
    const QModelIndex index = controller.logEntryModel()->index(row, 0);
    return plainText(controller.logEntry(index.data(Qt::UserRole).toDateTime()));
}

} // namespace

// The tests share one stored log of two entries. initTestCase fills it, and deleteLog and emptyLog
// fill it again at their end because they clear it. Qt Test runs the slots in the order of
// declaration, so the two refills are what later tests, down to showsWithoutController, count on
// when they expect two entries.
class tst_AuditLogBrowserDialog : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain before QTEST_MAIN creates the application object, so the isolation is
    // in place before any other part of the test runs.
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void initTestCase();

    void disabledUntilBound();
    void showsCurrentEntryWhenBound();
    void choosingAnotherEntry();
    void closeDeletesNothing();
    void mnemonic();
    void enterDeletesNothing_data();
    void enterDeletesNothing();
    void deletionAsksFirst_data();
    void deletionAsksFirst();
    void deleteLog();
    void emptyLog();
    void showsWithoutController();

private:
    void fillLog();
};

void tst_AuditLogBrowserDialog::initTestCase()
{
    // QSettings and QStandardPaths derive their locations from these two names, so both are set
    // before fillLog makes the first provider.
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_auditlogbrowserdialog"));
    fillLog();
}

// Two real submissions, so the log holds two entries.
void tst_AuditLogBrowserDialog::fillLog()
{
    AmbrixTest::LoopbackHttpServer server;
    auto provider = AmbrixTest::newProvider({});
    auto *source = new AmbrixTest::FixedSource(QStringLiteral("colour"), Provider::BasicSystemInformation,
                                               QVariantMap{ { QStringLiteral("value"), QStringLiteral("red") } });
    // The raw pointer stays in use after this call, because the value of the source is changed
    // between the two submissions.
    provider->addDataSource(source);
    provider->setTelemetryMode(Provider::BasicSystemInformation);
    provider->setFeedbackServer(server.url(QStringLiteral("/")));

    provider->submit();
    // Every poll makes a fresh controller, so the count does not come from a list made before the
    // submission. Waiting here keeps the first entry at "red": the value below changes only once
    // that entry is in the log.
    QTRY_VERIFY_WITH_TIMEOUT(AuditLogUiController().logEntryModel()->rowCount() == 1, 10000);
    // A different value makes the two entries render differently, which choosingAnotherEntry needs
    // to tell them apart.
    source->m_value = QVariantMap{ { QStringLiteral("value"), QStringLiteral("blue") } };
    provider->submit();
    QTRY_VERIFY_WITH_TIMEOUT(AuditLogUiController().logEntryModel()->rowCount() == 2, 10000);
}

void tst_AuditLogBrowserDialog::disabledUntilBound()
{
    AuditLogBrowserDialog dialog(nullptr);
    QVERIFY(!dialog.isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Submitted Data"));
    QCOMPARE(button(dialog, QDialogButtonBox::Discard)->text(), QStringLiteral("&Delete Log"));
    QCOMPARE(button(dialog, QDialogButtonBox::Close)->text(), QStringLiteral("&Close"));
    AuditLogUiController controller;
    dialog.setLogController(&controller);
    QVERIFY(dialog.isEnabled());
    // The log holds two entries here, so there is something to delete. With an empty log this
    // button stays disabled, as emptyLog checks.
    QVERIFY(button(dialog, QDialogButtonBox::Discard)->isEnabled());
}

void tst_AuditLogBrowserDialog::showsCurrentEntryWhenBound()
{
    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);

    QCOMPARE(entryBox(dialog)->count(), 2);
    const QString shown = entryView(dialog)->toPlainText();
    // The expected text is taken from the row that the box has selected, so the test holds
    // whichever of the two entries is listed first.
    QCOMPARE(shown, entryText(controller, entryBox(dialog)->currentIndex()));
    QVERIFY2(shown.contains(QLatin1String("colour")), qPrintable(shown));
}

void tst_AuditLogBrowserDialog::choosingAnotherEntry()
{
    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    // Focus and key presses depend on an active window; without this wait setFocus() below might
    // not have taken effect yet.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    const int first = entryBox(dialog)->currentIndex();
    // With two entries this is the row that is not selected: 0 gives 1, and 1 gives 0.
    const int other = first == 0 ? 1 : 0;
    // If both entries rendered alike, the comparisons below would pass whether or not the view had
    // changed.
    QVERIFY(entryText(controller, first) != entryText(controller, other));

    // Only the user's choice changes the view, not a change from code.
    entryBox(dialog)->setCurrentIndex(other);
    // The box now stands at the other row while the view still shows the first entry.
    QCOMPARE(entryView(dialog)->toPlainText(), entryText(controller, first));
    entryBox(dialog)->setCurrentIndex(first);

    entryBox(dialog)->setFocus();
    // Down raises the index and Up lowers it, so one key press goes from first to other. Unlike
    // setCurrentIndex(), a key press makes the combo box emit activated().
    QTest::keyClick(entryBox(dialog), other > first ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(entryBox(dialog)->currentIndex(), other);
    QCOMPARE(entryView(dialog)->toPlainText(), entryText(controller, other));
}

void tst_AuditLogBrowserDialog::closeDeletesNothing()
{
    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    QTest::mouseClick(button(dialog, QDialogButtonBox::Close), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A fresh controller is asked, so the count does not rest on the list held by the dialog's
    // controller.
    QCOMPARE(AuditLogUiController().logEntryModel()->rowCount(), 2);
}

void tst_AuditLogBrowserDialog::mnemonic()
{
    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    entryView(dialog)->setFocus();
    // The focus has to start outside the entry box, or the check after Alt+T would prove nothing.
    QCOMPARE(QApplication::focusWidget(), entryView(dialog));

    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), entryBox(dialog));
}

// Enter, wherever the focus is when it is pressed, closes the browser and
// leaves the log alone: "Close" is the default, "Delete Log" never is.
void tst_AuditLogBrowserDialog::enterDeletesNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("right after opening") << QString();
    QTest::newRow("entry list") << QStringLiteral("logEntryBox");
    QTest::newRow("entry view") << QStringLiteral("logEntryView");
}

void tst_AuditLogBrowserDialog::enterDeletesNothing()
{
    QFETCH(QString, focus);

    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The row without a name leaves the focus where the dialog put it on opening.
    if (!focus.isEmpty())
        dialog.findChild<QWidget *>(focus)->setFocus();
    QVERIFY(!button(dialog, QDialogButtonBox::Discard)->isDefault());
    // Should Enter ask to delete, the question is turned down and noted.
    bool asked = false;
    // The timer is set before the key press, because a message box would run its own event loop
    // and hold up the lines below. If no box opens, the timer fires during the wait for the dialog
    // to close, finds no message box and leaves asked at false.
    QTimer::singleShot(0, this, [&asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            box->reject();
        }
    });

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!asked);
    QCOMPARE(AuditLogUiController().logEntryModel()->rowCount(), 2);
}

// "Delete Log" asks first; its default answer, Enter or Escape keep the log.
void tst_AuditLogBrowserDialog::deletionAsksFirst_data()
{
    QTest::addColumn<int>("answerKey");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void tst_AuditLogBrowserDialog::deletionAsksFirst()
{
    QFETCH(int, answerKey);

    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QString question;
    bool defaultKeeps = false;
    // The handler is registered before the click, because click() does not return until the
    // question has been answered. The text and the default button are copied out while the box
    // still exists. If the modal widget is no message box, the question stays empty and the check
    // on its text fails.
    auto seen = AmbrixTest::whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        question = box->text();
        // The first operand keeps a box without a default button from being asked for the role of
        // null.
        defaultKeeps = box->defaultButton() && box->buttonRole(box->defaultButton()) == QMessageBox::RejectRole;
        QTest::keyClick(box, Qt::Key(answerKey));
    });
    button(dialog, QDialogButtonBox::Discard)->click();

    QVERIFY(*seen);
    QVERIFY2(question.contains(QLatin1String("cannot be undone")), qPrintable(question));
    QVERIFY(defaultKeeps);
    // Turning the question down leads back to the open dialog, with both entries kept.
    QVERIFY(dialog.isVisible());
    QCOMPARE(AuditLogUiController().logEntryModel()->rowCount(), 2);
}

void tst_AuditLogBrowserDialog::deleteLog()
{
    AuditLogUiController controller;
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    dialog.show();
    // The dialog is closed first, then the log goes.
    bool visibleWhenCleared = true;
    // The flag starts as true and is set from the dialog's visibility when the model resets. The
    // check below therefore fails both when the log is cleared under an open dialog and when no
    // reset is announced.
    connect(controller.logEntryModel(), &QAbstractItemModel::modelReset, this,
            [&] { visibleWhenCleared = dialog.isVisible(); });
    auto seen = AmbrixTest::whenModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        for (QAbstractButton *answer : box->buttons()) {
            // The answer is found by its role, so the test does not depend on the wording of the
            // button.
            if (box->buttonRole(answer) == QMessageBox::DestructiveRole)
                answer->click();
        }
    });
    QTest::mouseClick(button(dialog, QDialogButtonBox::Discard), Qt::LeftButton);

    QVERIFY(*seen);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!controller.hasLogEntries());
    QVERIFY(!visibleWhenCleared);
    // The first check asks the controller that did the deleting, this one a new controller, so the
    // entries must be gone for both.
    QVERIFY(!AuditLogUiController().hasLogEntries());
    fillLog();
}

void tst_AuditLogBrowserDialog::emptyLog()
{
    AuditLogUiController controller;
    // The log is emptied before the dialog gets the controller, so the dialog meets an empty log
    // when it is bound.
    controller.clear();
    QVERIFY(!controller.hasLogEntries());
    AuditLogBrowserDialog dialog(nullptr);
    dialog.setLogController(&controller);
    QVERIFY(dialog.isEnabled());
    QCOMPARE(entryView(dialog)->toPlainText(), QStringLiteral("No data has been sent at this point."));
    // An empty log turns off this one button and not the dialog, which can still be read and
    // closed.
    QVERIFY(!button(dialog, QDialogButtonBox::Discard)->isEnabled());
    QVERIFY(button(dialog, QDialogButtonBox::Close)->isEnabled());
    fillLog();
}

// An application's "What was sent" entry needs no controller of its own.
void tst_AuditLogBrowserDialog::showsWithoutController()
{
    AuditLogBrowserDialog dialog(nullptr);
    QVERIFY(!dialog.logController());
    dialog.show();
    // Showing the unbound dialog gives it a controller, which also enables it. A dialog that is
    // made but not shown stays without one, as the check above states.
    QVERIFY(dialog.logController());
    QVERIFY(dialog.isEnabled());
    QCOMPARE(entryBox(dialog)->count(), 2);
    QVERIFY(entryView(dialog)->toPlainText().contains(QLatin1String("colour")));
}

// The test class is declared in a .cpp file, so the moc output for it has to be included after the
// class.
QTEST_MAIN(tst_AuditLogBrowserDialog)
#include "tst_auditlogbrowserdialog.moc"
