// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_PROVIDER_P_H
#define AMBRIX_PROVIDER_P_H

#include <AmbrixCore/provider.h>

#include "report_p.h"
#include "settingsstore_p.h"
#include "steppedtimer_p.h"
#include "submissionattempt_p.h"
#include "submissionschedule_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>


#include <limits>
#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Ambrix {

class ProviderPrivate : public SurveyTargetExpressionDataProvider
{
public:
    explicit ProviderPrivate(Provider *qq);
    ~ProviderPrivate() override;

    static ProviderPrivate *get(Provider *provider) { return provider->d.get(); }

    void writeProductValue(SettingsStore::Key key, const QVariant &value);

    void load();
    void store();
    void foldUsageTime(QSettings *settings);
    int totalUsageSeconds() const;

    // Registry and payload.
    QByteArray jsonData(Provider::TelemetryMode mode) const;
    Provider::TelemetryMode highestSourceMode() const;
    QVariant dataForSource(const QString &sourceId) override;

    // Submission.
    // A change of the user's choices waits settleMs, so that a slider
    // dragged over several modes submits once, the mode it ends on.
    QDateTime scheduleNextSubmission(qint64 minTime = 0, qint64 settleMs = 0);
    void submit();
    void onAttemptFinished(const SubmissionAttempt::Outcome &outcome);
    void examineSurveys();
    void recordAudit(const QDateTime &time);
    void recordAudit(const QDateTime &time, const QList<ReportedSource> &report);

    // Encouragement.
    void planEncouragement();
    void fireEncouragement();

    // Surveys.
    bool selectSurvey(const SurveyInfo &survey);
    bool selectSurvey(const SurveyInfo &survey, bool enabled);
    void surveyCompleted(const SurveyInfo &info);

    Provider *const q;

    QString productId;

    SubmissionSchedule schedule;
    SubmissionAttempt attempt { [this](const SubmissionAttempt::Outcome &outcome) { onAttemptFinished(outcome); }, q };
    // Identifies the submission to the server across its retries.
    QByteArray submissionKey;
    QUrl serverUrl;
    int submissionInterval = -1;
    int choiceSettleMs = 1000;
    bool toldNeverSubmits = false;
    Provider::TelemetryMode telemetryMode = Provider::NoTelemetry;

    int surveyInterval = -1;
    QDateTime lastSurveyTime;
    QStringList completedSurveys;

    QElapsedTimer runTimer;
    QTimer usageTimer;
    int usageStoreIntervalMs = 10 * 60 * 1000;
    int startCount = 0;
    // The constructor's identifier, until anything else is set.
    bool replaceableDefault = false;
    int usageTime = 0;

    QTimer encouragementTimer;
    SteppedTimer encouragementSteps { &encouragementTimer }; // arm and stop through this
    QDateTime lastEncouragementTime;
    int encouragementStarts = -1;
    int encouragementTime = -1;
    int encouragementDelay = 300;
    int encouragementInterval = -1;

    // Surveys of the last answer still to be looked at.
    QJsonArray pendingSurveys;
    qsizetype nextSurvey = 0;
    quint64 surveyAnswer = 0;

    QList<AbstractDataSource *> dataSources;
    QHash<QString, AbstractDataSource *> dataSourcesById;
};

} // namespace Ambrix

#endif
