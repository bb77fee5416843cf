// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetexpressionnode_p.h"

#include <QtCore/QVarLengthArray>

#include <utility>

namespace Ambrix {

SurveyTargetExpressionNode::SurveyTargetExpressionNode(QVariant value)
    : m_kind(Literal)
    , m_value(std::move(value))
{
}

/*!
    The kind follows from \a index: an int names a list element, a string a
    map element, and an invalid variant the source's value itself.
*/
SurveyTargetExpressionNode::SurveyTargetExpressionNode(QString source, const QVariant &index, QString field)
    : m_kind(SourceField)
    , m_source(std::move(source))
    , m_field(std::move(field))
{
    if (!index.isValid())
        return;
    if (index.metaType().id() == QMetaType::QString) {
        m_kind = MapItemField;
        m_value = index;
    } else {
        m_kind = ListItemField;
        m_value = index.toInt();
    }
}

/*!
    Takes ownership of \a left and \a right.
*/
SurveyTargetExpressionNode::SurveyTargetExpressionNode(Kind kind, SurveyTargetExpressionNode *left, SurveyTargetExpressionNode *right)
    : m_kind(kind)
    , m_left(left)
    , m_right(right)
{
    Q_ASSERT(kind >= And);
}

/*!
    Trees from the network may be hundreds of thousands of levels deep, so the
    children are destroyed from an explicit stack rather than by recursion.
    The right subtree goes before the left one.
*/
SurveyTargetExpressionNode::~SurveyTargetExpressionNode()
{
    if (!m_left && !m_right)
        return;

    QVarLengthArray<SurveyTargetExpressionNode *, 64> pending;
    if (m_left)
        pending.push_back(m_left);
    if (m_right)
        pending.push_back(m_right);
    m_left = m_right = nullptr;

    while (!pending.isEmpty()) {
        SurveyTargetExpressionNode *node = pending.last();
        pending.removeLast();
        if (node->m_left)
            pending.push_back(node->m_left);
        if (node->m_right)
            pending.push_back(node->m_right);
        node->m_left = node->m_right = nullptr;
        delete node;
    }
}

} // namespace Ambrix
