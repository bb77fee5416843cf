// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_USAGETIMESOURCE_H
#define AMBRIX_USAGETIMESOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

namespace Ambrix {

// Reports the provider's total usage time as a data source. setProvider() has to store a provider
// before data() can return a figure; until then data() returns a null QVariant instead of 0.
class ProviderPrivate;
class UsageTimeSourcePrivate;

class AMBRIXCORE_EXPORT UsageTimeSource : public AbstractDataSource
{
public:
    UsageTimeSource();

    QString name() const override;
    QString description() const override;
    QVariant data() override;

    void setProvider(ProviderPrivate *provider);

private:
    Q_DECLARE_PRIVATE(UsageTimeSource)
};

} // namespace Ambrix

#endif
