// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditlogbrowserdialog.h"
#include "ui_auditlogbrowserdialog.h"

#include "screenfit_p.h"

#include <AmbrixCore/auditloguicontroller.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

using namespace Ambrix;

namespace Ambrix {

class AuditLogBrowserDialogPrivate
{
public:
    explicit AuditLogBrowserDialogPrivate(AuditLogBrowserDialog *q) : q(q) {}

    bool confirmDeletion();
    void deleteLog();

    AuditLogBrowserDialog *const q;
    Ui::AuditLogBrowserDialog ui;
    AuditLogUiController *controller = nullptr;
};

} // namespace Ambrix

// Deleting cannot be undone: ask, and make keeping the log the easy answer.
bool AuditLogBrowserDialogPrivate::confirmDeletion()
{
    QMessageBox box(QMessageBox::Warning, AuditLogBrowserDialog::tr("Delete Log"),
                    AuditLogBrowserDialog::tr("Delete the record of all data submitted so far? "
                                              "This cannot be undone."),
                    QMessageBox::NoButton, q);
    QPushButton *remove = box.addButton(AuditLogBrowserDialog::tr("&Delete Log"), QMessageBox::DestructiveRole);
    remove->setAutoDefault(false);
    QPushButton *keep = box.addButton(AuditLogBrowserDialog::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == remove;
}

void AuditLogBrowserDialogPrivate::deleteLog()
{
    QPointer<AuditLogBrowserDialog> guard(q);
    if (!controller || !confirmDeletion() || !guard)
        return;
    // Closed first, so nobody sees the emptied view.
    q->close();
    controller->clear();
}

/*!
    \class Ambrix::AuditLogBrowserDialog
    \brief The dialog in which the user reads, one submission at a time, what
    was sent to the feedback server, and may delete that record.

    Everything it knows of the log comes from an AuditLogUiController. An
    application that offers a "What was sent" entry in its menus creates the
    dialog and runs it; without a controller of its own the dialog makes one
    when it is first shown:

    \code
    Ambrix::AuditLogBrowserDialog dialog(&window);
    dialog.exec();
    \endcode

    "Delete Log" asks first, with keeping the log as the default answer; only
    then does it close the dialog and delete every record. Enter presses
    "Close", which deletes nothing. With an empty log the dialog says that
    nothing was sent yet. It fits itself into the screen's available area
    when it is shown.
*/

/*!
    Builds the dialog as a child of \a parent. It stays disabled until
    setLogController() binds it, or until it is shown.
*/
AuditLogBrowserDialog::AuditLogBrowserDialog(QWidget *parent)
    : QDialog(parent)
    , d(new AuditLogBrowserDialogPrivate(this))
{
    d->ui.setupUi(this);
    connect(d->ui.logEntryBox, &QComboBox::activated, this, &AuditLogBrowserDialog::logEntrySelected);

    QPushButton *close = d->ui.buttonBox->button(QDialogButtonBox::Close);
    close->setText(tr("&Close"));
    close->setDefault(true);
    QPushButton *discard = d->ui.buttonBox->button(QDialogButtonBox::Discard);
    discard->setText(tr("&Delete Log"));
    connect(discard, &QPushButton::clicked, this, [this] { d->deleteLog(); });

    // The record can be read line by line with the keyboard.
    d->ui.logEntryView->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    fitToScreenWhenShown(this);

    setEnabled(false);
}

/*!
    Destroys the dialog. A controller set with setLogController() is not
    owned and stays.
*/
AuditLogBrowserDialog::~AuditLogBrowserDialog() = default;

/*!
    Returns the controller the dialog shows, or null before one was set or
    made.
*/
AuditLogUiController *AuditLogBrowserDialog::logController() const
{
    return d->controller;
}

/*!
    Binds the dialog to \a controller, which must outlive it, shows the entry
    that is current in the list, and enables the dialog. "Delete Log" is
    disabled when there is nothing to delete.
*/
void AuditLogBrowserDialog::setLogController(AuditLogUiController *controller)
{
    if (!controller)
        return;
    d->controller = controller;
    d->ui.logEntryBox->setModel(controller->logEntryModel());
    logEntrySelected();
    d->ui.buttonBox->button(QDialogButtonBox::Discard)->setEnabled(d->ui.logEntryBox->count() > 0);
    setEnabled(true);
}

/*!
    Makes a controller of the dialog's own when none was set, then shows the
    dialog (\a event).
*/
void AuditLogBrowserDialog::showEvent(QShowEvent *event)
{
    if (!d->controller)
        setLogController(new AuditLogUiController(this));
    QDialog::showEvent(event);
}

/*!
    Shows the entry that is current in the list, or says that nothing was
    sent when the list is empty.
*/
void AuditLogBrowserDialog::logEntrySelected()
{
    if (!d->controller)
        return;
    if (d->ui.logEntryBox->currentIndex() < 0) {
        d->ui.logEntryView->setPlainText(tr("No data has been sent at this point."));
        return;
    }
    const QDateTime timestamp = d->ui.logEntryBox->currentData(Qt::UserRole).toDateTime();
    d->ui.logEntryView->setText(d->controller->logEntry(timestamp));
}
