// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_PLATFORMINFOSOURCE_H
#define AMBRIX_PLATFORMINFOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

// Describes the operating system as a data source: the constructor fixes id, telemetry mode and
// fields, and data() asks QSysInfo on each call.
class AMBRIXCORE_EXPORT PlatformInfoSource : public AbstractDataSource
{
public:
    PlatformInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
