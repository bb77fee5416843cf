// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "steppedtimer_p.h"

#include <QtCore/QDeadlineTimer>

#include <algorithm>
#include <limits>

using namespace Ambrix;

namespace {

constexpr qint64 nsecsPerMSec = 1000 * 1000;

qint64 nowNSecs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

} // namespace

/*!
    Drives \a target, which must outlive this object. \a target is made
    single-shot and precise, so that the last stretch ends on the deadline
    rather than on a whole second nearby.
*/
SteppedTimer::SteppedTimer(QTimer *target)
    : m_target(target)
{
    m_target->setSingleShot(true);
    m_target->setTimerType(Qt::PreciseTimer);
    m_stepTimer.setSingleShot(true);
    QObject::connect(&m_stepTimer, &QTimer::timeout, &m_stepTimer, [this] { armNextStep(); });
}

SteppedTimer::~SteppedTimer() = default;

/*!
    Applies from the next step on. Clamped to what a timer can take.
*/
void SteppedTimer::setMaximumStep(qint64 msec)
{
    m_maximumStep = std::clamp<qint64>(msec, 1, std::numeric_limits<int>::max());
}

void SteppedTimer::start(qint64 msec)
{
    const qint64 now = nowNSecs();
    msec = std::max<qint64>(0, msec);
    // Saturate: a deadline past the clock's range is simply never reached.
    const qint64 room = (std::numeric_limits<qint64>::max() - now) / nsecsPerMSec;
    m_deadlineNSecs = msec < room ? now + msec * nsecsPerMSec : std::numeric_limits<qint64>::max();
    armNextStep();
}

void SteppedTimer::stop()
{
    m_stepTimer.stop();
    m_target->stop();
}

bool SteppedTimer::isActive() const
{
    return m_stepTimer.isActive() || m_target->isActive();
}

qint64 SteppedTimer::remainingTime() const
{
    if (!isActive())
        return -1;
    return remainingNSecs() / nsecsPerMSec;
}

qint64 SteppedTimer::remainingNSecs() const
{
    return std::max<qint64>(0, m_deadlineNSecs - nowNSecs());
}

void SteppedTimer::armNextStep()
{
    // Round up: a timer armed for the truncated count could end a little early.
    const qint64 nsecs = remainingNSecs();
    const qint64 remaining = nsecs / nsecsPerMSec + (nsecs % nsecsPerMSec ? 1 : 0);
    if (remaining <= m_maximumStep) {
        m_stepTimer.stop();
        m_target->start(int(remaining));
    } else {
        // An intermediate step may end early or late: it only measures again.
        m_target->stop();
        m_stepTimer.start(int(m_maximumStep));
    }
}
