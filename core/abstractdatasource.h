// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_ABSTRACTDATASOURCE_H
#define AMBRIX_ABSTRACTDATASOURCE_H

#include <AmbrixCore/ambrixcore_export.h>
#include <AmbrixCore/provider.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

// Declares the interface through which a provider handles its data sources. The public load(),
// store() and reset() are not virtual: load() and store() handle the active flag first and then
// call the matching protected hook, so a subclass overrides only the hooks. The other settable
// state lives in the private object behind d_ptr.
QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Ambrix {

class AbstractDataSourcePrivate;

class AMBRIXCORE_EXPORT AbstractDataSource
{
public:
    explicit AbstractDataSource(const QString &id,
                                Provider::TelemetryMode mode = Provider::DetailedUsageStatistics);
    virtual ~AbstractDataSource();

    virtual QString name() const;
    virtual QString description() const = 0;
    virtual QVariant data() = 0;

    QString id() const;
    void setId(const QString &id);

    Provider::TelemetryMode telemetryMode() const;
    void setTelemetryMode(Provider::TelemetryMode mode);

    bool isActive() const;
    void setActive(bool active);

    QStringList fields() const;
    void setFields(const QStringList &fields);

    void load(QSettings *settings);
    void store(QSettings *settings);
    void reset(QSettings *settings);

protected:
    AbstractDataSource(const QString &id, Provider::TelemetryMode mode,
                       AbstractDataSourcePrivate *dd);

    virtual void loadImpl(QSettings *settings);
    virtual void storeImpl(QSettings *settings);
    virtual void resetImpl(QSettings *settings);

    // Never null once constructed, and deleted by the destructor; a subclass that passes its own
    // private object gives up ownership of it.
    AbstractDataSourcePrivate *const d_ptr;

private:
    Q_DISABLE_COPY(AbstractDataSource)
    Q_DECLARE_PRIVATE(AbstractDataSource)
};

} // namespace Ambrix

#endif
