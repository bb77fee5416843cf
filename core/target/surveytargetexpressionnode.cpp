// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetexpressionnode_p.h"

#include <QtCore/QVarLengthArray>

#include <utility>

namespace Ambrix {

namespace {

// The same targets are parsed again with every answer of the server, and a
// tree is a dozen nodes of one size: each thread keeps the memory of a few
// dozen destroyed nodes for the next parse instead of handing it back to the
// allocator one node at a time. Under AddressSanitizer every node is its own
// allocation, so that a use after free is still seen.
#if defined(__SANITIZE_ADDRESS__)
#define AMBRIX_RECYCLE_NODES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMBRIX_RECYCLE_NODES 0
#endif
#endif
#ifndef AMBRIX_RECYCLE_NODES
#define AMBRIX_RECYCLE_NODES 1
#endif

#if AMBRIX_RECYCLE_NODES
class NodeRecycler
{
public:
    ~NodeRecycler()
    {
        m_closed = true;
        while (m_count > 0)
            ::operator delete(m_free[--m_count]);
    }

    void *take()
    {
        return m_count > 0 ? m_free[--m_count] : nullptr;
    }

    bool keep(void *memory)
    {
        if (m_closed || m_count == capacity)
            return false;
        m_free[m_count++] = memory;
        return true;
    }

private:
    static constexpr int capacity = 64;
    void *m_free[capacity];
    int m_count = 0;
    bool m_closed = false; // nodes destroyed after the thread's own objects go back at once
};

thread_local NodeRecycler recycler;
#endif

} // namespace

/*!
    Allocates a node of \a size bytes, reusing a destroyed node's memory when
    the thread has one.
*/
void *SurveyTargetExpressionNode::operator new(std::size_t size)
{
#if AMBRIX_RECYCLE_NODES
    if (void *memory = recycler.take())
        return memory;
#endif
    return ::operator new(size);
}

/*!
    As the other form, but returns null instead of failing when memory of
    \a size bytes runs out.
*/
void *SurveyTargetExpressionNode::operator new(std::size_t size, const std::nothrow_t &) noexcept
{
#if AMBRIX_RECYCLE_NODES
    if (void *memory = recycler.take())
        return memory;
#endif
    return ::operator new(size, std::nothrow);
}

/*!
    Keeps the \a memory of a destroyed node for the next one, or frees it.
*/
void SurveyTargetExpressionNode::operator delete(void *memory) noexcept
{
#if AMBRIX_RECYCLE_NODES
    if (!memory || recycler.keep(memory))
        return;
#endif
    ::operator delete(memory);
}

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
