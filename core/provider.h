// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_PROVIDER_H
#define AMBRIX_PROVIDER_H

#include <AmbrixCore/ambrixcore_export.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>

// Collects telemetry from registered data sources, submits it to a feedback server and passes on
// surveys and encouragement prompts as signals. The state is kept in ProviderPrivate behind d. A
// submission takes the sources that the telemetry mode admits, and its reply may carry surveys,
// which surveyAvailable() announces. submit() needs an enabled provider, a product identifier and
// a valid server URL, and otherwise answers with submissionFinished(false).
QT_BEGIN_NAMESPACE
class QJsonObject;
QT_END_NAMESPACE

namespace Ambrix {

class AbstractDataSource;
class ProviderPrivate;
class SurveyInfo;

class AMBRIXCORE_EXPORT Provider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int surveyInterval READ surveyInterval WRITE setSurveyInterval NOTIFY surveyIntervalChanged)
    Q_PROPERTY(Ambrix::Provider::TelemetryMode telemetryMode READ telemetryMode WRITE setTelemetryMode NOTIFY telemetryModeChanged)
    Q_PROPERTY(QString productIdentifier READ productIdentifier WRITE setProductIdentifier NOTIFY providerSettingsChanged)
    Q_PROPERTY(QUrl feedbackServer READ feedbackServer WRITE setFeedbackServer NOTIFY providerSettingsChanged)
    Q_PROPERTY(int submissionInterval READ submissionInterval WRITE setSubmissionInterval NOTIFY providerSettingsChanged)
    Q_PROPERTY(int applicationStartsUntilEncouragement READ applicationStartsUntilEncouragement WRITE setApplicationStartsUntilEncouragement NOTIFY providerSettingsChanged)
    Q_PROPERTY(int applicationUsageTimeUntilEncouragement READ applicationUsageTimeUntilEncouragement WRITE setApplicationUsageTimeUntilEncouragement NOTIFY providerSettingsChanged)
    Q_PROPERTY(int encouragementDelay READ encouragementDelay WRITE setEncouragementDelay NOTIFY providerSettingsChanged)
    Q_PROPERTY(int encouragementInterval READ encouragementInterval WRITE setEncouragementInterval NOTIFY providerSettingsChanged)
    Q_PROPERTY(QString describeDataSources READ describeDataSources NOTIFY dataSourcesChanged)

public:
    // The numeric order matters: modes are compared with <, so each one includes the sources of
    // the lower ones. In BasicUsageStatistics (0x20) a source declared at 0x10 is sent, one at
    // 0x30 is not. The key names appear in the privacy manifest, so renaming one changes that
    // output.
    enum TelemetryMode {
        NoTelemetry = 0x00,
        BasicSystemInformation = 0x10,
        BasicUsageStatistics = 0x20,
        DetailedSystemInformation = 0x30,
        DetailedUsageStatistics = 0x40,
    };
    Q_ENUM(TelemetryMode)

    explicit Provider(QObject *parent = nullptr);
    ~Provider() override;

    bool isEnabled() const;
    void setEnabled(bool enabled);

    // A negative value turns surveys off. Together with NoTelemetry it leaves nothing to exchange,
    // so submit() sends nothing.
    int surveyInterval() const;
    void setSurveyInterval(int days);

    TelemetryMode telemetryMode() const;
    void setTelemetryMode(TelemetryMode mode);

    QString productIdentifier() const;
    void setProductIdentifier(const QString &productId);

    QUrl feedbackServer() const;
    void setFeedbackServer(const QUrl &url);

    // Below 1 no submission is scheduled automatically; submit() still works.
    int submissionInterval() const;
    void setSubmissionInterval(int days);

    int applicationStartsUntilEncouragement() const;
    void setApplicationStartsUntilEncouragement(int starts);

    int applicationUsageTimeUntilEncouragement() const;
    void setApplicationUsageTimeUntilEncouragement(int seconds);

    int encouragementDelay() const;
    void setEncouragementDelay(int seconds);

    int encouragementInterval() const;
    void setEncouragementInterval(int days);

    void restoreDefaults();

    void addDataSource(AbstractDataSource *source);
    QList<AbstractDataSource *> dataSources() const;
    AbstractDataSource *dataSource(const QString &id) const;
    QString describeDataSources() const;
    QJsonObject privacyManifest() const;
    QByteArray payload(TelemetryMode mode) const;

public Q_SLOTS:
    void submit();
    void surveyCompleted(const Ambrix::SurveyInfo &info);
    void load();
    void store();

Q_SIGNALS:
    void surveyAvailable(const Ambrix::SurveyInfo &survey);
    void showEncouragementMessage();
    void surveyIntervalChanged();
    void telemetryModeChanged();
    void providerSettingsChanged();
    void enabledChanged();
    void dataSourcesChanged();
    // One emission can answer several submit() calls, because a call made during a running attempt
    // joins it. After a success it comes once the received surveys have been examined.
    void submissionFinished(bool success);

private Q_SLOTS:
    QByteArray jsonData(Ambrix::Provider::TelemetryMode mode);
    bool selectSurvey(const Ambrix::SurveyInfo &survey);

private:
    friend class ProviderPrivate;
    // ProviderPrivate is incomplete here, so the destructor has to be defined where the full type
    // is visible.
    std::unique_ptr<ProviderPrivate> d;
};

} // namespace Ambrix

#endif
