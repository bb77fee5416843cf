// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_QPAINFOSOURCE_H
#define AMBRIX_QPAINFOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

class AMBRIXCORE_EXPORT QPAInfoSource : public AbstractDataSource
{
public:
    // Declares "name" as the source's field, which lets the privacy manifest list it without
    // calling data(). Keep both in step.
    QPAInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
