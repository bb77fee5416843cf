// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfigdialog.h"
#include "ui_feedbackconfigdialog.h"

#include "accessibility_p.h"
#include "screenfit_p.h"

#include <AmbrixCore/provider.h>

#include <QtWidgets/QPushButton>

using namespace Ambrix;

namespace Ambrix {

class FeedbackConfigDialogPrivate
{
public:
    explicit FeedbackConfigDialogPrivate(FeedbackConfigDialog *q) : q(q) {}

    void updateButtons();

    FeedbackConfigDialog *const q;
    Ui::FeedbackConfigDialog ui;
    // Which button showed last, to tell a screen reader when it changes.
    QPushButton *shownButton = nullptr;
};

} // namespace Ambrix

// Exactly one button shows: whether the chosen settings share anything.
void FeedbackConfigDialogPrivate::updateButtons()
{
    const bool contributes = ui.configWidget->surveyInterval() >= 0
        || ui.configWidget->telemetryMode() != Provider::NoTelemetry;
    QPushButton *contribute = ui.buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *decline = ui.buttonBox->button(QDialogButtonBox::Close);
    contribute->setVisible(contributes);
    decline->setVisible(!contributes);
    // Enter presses the button that shows, never a hidden one.
    QPushButton *shown = contributes ? contribute : decline;
    shown->setDefault(true);
    // The box hands its focus to its first button; a hidden one would stop Tab.
    ui.buttonBox->setFocusProxy(shown);
    if (shownButton && shownButton != shown)
        Accessibility::announce(q, FeedbackConfigDialog::tr("The dialog's button now says: %1")
                                       .arg(shown->text().remove(QLatin1Char('&'))));
    shownButton = shown;
}

/*!
    \class Ambrix::FeedbackConfigDialog
    \brief The dialog in which the user sets telemetry and survey
    participation.

    It shows a FeedbackConfigWidget above two buttons of which exactly one is
    visible: "Contribute!" while the chosen settings share anything, "No, I do
    not want to contribute." while they share nothing. The visible one is the
    default button, and a screen reader is told when they change places. Both
    store the choice in the provider. Closing the dialog any other way
    (Escape, the window's close button) stores nothing.

    The dialog fits itself into the screen's available area when it is
    shown; the page scrolls when the area is too small for it.

    Typical use: create it on the stack, call setFeedbackProvider(), exec().
*/

/*!
    Creates the dialog as a child of \a parent. Both buttons are visible
    until setFeedbackProvider() is called.
*/
FeedbackConfigDialog::FeedbackConfigDialog(QWidget *parent)
    : QDialog(parent)
    , d(new FeedbackConfigDialogPrivate(this))
{
    d->ui.setupUi(this);
    d->ui.buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Contribute!"));
    d->ui.buttonBox->button(QDialogButtonBox::Close)->setText(tr("&No, I do not want to contribute."));
    fitToScreenWhenShown(this);
}

/*!
    Destroys the dialog. The provider is not owned and stays.
*/
FeedbackConfigDialog::~FeedbackConfigDialog() = default;

/*!
    Shows the choice of \a provider, which must outlive the dialog, and
    starts following the user's changes to show the fitting button.
*/
void FeedbackConfigDialog::setFeedbackProvider(Provider *provider)
{
    d->ui.configWidget->setFeedbackProvider(provider);
    connect(d->ui.configWidget, &FeedbackConfigWidget::configurationChanged, this,
            [this] { d->updateButtons(); });
    d->updateButtons();
}

/*!
    Stores the chosen telemetry mode and survey interval in the provider,
    which persists them at once, and closes the dialog as accepted. Without a
    provider the dialog closes as accepted and nothing is stored.
*/
void FeedbackConfigDialog::accept()
{
    if (Provider *provider = d->ui.configWidget->feedbackProvider()) {
        provider->setTelemetryMode(d->ui.configWidget->telemetryMode());
        provider->setSurveyInterval(d->ui.configWidget->surveyInterval());
    }
    QDialog::accept();
}
