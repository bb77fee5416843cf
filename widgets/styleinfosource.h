// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_STYLEINFOSOURCE_H
#define AMBRIX_STYLEINFOSOURCE_H

#include <AmbrixWidgets/ambrixwidgets_export.h>

#include <AmbrixCore/abstractdatasource.h>

namespace Ambrix {

// Builds its value from the application's current style and palette on each data() call, so a
// theme change shows in the next call.
class AMBRIXWIDGETS_EXPORT StyleInfoSource : public AbstractDataSource
{
public:
    StyleInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
