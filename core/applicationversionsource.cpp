// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "applicationversionsource.h"

#include <QtCore/QCoreApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto valueField = QStringLiteral("value");

/*!
    \class Ambrix::ApplicationVersionSource
    \brief Reports the application's version.

    The source's id is "applicationVersion" and it is reported from
    Provider::BasicSystemInformation on. Its value is an object with the member "value", the version set with
    QCoreApplication::setApplicationVersion(), for example
    `{"value": "1.0.0"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
ApplicationVersionSource::ApplicationVersionSource()
    : AbstractDataSource(QStringLiteral("applicationVersion"), Provider::BasicSystemInformation)
{
    setFields({ valueField });
}

QString ApplicationVersionSource::name() const
{
    return QCoreApplication::translate("Ambrix::ApplicationVersionSource", "Application version");
}

QString ApplicationVersionSource::description() const
{
    return QCoreApplication::translate("Ambrix::ApplicationVersionSource",
                                       "The version of the application.");
}

/*!
    The version set on the application object. With no version set the value
    is null, which leaves the source out of the payload rather than sending an
    empty version.
*/
QVariant ApplicationVersionSource::data()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return QVariant();
    return QVariantMap{ { valueField, version } };
}
