// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveytargetevaluator_p.h"

#include "surveytargetexpressiondataprovider_p.h"
#include "surveytargetexpressionnode_p.h"

#include "payload_p.h"

#include <QtCore/QDebug>
#include <QtCore/QVarLengthArray>

namespace Ambrix {

namespace {

// Lists and maps are what the payload reports as JSON arrays and objects,
// decided by the value's own type; the common types are read in place.
int typeId(const QVariant &value)
{
    return value.metaType().id();
}

bool isString(const QVariant &value)
{
    return typeId(value) == QMetaType::QString;
}

bool isList(const QVariant &value)
{
    return valueShape(value) == ValueShape::List;
}

bool isMap(const QVariant &value)
{
    return valueShape(value) == ValueShape::Map;
}

qsizetype listSize(const QVariant &value)
{
    switch (typeId(value)) {
    case QMetaType::QVariantList:
        return static_cast<const QVariantList *>(value.constData())->size();
    case QMetaType::QStringList:
        return static_cast<const QStringList *>(value.constData())->size();
    case QMetaType::QByteArrayList:
        return static_cast<const QByteArrayList *>(value.constData())->size();
    default:
        return listOf(value).size();
    }
}

// Element index of a list, or an invalid variant; value must be a list.
QVariant listElement(const QVariant &value, int index)
{
    if (index < 0 || index >= listSize(value))
        return {};
    switch (typeId(value)) {
    case QMetaType::QVariantList:
        return static_cast<const QVariantList *>(value.constData())->at(index);
    case QMetaType::QStringList:
        return static_cast<const QStringList *>(value.constData())->at(index);
    case QMetaType::QByteArrayList:
        return static_cast<const QByteArrayList *>(value.constData())->at(index);
    default:
        return listOf(value).at(index);
    }
}

qsizetype mapSize(const QVariant &value)
{
    switch (typeId(value)) {
    case QMetaType::QVariantMap:
        return static_cast<const QVariantMap *>(value.constData())->size();
    case QMetaType::QVariantHash:
        return static_cast<const QVariantHash *>(value.constData())->size();
    default:
        return mapOf(value).size();
    }
}

// The entry key of a map, or an invalid variant when value is no map or
// has no such entry; found tells an invalid entry from a missing one.
QVariant mapEntry(const QVariant &value, const QString &key, bool *found = nullptr)
{
    if (found)
        *found = false;
    switch (typeId(value)) {
    case QMetaType::QVariantMap: {
        const auto map = static_cast<const QVariantMap *>(value.constData());
        const auto entry = map->constFind(key);
        if (entry == map->cend())
            return {};
        if (found)
            *found = true;
        return *entry;
    }
    case QMetaType::QVariantHash: {
        const auto hash = static_cast<const QVariantHash *>(value.constData());
        const auto entry = hash->constFind(key);
        if (entry == hash->cend())
            return {};
        if (found)
            *found = true;
        return *entry;
    }
    default: {
        const QVariantMap map = mapOf(value);
        const auto entry = map.constFind(key);
        if (entry == map.cend())
            return {};
        if (found)
            *found = true;
        return *entry;
    }
    }
}

template<typename T>
bool holds(SurveyTargetExpressionNode::Kind kind, const T &l, const T &r)
{
    switch (kind) {
    case SurveyTargetExpressionNode::Equal:
        return l == r;
    case SurveyTargetExpressionNode::NotEqual:
        return l != r;
    case SurveyTargetExpressionNode::Less:
        return l < r;
    case SurveyTargetExpressionNode::LessOrEqual:
        return l <= r;
    case SurveyTargetExpressionNode::Greater:
        return l > r;
    case SurveyTargetExpressionNode::GreaterOrEqual:
        return l >= r;
    default:
        return false;
    }
}

QVariantMap toMap(const QVariant &value)
{
    return mapOf(value);
}

} // namespace

SurveyTargetEvaluator::SurveyTargetEvaluator() = default;

SurveyTargetEvaluator::~SurveyTargetEvaluator() = default;

/*!
    The provider is not owned and must outlive the evaluations.
*/
void SurveyTargetEvaluator::setDataProvider(SurveyTargetExpressionDataProvider *provider)
{
    m_provider = provider;
}

/*!
    Returns whether the tree at \a node holds. Whatever cannot be found or
    compared makes its comparison false. The tree may be arbitrarily deep:
    it is walked with an explicit stack.
*/
bool SurveyTargetEvaluator::evaluate(const SurveyTargetExpressionNode *node)
{
    // Operators whose left operand is being evaluated. Once the left side
    // does not decide an operator, the operator's value is its right side's,
    // so the operator is not needed any more.
    QVarLengthArray<const SurveyTargetExpressionNode *, 64> pending;
    const SurveyTargetExpressionNode *current = node;
    for (;;) {
        while (current && (current->kind() == SurveyTargetExpressionNode::And
                           || current->kind() == SurveyTargetExpressionNode::Or)) {
            pending.push_back(current);
            current = current->left();
        }
        bool result = current && compare(current);
        for (;;) {
            if (pending.isEmpty())
                return result;
            const SurveyTargetExpressionNode *op = pending.last();
            pending.removeLast();
            const bool decided = op->kind() == SurveyTargetExpressionNode::And ? !result : result;
            if (!decided) {
                current = op->right();
                break;
            }
        }
    }
}

bool SurveyTargetEvaluator::compare(const SurveyTargetExpressionNode *node)
{
    switch (node->kind()) {
    case SurveyTargetExpressionNode::Equal:
    case SurveyTargetExpressionNode::NotEqual:
    case SurveyTargetExpressionNode::Less:
    case SurveyTargetExpressionNode::LessOrEqual:
    case SurveyTargetExpressionNode::Greater:
    case SurveyTargetExpressionNode::GreaterOrEqual:
        break;
    default:
        return false;
    }

    const QVariant l = termValue(node->left());
    const QVariant r = termValue(node->right());
    if (!l.isValid() || !r.isValid())
        return false;
    if (isString(l) != isString(r))
        return false;

    // Whole numbers and texts, the common case, compare as QVariant would
    // compare them, without its look-up of the types' operations.
    if (typeId(l) == QMetaType::Int && typeId(r) == QMetaType::Int)
        return holds(node->kind(), *static_cast<const int *>(l.constData()), *static_cast<const int *>(r.constData()));
    if (isString(l))
        return holds(node->kind(), *static_cast<const QString *>(l.constData()),
                     *static_cast<const QString *>(r.constData()));

    switch (node->kind()) {
    case SurveyTargetExpressionNode::Equal:
        return l == r;
    case SurveyTargetExpressionNode::NotEqual:
        return l != r;
    case SurveyTargetExpressionNode::Less:
        return QVariant::compare(l, r) == QPartialOrdering::Less;
    case SurveyTargetExpressionNode::LessOrEqual: {
        const QPartialOrdering order = QVariant::compare(l, r);
        return order == QPartialOrdering::Less || order == QPartialOrdering::Equivalent;
    }
    case SurveyTargetExpressionNode::Greater:
        return QVariant::compare(r, l) == QPartialOrdering::Less;
    case SurveyTargetExpressionNode::GreaterOrEqual: {
        const QPartialOrdering order = QVariant::compare(r, l);
        return order == QPartialOrdering::Less || order == QPartialOrdering::Equivalent;
    }
    default:
        return false;
    }
}

QVariant SurveyTargetEvaluator::termValue(const SurveyTargetExpressionNode *node)
{
    if (!node)
        return {};

    switch (node->kind()) {
    case SurveyTargetExpressionNode::Literal:
        return node->value();

    case SurveyTargetExpressionNode::SourceField: {
        const QVariant &data = cachedData(node->source());
        const bool wantsSize = node->field().size() == 4 && node->field() == QLatin1String("size");
        if (wantsSize && isList(data))
            return int(listSize(data));
        bool found = false;
        QVariant entry = mapEntry(data, node->field(), &found);
        if (found && !isMap(entry))
            return entry;
        if (wantsSize)
            return int(mapSize(data));
        return {};
    }

    case SurveyTargetExpressionNode::ListItemField: {
        const QVariant &data = cachedData(node->source());
        if (!isList(data))
            return {};
        return mapEntry(listElement(data, node->value().toInt()), node->field());
    }

    case SurveyTargetExpressionNode::MapItemField: {
        const QString key = node->value().toString();
        const QVariant &data = cachedData(node->source());
        const QVariant element = mapEntry(data, key);
        // On Qt's uncategorised debug output on purpose: authors of targets trace map lookups there.
        qDebug() << element << toMap(data) << key;
        return mapEntry(element, node->field());
    }

    default:
        return {};
    }
}

const QVariant &SurveyTargetEvaluator::cachedData(const QString &sourceId)
{
    for (const auto &source : std::as_const(m_firstSources)) {
        if (source.first == sourceId)
            return source.second;
    }
    if (!m_cache.isEmpty()) {
        const auto cached = m_cache.constFind(sourceId);
        if (cached != m_cache.cend())
            return *cached;
    }
    if (!m_provider) {
        static const QVariant invalid;
        return invalid;
    }

    QVariant data = m_provider->dataForSource(sourceId);
    if (m_firstSources.size() < m_firstSources.capacity() && m_cache.isEmpty()) {
        m_firstSources.append({sourceId, std::move(data)});
        return m_firstSources.last().second;
    }
    return *m_cache.insert(sourceId, std::move(data));
}

} // namespace Ambrix
