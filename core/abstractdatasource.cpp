// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "abstractdatasource.h"
#include "abstractdatasource_p.h"

#include "settingsstore_p.h"

#include <QtCore/QSettings>

using namespace Ambrix;

AbstractDataSourcePrivate::~AbstractDataSourcePrivate() = default;

/*!
    \class Ambrix::AbstractDataSource
    \brief The base of every data source: one kind of information that the
    provider reports under the source's id.

    A source has an id (its member in the payload and in survey targets), a
    telemetry mode (the lowest mode of the provider in which it is reported),
    an active flag, a translated name and description, and its data().
    Sources are handed to Provider::addDataSource(), which takes ownership and
    deletes them with the provider; a source is never shared by two providers.

    Subclasses implement description() and data(), usually name(), and keep
    state between runs through loadImpl(), storeImpl() and resetImpl(). All
    calls happen on the provider's thread.

    \sa Provider::addDataSource()
*/

/*!
    Creates a source with the id \a id, reported from \a mode on. A source
    created with Provider::NoTelemetry reports itself as
    Provider::DetailedUsageStatistics. The source is active.
*/
AbstractDataSource::AbstractDataSource(const QString &id, Provider::TelemetryMode mode)
    : AbstractDataSource(id, mode, nullptr)
{
}

/*!
    For subclasses that extend the private part: creates a source with the id
    \a id, reported from \a mode on, that takes ownership of \a dd (a null
    \a dd gets a plain one).
*/
AbstractDataSource::AbstractDataSource(const QString &id, Provider::TelemetryMode mode,
                                       AbstractDataSourcePrivate *dd)
    : d_ptr(dd ? dd : new AbstractDataSourcePrivate)
{
    d_ptr->id = id;
    d_ptr->mode = mode;
}

/*!
    Destroys the source. The provider that owns a source deletes it; an
    application never deletes a source it has handed over.
*/
AbstractDataSource::~AbstractDataSource()
{
    delete d_ptr;
}

/*!
    \fn QString Ambrix::AbstractDataSource::description() const

    Returns the translated text that tells the user what the source reports,
    as the configuration screens and the audit log show it. A source whose
    description is empty is not reported.
*/

/*!
    \fn QVariant Ambrix::AbstractDataSource::data()

    Returns the source's current value: a QVariantMap (a JSON object in the
    payload) or a QVariantList (a JSON array). Any other value leaves the
    source out of the payload and the audit record, with a warning.
*/

/*!
    Returns the translated name of the source, as the configuration screens
    show it. The default implementation returns an empty string.
*/
QString AbstractDataSource::name() const
{
    return QString();
}

/*!
    Returns the source's id: its member in the payload and the audit record,
    and its name in survey targets. A source with an empty id is not reported.

    \sa setId()
*/
QString AbstractDataSource::id() const
{
    return d_ptr->id;
}

/*!
    Sets the source's id to \a id. Set it before the source is handed to the
    provider: the id also names the settings group of the source's state.

    \sa id()
*/
void AbstractDataSource::setId(const QString &id)
{
    d_ptr->id = id;
}

/*!
    Returns the lowest telemetry mode of the provider in which the source is
    reported. Provider::NoTelemetry is never returned: a source set to it
    returns Provider::DetailedUsageStatistics.

    \sa setTelemetryMode()
*/
Provider::TelemetryMode AbstractDataSource::telemetryMode() const
{
    // NoTelemetry would make the source reportable always; treat it as the most private level.
    return d_ptr->mode == Provider::NoTelemetry ? Provider::DetailedUsageStatistics : d_ptr->mode;
}

/*!
    Sets the lowest telemetry mode in which the source is reported to \a mode.

    \sa telemetryMode()
*/
void AbstractDataSource::setTelemetryMode(Provider::TelemetryMode mode)
{
    d_ptr->mode = mode;
}

/*!
    Returns whether the source is reported at all. An inactive source is left
    out of the payload, the audit record and survey targets whatever the
    telemetry mode. Sources are active unless their stored state says
    otherwise.

    \sa setActive()
*/
bool AbstractDataSource::isActive() const
{
    return d_ptr->active;
}

/*!
    Makes the source reported (\a active true) or not. The flag changes in
    memory only; the provider writes it at its next store().

    \sa isActive()
*/
void AbstractDataSource::setActive(bool active)
{
    d_ptr->active = active;
}

/*!
    The names of the members of the source's value (of each element, for a
    value that is a list of objects), as the source declared them with
    setFields(); empty when it declared none. They are listed in
    Provider::privacyManifest() and are the fields a survey target can test.
*/
QStringList AbstractDataSource::fields() const
{
    return d_ptr->fields;
}

/*!
    Declares the names of the members that data() reports, for the privacy
    manifest. The provider neither checks nor filters the value by them.
*/
void AbstractDataSource::setFields(const QStringList &fields)
{
    d_ptr->fields = fields;
}

/*!
    Reads the source's state from \a settings, which the caller has positioned
    in the source's own group: the active flag, then whatever loadImpl() reads.
    The provider calls it when the source is added and when the product
    changes.
*/
void AbstractDataSource::load(QSettings *settings)
{
    settings->beginGroup(SettingsStore::commonSourceGroup());
    d_ptr->active = settings->value(SettingsStore::activeStateKey(), true).toBool();
    settings->endGroup();
    loadImpl(settings);
}

/*!
    Writes the source's state to \a settings, positioned in the source's own
    group: the active flag, then whatever storeImpl() writes. The provider
    calls it when it stores its state, at the latest when the application
    quits.
*/
void AbstractDataSource::store(QSettings *settings)
{
    settings->beginGroup(SettingsStore::commonSourceGroup());
    settings->setValue(SettingsStore::activeStateKey(), d_ptr->active);
    settings->endGroup();
    storeImpl(settings);
}

/*!
    Clears what the source collected since the last successful submission,
    through resetImpl() on \a settings, positioned in the source's own group.
    The common settings, the active flag among them, stay unless the
    subclass's hook removes them.
*/
void AbstractDataSource::reset(QSettings *settings)
{
    resetImpl(settings);
}

/*!
    Reads the subclass's own state from \a settings, positioned in the
    source's group. The default implementation reads nothing.
*/
void AbstractDataSource::loadImpl(QSettings *)
{
}

/*!
    Writes the subclass's own state to \a settings, positioned in the
    source's group. The default implementation writes nothing.
*/
void AbstractDataSource::storeImpl(QSettings *)
{
}

/*!
    Clears the subclass's collected state after a successful submission, in
    memory and in \a settings, positioned in the source's group. The default
    implementation does nothing.
*/
void AbstractDataSource::resetImpl(QSettings *)
{
}
