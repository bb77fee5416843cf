// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_DISPLAYTEXT_H
#define AMBRIX_RECEIVER_DISPLAYTEXT_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace Ambrix {

// True for the characters that change the direction of the text around them.
bool isBidiControl(char32_t c);

// True for the characters that displayText() escapes.
bool isHiddenCharacter(char32_t c);

// \a text with every control and bidirectional formatting character written
// as \uXXXX, line feeds and tabs kept when \a keepLineBreaks is set.
QString displayText(const QString &text, bool keepLineBreaks);

// The same characters as a JavaScript regular expression's class.
QByteArray hiddenCharacterClass();

} // namespace Ambrix

#endif
