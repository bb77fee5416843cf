// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qpainfosource.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto nameField = QStringLiteral("name");

/*!
    \class Ambrix::QPAInfoSource
    \brief Reports the Qt platform plugin in use.

    The source's id is "qpa" and it is reported from
    Provider::BasicSystemInformation on. Its value is an object with the member "name",
    QGuiApplication::platformName(), for example `{"name": "xcb"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
QPAInfoSource::QPAInfoSource()
    : AbstractDataSource(QStringLiteral("qpa"), Provider::BasicSystemInformation)
{
    setFields({ nameField });
}

QString QPAInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::QPAInfoSource", "QPA information");
}

QString QPAInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::QPAInfoSource",
                                       "The Qt platform abstraction plugin.");
}

/*!
    The platform plugin in use; empty in an application without a
    QGuiApplication.
*/
QVariant QPAInfoSource::data()
{
    return QVariantMap{ { nameField, QGuiApplication::platformName() } };
}
