// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_STARTCOUNTSOURCE_H
#define AMBRIX_STARTCOUNTSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

class ProviderPrivate;
class StartCountSourcePrivate;

class AMBRIXCORE_EXPORT StartCountSource : public AbstractDataSource
{
public:
    StartCountSource();

    QString name() const override;
    QString description() const override;
    // Reads the provider's count afresh on each call; until setProvider() has supplied a provider,
    // the result is a null QVariant, not 0.
    QVariant data() override;

    // Keeps the bare pointer without owning it, so it must stay valid for later data() calls; null
    // makes data() return null again.
    void setProvider(ProviderPrivate *provider);

private:
    Q_DECLARE_PRIVATE(StartCountSource)
};

} // namespace Ambrix

#endif
