// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfigdialog.h"
#include "ui_feedbackconfigdialog.h"

#include <AmbrixCore/provider.h>

#include <QtWidgets/QPushButton>

using namespace Ambrix;

namespace Ambrix {

class FeedbackConfigDialogPrivate
{
public:
    void updateButtons();

    Ui::FeedbackConfigDialog ui;
};

} // namespace Ambrix

// Exactly one button shows: whether the chosen settings share anything.
void FeedbackConfigDialogPrivate::updateButtons()
{
    const bool contributes = ui.configWidget->surveyInterval() >= 0
        || ui.configWidget->telemetryMode() != Provider::NoTelemetry;
    ui.buttonBox->button(QDialogButtonBox::Ok)->setVisible(contributes);
    ui.buttonBox->button(QDialogButtonBox::Close)->setVisible(!contributes);
}

/*!
    \class Ambrix::FeedbackConfigDialog
    \brief The dialog in which the user sets telemetry and survey
    participation.

    It shows a FeedbackConfigWidget above two buttons of which exactly one is
    visible: "Contribute!" while the chosen settings share anything, "No, I do
    not want to contribute." while they share nothing. Both store the choice
    in the provider. Closing the dialog any other way (Escape, the window's
    close button) stores nothing.

    Typical use: create it on the stack, call setFeedbackProvider(), exec().
*/

/*!
    Creates the dialog as a child of \a parent. Both buttons are visible
    until setFeedbackProvider() is called.
*/
FeedbackConfigDialog::FeedbackConfigDialog(QWidget *parent)
    : QDialog(parent)
    , d(new FeedbackConfigDialogPrivate)
{
    d->ui.setupUi(this);
    d->ui.buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Contribute!"));
    d->ui.buttonBox->button(QDialogButtonBox::Close)->setText(tr("No, I do not want to contribute."));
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
