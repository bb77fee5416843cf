// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETSCANNER_P_H
#define AMBRIX_SURVEYTARGETSCANNER_P_H

#include "surveytargetgrammarsupport_p.h"

#include <QtCore/QString>

namespace Ambrix {
namespace SurveyTargetGrammar {

enum class TokenKind {
    End,
    LeftParenthesis,
    RightParenthesis,
    Dot,
    LeftBracket,
    RightBracket,
    Float,
    Integer,
    String,
    True,
    False,
    Identifier,
    And,
    Or,
    Equal,
    NotEqual,
    Greater,
    GreaterOrEqual,
    Less,
    LessOrEqual,
    Unexpected
};

struct Token
{
    TokenKind kind;
    // The matched bytes; for a string literal those between the quotes,
    // escapes included; for an unexpected character that one byte.
    Text text;
};

// Splits [position, end) into tokens by longest match, earlier rules
// winning ties; white space is skipped.
class Scanner
{
public:
    Scanner(const char *begin, const char *end)
        : m_begin(begin)
        , m_position(begin)
        , m_end(end)
    {
    }

    Token next();

    // Where the token last returned by next() starts, as an offset from the
    // beginning; a parse that fails stops there.
    qsizetype tokenOffset() const { return m_tokenStart - m_begin; }

    // The identifier as a string, shared with earlier equal ones of this
    // and recent parses on the thread.
    QString identifier(Text text);

    // Unexpected characters are reported and skipped up to this many; the
    // next one fails the parse, so a text of garbage costs a few warnings.
    static constexpr int maxUnexpected = 5;
    int unexpected = 0;

private:
    Token number(const char *begin);
    Token make(TokenKind kind, const char *begin, const char *end);

    const char *m_begin;
    const char *m_position;
    const char *m_end;
    const char *m_tokenStart = m_begin;
};

} // namespace SurveyTargetGrammar
} // namespace Ambrix

#endif
