// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SIGNALMONITOR_P_H
#define AMBRIX_SIGNALMONITOR_P_H

#include <QtCore/QObject>

namespace Ambrix {

class PropertyRatioSourcePrivate;

// Lets a source that is no QObject receive a notify signal chosen at run time.
class SignalMonitor : public QObject
{
    Q_OBJECT
public:
    explicit SignalMonitor(PropertyRatioSourcePrivate *source);

public Q_SLOTS:
    void propertyChanged();

private:
    PropertyRatioSourcePrivate *const m_source;
};

} // namespace Ambrix

#endif
