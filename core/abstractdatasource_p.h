// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_ABSTRACTDATASOURCE_P_H
#define AMBRIX_ABSTRACTDATASOURCE_P_H

#include <AmbrixCore/provider.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Ambrix {

class AbstractDataSourcePrivate
{
public:
    virtual ~AbstractDataSourcePrivate();

    QString id;
    Provider::TelemetryMode mode = Provider::DetailedUsageStatistics;
    bool active = true;
    QStringList fields;
};

} // namespace Ambrix

#endif
