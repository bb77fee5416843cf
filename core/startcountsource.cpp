// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "startcountsource.h"
#include "startcountsource_p.h"

#include "provider_p.h"

#include <QtCore/QCoreApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto valueField = QStringLiteral("value");

/*!
    \class Ambrix::StartCountSource
    \brief Reports how often the application has been started.

    The source's id is "startCount" and it is reported from
    Provider::BasicUsageStatistics on. Its value is an object with the member "value", the provider's start
    count for the product, the current start included, for example
    `{"value": 12}`. The count is kept by the provider and is not reset by a
    submission.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
StartCountSource::StartCountSource()
    : AbstractDataSource(QStringLiteral("startCount"), Provider::BasicUsageStatistics,
                         new StartCountSourcePrivate)
{
    setFields({ valueField });
}

QString StartCountSource::name() const
{
    return QCoreApplication::translate("Ambrix::StartCountSource", "Launches count");
}

QString StartCountSource::description() const
{
    return QCoreApplication::translate("Ambrix::StartCountSource",
                                       "How often the application has been started.");
}

/*!
    The provider's start count, the current start included.
*/
QVariant StartCountSource::data()
{
    Q_D(StartCountSource);
    // Not registered with a provider yet: there is no count to read, so the
    // value is null rather than a made-up 0.
    if (!d->provider)
        return QVariant();
    return QVariantMap{ { valueField, d->provider->startCount } };
}

/*!
    Connects the source to the counters of \a provider. Provider::addDataSource
    calls it; the provider must outlive the source, which it does by owning it.
*/
void StartCountSource::setProvider(ProviderPrivate *provider)
{
    Q_D(StartCountSource);
    d->provider = provider;
}
