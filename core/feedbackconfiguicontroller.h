// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_FEEDBACKCONFIGUICONTROLLER_H
#define AMBRIX_FEEDBACKCONFIGUICONTROLLER_H

#include <AmbrixCore/ambrixcore_export.h>
#include <AmbrixCore/provider.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>

namespace Ambrix {

// Presents the telemetry and survey choices of a Provider to a settings interface, as Qt
// properties for bindings and as invokable lookups. The interface works with positions in a list,
// and the conversion methods translate these to and from a telemetry mode or a survey interval.
// Implementation state sits behind a private pointer.
class FeedbackConfigUiControllerPrivate;

class AMBRIXCORE_EXPORT FeedbackConfigUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Ambrix::Provider *feedbackProvider READ feedbackProvider WRITE setFeedbackProvider NOTIFY providerChanged)
    Q_PROPERTY(int telemetryModeCount READ telemetryModeCount NOTIFY providerChanged)
    Q_PROPERTY(int surveyModeCount READ surveyModeCount CONSTANT)
    Q_PROPERTY(QString applicationName READ applicationName WRITE setApplicationName NOTIFY applicationNameChanged)
    Q_PROPERTY(QVariantList telemetryModes READ telemetryModes NOTIFY textsChanged)
    Q_PROPERTY(QVariantList surveyModes READ surveyModes NOTIFY textsChanged)

public:
    explicit FeedbackConfigUiController(QObject *parent = nullptr);
    // Declared here and defined out of line, because the unique_ptr can delete the private class
    // only where that class is complete.
    ~FeedbackConfigUiController() override;

    Provider *feedbackProvider() const;
    void setFeedbackProvider(Provider *provider);

    int telemetryModeCount() const;
    // Exposed as a CONSTANT property: bindings get no change signal for it, so the value must stay
    // the same for the object's life.
    int surveyModeCount() const;

    QString applicationName() const;
    void setApplicationName(const QString &name);

    QVariantList telemetryModes() const;
    QVariantList surveyModes() const;

    Q_INVOKABLE Ambrix::Provider::TelemetryMode telemetryIndexToMode(int index) const;
    Q_INVOKABLE int telemetryModeToIndex(Ambrix::Provider::TelemetryMode mode) const;
    Q_INVOKABLE QString telemetryModeName(int telemetryIndex) const;
    Q_INVOKABLE QString telemetryModeDescription(int telemetryIndex) const;
    Q_INVOKABLE QString telemetryModeDetails(int telemetryIndex) const;
    Q_INVOKABLE QString telemetryName(Ambrix::Provider::TelemetryMode mode) const;
    Q_INVOKABLE QString telemetryDescription(Ambrix::Provider::TelemetryMode mode) const;
    Q_INVOKABLE int surveyIndexToInterval(int index) const;
    Q_INVOKABLE int surveyIntervalToIndex(int interval) const;
    Q_INVOKABLE QString surveyModeDescription(int surveyIndex) const;

Q_SIGNALS:
    // Notifies for both feedbackProvider and telemetryModeCount, since the count is declared to
    // change with the provider.
    void providerChanged();
    void applicationNameChanged(const QString &applicationName);
    void textsChanged();

private:
    std::unique_ptr<FeedbackConfigUiControllerPrivate> d;
};

} // namespace Ambrix

#endif
