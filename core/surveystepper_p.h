// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYSTEPPER_P_H
#define AMBRIX_SURVEYSTEPPER_P_H

#include <AmbrixCore/surveyinfo.h>

#include <QtCore/QJsonArray>
#include <QtCore/QObject>

#include <functional>

namespace Ambrix {

// Looks at the surveys of one server answer in the server's order and offers
// each until one is taken: at most one survey per answer. A long list is
// looked at in steps, so the event loop runs between them; a newer answer
// replaces the rest of an older one. The global switch is read once per step.
class SurveyStepper : public QObject
{
public:
    // Whether the survey was taken; told the switch as read for this step.
    using Offer = std::function<bool(const SurveyInfo &survey, bool enabled)>;
    using Enabled = std::function<bool()>;
    // After the taken survey, or after the last one looked at.
    using Finished = std::function<void()>;

    static constexpr qint64 defaultStepMs = 5;

    SurveyStepper(Enabled enabled, Offer offer, Finished finished, QObject *parent = nullptr);

    // How long one step may hold the event loop.
    qint64 stepTime() const { return m_stepMs; }
    void setStepTime(qint64 msecs) { m_stepMs = msecs; }

    // Starts on the surveys of a new answer, dropping what is left of the
    // last one; an empty answer finishes at once.
    void examine(const QJsonArray &surveys);
    // Surveys of the current answer not looked at yet.
    qsizetype remaining() const { return m_surveys.size() - m_next; }

private:
    void step();

    Enabled m_enabled;
    Offer m_offer;
    Finished m_finished;
    QJsonArray m_surveys;
    qsizetype m_next = 0;
    quint64 m_answer = 0;
    qint64 m_stepMs = defaultStepMs;
};

} // namespace Ambrix

#endif
