// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "styleinfosource.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto styleField = QStringLiteral("style");
static const auto darkField = QStringLiteral("dark");

/*!
    \class Ambrix::StyleInfoSource
    \brief Reports the application's widget style and whether its colours are
    dark.

    The value is an object with "style", the object name of the application's
    widget style (left out when the application is not a QApplication), and
    "dark", true when the lightness of the palette's window colour is below
    128. The source has the id "style" and is sent only in
    Provider::DetailedUsageStatistics. Nothing is stored.
*/

/*!
    Creates the source with the id "style" and the mode
    Provider::DetailedUsageStatistics.
*/
StyleInfoSource::StyleInfoSource()
    : AbstractDataSource(QStringLiteral("style"), Provider::DetailedUsageStatistics)
{
    setFields({ styleField, darkField });
}

/*!
    Returns the translated name, "Application style".
*/
QString StyleInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::StyleInfoSource", "Application style");
}

/*!
    Returns the translated description shown to the user.
*/
QString StyleInfoSource::description() const
{
    return QCoreApplication::translate(
        "Ambrix::StyleInfoSource",
        "The widget style used by the application, and information about the used color scheme.");
}

/*!
    Returns a QVariantMap with "style" (when there is a widget style) and
    "dark".
*/
QVariant StyleInfoSource::data()
{
    QVariantMap map;
    // QApplication::style() must not be asked outside a QApplication.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (const QStyle *style = QApplication::style())
            map.insert(styleField, style->objectName());
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Current, QPalette::Window);
    map.insert(darkField, window.lightness() < 128);
    return map;
}
