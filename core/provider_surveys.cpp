// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "surveyinfo.h"

#include <QtCore/QSettings>

using namespace Ambrix;

// Until target expressions can be evaluated, no survey is offered.
bool ProviderPrivate::selectSurvey(const SurveyInfo &survey)
{
    Q_UNUSED(survey);
    return false;
}

void ProviderPrivate::surveyCompleted(const SurveyInfo &info)
{
    completedSurveys.append(info.uuid().toString());
    lastSurveyTime = QDateTime::currentDateTime();

    const auto settings = openProductSettings();
    settings->beginGroup(QStringLiteral("Ambrix"));
    settings->setValue(QStringLiteral("LastSurvey"), lastSurveyTime);
    settings->setValue(QStringLiteral("CompletedSurveys"), completedSurveys);
    settings->endGroup();
    finishWriting(settings.get());
    writeGlobalValue(QStringLiteral("LastSurvey"), lastSurveyTime);
}
