// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "platforminfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>

using namespace Ambrix;

PlatformInfoSource::PlatformInfoSource()
    : AbstractDataSource(QStringLiteral("platform"), Provider::BasicSystemInformation)
{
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
        { QStringLiteral("os"), QSysInfo::productType() },
        { QStringLiteral("version"), QSysInfo::productVersion() },
    };
}
