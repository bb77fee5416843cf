// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETEXPRESSIONNODE_P_H
#define AMBRIX_SURVEYTARGETEXPRESSIONNODE_P_H

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstddef>
#include <new>

namespace Ambrix {

// One node of a parsed survey target; a node owns its two children.
class SurveyTargetExpressionNode final
{
public:
    // The order matters: the operator constructor asserts kind >= And, so term kinds stay before
    // And and operators from And on.
    enum Kind {
        Literal,
        SourceField,
        ListItemField,
        MapItemField,
        And,
        Or,
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual
    };

    explicit SurveyTargetExpressionNode(QVariant value);
    SurveyTargetExpressionNode(QString source, const QVariant &index, QString field);
    SurveyTargetExpressionNode(Kind kind, SurveyTargetExpressionNode *left, SurveyTargetExpressionNode *right);
    ~SurveyTargetExpressionNode();

    // A recycled block is handed out without a look at size, which works because the class is
    // final and its nodes are all equally large.
    static void *operator new(std::size_t size);
    static void *operator new(std::size_t size, const std::nothrow_t &) noexcept;
    static void operator delete(void *memory) noexcept;

    Kind kind() const { return m_kind; }
    const QVariant &value() const { return m_value; }
    const QString &source() const { return m_source; }
    const QString &field() const { return m_field; }
    const SurveyTargetExpressionNode *left() const { return m_left; }
    const SurveyTargetExpressionNode *right() const { return m_right; }

private:
    Q_DISABLE_COPY_MOVE(SurveyTargetExpressionNode)

    Kind m_kind;
    // The literal itself, the int index of a ListItemField or the string key of a MapItemField;
    // otherwise invalid.
    QVariant m_value;
    QString m_source;
    QString m_field;
    // Null in term nodes. The destructor clears both pointers in a node before deleting it, so the
    // nested destructor returns at once.
    SurveyTargetExpressionNode *m_left = nullptr;
    SurveyTargetExpressionNode *m_right = nullptr;
};

} // namespace Ambrix

#endif
