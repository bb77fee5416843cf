// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qtversionsource.h"

#include <QtCore/QCoreApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto valueField = QStringLiteral("value");

/*!
    \class Ambrix::QtVersionSource
    \brief Reports the version of Qt the application runs with.

    The source's id is "qtVersion" and it is reported from
    Provider::BasicSystemInformation on. Its value is an object with the member "value", qVersion(), for example
    `{"value": "6.4.2"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
QtVersionSource::QtVersionSource()
    : AbstractDataSource(QStringLiteral("qtVersion"), Provider::BasicSystemInformation)
{
    setFields({ valueField });
}

QString QtVersionSource::name() const
{
    return QCoreApplication::translate("Ambrix::QtVersionSource", "Qt version information");
}

QString QtVersionSource::description() const
{
    return QCoreApplication::translate("Ambrix::QtVersionSource",
                                       "The Qt version used by this application.");
}

/*!
    The Qt the application runs against, which may be newer than the one it
    was built with.
*/
QVariant QtVersionSource::data()
{
    return QVariantMap{ { valueField, QString(QLatin1String(qVersion())) } };
}
