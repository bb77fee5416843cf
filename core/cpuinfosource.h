// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_CPUINFOSOURCE_H
#define AMBRIX_CPUINFOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

// Queries Qt for the architecture and thread count on each data() call, while id, mode and field
// names are set at construction.
class AMBRIXCORE_EXPORT CpuInfoSource : public AbstractDataSource
{
public:
    CpuInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
