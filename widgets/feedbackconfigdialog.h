// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_FEEDBACKCONFIGDIALOG_H
#define AMBRIX_FEEDBACKCONFIGDIALOG_H

#include <AmbrixWidgets/ambrixwidgets_export.h>

#include <QtWidgets/QDialog>

#include <memory>

namespace Ambrix {

// Edits a provider's telemetry and survey choice through an embedded page and writes it back only
// in accept().
class FeedbackConfigDialogPrivate;
class Provider;

class AMBRIXWIDGETS_EXPORT FeedbackConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FeedbackConfigDialog(QWidget *parent = nullptr);
    ~FeedbackConfigDialog() override;

    // Each call adds another connection to the page's change signal, so updateButtons() then runs
    // once per connection.
    void setFeedbackProvider(Provider *provider);

    void accept() override;

private:
    std::unique_ptr<FeedbackConfigDialogPrivate> d;
};

} // namespace Ambrix

#endif
