// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "displaytext.h"

#include <QtCore/QList>

namespace Ambrix {

/*!
    Returns true when \a c is a bidirectional mark, embedding, override or isolate.
*/
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

/*!
    Returns \a text with every control and bidirectional formatting character
    written as \\uXXXX; line feeds and tabs stay when \a keepLineBreaks is
    true. Text from the internet goes to terminals and pages, where nothing may
    move the cursor, change colours or reverse the line.
*/
QString displayText(const QString &text, bool keepLineBreaks)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool lineBreak = c == U'\n' || c == U'\t';
        // The line and paragraph separators break lines as the page's script sees them.
        if ((QChar::category(c) == QChar::Other_Control && !(keepLineBreaks && lineBreak))
            || isBidiControl(c) || c == 0x2028 || c == 0x2029)
            result += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

} // namespace Ambrix
