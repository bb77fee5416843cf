// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetgrammarsupport_p.h"

#include "surveytargetgrammar.h"
#include "surveytargetscanner_p.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace Ambrix {
namespace SurveyTargetGrammar {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Tells overflow (infinity) from underflow (zero) for a number text that
// from_chars found out of range, by the decimal order of its first
// significant digit.
bool overflows(const char *begin, const char *end)
{
    long long order = 0;
    const char *p = begin;
    const char *integerBegin = p;
    while (p != end && isDigit(*p))
        ++p;
    const char *significant = std::find_if(integerBegin, p, [](char c) { return c != '0'; });
    if (significant != p) {
        order = (p - significant) - 1;
    } else if (p != end && *p == '.') {
        const char *fractionBegin = ++p;
        while (p != end && isDigit(*p))
            ++p;
        significant = std::find_if(fractionBegin, p, [](char c) { return c != '0'; });
        order = -((significant - fractionBegin) + 1);
    }
    while (p != end && *p != 'e' && *p != 'E')
        ++p;
    long long exponent = 0;
    if (p != end) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p != end && isDigit(*p); ++p) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return order + exponent >= 0;
}

// Locale-independent: the C library's conversion would follow LC_NUMERIC,
// which applications set from the user's locale.
double toDouble(const char *begin, const char *end)
{
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    double value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = overflows(begin, end) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace

SurveyTargetExpressionNode *parse(const char *bytes, qsizetype size, qsizetype *errorOffset)
{
    Scanner scanner(bytes, bytes + size);
    SurveyTargetExpressionNode *root = nullptr;
    if (ambrixtargetparse(&scanner, &root) != 0) {
        // The start rule may have been reduced before the error was seen.
        delete root;
        // One token of look-ahead: the grammar fails on the token it just read.
        if (errorOffset)
            *errorOffset = scanner.tokenOffset();
        return nullptr;
    }
    return root;
}

SurveyTargetExpressionNode *literal(QVariant value)
{
    return new (std::nothrow) SurveyTargetExpressionNode(std::move(value));
}

SurveyTargetExpressionNode *field(Scanner *scanner, Text source, const QVariant &index, Text field)
{
    return new (std::nothrow) SurveyTargetExpressionNode(scanner->identifier(source), index, scanner->identifier(field));
}

SurveyTargetExpressionNode *combine(SurveyTargetExpressionNode::Kind kind, SurveyTargetExpressionNode *left,
                                    SurveyTargetExpressionNode *right)
{
    auto node = new (std::nothrow) SurveyTargetExpressionNode(kind, left, right);
    if (!node) {
        delete right;
        delete left;
    }
    return node;
}

QVariant realValue(Text text)
{
    return toDouble(text.bytes, text.bytes + text.length);
}

/*!
    Values beyond int become a qlonglong, and beyond that a double, so that
    they still compare by their magnitude.
*/
QVariant integerValue(Text text)
{
    const char *begin = text.bytes;
    const char *end = text.bytes + text.length;
    const char *digits = (begin != end && *begin == '+') ? begin + 1 : begin;
    long long value = 0;
    const std::from_chars_result result = std::from_chars(digits, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return toDouble(begin, end);
    if (value >= INT_MIN && value <= INT_MAX)
        return int(value);
    return qlonglong(value);
}

/*!
    An index beyond int names no element; it is kept as -1, which names none
    either.
*/
QVariant listIndex(Text text)
{
    const QVariant value = integerValue(text);
    return value.metaType().id() == QMetaType::Int ? value : QVariant(-1);
}

/*!
    Identifiers are ASCII, where Latin-1 and UTF-8 agree; Latin-1 is faster.
*/
QString identifierValue(Text text)
{
    return QString::fromLatin1(text.bytes, text.length);
}

/*!
    \a text holds the bytes between the quotes; the scanner has already
    checked that every backslash starts one of the four escapes.
*/
QString stringValue(Text text)
{
    const char *begin = text.bytes;
    const char *end = text.bytes + text.length;
    const char *backslash = std::find(begin, end, '\\');
    if (backslash == end)
        return QString::fromUtf8(begin, text.length);

    QVarLengthArray<char, 256> bytes;
    bytes.append(begin, backslash - begin);
    for (const char *p = backslash; p != end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            bytes.append(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case 'n':
            bytes.append('\n');
            break;
        case 't':
            bytes.append('\t');
            break;
        default:
            bytes.append(*p);
            break;
        }
    }
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

} // namespace SurveyTargetGrammar
} // namespace Ambrix
