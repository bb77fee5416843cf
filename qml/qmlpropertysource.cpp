// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmlpropertysource_p.h"

#include <QtQml/QJSValue>

CustomPropertySource::CustomPropertySource()
    : AbstractDataSource(QString(), Ambrix::Provider::DetailedUsageStatistics)
{
}

CustomPropertySource::~CustomPropertySource() = default;

QString CustomPropertySource::name() const
{
    return nameText;
}

QString CustomPropertySource::description() const
{
    return descriptionText;
}

QVariant CustomPropertySource::data()
{
    return value;
}

namespace Ambrix {

QmlPropertySource::QmlPropertySource(QObject *parent)
    : QmlAbstractDataSource(new CustomPropertySource, parent)
{
}

CustomPropertySource *QmlPropertySource::source() const
{
    return static_cast<CustomPropertySource *>(wrappedSource());
}

QString QmlPropertySource::sourceId() const
{
    return source() ? source()->id() : QString();
}

void QmlPropertySource::setSourceId(const QString &id)
{
    CustomPropertySource *s = source();
    if (!s || s->id() == id)
        return;
    s->setId(id);
    Q_EMIT idChanged(id);
}

QString QmlPropertySource::name() const
{
    return source() ? source()->nameText : QString();
}

void QmlPropertySource::setName(const QString &name)
{
    CustomPropertySource *s = source();
    if (!s || s->nameText == name)
        return;
    s->nameText = name;
    Q_EMIT nameChanged(name);
}

QString QmlPropertySource::description() const
{
    return source() ? source()->descriptionText : QString();
}

void QmlPropertySource::setDescription(const QString &description)
{
    CustomPropertySource *s = source();
    if (!s || s->descriptionText == description)
        return;
    s->descriptionText = description;
    Q_EMIT descriptionChanged(description);
}

QVariant QmlPropertySource::data() const
{
    return source() ? source()->value : QVariant();
}

void QmlPropertySource::setData(const QVariant &data)
{
    CustomPropertySource *s = source();
    if (!s)
        return;
    // A script value would be read on the provider's side without an engine.
    const QVariant plain = data.metaType() == QMetaType::fromType<QJSValue>()
            ? data.value<QJSValue>().toVariant()
            : data;
    if (s->value == plain)
        return;
    s->value = plain;
    Q_EMIT dataChanged(plain);
}

} // namespace Ambrix
