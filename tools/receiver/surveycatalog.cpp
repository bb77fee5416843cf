// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveycatalog.h"

#include "target/surveytargetcheck_p.h"
#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetparser_p.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtCore/QUuid>


namespace Ambrix {

namespace {

// What the parser says goes into the receiver's error, not onto its output.
QString parserMessages(const QByteArrayList &messages)
{
    QStringList lines;
    for (const QByteArray &message : messages)
        lines.append(QString::fromUtf8(message.trimmed()));
    return lines.join(QStringLiteral("; "));
}

QString surveyName(int position, const QJsonObject &survey)
{
    const QString uuid = survey.value(QLatin1String("uuid")).toString();
    return uuid.isEmpty() ? QStringLiteral("survey %1").arg(position)
                          : QStringLiteral("survey %1 (%2)").arg(position).arg(uuid);
}

} // namespace

/*!
    \class Ambrix::SurveyCatalog
    The surveys a receiver announces, checked as the library will read them.

    Reads \a fileName and checks every survey: a JSON object with a valid
    "uuid" not seen before, a valid "url", and a "target" that parses with the
    library's target parser. On failure the catalog keeps its earlier surveys
    and errorString() names the file, the survey, its position and the reason.
*/
bool SurveyCatalog::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        m_error = QStringLiteral("%1 is not JSON: %2").arg(fileName, parseError.errorString());
        return false;
    }
    if (!document.isArray()) {
        m_error = QStringLiteral("%1 must hold an array of survey objects").arg(fileName);
        return false;
    }

    const QJsonArray surveys = document.array();
    QHash<QUuid, int> positions;
    auto refuse = [this, &fileName](int position, const QJsonObject &survey, const QString &why) {
        m_error = QStringLiteral("%1: %2 %3").arg(fileName, surveyName(position, survey), why);
        return false;
    };
    for (int i = 0; i < surveys.size(); ++i) {
        const int position = i + 1;
        if (!surveys.at(i).isObject())
            return refuse(position, QJsonObject(), QStringLiteral("is not a JSON object"));
        const QJsonObject survey = surveys.at(i).toObject();
        const QUuid uuid = QUuid::fromString(survey.value(QLatin1String("uuid")).toString());
        if (uuid.isNull())
            return refuse(position, survey, QStringLiteral("has no valid \"uuid\""));
        const int earlier = positions.value(uuid);
        if (earlier > 0)
            return refuse(position, survey,
                          QStringLiteral("repeats the \"uuid\" of survey %1").arg(earlier));
        positions.insert(uuid, position);
        const QString url = survey.value(QLatin1String("url")).toString();
        if (url.isEmpty() || !QUrl(url, QUrl::TolerantMode).isValid())
            return refuse(position, survey, QStringLiteral("has no valid \"url\""));
        const QJsonValue target = survey.value(QLatin1String("target"));
        if (!target.isUndefined() && !target.isString())
            return refuse(position, survey, QStringLiteral("has a \"target\" that is not a string"));
        if (target.toString().isEmpty())
            continue;
        SurveyTargetParser parser;
        SurveyTargetMessages capture;
        const bool parsed = parser.parse(target.toString());
        const QString messages = parserMessages(capture.finish());
        if (!parsed)
            return refuse(position, survey,
                          QStringLiteral("has a target that does not parse: %1").arg(messages));
    }
    m_surveys = surveys;
    m_error.clear();
    return true;
}

/*!
    Returns one line per survey saying whether its target holds for the
    installation that sent \a payload, evaluated as the library would.
*/
QStringList SurveyCatalog::describeFor(const QJsonObject &payload) const
{
    QStringList lines;
    JsonPayloadDataProvider data(payload);
    for (int i = 0; i < m_surveys.size(); ++i) {
        const QJsonObject survey = m_surveys.at(i).toObject();
        const QString target = survey.value(QLatin1String("target")).toString();
        QString verdict;
        if (target.isEmpty()) {
            verdict = QStringLiteral("for every installation");
        } else {
            SurveyTargetParser parser;
            SurveyTargetMessages capture;
            parser.parse(target);
            capture.finish();
            SurveyTargetEvaluator evaluator;
            evaluator.setDataProvider(&data);
            verdict = evaluator.evaluate(parser.expression())
                ? QStringLiteral("target holds: %1").arg(target)
                : QStringLiteral("target does not hold: %1").arg(target);
        }
        lines.append(QStringLiteral("%1: %2").arg(surveyName(i + 1, survey), verdict));
    }
    return lines;
}

} // namespace Ambrix
