// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SELECTIONRATIOSOURCE_P_H
#define AMBRIX_SELECTIONRATIOSOURCE_P_H

#include "abstractdatasource_p.h"
#include "ratiobookkeeping_p.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QPointer>

namespace Ambrix {

class SelectionRatioSourcePrivate : public AbstractDataSourcePrivate
{
public:
    ~SelectionRatioSourcePrivate() override;

    // The recording step, as for the property ratio source; the overload
    // takes the elapsed time instead of the timer's.
    void recordChange();
    void recordChange(qint64 elapsedMs);
    QString selectionText() const;

    // Guarded, so a model deleted too early ends the counting instead of
    // leaving a dangling pointer.
    QPointer<QItemSelectionModel> model;
    QMetaObject::Connection selectionConnection;
    QString description;
    RatioBookkeeping ratio;
    int role = Qt::DisplayRole;
    QMetaObject::Connection destroyedConnection;
};

} // namespace Ambrix

#endif
