// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "displaytext.h"

#include <QtCore/QList>

namespace Ambrix {

namespace {

struct Range
{
    char32_t first, last;
};

// Everything that can hide or reorder the text around it: the C0 and C1
// controls, the bidirectional marks, embeddings, overrides and isolates, and
// the line and paragraph separators. The page's script gets this same list.
constexpr Range hiddenRanges[] = {
    { 0x0000, 0x001f }, { 0x007f, 0x009f }, { 0x061c, 0x061c }, { 0x200e, 0x200f },
    { 0x2028, 0x2029 }, { 0x202a, 0x202e }, { 0x2066, 0x2069 },
};

QString escaped(char32_t c)
{
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

/*!
    Returns true when \a c is a bidirectional mark, embedding, override or isolate.
*/
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

/*!
    Returns true when displayText() writes \a c as an escape.
*/
bool isHiddenCharacter(char32_t c)
{
    for (const Range &range : hiddenRanges) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

/*!
    Returns \a text with every character that isHiddenCharacter() names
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
        if (isHiddenCharacter(c) && !(keepLineBreaks && lineBreak))
            result += escaped(c);
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

/*!
    Returns the characters displayText() escapes as the class of a JavaScript
    regular expression, for the dashboard's page.
*/
QByteArray hiddenCharacterClass()
{
    QString text = QStringLiteral("[");
    for (const Range &range : hiddenRanges) {
        text += escaped(range.first);
        if (range.last != range.first)
            text += QLatin1Char('-') + escaped(range.last);
    }
    return (text + QLatin1Char(']')).toLatin1();
}

} // namespace Ambrix
