// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "screeninfosource.h"
#include "screeninfosource_p.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>
#include <limits>

namespace Ambrix {

// The members of the value, declared as the source's fields.
static const auto widthField = QStringLiteral("width");
static const auto heightField = QStringLiteral("height");
static const auto dpiField = QStringLiteral("dpi");
static const auto devicePixelRatioField = QStringLiteral("devicePixelRatio");

int roundedDpi(qreal dpi)
{
    if (!std::isfinite(dpi))
        return 0;
    const qreal rounded = std::trunc(dpi >= 0 ? dpi + 0.5 : dpi - 0.5);
    // Converting an out-of-range double to int is undefined.
    if (rounded >= qreal(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= qreal(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

QVariantMap screenEntry(const QSize &size, qreal physicalDpi, qreal devicePixelRatio)
{
    return QVariantMap{
        { widthField, size.width() },
        { heightField, size.height() },
        { dpiField, roundedDpi(physicalDpi) },
        { devicePixelRatioField, double(devicePixelRatio) },
    };
}

/*!
    \class Ambrix::ScreenInfoSource
    \brief Reports the size and resolution of every connected screen.

    The source's id is "screens" and it is reported from
    Provider::DetailedSystemInformation on. Its value is an array with one object per screen, with the members
    "width" and "height" (in device-independent pixels), "dpi" (the physical
    dots per inch, rounded) and "devicePixelRatio", for example
    `[{"width": 1920, "height": 1080, "dpi": 96, "devicePixelRatio": 1}]`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
ScreenInfoSource::ScreenInfoSource()
    : AbstractDataSource(QStringLiteral("screens"), Provider::DetailedSystemInformation)
{
    setFields({ widthField, heightField, dpiField, devicePixelRatioField });
}

QString ScreenInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::ScreenInfoSource", "Screen parameters");
}

QString ScreenInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::ScreenInfoSource",
                                       "Size and resolution of all connected screens.");
}

/*!
    One map per screen connected now, in the order the platform lists them;
    an empty list when there is none. Call it on the GUI thread.
*/
QVariant ScreenInfoSource::data()
{
    QVariantList screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    screens.reserve(all.size());
    for (const QScreen *screen : all)
        screens.append(screenEntry(screen->size(), screen->physicalDotsPerInch(),
                                   screen->devicePixelRatio()));
    return screens;
}

} // namespace Ambrix
