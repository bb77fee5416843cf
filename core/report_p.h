// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_REPORT_P_H
#define AMBRIX_REPORT_P_H

#include <AmbrixCore/provider.h>

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QLatin1String>
#include <QtCore/QList>
#include <QtCore/QVariant>

#include <optional>

namespace Ambrix {

class AbstractDataSource;

// The persisted and reported name of a mode ("BasicUsageStatistics"), and back.
QLatin1String modeKey(Provider::TelemetryMode mode);
std::optional<Provider::TelemetryMode> modeFromKey(QStringView name);

// What one source reports in a mode. A value that is neither a map nor a list
// has an undefined data member and keeps the value for a warning.
struct ReportedSource
{
    QString id;
    QString description;
    Provider::TelemetryMode mode = Provider::NoTelemetry;
    QJsonValue data;
    QVariant rejectedValue;
};

// The one decision of what leaves the machine in \a mode: every registered
// source that has an id and a description, is active and is allowed by the
// mode, in registration order, with its current value. The payload and the
// audit record are both made from it.
QList<ReportedSource> reportedSources(const QList<AbstractDataSource *> &sources, Provider::TelemetryMode mode);

// The payload of a report: one member per source with a usable value; each
// other value is left out with a warning. A later source of the same id wins.
QJsonObject payloadOf(const QList<ReportedSource> &report);
// The payload as it is sent: the indented JSON text of payloadOf().
QByteArray payloadDocument(const QList<ReportedSource> &report);

// Whether \a source may be reported at all; warns when it cannot.
bool acceptsSource(const AbstractDataSource *source);
// The same for a source's id and description, read once by the caller.
bool acceptsSource(const QString &id, const QString &description);

} // namespace Ambrix

#endif
