// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>

#include "auditlogbrowserdialog_p.h"

#include "widgettestsupport.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

using namespace Ambrix;

// The screens in German, from the library's own catalogue in the build tree:
// the forms' texts and the code's texts land in the contexts the catalogue has.
class tst_WidgetTranslations : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateWidgetTest("de_DE.UTF-8", AMBRIX_TEST_DATA_DIR); }

private Q_SLOTS:
    void german_data();
    void german();
};

void tst_WidgetTranslations::german_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });

    FeedbackConfigDialog dialog;
    const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::newRow("dialog title") << dialog.windowTitle() << QStringLiteral("Feedback-Einstellungen");
    QTest::newRow("contribute") << buttons->button(QDialogButtonBox::Ok)->text() << QStringLiteral("Mitmachen!");
    QTest::newRow("page heading") << dialog.findChild<QLabel *>(QStringLiteral("label"))->text()
                                  << QStringLiteral("Statistiken beitragen");
    QTest::newRow("raw data tool tip")
        << dialog.findChild<QPushButton *>(QStringLiteral("rawTelemetryButton"))->toolTip()
        << QStringLiteral("Die Rohdaten anzeigen, die geteilt werden.");

    QWidget window;
    auto *popup = new NotificationPopup(&window);
    popup->setFeedbackProvider(provider.get());
    Q_EMIT provider->showEncouragementMessage();
    QTest::newRow("popup title") << popup->findChild<QLabel *>(QStringLiteral("title"))->text()
                                 << QStringLiteral("Helfen Sie uns, Sketcher zu verbessern!");
    QTest::newRow("popup action") << popup->findChild<QPushButton *>(QStringLiteral("actionButton"))->text()
                                  << QStringLiteral("Mitmachen \u2026");

    AuditLogBrowserDialog browser(nullptr);
    QTest::newRow("browser label") << browser.findChild<QLabel *>(QStringLiteral("label"))->text()
                                   << QStringLiteral("Da&tenübermittlung:");
    QTest::newRow("delete log") << browser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Discard)->text()
                                << QStringLiteral("Protokoll löschen");

    QTest::newRow("style source") << StyleInfoSource().name() << QStringLiteral("Anwendungsstil");
}

void tst_WidgetTranslations::german()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

QTEST_MAIN(tst_WidgetTranslations)
#include "tst_widgettranslations.moc"
