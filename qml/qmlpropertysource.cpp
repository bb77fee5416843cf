// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmlpropertysource_p.h"

#include <QtQml/QJSValue>

// Implements a core source that holds plain values, and the QML element that writes them.
// QmlPropertySource creates the CustomPropertySource, forwards each property to it through
// assign() and signals real changes; the provider reads the result through the core interface. The
// source starts with an empty identifier and at DetailedUsageStatistics.
CustomPropertySource::CustomPropertySource()
    : AbstractDataSource(QString(), Ambrix::Provider::DetailedUsageStatistics)
{
}

CustomPropertySource::~CustomPropertySource() = default;

QString CustomPropertySource::name() const
{
    return m_name;
}

void CustomPropertySource::setName(const QString &name)
{
    m_name = name;
}

QString CustomPropertySource::description() const
{
    return m_description;
}

void CustomPropertySource::setDescription(const QString &description)
{
    m_description = description;
}

QVariant CustomPropertySource::data()
{
    // Returns the value as last stored; nothing is computed when the provider asks.
    return m_value;
}

QVariant CustomPropertySource::value() const
{
    return m_value;
}

void CustomPropertySource::setValue(const QVariant &value)
{
    m_value = value;
}

namespace Ambrix {

QmlPropertySource::QmlPropertySource(QObject *parent)
    : QmlAbstractDataSource(new CustomPropertySource, parent)
{
}

CustomPropertySource *QmlPropertySource::source() const
{
    // Valid because the constructor passes a CustomPropertySource to the base; null stays null.
    return static_cast<CustomPropertySource *>(wrappedSource());
}

QString QmlPropertySource::sourceId() const
{
    // The source is gone once its provider has been destroyed, while the wrapper may live on.
    return source() ? source()->id() : QString();
}

void QmlPropertySource::setSourceId(const QString &id)
{
    if (assign(source(), &AbstractDataSource::id, &AbstractDataSource::setId, id))
        Q_EMIT idChanged(id);
}

QString QmlPropertySource::name() const
{
    return source() ? source()->name() : QString();
}

void QmlPropertySource::setName(const QString &name)
{
    if (assign(source(), &CustomPropertySource::name, &CustomPropertySource::setName, name))
        Q_EMIT nameChanged(name);
}

QString QmlPropertySource::description() const
{
    return source() ? source()->description() : QString();
}

void QmlPropertySource::setDescription(const QString &description)
{
    if (assign(source(), &CustomPropertySource::description, &CustomPropertySource::setDescription, description))
        Q_EMIT descriptionChanged(description);
}

QVariant QmlPropertySource::data() const
{
    return source() ? source()->value() : QVariant();
}

void QmlPropertySource::setData(const QVariant &data)
{
    // A script value would be read on the provider's side without an engine.
    const QVariant plain = data.metaType() == QMetaType::fromType<QJSValue>()
            ? data.value<QJSValue>().toVariant()
            : data;
    // Compares the converted value, as that is what the source holds. QVariant treats equal
    // numbers of different types as equal, so writing 5.0 over a stored 5 changes nothing and
    // emits nothing.
    if (assign(source(), &CustomPropertySource::value, &CustomPropertySource::setValue, plain))
        Q_EMIT dataChanged(plain);
}

} // namespace Ambrix
