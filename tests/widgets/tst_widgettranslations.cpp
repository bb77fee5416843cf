// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AuditLogUiController>
#include <AmbrixWidgets/AuditLogBrowserDialog>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/FeedbackConfigWidget>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>

#include "widgettestsupport.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

using namespace Ambrix;

namespace {

// The texts on the buttons of the next modal box that \a open brings up.
QStringList modalButtonTexts(const std::function<void()> &open)
{
    // The callback fills this list by reference while open() runs, so it has to outlive that call.
    QStringList texts;
    auto seen = AmbrixTest::whenModal([&texts](QWidget *modal) {
        for (const auto *button : modal->findChildren<QPushButton *>())
            texts.append(button->text());
        // The order of buttons in a box depends on the platform, so callers compare against a
        // sorted list.
        texts.sort();
    });
    open();
    // A box that did not appear leaves this marker in the list, so the comparison in the caller
    // fails with a readable reason and not with an empty list.
    if (!*seen)
        texts.append(QStringLiteral("<no modal box>"));
    return texts;
}

} // namespace

// The screens in the language of AMBRIX_TEST_LOCALE, from the library's own
// catalogue in the build tree: the forms' texts and the code's texts land in
// the contexts the catalogue has, Qt's standard buttons included.
class tst_WidgetTranslations : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it creates the application object, so the locale and data
    // directory are set up by the time the application starts.
    static void initMain() { AmbrixTest::isolateWidgetTest(AMBRIX_TEST_LOCALE, AMBRIX_TEST_DATA_DIR); }

private Q_SLOTS:
    void translated_data();
    void translated();
    void messageBoxes();
};

// The screens are built here and not in translated(): each row stores a copy of the text shown, so
// the widgets may be gone when the rows are compared.
void tst_WidgetTranslations::translated_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    // Any locale other than German is compared with the French texts, so a third language needs
    // another column in the row helper too.
    const bool german = QLocale().language() == QLocale::German;
    const auto row = [german](const char *name, const QString &shown, const char *de, const char *fr) {
        QTest::newRow(name) << shown << QString::fromUtf8(german ? de : fr);
    };

    // Set before the popup is filled, since its expected title contains this name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });

    FeedbackConfigDialog dialog;
    // Children are found by their object names here and below, so renaming one in a form means
    // changing it here as well.
    const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    row("dialog title", dialog.windowTitle(), "Feedback-Einstellungen", "Paramètres de retour d’information");
    row("contribute", buttons->button(QDialogButtonBox::Ok)->text(), "&Mitmachen!", "&Contribuer !");
    row("page heading", dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), "&Statistiken beitragen",
        "Partager des &statistiques");
    row("raw data tool tip", dialog.findChild<QPushButton *>(QStringLiteral("rawTelemetryButton"))->toolTip(),
        "Die Rohdaten anzeigen, die geteilt werden.", "Afficher les données brutes qui seront partagées.");

    QWidget window;
    // The window owns the popup. The provider is declared earlier than the window and is therefore
    // destroyed after both.
    auto *popup = new NotificationPopup(&window);
    popup->setFeedbackProvider(provider.get());
    // Emitting the provider's signal by hand brings up the popup's texts without meeting whatever
    // conditions the provider sets for it.
    Q_EMIT provider->showEncouragementMessage();
    row("popup title", popup->findChild<QLabel *>(QStringLiteral("title"))->text(),
        "Helfen Sie uns, Sketcher zu verbessern!", "Aidez-nous à améliorer Sketcher !");
    row("popup action", popup->findChild<QPushButton *>(QStringLiteral("actionButton"))->text(), "&Mitmachen \u2026",
        "&Contribuer\u2026");

    AuditLogBrowserDialog browser(nullptr);
    const auto *browserButtons = browser.findChild<QDialogButtonBox *>();
    row("browser label", browser.findChild<QLabel *>(QStringLiteral("label"))->text(), "Da&tenübermittlung:",
        "&Transmission de données :");
    row("delete log", browserButtons->button(QDialogButtonBox::Discard)->text(), "Protokoll &löschen",
        "&Supprimer le journal");
    row("close browser", browserButtons->button(QDialogButtonBox::Close)->text(), "&Schließen", "&Fermer");

    row("style source", StyleInfoSource().name(), "Anwendungsstil", "Style de l’application");
}

void tst_WidgetTranslations::translated()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

// The boxes the screens bring up speak the language too, their OK and
// Cancel included.
void tst_WidgetTranslations::messageBoxes()
{
    const bool german = QLocale().language() == QLocale::German;
    // The single OK button expected below belongs to the case of an empty log. Checking this first
    // makes a leftover log fail here and not in the button comparison.
    QVERIFY(!AuditLogUiController().hasLogEntries());

    FeedbackConfigWidget page;
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    page.setFeedbackProvider(provider.get());
    auto *link = page.findChild<QLabel *>(QStringLiteral("auditLogLabel"));
    QCOMPARE(modalButtonTexts([link] { Q_EMIT link->linkActivated(QStringLiteral("auditLog")); }),
             QStringList{ QStringLiteral("OK") });

    AuditLogBrowserDialog browser(nullptr);
    // The controller is a child of the page, so the page has to outlive the browser; the order of
    // declaration sees to that.
    browser.setLogController(page.findChild<AuditLogUiController *>());
    QPushButton *discard = browser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Discard);
    // click() does nothing on a disabled button, and with an empty log the test cannot count on
    // this one being enabled.
    discard->setEnabled(true);
    // Both lists are in the sorted order modalButtonTexts() returns. The ampersand sorts before
    // letters, which is why "&Supprimer le journal" comes ahead of "Annuler".
    const QStringList expected = german
        ? QStringList{ QStringLiteral("Abbrechen"), QStringLiteral("Protokoll &löschen") }
        : QStringList{ QStringLiteral("&Supprimer le journal"), QStringLiteral("Annuler") };
    QCOMPARE(modalButtonTexts([discard] { discard->click(); }), expected);
}

QTEST_MAIN(tst_WidgetTranslations)
#include "tst_widgettranslations.moc"
