// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_PROPERTYRATIOSOURCE_P_H
#define AMBRIX_PROPERTYRATIOSOURCE_P_H

#include "abstractdatasource_p.h"
#include "ratiobookkeeping_p.h"
#include "signalmonitor_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaProperty>
#include <QtCore/QPair>
#include <QtCore/QPointer>

#include <memory>

namespace Ambrix {

class PropertyRatioSourcePrivate : public AbstractDataSourcePrivate
{
public:
    PropertyRatioSourcePrivate();
    ~PropertyRatioSourcePrivate() override;

    void connectToProperty();
    // The recording step: credits the time since the last one and reads the
    // current text. The overload takes the elapsed time instead of the timer's.
    void recordChange();
    void recordChange(qint64 elapsedMs);
    QString valueText(const QVariant &value) const;

    QString name;
    QString description;
    QPointer<QObject> object;
    QByteArray propertyName;
    std::unique_ptr<SignalMonitor> monitor;
    QMetaProperty property;
    RatioBookkeeping ratio;
    QList<QPair<QVariant, QString>> valueMappings;

    QMetaObject::Connection notifyConnection;
    QMetaObject::Connection destroyedConnection;
};

} // namespace Ambrix

#endif
