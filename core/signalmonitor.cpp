// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "signalmonitor_p.h"

#include "propertyratiosource_p.h"

namespace Ambrix {

SignalMonitor::SignalMonitor(PropertyRatioSourcePrivate *source)
    : m_source(source)
{
}

void SignalMonitor::propertyChanged()
{
    m_source->recordChange();
}

} // namespace Ambrix
