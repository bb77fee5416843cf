// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_AUDITLOGBROWSERDIALOG_H
#define AMBRIX_AUDITLOGBROWSERDIALOG_H

#include <AmbrixWidgets/ambrixwidgets_export.h>

#include <QtWidgets/QDialog>

#include <memory>

namespace Ambrix {

// Lets the user read past submissions one at a time: the bound controller supplies the list, and
// the current entry's timestamp fetches its text.
class AuditLogBrowserDialogPrivate;
class AuditLogUiController;

class AMBRIXWIDGETS_EXPORT AuditLogBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AuditLogBrowserDialog(QWidget *parent = nullptr);
    // Defined in the .cpp, because unique_ptr needs the complete private type to delete it.
    ~AuditLogBrowserDialog() override;

    AuditLogUiController *logController() const;
    // A null controller is ignored and any earlier binding stays.
    void setLogController(AuditLogUiController *controller);

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void logEntrySelected();

private:
    friend class AuditLogBrowserDialogPrivate;
    std::unique_ptr<AuditLogBrowserDialogPrivate> d;
};

} // namespace Ambrix

#endif
