// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "abstractdatasource.h"
#include "abstractdatasource_p.h"

#include "settingsstore_p.h"

#include <QtCore/QSettings>

using namespace Ambrix;

AbstractDataSourcePrivate::~AbstractDataSourcePrivate() = default;

/*!
    Creates a source reported from \a mode on. A source created with
    Provider::NoTelemetry reports itself as Provider::DetailedUsageStatistics.
*/
AbstractDataSource::AbstractDataSource(const QString &id, Provider::TelemetryMode mode)
    : AbstractDataSource(id, mode, nullptr)
{
}

/*!
    For subclasses that extend the private part: takes ownership of \a dd
    (a null \a dd gets a plain one).
*/
AbstractDataSource::AbstractDataSource(const QString &id, Provider::TelemetryMode mode,
                                       AbstractDataSourcePrivate *dd)
    : d_ptr(dd ? dd : new AbstractDataSourcePrivate)
{
    d_ptr->id = id;
    d_ptr->mode = mode;
}

AbstractDataSource::~AbstractDataSource()
{
    delete d_ptr;
}

QString AbstractDataSource::name() const
{
    return QString();
}

QString AbstractDataSource::id() const
{
    return d_ptr->id;
}

void AbstractDataSource::setId(const QString &id)
{
    d_ptr->id = id;
}

Provider::TelemetryMode AbstractDataSource::telemetryMode() const
{
    // NoTelemetry would make the source reportable always; treat it as the most private level.
    return d_ptr->mode == Provider::NoTelemetry ? Provider::DetailedUsageStatistics : d_ptr->mode;
}

void AbstractDataSource::setTelemetryMode(Provider::TelemetryMode mode)
{
    d_ptr->mode = mode;
}

bool AbstractDataSource::isActive() const
{
    return d_ptr->active;
}

/*!
    Changes the flag in memory only; the provider writes it at its next store().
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
    in the source's own group.
*/
void AbstractDataSource::load(QSettings *settings)
{
    settings->beginGroup(SettingsStore::commonSourceGroup());
    d_ptr->active = settings->value(SettingsStore::activeStateKey(), true).toBool();
    settings->endGroup();
    loadImpl(settings);
}

void AbstractDataSource::store(QSettings *settings)
{
    settings->beginGroup(SettingsStore::commonSourceGroup());
    settings->setValue(SettingsStore::activeStateKey(), d_ptr->active);
    settings->endGroup();
    storeImpl(settings);
}

/*!
    Clears what the source collected since the last successful submission.
    The common settings, the active flag among them, stay unless the
    subclass's hook removes them.
*/
void AbstractDataSource::reset(QSettings *settings)
{
    resetImpl(settings);
}

void AbstractDataSource::loadImpl(QSettings *)
{
}

void AbstractDataSource::storeImpl(QSettings *)
{
}

void AbstractDataSource::resetImpl(QSettings *)
{
}
