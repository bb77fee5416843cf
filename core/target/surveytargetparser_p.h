// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETPARSER_P_H
#define AMBRIX_SURVEYTARGETPARSER_P_H

#include <QtCore/QString>

#include <memory>

namespace Ambrix {

class SurveyTargetExpressionNode;

// Parses survey target expressions and owns the tree of the last successful parse.
class SurveyTargetParser
{
public:
    SurveyTargetParser();
    ~SurveyTargetParser();

    // Far beyond any target a person writes, and room for the deepest
    // nesting the grammar's stack takes.
    static constexpr qsizetype maxLength = 32 * 1024;

    bool parse(const QString &text);
    const SurveyTargetExpressionNode *expression() const;
    qsizetype errorOffset() const;

private:
    Q_DISABLE_COPY_MOVE(SurveyTargetParser)

    std::unique_ptr<SurveyTargetExpressionNode> m_root;
    qsizetype m_errorOffset = -1;
};

} // namespace Ambrix

#endif
