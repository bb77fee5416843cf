// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "usagetimesource.h"
#include "usagetimesource_p.h"

#include "provider_p.h"

#include <QtCore/QCoreApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto valueField = QStringLiteral("value");

/*!
    \class Ambrix::UsageTimeSource
    \brief Reports how long the application has been used in total.

    The source's id is "usageTime" and it is reported from
    Provider::BasicUsageStatistics on. Its value is an object with the member "value", the provider's total
    usage time in seconds, the current run included, for example
    `{"value": 7200}`. The time is kept by the provider and is not reset by a
    submission.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
UsageTimeSource::UsageTimeSource()
    : AbstractDataSource(QStringLiteral("usageTime"), Provider::BasicUsageStatistics,
                         new UsageTimeSourcePrivate)
{
    setFields({ valueField });
}

QString UsageTimeSource::name() const
{
    return QCoreApplication::translate("Ambrix::UsageTimeSource", "Usage time");
}

QString UsageTimeSource::description() const
{
    return QCoreApplication::translate("Ambrix::UsageTimeSource",
                                       "The total amount of time the application has been used.");
}

/*!
    The stored usage time plus the whole seconds of the current run, in seconds.
*/
QVariant UsageTimeSource::data()
{
    Q_D(UsageTimeSource);
    // Not registered with a provider yet: there is no usage time to read, so
    // the value is null rather than a made-up 0.
    if (!d->provider)
        return QVariant();
    return QVariantMap{ { valueField, d->provider->totalUsageSeconds() } };
}

/*!
    Connects the source to the counters of \a provider. Provider::addDataSource
    calls it; the provider must outlive the source, which it does by owning it.
*/
void UsageTimeSource::setProvider(ProviderPrivate *provider)
{
    Q_D(UsageTimeSource);
    d->provider = provider;
}
