// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetparser_p.h"

#include "surveytargetexpressionnode_p.h"
#include "surveytargetgrammarsupport_p.h"

#include <QtCore/QByteArray>

#include <climits>
#include <cstring>

namespace Ambrix {

SurveyTargetParser::SurveyTargetParser() = default;

SurveyTargetParser::~SurveyTargetParser() = default;

/*!
    Parses \a text, up to its first NUL character, and holds the resulting
    tree. Any tree from an earlier call is destroyed first; on failure no tree
    is held and false is returned. Diagnostics go to standard output.
*/
bool SurveyTargetParser::parse(const QString &text)
{
    m_root.reset();

    QByteArray bytes = text.toUtf8();
    const auto nul = static_cast<const char *>(std::memchr(bytes.constData(), '\0', size_t(bytes.size())));
    if (nul)
        bytes.truncate(nul - bytes.constData());
    // The scanner needs two NUL bytes at the end of its buffer and counts in int.
    if (bytes.size() > INT_MAX - 2)
        return false;
    bytes.append('\0').append('\0');

    m_root.reset(SurveyTargetGrammar::parse(bytes.data(), int(bytes.size())));
    return m_root != nullptr;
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
