// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "logging_p.h"
#include "storewriter_p.h"
#include "surveyinfo.h"
#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetparser_p.h"

#include <QtCore/QSettings>

using namespace Ambrix;

/*!
    Announces \a survey with surveyAvailable() when it may be offered to this
    user and its target holds here. Announcing does not use the survey up: it
    stays eligible until surveyCompleted() is called for it.
*/
bool ProviderPrivate::selectSurvey(const SurveyInfo &survey)
{
    return selectSurvey(survey, q->isEnabled());
}

/*!
    As selectSurvey(), with the global switch already read as \a enabled: a
    long answer reads it once for all the surveys looked at in one step.
*/
bool ProviderPrivate::selectSurvey(const SurveyInfo &survey, bool enabled)
{
    qCDebug(lcAmbrix) << "got survey:" << survey.url() << survey.target();

    if (!enabled || !survey.isValid())
        return false;

    if (!surveys.allows(survey.uuid(), surveyInterval, QDateTime::currentDateTime()))
        return false;

    if (!survey.target().isEmpty()) {
        SurveyTargetParser parser;
        if (!parser.parse(survey.target())) {
            qCDebug(lcAmbrix) << "failed to parse target expression";
            return false;
        }
        SurveyTargetEvaluator evaluator;
        evaluator.setDataProvider(this);
        if (!evaluator.evaluate(parser.expression()))
            return false;
    }

    qCDebug(lcAmbrix) << "picked survey:" << survey.url();
    // A receiver that reads the stores sees the submission that brought the survey.
    StoreWriter::instance()->drain();
    Q_EMIT q->surveyAvailable(survey);
    return true;
}

/*!
    Records that the user took part in \a info, so it is never offered again,
    and starts the survey interval for every application of the user.
*/
void ProviderPrivate::surveyCompleted(const SurveyInfo &info)
{
    const QDateTime now = QDateTime::currentDateTime();
    surveys.complete(info.uuid(), now);

    SettingsStore::withProduct(productId, [this, &now](QSettings *settings) {
        settings->setValue(SettingsStore::keyPath(SettingsStore::Key::LastSurvey), now);
        settings->setValue(SettingsStore::keyPath(SettingsStore::Key::CompletedSurveys), surveys.completed());
    });
    SettingsStore::writeGlobal(SettingsStore::Key::LastSurvey, now);
}
