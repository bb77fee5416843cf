// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "localeinfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

using namespace Ambrix;

LocaleInfoSource::LocaleInfoSource()
    : AbstractDataSource(QStringLiteral("locale"), Provider::DetailedUsageStatistics)
{
}

QString LocaleInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::LocaleInfoSource", "Locale information");
}

QString LocaleInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::LocaleInfoSource",
                                       "The current region and language settings.");
}

/*!
    Qt's English names of the default locale's territory and language, so the
    server sees the same text whatever language the user reads.
*/
QVariant LocaleInfoSource::data()
{
    const QLocale locale;
    return QVariantMap{
        { QStringLiteral("region"), QLocale::territoryToString(locale.territory()) },
        { QStringLiteral("language"), QLocale::languageToString(locale.language()) },
    };
}
