// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "platforminfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto osField = QStringLiteral("os");
static const auto versionField = QStringLiteral("version");

/*!
    \class Ambrix::PlatformInfoSource
    \brief Reports the operating system and its version.

    The source's id is "platform" and it is reported from
    Provider::BasicSystemInformation on. Its value is an object with the members "os" (QSysInfo::productType(),
    such as "debian" or "windows") and "version"
    (QSysInfo::productVersion()), for example
    `{"os": "debian", "version": "12"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
PlatformInfoSource::PlatformInfoSource()
    : AbstractDataSource(QStringLiteral("platform"), Provider::BasicSystemInformation)
{
    setFields({ osField, versionField });
}

QString PlatformInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::PlatformInfoSource", "Platform information");
}

QString PlatformInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::PlatformInfoSource",
                                       "Type and version of the operating system.");
}

QVariant PlatformInfoSource::data()
{
    return QVariantMap{
        { osField, QSysInfo::productType() },
        { versionField, QSysInfo::productVersion() },
    };
}
