// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_OPENGLINFOSOURCE_H
#define AMBRIX_OPENGLINFOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

// Describes the OpenGL stack as a data source: the constructor fixes id, telemetry mode and
// fields, and data() queries a temporary context on each call.
class AMBRIXCORE_EXPORT OpenGLInfoSource : public AbstractDataSource
{
public:
    OpenGLInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
