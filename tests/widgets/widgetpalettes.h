// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_WIDGETPALETTES_H
#define AMBRIX_WIDGETPALETTES_H

#include <QtCore/QList>
#include <QtGui/QPalette>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <memory>
#include <utility>

namespace AmbrixTest {

// The palettes the screens are drawn and measured in, with the Fusion style:
// its own light one, a dark one of the kind desktops ship, and the dark
// Fusion palette many applications set themselves.
inline QList<std::pair<QString, QPalette>> widgetPalettes()
{
    // The style is created just to be asked for its palette, whatever style the application runs
    // with, and is deleted on return. The list holds its own copy of the palette.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette dark;
    const QColor window(0x2b, 0x2d, 0x31);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabledText(0x80, 0x80, 0x80);
    // setColor() without a group sets the active, inactive and disabled groups together, so these
    // calls have to come before the loop that gives disabled text its own colour.
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    // Alternate rows take the window colour, which is lighter than the base colour (0x2b against
    // 0x1e in red), so they stand out from their neighbours.
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabledText);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3d, 0x42));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    // The bevel shades keep their order around the button colour: in red, Light 0x4a, Midlight
    // 0x42, Button 0x3a, Mid 0x25, Dark 0x18. Changing one alone can turn edges inside out.
    dark.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x52));
    dark.setColor(QPalette::Midlight, QColor(0x42, 0x45, 0x4a));
    dark.setColor(QPalette::Mid, QColor(0x25, 0x26, 0x29));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    dark.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // Overrides the disabled group alone; run any earlier, it would be overwritten by the calls
    // above.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        dark.setColor(QPalette::Disabled, role, disabledText);

    // Sets fewer roles than the palette above: placeholder text, visited links and the bevel
    // shades from Light to Shadow are not given here, so screens are also tried with a partly
    // filled palette.
    QPalette fusionDark;
    fusionDark.setColor(QPalette::Window, QColor(53, 53, 53));
    fusionDark.setColor(QPalette::WindowText, Qt::white);
    fusionDark.setColor(QPalette::Base, QColor(25, 25, 25));
    fusionDark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    fusionDark.setColor(QPalette::ToolTipBase, Qt::white);
    fusionDark.setColor(QPalette::ToolTipText, Qt::white);
    fusionDark.setColor(QPalette::Text, Qt::white);
    fusionDark.setColor(QPalette::Button, QColor(53, 53, 53));
    fusionDark.setColor(QPalette::ButtonText, Qt::white);
    fusionDark.setColor(QPalette::BrightText, Qt::red);
    fusionDark.setColor(QPalette::Link, QColor(42, 130, 218));
    fusionDark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    fusionDark.setColor(QPalette::HighlightedText, Qt::black);
    // As above, this has to follow the calls that set all groups.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        fusionDark.setColor(QPalette::Disabled, role, Qt::darkGray);

    return { { QStringLiteral("light"), fusion->standardPalette() },
             { QStringLiteral("dark"), dark },
             { QStringLiteral("fusion-dark"), fusionDark } };
}

} // namespace AmbrixTest

#endif
