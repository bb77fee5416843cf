// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "payload_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>

namespace Ambrix {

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
        if (value.metaType().id() == QMetaType::QJsonObject)
            return value.toJsonObject();
        return QJsonObject::fromVariantMap(value.toMap());
    }
    case ValueShape::List: {
        const QJsonValue inside = jsonInside(value);
        if (inside.isArray())
            return inside;
        if (value.metaType().id() == QMetaType::QJsonArray)
            return value.toJsonArray();
        return QJsonArray::fromVariantList(value.toList());
    }
    case ValueShape::Other:
        break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QLatin1String modeKey(Provider::TelemetryMode mode)
{
    return QLatin1String(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode));
}

std::optional<Provider::TelemetryMode> modeFromKey(QStringView name)
{
    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    for (int i = 0; i < modes.keyCount(); ++i) {
        if (name == QLatin1String(modes.key(i)))
            return Provider::TelemetryMode(modes.value(i));
    }
    return std::nullopt;
}

bool acceptsSource(const AbstractDataSource *source)
{
    if (source->id().isEmpty()) {
        qCWarning(lcAmbrix) << "Skipping data source with empty name!";
        return false;
    }
    if (source->description().isEmpty()) {
        qCWarning(lcAmbrix) << "Source" << source->id() << "has no description, ignoring!";
        return false;
    }
    return true;
}

QList<ReportedSource> reportedSources(const QList<AbstractDataSource *> &sources, Provider::TelemetryMode mode)
{
    QList<ReportedSource> report;
    if (mode == Provider::NoTelemetry)
        return report;
    // A copy: a source's data() must not be able to change the list under us.
    const QList<AbstractDataSource *> registered = sources;
    for (AbstractDataSource *source : registered) {
        if (!acceptsSource(source) || !source->isActive() || mode < source->telemetryMode())
            continue;
        ReportedSource entry;
        entry.id = source->id();
        entry.description = source->description();
        entry.mode = source->telemetryMode();
        const QVariant value = source->data();
        entry.data = reportedJson(value);
        if (entry.data.isUndefined())
            entry.rejectedValue = value;
        report.append(std::move(entry));
    }
    return report;
}

QJsonObject payloadOf(const QList<ReportedSource> &report)
{
    QJsonObject payload;
    for (const ReportedSource &source : report) {
        if (source.data.isUndefined()) {
            qCWarning(lcAmbrix) << "wrong type for" << source.id << source.rejectedValue;
            continue;
        }
        payload.insert(source.id, source.data);
    }
    return payload;
}

QByteArray payloadDocument(const QList<ReportedSource> &report)
{
    return QJsonDocument(payloadOf(report)).toJson(QJsonDocument::Indented);
}

} // namespace Ambrix
