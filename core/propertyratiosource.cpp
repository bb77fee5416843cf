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
    \class Ambrix::PropertyRatioSource
    \brief Reports how long a property of an object held each of its values.

    The source watches one property through its notify signal and counts the
    time each value is held, as text (QVariant::toString(), or the text given
    with addValueMapping()); an empty text is not counted. Its value is an
    object with one member per value text, each an object whose member
    "property" is that text's share of the counted time (0 to 1), for example
    `{"fitPage": {"property": 0.75}, "actual": {"property": 0.25}}`. The
    counted times are stored with the provider's state and survive restarts;
    a successful submission starts them again from zero.

    The source is reported from Provider::DetailedUsageStatistics on unless
    setTelemetryMode() says otherwise. Give it a name and a description: a
    source without a description is not reported.
*/

/*!
    Creates a source with the id \a id that watches the property
    \a propertyName of \a object, which must have a notify signal. The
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

/*!
    Returns the watched object, or null when none is set or it has been
    destroyed.

    \sa setObject()
*/
QObject *PropertyRatioSource::object() const
{
    Q_D(const PropertyRatioSource);
    return d->object;
}

/*!
    Watches the property on \a object instead. The value held until now is
    counted up to this call; \a object is not owned.

    \sa object()
*/
void PropertyRatioSource::setObject(QObject *object)
{
    Q_D(PropertyRatioSource);
    if (d->object == object)
        return;
    d->object = object;
    d->connectToProperty();
}

/*!
    Returns the name of the watched property.

    \sa setPropertyName()
*/
QString PropertyRatioSource::propertyName() const
{
    Q_D(const PropertyRatioSource);
    return QString::fromUtf8(d->propertyName);
}

/*!
    Watches the property \a name of the object instead; a property that does
    not exist or has no notify signal is reported with a warning.

    \sa propertyName()
*/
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

/*!
    Returns the name set with setName(); empty by default.
*/
QString PropertyRatioSource::name() const
{
    Q_D(const PropertyRatioSource);
    return d->name;
}

/*!
    Sets the name that the configuration screens show to \a name. Pass a
    translated text.

    \sa name()
*/
void PropertyRatioSource::setName(const QString &name)
{
    Q_D(PropertyRatioSource);
    d->name = name;
}

/*!
    Returns the description set with setDescription(); empty by default,
    which keeps the source from being reported.
*/
QString PropertyRatioSource::description() const
{
    Q_D(const PropertyRatioSource);
    return d->description;
}

/*!
    Sets the description that the configuration screens and the audit log
    show to \a description. Pass a translated text.

    \sa description()
*/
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

/*!
    Reads the counted times from \a settings.
*/
void PropertyRatioSource::loadImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->ratio.load(settings);
}

/*!
    Counts the value held now up to this moment and writes the counted times
    to \a settings.
*/
void PropertyRatioSource::storeImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->recordChange();
    d->ratio.store(settings);
}

/*!
    Clears the counted times, in memory and in \a settings.
*/
void PropertyRatioSource::resetImpl(QSettings *settings)
{
    Q_D(PropertyRatioSource);
    d->ratio.reset(settings);
}

} // namespace Ambrix
