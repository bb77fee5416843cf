// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_AUDITLOGBROWSERDIALOG_P_H
#define AMBRIX_AUDITLOGBROWSERDIALOG_P_H

#include <QtWidgets/QDialog>

#include <memory>

namespace Ambrix {

class AuditLogUiController;

namespace Ui {
class AuditLogBrowserDialog;
}

class AuditLogBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AuditLogBrowserDialog(QWidget *parent);
    ~AuditLogBrowserDialog() override;

    void setLogController(AuditLogUiController *controller);

private Q_SLOTS:
    void logEntrySelected();

private:
    std::unique_ptr<Ui::AuditLogBrowserDialog> ui;
    AuditLogUiController *m_controller = nullptr;
};

} // namespace Ambrix

#endif
