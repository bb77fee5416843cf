// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetparser_p.h"

#include "surveytargetexpressionnode_p.h"
#include "surveytargetgrammarsupport_p.h"
#include "logging_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QVarLengthArray>

#include <cstring>

namespace Ambrix {

SurveyTargetParser::SurveyTargetParser() = default;

SurveyTargetParser::~SurveyTargetParser() = default;

/*!
    Parses \a text, up to its first NUL character, and holds the resulting
    tree. Any tree from an earlier call is destroyed first; on failure no tree
    is held and false is returned. A text longer than maxLength characters
    is refused before parsing. Diagnostics go to the logging category.
*/
bool SurveyTargetParser::parse(const QString &text)
{
    m_root.reset();
    m_errorOffset = -1;
    // No server sends a target this long to mean one: refused unread.
    if (text.size() > maxLength) {
        qCWarning(lcAmbrix) << "Target expression of" << text.size() << "characters refused; at most" << maxLength
                            << "are read";
        m_errorOffset = 0;
        return false;
    }

    // Targets are short and mostly ASCII: those are converted on the stack.
    const qsizetype length = text.size();
    const QChar *chars = text.constData();
    QVarLengthArray<char, 256> bytes(length);
    qsizetype ascii = 0;
    while (ascii < length && chars[ascii].unicode() != 0 && chars[ascii].unicode() < 0x80) {
        bytes[ascii] = char(chars[ascii].unicode());
        ++ascii;
    }
    if (ascii == length || chars[ascii].unicode() == 0) {
        bytes.resize(ascii);
    } else {
        const QByteArray utf8 = text.toUtf8();
        const auto nul = static_cast<const char *>(std::memchr(utf8.constData(), '\0', size_t(utf8.size())));
        const qsizetype size = nul ? nul - utf8.constData() : utf8.size();
        bytes.resize(size);
        std::memcpy(bytes.data(), utf8.constData(), size_t(size));
    }

    m_root.reset(SurveyTargetGrammar::parse(bytes.constData(), bytes.size(), &m_errorOffset));
    return m_root != nullptr;
}

/*!
    Where the last parse failed: the offset, in bytes of the text's UTF-8
    form, of the token it could not accept (the text's length when it ended
    too early). -1 when the last parse succeeded or none has run.
*/
qsizetype SurveyTargetParser::errorOffset() const
{
    return m_errorOffset;
}

/*!
    The root of the last successful parse, or null. It stays valid until the
    next parse() or the parser's destruction.
*/
const SurveyTargetExpressionNode *SurveyTargetParser::expression() const
{
    return m_root.get();
}

} // namespace Ambrix
