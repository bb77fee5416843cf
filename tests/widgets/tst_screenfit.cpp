// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AuditLogUiController>
#include <AmbrixWidgets/AuditLogBrowserDialog>
#include <AmbrixWidgets/FeedbackConfigDialog>

#include "loopbackhttpserver.h"
#include "widgettestsupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtTest/QTest>

using namespace Ambrix;

// The dialogs on a small screen: AMBRIX_TEST_SCREEN gives its size in device
// pixels (the offscreen platform makes one of that size, with window frames),
// QT_SCALE_FACTOR the scale. Whatever does not fit scrolls; the buttons and
// every control stay on the screen.
class tst_ScreenFit : public QObject
{
    Q_OBJECT

public:
    // The platform plugin is chosen when the application object is created, so its configuration
    // must be written before that.
    static void initMain()
    {
        AmbrixTest::isolateWidgetTest();
        // "640x480" gives the two parts 640 and 480. An unset variable gives a single empty part
        // and ends the run.
        const QList<QByteArray> size = qgetenv("AMBRIX_TEST_SCREEN").split('x');
        if (size.size() != 2)
            qFatal("AMBRIX_TEST_SCREEN must be WIDTHxHEIGHT");
        // Static, because QTemporaryDir deletes its folder when it is destroyed, and the file is
        // read only after this function has returned.
        static QTemporaryDir directory;
        const QString config = directory.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the screen configuration");
        // The two sizes go into the JSON as they stand, as numbers, so they must be plain digits.
        // Equal logical DPI values and a dpr of 1 leave QT_SCALE_FACTOR as the only scale.
        file.write(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0, "width": )" + size.at(0)
                   + R"(, "height": )" + size.at(1) + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        // Comes last, so that it replaces any platform set before.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }

private Q_SLOTS:
    void initTestCase();
    void configurationDialog_data();
    void configurationDialog();
    void auditLogBrowser();

private:
    // Not a slot, so Qt Test does not run it as a test of its own. A failed check in it marks the
    // test as failed but returns only to the caller.
    void verifyOnScreen(QDialog *dialog);
};

void tst_ScreenFit::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_screenfit"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    // In logical pixels, after scaling: a screen of 1280x720 at scale 2 is 640x360 here.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    qInfo("screen of %dx%d at scale %s", screen.width(), screen.height(), qgetenv("QT_SCALE_FACTOR").constData());
    // Smaller than either dialog as it is made.
    QVERIFY(screen.height() < 720);

    // A submission to this local server puts an entry into the audit log, so that
    // auditLogBrowser() has something to show. The server and the provider must live until the
    // wait below is over.
    AmbrixTest::LoopbackHttpServer server;
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    provider->setTelemetryMode(Provider::BasicSystemInformation);
    provider->setFeedbackServer(server.url(QStringLiteral("/")));
    provider->submit();
    // The submission finishes in the event loop, which this wait keeps running. Each try asks a
    // new controller, so no earlier answer is reused.
    QTRY_VERIFY_WITH_TIMEOUT(AuditLogUiController().hasLogEntries(), 10000);
}

void tst_ScreenFit::verifyOnScreen(QDialog *dialog)
{
    const QRect available = dialog->screen()->availableGeometry();
    // frameGeometry() includes the title bar and borders, which is why the screen configuration
    // turns window frames on. The message gives the frame's place and size, then the space
    // available.
    QVERIFY2(available.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *button : box->buttons()) {
        // A hidden button takes no part in the layout, so its position says nothing.
        if (button->isHidden())
            continue;
        // The buttons sit in a box inside the dialog, so their place is converted to the dialog's
        // coordinates first.
        const QRect onDialog(button->mapTo(dialog, QPoint(0, 0)), button->size());
        QVERIFY2(dialog->rect().contains(onDialog), qPrintable(button->text()));
    }
}

void tst_ScreenFit::configurationDialog_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("nothing shared") << 0;
    QTest::newRow("details shown") << 1;
}

void tst_ScreenFit::configurationDialog()
{
    QFETCH(int, position);

    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation, Provider::DetailedUsageStatistics });
    FeedbackConfigDialog dialog;
    dialog.setFeedbackProvider(provider.get());
    // Set before the dialog is shown, so that it opens with the page at its full content for this
    // position.
    dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"))->setValue(position);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    verifyOnScreen(&dialog);

    // Reaching the last control by keyboard scrolls it into view.
    auto *area = dialog.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    auto *last = dialog.findChild<QSlider *>(QStringLiteral("surveySlider"));
    // The walk starts near the top of the page, so the survey slider has to be scrolled to if it
    // does not fit.
    dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"))->setFocus();
    for (int i = 0; i < 10 && QApplication::focusWidget() != last; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), last);
    // Measured against the viewport, the visible part of the scroll area: the whole slider has to
    // be in view, not just its edge.
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    QVERIFY(area->viewport()->rect().contains(shown));
}

void tst_ScreenFit::auditLogBrowser()
{
    // Gets no provider; the log entry comes from the submission in initTestCase().
    AuditLogBrowserDialog browser;
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    verifyOnScreen(&browser);
}

QTEST_MAIN(tst_ScreenFit)
#include "tst_screenfit.moc"
