// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "payload_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace Ambrix {

// Sorts a QVariant into map, list or other by its stored type, then extracts it as Qt containers
// or as JSON. mapOf(), listOf() and reportedJson() all ask valueShape() first, so they agree on
// what counts as a map or a list. JSON values and documents need a look inside, which jsonInside()
// provides for the three extractors.
ValueShape valueShape(const QVariant &value)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
        return ValueShape::Map;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
    case QMetaType::QJsonArray:
        return ValueShape::List;
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        return json.isObject() ? ValueShape::Map
                               : json.isArray() ? ValueShape::List : ValueShape::Other;
    }
    case QMetaType::QJsonDocument: {
        // A null document holds neither an object nor an array and so counts as Other.
        const QJsonDocument document = value.toJsonDocument();
        return document.isObject() ? ValueShape::Map
                                   : document.isArray() ? ValueShape::List : ValueShape::Other;
    }
    default:
        break;
    }
    // Built-in types are scalars, strings or geometry; only registered
    // containers (QList<int>, QMap<QString, int>, ...) remain.
    if (!type.isValid() || type.id() < QMetaType::User)
        return ValueShape::Other;
    // Maps are tested before lists, so a registered type that converts to both is treated as a
    // map.
    if (QMetaType::canConvert(type, QMetaType::fromType<QVariantMap>()))
        return ValueShape::Map;
    if (QMetaType::canConvert(type, QMetaType::fromType<QVariantList>()))
        return ValueShape::List;
    return ValueShape::Other;
}

// JSON values and documents carry their object or array inside.
static QJsonValue jsonInside(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QJsonValue)
        return value.toJsonValue();
    if (value.metaType().id() == QMetaType::QJsonDocument) {
        const QJsonDocument document = value.toJsonDocument();
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // Undefined is neither object nor array, so the callers' checks fail and they convert the
    // variant itself.
    return QJsonValue(QJsonValue::Undefined);
}

QVariantMap mapOf(const QVariant &value)
{
    if (valueShape(value) != ValueShape::Map)
        return QVariantMap();
    const QJsonValue inside = jsonInside(value);
    return inside.isObject() ? inside.toObject().toVariantMap() : value.toMap();
}

QVariantList listOf(const QVariant &value)
{
    if (valueShape(value) != ValueShape::List)
        return QVariantList();
    const QJsonValue inside = jsonInside(value);
    return inside.isArray() ? inside.toArray().toVariantList() : value.toList();
}

QJsonValue reportedJson(const QVariant &value)
{
    switch (valueShape(value)) {
    case ValueShape::Map: {
        const QJsonValue inside = jsonInside(value);
        if (inside.isObject())
            return inside;
        // A QJsonObject is handed back as it is, without a detour through QVariantMap.
        if (value.metaType().id() == QMetaType::QJsonObject)
            return value.toJsonObject();
        // Hashes and registered map types arrive here too, as toMap() converts them first.
        return QJsonObject::fromVariantMap(value.toMap());
    }
    case ValueShape::List: {
        const QJsonValue inside = jsonInside(value);
        if (inside.isArray())
            return inside;
        if (value.metaType().id() == QMetaType::QJsonArray)
            return value.toJsonArray();
        // A QStringList of "a" and "b" has nothing inside for jsonInside(), becomes a list of two
        // variants and ends as ["a","b"].
        return QJsonArray::fromVariantList(value.toList());
    }
    case ValueShape::Other:
        break;
    }
    // An empty map or list still gives an empty object or array above, so undefined signals the
    // wrong shape, not missing content.
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace Ambrix
