// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmlpropertyratiosource_p.h"

#include <AmbrixCore/propertyratiosource.h>

namespace Ambrix {

// Passes QML property writes on to a core PropertyRatioSource, created here without object or
// property name and filled in as QML assigns them. Setters go through assign(), which skips equal
// values and a deleted source, and emit changed() only after a real write. Getters fall back to an
// empty value once the source is gone.
QmlPropertyRatioSource::QmlPropertyRatioSource(QObject *parent)
    : QmlAbstractDataSource(new PropertyRatioSource(nullptr, nullptr, QString()), parent)
{
}

PropertyRatioSource *QmlPropertyRatioSource::source() const
{
    // The cast holds because the constructor gives the base a PropertyRatioSource and the pointer
    // is later only set to null.
    return static_cast<PropertyRatioSource *>(wrappedSource());
}

QString QmlPropertyRatioSource::sourceId() const
{
    return source() ? source()->id() : QString();
}

void QmlPropertyRatioSource::setSourceId(const QString &id)
{
    // Writing "ratio" twice in a row emits once: the second time the getter already returns it.
    if (assign(source(), &AbstractDataSource::id, &AbstractDataSource::setId, id))
        Q_EMIT changed();
}

QString QmlPropertyRatioSource::name() const
{
    return source() ? source()->name() : QString();
}

void QmlPropertyRatioSource::setName(const QString &name)
{
    if (assign(source(), &PropertyRatioSource::name, &PropertyRatioSource::setName, name))
        Q_EMIT changed();
}

QString QmlPropertyRatioSource::description() const
{
    return source() ? source()->description() : QString();
}

void QmlPropertyRatioSource::setDescription(const QString &description)
{
    if (assign(source(), &PropertyRatioSource::description, &PropertyRatioSource::setDescription, description))
        Q_EMIT changed();
}

QObject *QmlPropertyRatioSource::object() const
{
    return source() ? source()->object() : nullptr;
}

void QmlPropertyRatioSource::setObject(QObject *object)
{
    // Objects are compared by pointer, so another object with the same contents still counts as a
    // change.
    if (assign(source(), &PropertyRatioSource::object, &PropertyRatioSource::setObject, object))
        Q_EMIT changed();
}

QString QmlPropertyRatioSource::propertyName() const
{
    return source() ? source()->propertyName() : QString();
}

void QmlPropertyRatioSource::setPropertyName(const QString &name)
{
    if (assign(source(), &PropertyRatioSource::propertyName, &PropertyRatioSource::setPropertyName, name))
        Q_EMIT changed();
}

void QmlPropertyRatioSource::addValueMapping(const QVariant &value, const QString &name)
{
    // Mappings are not compared and not signalled; once the source is gone the call does nothing.
    if (PropertyRatioSource *s = source())
        s->addValueMapping(value, name);
}

} // namespace Ambrix
