// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveyhistory_p.h"

namespace Ambrix {

void SurveyHistory::load(const QDateTime &lastSurvey, const QStringList &completed)
{
    m_lastSurvey = lastSurvey;
    m_completed = completed;
}

void SurveyHistory::mergeLastSurvey(const QDateTime &time)
{
    if (time.isValid() && (!m_lastSurvey.isValid() || time > m_lastSurvey))
        m_lastSurvey = time;
}

void SurveyHistory::complete(const QUuid &uuid, const QDateTime &time)
{
    m_completed.append(uuid.toString());
    m_lastSurvey = time;
}

bool SurveyHistory::allows(const QUuid &uuid, int intervalDays, const QDateTime &now) const
{
    // Both sides come from QUuid::toString, whatever form the server used.
    if (!m_completed.isEmpty() && m_completed.contains(uuid.toString()))
        return false;
    return intervalDays == 0 || !m_lastSurvey.isValid() || m_lastSurvey.addDays(intervalDays) <= now;
}

} // namespace Ambrix
