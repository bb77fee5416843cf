// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_SCREENINFOSOURCE_H
#define AMBRIX_SCREENINFOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

// Reports the size and resolution of the connected screens and keeps no state: data() queries
// QGuiApplication anew on each call, so hot-plugged screens show up.
class AMBRIXCORE_EXPORT ScreenInfoSource : public AbstractDataSource
{
public:
    ScreenInfoSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;
};

} // namespace Ambrix

#endif
