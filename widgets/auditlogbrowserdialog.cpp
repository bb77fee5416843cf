// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditlogbrowserdialog_p.h"
#include "ui_auditlogbrowserdialog.h"

#include <AmbrixCore/auditloguicontroller.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDateTime>
#include <QtWidgets/QPushButton>

using namespace Ambrix;

/*!
    \class Ambrix::AuditLogBrowserDialog
    \internal
    Shows the audit log one submission at a time and lets the user delete it.
    Everything it knows of the log comes from an AuditLogUiController.
*/

/*!
    Builds the dialog as a child of \a parent. It stays disabled until
    setLogController() binds it.
*/
AuditLogBrowserDialog::AuditLogBrowserDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AuditLogBrowserDialog)
{
    ui->setupUi(this);
    connect(ui->logEntryBox, &QComboBox::activated, this, &AuditLogBrowserDialog::logEntrySelected);

    QPushButton *discard = ui->buttonBox->button(QDialogButtonBox::Discard);
    discard->setText(tr("Delete Log"));
    connect(discard, &QPushButton::clicked, this, &QWidget::close);

    setEnabled(false);
}

/*!
    Destroys the dialog; the controller is not owned and stays.
*/
AuditLogBrowserDialog::~AuditLogBrowserDialog() = default;

/*!
    Binds the dialog to \a controller, which must outlive it, shows the entry
    that is current in the list, and enables the dialog. "Delete Log" closes
    the dialog and then clears the log; it is disabled when there is nothing
    to delete.
*/
void AuditLogBrowserDialog::setLogController(AuditLogUiController *controller)
{
    m_controller = controller;
    ui->logEntryBox->setModel(controller->logEntryModel());
    logEntrySelected();

    QPushButton *discard = ui->buttonBox->button(QDialogButtonBox::Discard);
    // Connected after close(), so one click closes the dialog first.
    connect(discard, &QPushButton::clicked, controller, &AuditLogUiController::clear);
    discard->setEnabled(ui->logEntryBox->count() > 0);

    setEnabled(true);
}

/*!
    Shows the entry that is current in the list, or nothing when the list is
    empty.
*/
void AuditLogBrowserDialog::logEntrySelected()
{
    if (!m_controller || ui->logEntryBox->currentIndex() < 0) {
        ui->logEntryView->clear();
        return;
    }
    const QDateTime timestamp = ui->logEntryBox->currentData(Qt::UserRole).toDateTime();
    ui->logEntryView->setText(m_controller->logEntry(timestamp));
}
