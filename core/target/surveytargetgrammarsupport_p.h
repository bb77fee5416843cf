// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETGRAMMARSUPPORT_P_H
#define AMBRIX_SURVEYTARGETGRAMMARSUPPORT_P_H

#include "surveytargetexpressionnode_p.h"

namespace Ambrix {
namespace SurveyTargetGrammar {

// A token's bytes inside the text being parsed; valid while that parse runs.
// Tokens carry no allocated text, so a failed parse has none to release.
struct Text
{
    const char *bytes;
    qsizetype length;
};

class Scanner;

// Parses size bytes; returns the root, or null on failure, when
// *errorOffset (if given) is set to where the token the parse stopped at
// starts.
SurveyTargetExpressionNode *parse(const char *bytes, qsizetype size, qsizetype *errorOffset = nullptr);

// Node builders for the grammar's actions: null when memory runs out, in
// which case the operands handed to combine() are destroyed.
SurveyTargetExpressionNode *literal(QVariant value);
SurveyTargetExpressionNode *field(Scanner *scanner, Text source, const QVariant &index, Text field);
SurveyTargetExpressionNode *combine(SurveyTargetExpressionNode::Kind kind, SurveyTargetExpressionNode *left,
                                    SurveyTargetExpressionNode *right);

// Token values.
QVariant realValue(Text text);
QVariant integerValue(Text text);
QVariant listIndex(Text text);
QString identifierValue(Text text);
QString stringValue(Text text);

} // namespace SurveyTargetGrammar
} // namespace Ambrix

#endif
