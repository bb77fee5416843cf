// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "localeinfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto regionField = QStringLiteral("region");
static const auto languageField = QStringLiteral("language");

/*!
    \class Ambrix::LocaleInfoSource
    \brief Reports the region and language of the default locale.

    The source's id is "locale" and it is reported from
    Provider::DetailedUsageStatistics on. Its value is an object with the members "region" and "language", Qt's
    English names of the default QLocale's territory and language, for
    example `{"region": "Germany", "language": "German"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
LocaleInfoSource::LocaleInfoSource()
    : AbstractDataSource(QStringLiteral("locale"), Provider::DetailedUsageStatistics)
{
    setFields({ regionField, languageField });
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
        { regionField, QLocale::territoryToString(locale.territory()) },
        { languageField, QLocale::languageToString(locale.language()) },
    };
}
