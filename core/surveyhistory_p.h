// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYHISTORY_P_H
#define AMBRIX_SURVEYHISTORY_P_H

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

namespace Ambrix {

// The surveys the user took part in: the time of the last one, in any
// application of the user, and the uuids this product completed. Decides
// whether a survey may be offered again.
class SurveyHistory
{
public:
    QDateTime lastSurvey() const { return m_lastSurvey; }
    // In QUuid::toString form, in the order of completion.
    QStringList completed() const { return m_completed; }

    // What the stores hold; a later time of another application wins.
    void load(const QDateTime &lastSurvey, const QStringList &completed);
    void mergeLastSurvey(const QDateTime &time);
    // Records the survey of \a uuid as taken part in at \a time.
    void complete(const QUuid &uuid, const QDateTime &time);

    // Whether a survey of \a uuid may be offered at \a now to a user who
    // wants one every \a intervalDays (0: every one that qualifies): never
    // one completed, and none within the interval after the last.
    bool allows(const QUuid &uuid, int intervalDays, const QDateTime &now) const;

private:
    QDateTime m_lastSurvey;
    QStringList m_completed;
};

} // namespace Ambrix

#endif
