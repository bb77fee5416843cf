// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "propertyratiosource.h"
#include "propertyratiosource_p.h"

#include "logging_p.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>

namespace Ambrix {

PropertyRatioSourcePrivate::PropertyRatioSourcePrivate()
    : monitor(std::make_unique<SignalMonitor>(this))
{
}

PropertyRatioSourcePrivate::~PropertyRatioSourcePrivate() = default;

void PropertyRatioSourcePrivate::connectToProperty()
{
    // A property found on the previous object must never be read from the new
    // one: its index means another property, or none, there.
    QObject::disconnect(notifyConnection);
    QObject::disconnect(destroyedConnection);
    property = QMetaProperty();
    // The time since the last recording step is not credited to the old
    // value, whether or not the new pair can be watched.
    ratio.currentText.clear();
    ratio.lap();

    if (!object || propertyName.isEmpty())
        return;

    const QMetaObject *metaObject = object->metaObject();
    const int index = metaObject->indexOfProperty(propertyName.constData());
    if (index < 0) {
        qCWarning(lcAmbrix) << "Property" << propertyName << "not found in" << object.data() << "!";
        return;
    }
    const QMetaProperty found = metaObject->property(index);
    if (!found.hasNotifySignal()) {
        qCWarning(lcAmbrix) << "Property" << propertyName << "has no notification signal!";
        return;
    }

    property = found;
    static const QMetaMethod slot = SignalMonitor::staticMetaObject.method(
        SignalMonitor::staticMetaObject.indexOfSlot("propertyChanged()"));
    notifyConnection = QObject::connect(object, found.notifySignal(), monitor.get(), slot,
                                        Qt::AutoConnection);
    // Time stops counting when the object goes, not at the next recording step.
    destroyedConnection = QObject::connect(object, &QObject::destroyed, monitor.get(),
                                           &SignalMonitor::propertyChanged);

    QMetaObject::invokeMethod(monitor.get(), &SignalMonitor::propertyChanged, Qt::QueuedConnection);
}

void PropertyRatioSourcePrivate::recordChange()
{
    recordChange(ratio.lap());
}

void PropertyRatioSourcePrivate::recordChange(qint64 elapsedMs)
{
    // Without an object or a property found, read() gives an invalid value.
    ratio.record(valueText(object ? property.read(object) : QVariant()), elapsedMs);
}

QString PropertyRatioSourcePrivate::valueText(const QVariant &value) const
{
    if (!value.isValid())
        return QString();
    for (const auto &mapping : valueMappings) {
        if (mapping.first == value)
            return mapping.second;
    }
    // A value with no conversion to text gives an empty one, which is not counted.
    return value.toString();
}

/*!
    Watches \a propertyName of \a object, which must have a notify signal. The
    source does not own \a object; when the object is destroyed, time stops
    being counted. Without an object or property nothing is watched; a
    property that does not exist or has no notify signal is reported once as a
    warning.
*/
PropertyRatioSource::PropertyRatioSource(QObject *object, const char *propertyName,
                                         const QString &id)
    : AbstractDataSource(id, Provider::DetailedUsageStatistics, new PropertyRatioSourcePrivate)
{
    Q_D(PropertyRatioSource);
    d->object = object;
    d->propertyName = QByteArray(propertyName);
    d->connectToProperty();
}

QObject *PropertyRatioSource::object() const
{
    Q_D(const PropertyRatioSource);
    return d->object;
}

void PropertyRatioSource::setObject(QObject *object)
{
    Q_D(PropertyRatioSource);
    if (d->object == object)
        return;
    d->object = object;
    d->connectToProperty();
}

QString PropertyRatioSource::propertyName() const
{
    Q_D(const PropertyRatioSource);
    return QString::fromUtf8(d->propertyName);
}

void PropertyRatioSource::setPropertyName(const QString &name)
{
    Q_D(PropertyRatioSource);
    const QByteArray encoded = name.toUtf8();
    if (d->propertyName == encoded)
        return;
    d->propertyName = encoded;
    d->connectToProperty();
}

/*!
    Makes the property value \a value count under \a text, replacing an earlier
    mapping of the same value. Applies to values read from now on.
*/
void PropertyRatioSource::addValueMapping(const QVariant &value, const QString &text)
{
    Q_D(PropertyRatioSource);
    for (auto &mapping : d->valueMappings) {
        if (mapping.first == value) {
            mapping.second = text;
            return;
        }
    }
    d->valueMappings.append(qMakePair(value, text));
}

QString PropertyRatioSource::name() const
{
    Q_D(const PropertyRatioSource);
    return d->name;
}

void PropertyRatioSource::setName(const QString &name)
{
    Q_D(PropertyRatioSource);
    d->name = name;
}

QString PropertyRatioSource::description() const
{
    Q_D(const PropertyRatioSource);
    return d->description;
}

void PropertyRatioSource::setDescription(const QString &description)
{
    Q_D(PropertyRatioSource);
    d->description = description;
}

/*!
    Each value text's share of the time since the last reset, the value held
    now included, as {text: {"property": share}}; empty while no time counted.
*/
QVariant PropertyRatioSource::data()
{
    Q_D(PropertyRatioSource);
    d->recordChange();
    return d->ratio.report();
}

void PropertyRatioSource::loadImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->ratio.load(settings);
}

void PropertyRatioSource::storeImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->recordChange();
    d->ratio.store(settings);
}

void PropertyRatioSource::resetImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->ratio.reset(settings);
}

} // namespace Ambrix
