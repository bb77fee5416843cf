// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_PROVIDER_P_H
#define AMBRIX_PROVIDER_P_H

#include <AmbrixCore/provider.h>

#include "encouragementplanner_p.h"
#include "report_p.h"
#include "settingsstore_p.h"
#include "submissionattempt_p.h"
#include "submissionschedule_p.h"
#include "surveyhistory_p.h"
#include "surveystepper_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"
#include "usageclock_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QStringList>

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
    void recordAudit(QSettings *settings, const QDateTime &time, const QList<ReportedSource> &report);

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
    SurveyHistory surveys;
    SurveyStepper surveyStepper { [this] { return q->isEnabled(); },
                                  [this](const SurveyInfo &survey, bool enabled) { return selectSurvey(survey, enabled); },
                                  [this] { Q_EMIT q->submissionFinished(true); } };

    UsageClock usage;
    int startCount = 0;
    // The constructor's identifier, until anything else is set.
    bool replaceableDefault = false;

    EncouragementPlanner encouragement;

    QList<AbstractDataSource *> dataSources;
    QHash<QString, AbstractDataSource *> dataSourcesById;
};

} // namespace Ambrix

#endif
