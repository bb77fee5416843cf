// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetscanner_p.h"

#include "surveytargetgrammar.h"

#include "logging_p.h"

#include <cstdio>
#include <cstring>

namespace Ambrix {
namespace SurveyTargetGrammar {

namespace {

// Turns the bytes of a target expression into grammar tokens. The parser calls ambrixtargetlex(),
// which pulls tokens from Scanner::next() and maps each kind to a parser code, passing the matched
// bytes along for numbers, strings and identifiers. The scanner keeps one read position that moves
// past each token, so tokens come strictly in text order. Token text points into the scanned
// buffer and is not decoded here; Scanner::identifier() is a separate step that makes a QString,
// reusing recent ones of the same thread.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierPart(char c)
{
    return isIdentifierStart(c) || isDigit(c);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Targets name the same few sources and fields in parse after parse: the
// strings of the last short ones are kept per thread and shared.
struct RecentIdentifiers
{
    static constexpr int capacity = 16;
    static constexpr qsizetype longest = 64;

    ~RecentIdentifiers() { closed = true; }

    QString names[capacity];
    int next = 0;
    bool closed = false; // the thread is ending: its strings are going
};

thread_local RecentIdentifiers recentIdentifiers;

} // namespace

QString Scanner::identifier(Text text)
{
    RecentIdentifiers &recent = recentIdentifiers;
    const bool keep = !recent.closed && text.length <= RecentIdentifiers::longest;
    if (keep) {
        const QLatin1String bytes(text.bytes, text.length);
        for (const QString &known : recent.names) {
            // Comparing sizes first rejects most names cheaply. Identifiers are ASCII, so bytes
            // and characters count alike, and a slot not yet filled has size 0, which no scanned
            // identifier has.
            if (known.size() == text.length && known == bytes)
                return known;
        }
    }
    QString value = identifierValue(text);
    if (keep) {
        // The slots form a ring: after slot 15 the next one is 0, so the string stored longest ago
        // is replaced. A hit above does not renew its slot.
        recent.names[recent.next] = value;
        recent.next = (recent.next + 1) % RecentIdentifiers::capacity;
    }
    return value;
}

Token Scanner::make(TokenKind kind, const char *begin, const char *end)
{
    m_position = end;
    return Token{kind, Text{begin, int(end - begin)}};
}

/*!
    A number starts at \a begin: a digit, a sign before a digit or a point
    and a digit, or a point and a digit. Without a point it is an integer;
    an exponent counts only after a point and only with digits.
*/
Token Scanner::number(const char *begin)
{
    const char *p = begin;
    // Read without an end check: next() comes here only after it has seen a digit at begin or
    // right behind the sign or point.
    if (*p == '+' || *p == '-')
        ++p;
    const char *digits = p;
    while (p != m_end && isDigit(*p))
        ++p;
    const bool integerDigits = p != digits;

    if (p == m_end || *p != '.')
        return make(TokenKind::Integer, begin, p);
    const char *fraction = p + 1;
    const char *q = fraction;
    while (q != m_end && isDigit(*q))
        ++q;
    if (!integerDigits && q == fraction)
        return make(TokenKind::Integer, begin, p);
    // The point is taken even without digits behind it, so "3." is one Float, not an Integer and a
    // Dot.
    p = q;

    if (p != m_end && (*p == 'e' || *p == 'E')) {
        q = p + 1;
        if (q != m_end && (*q == '+' || *q == '-'))
            ++q;
        const char *exponent = q;
        while (q != m_end && isDigit(*q))
            ++q;
        // Without exponent digits p stays before the letter: "1.5e+3" is one Float, while "1.5e"
        // gives the Float "1.5" and then the identifier "e".
        if (q != exponent)
            p = q;
    }
    return make(TokenKind::Float, begin, p);
}

// The first byte selects the rule, and the bytes behind it decide between tokens that begin alike.
// At the end the position stays there, so further calls return End again.
Token Scanner::next()
{
    const char *p = m_position;
    while (p != m_end && isSpace(*p))
        ++p;
    // Set after the white space, so that tokenOffset() names the token itself; at End it equals
    // the length of the text.
    m_tokenStart = p;
    if (p == m_end)
        return make(TokenKind::End, p, p);

    const char c = *p;
    // The NUL stands for "no byte follows" and matches none of the characters tested below.
    const char following = p + 1 != m_end ? p[1] : '\0';
    switch (c) {
    case '(':
        return make(TokenKind::LeftParenthesis, p, p + 1);
    case ')':
        return make(TokenKind::RightParenthesis, p, p + 1);
    case '[':
        return make(TokenKind::LeftBracket, p, p + 1);
    case ']':
        return make(TokenKind::RightBracket, p, p + 1);
    case '.':
        if (isDigit(following))
            return number(p);
        return make(TokenKind::Dot, p, p + 1);
    case '+':
    case '-':
        // A sign with a number behind it always belongs to that number: "1-2" gives the Integers
        // "1" and "-2". Any other sign is unexpected.
        if (isDigit(following) || (following == '.' && p + 2 != m_end && isDigit(p[2])))
            return number(p);
        break;
    case '"': {
        for (const char *q = p + 1; q != m_end; ++q) {
            if (*q == '"') {
                // Not done through make(), because the position must pass the closing quote while
                // the text leaves both quotes out: "ab" in quotes moves on by 4 bytes and has
                // length 2.
                m_position = q + 1;
                return Token{TokenKind::String, Text{p + 1, int(q - p - 1)}};
            }
            if (*q == '\\') {
                const char escaped = q + 1 != m_end ? q[1] : '\0';
                // Leaves the loop, not only this test: one bad escape rejects the whole literal,
                // and the bytes after its opening quote are then scanned as ordinary tokens.
                if (escaped != '"' && escaped != '\\' && escaped != 'n' && escaped != 't')
                    break;
                // Steps over the escaped character, so that an escaped quote does not end the
                // literal.
                ++q;
            }
        }
        // Not a string literal: the quote alone is unexpected.
        break;
    }
    case '&':
        if (following == '&')
            return make(TokenKind::And, p, p + 2);
        break;
    case '|':
        if (following == '|')
            return make(TokenKind::Or, p, p + 2);
        break;
    case '=':
        if (following == '=')
            return make(TokenKind::Equal, p, p + 2);
        break;
    case '!':
        if (following == '=')
            return make(TokenKind::NotEqual, p, p + 2);
        break;
    case '>':
        if (following == '=')
            return make(TokenKind::GreaterOrEqual, p, p + 2);
        return make(TokenKind::Greater, p, p + 1);
    case '<':
        if (following == '=')
            return make(TokenKind::LessOrEqual, p, p + 2);
        return make(TokenKind::Less, p, p + 1);
    default:
        if (isDigit(c))
            return number(p);
        if (isIdentifierStart(c)) {
            const char *q = p + 1;
            while (q != m_end && isIdentifierPart(*q))
                ++q;
            const int length = int(q - p);
            // Tested only once the whole word is read, so "trueish" stays an identifier, as does
            // "True".
            if (length == 4 && std::memcmp(p, "true", 4) == 0)
                return make(TokenKind::True, p, q);
            if (length == 5 && std::memcmp(p, "false", 5) == 0)
                return make(TokenKind::False, p, q);
            return make(TokenKind::Identifier, p, q);
        }
        break;
    }
    // Takes exactly one byte, so scanning always moves on, and "&x" still yields the identifier
    // behind the lone "&".
    return make(TokenKind::Unexpected, p, p + 1);
}

} // namespace SurveyTargetGrammar
} // namespace Ambrix

using Ambrix::SurveyTargetGrammar::TokenKind;

/*!
    The parser's token source: reports and skips unexpected characters.
*/
int ambrixtargetlex(AMBRIXTARGETSTYPE *value, Ambrix::SurveyTargetGrammar::Scanner *scanner)
{
    for (;;) {
        const Ambrix::SurveyTargetGrammar::Token token = scanner->next();
        switch (token.kind) {
        case TokenKind::End:
            return TOK_YYEOF;
        case TokenKind::LeftParenthesis:
            return TOK_LPAREN;
        case TokenKind::RightParenthesis:
            return TOK_RPAREN;
        case TokenKind::Dot:
            return TOK_DOT;
        case TokenKind::LeftBracket:
            return TOK_LBRACKET;
        case TokenKind::RightBracket:
            return TOK_RBRACKET;
        case TokenKind::Float:
            value->text = token.text;
            return TOK_FLOAT;
        case TokenKind::Integer:
            value->text = token.text;
            return TOK_INTEGER;
        case TokenKind::String:
            value->text = token.text;
            return TOK_STRING;
        case TokenKind::True:
            return TOK_TRUE;
        case TokenKind::False:
            return TOK_FALSE;
        case TokenKind::Identifier:
            value->text = token.text;
            return TOK_IDENTIFIER;
        case TokenKind::And:
            return TOK_AND;
        case TokenKind::Or:
            return TOK_OR;
        case TokenKind::Equal:
            return TOK_EQUAL;
        case TokenKind::NotEqual:
            return TOK_NOT_EQUAL;
        case TokenKind::Greater:
            return TOK_GREATER;
        case TokenKind::GreaterOrEqual:
            return TOK_GREATER_OR_EQUAL;
        case TokenKind::Less:
            return TOK_LESS;
        case TokenKind::LessOrEqual:
            return TOK_LESS_OR_EQUAL;
        case TokenKind::Unexpected: {
            // The count lives in the scanner and so covers the whole parse, not one call. The
            // sixth unexpected byte ends it without a warning of its own.
            if (++scanner->unexpected > Ambrix::SurveyTargetGrammar::Scanner::maxUnexpected)
                return TOK_AMBRIXTARGETUNDEF;
            // A lone byte of a UTF-8 sequence is no text: such bytes are written as \xHH.
            const auto byte = static_cast<unsigned char>(token.text.bytes[0]);
            // Room for the four characters of \xHH and the NUL. A two-byte character such as C3 A9
            // is reported as \xc3 and \xa9 and counts twice.
            char text[5] = {char(byte), '\0'};
            if (byte < 0x20 || byte > 0x7e)
                std::snprintf(text, sizeof text, "\\x%02x", byte);
            qCWarning(Ambrix::lcAmbrix, "unexpected character: %s", text);
            break;
        }
        }
    }
}
