// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveystepper_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace Ambrix {

SurveyStepper::SurveyStepper(Enabled enabled, Offer offer, Finished finished, QObject *parent)
    : QObject(parent)
    , m_enabled(std::move(enabled))
    , m_offer(std::move(offer))
    , m_finished(std::move(finished))
{
}

void SurveyStepper::examine(const QJsonArray &surveys)
{
    m_surveys = surveys;
    m_next = 0;
    ++m_answer;
    step();
}

void SurveyStepper::step()
{
    // Whoever hears of the survey may delete the stepper's owner.
    const QPointer<SurveyStepper> alive(this);
    QElapsedTimer elapsed;
    elapsed.start();
    // An answer without surveys has nothing to ask the switch about.
    const bool enabled = m_next < m_surveys.size() && m_enabled();
    while (m_next < m_surveys.size()) {
        const SurveyInfo survey = SurveyInfo::fromJson(m_surveys.at(m_next++).toObject());
        const bool taken = m_offer(survey, enabled);
        if (!alive)
            return;
        if (taken)
            break;
        if (m_next < m_surveys.size() && elapsed.elapsed() >= m_stepMs) {
            QMetaObject::invokeMethod(this, [this, answer = m_answer] {
                if (answer == m_answer)
                    step();
            }, Qt::QueuedConnection);
            return;
        }
    }
    m_surveys = QJsonArray();
    m_next = 0;
    m_finished();
}

} // namespace Ambrix
