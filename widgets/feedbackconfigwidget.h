// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_FEEDBACKCONFIGWIDGET_H
#define AMBRIX_FEEDBACKCONFIGWIDGET_H

#include <AmbrixWidgets/ambrixwidgets_export.h>

#include <AmbrixCore/provider.h>

#include <QtWidgets/QWidget>

#include <memory>

namespace Ambrix {

// Maps two slider positions to a telemetry mode and a survey interval through one controller,
// which also supplies the texts shown for each level.
class FeedbackConfigWidgetPrivate;

class AMBRIXWIDGETS_EXPORT FeedbackConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackConfigWidget(QWidget *parent = nullptr);
    ~FeedbackConfigWidget() override;

    Provider *feedbackProvider() const;
    void setFeedbackProvider(Provider *provider);

    Provider::TelemetryMode telemetryMode() const;
    int surveyInterval() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // setFeedbackProvider() also emits this when it changes a slider's value; the private slider
    // handlers are connected first, so the page updates before listeners run.
    void configurationChanged();

private:
    friend class FeedbackConfigWidgetPrivate;
    std::unique_ptr<FeedbackConfigWidgetPrivate> d;
};

} // namespace Ambrix

#endif
