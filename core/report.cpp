// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "report_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "payload_p.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMetaEnum>

namespace Ambrix {

// The result points into the static meta-object data and owns nothing. A value that is not an
// enumerator gives an empty string.
QLatin1String modeKey(Provider::TelemetryMode mode)
{
    return QLatin1String(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode));
}

// The match is exact and case-sensitive: "BasicUsageStatistics" gives 0x20, "basicusagestatistics"
// gives no value.
std::optional<Provider::TelemetryMode> modeFromKey(QStringView name)
{
    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    for (int i = 0; i < modes.keyCount(); ++i) {
        if (name == QLatin1String(modes.key(i)))
            return Provider::TelemetryMode(modes.value(i));
    }
    return std::nullopt;
}

// The payload and the privacy manifest share this test, so both skip the same sources.
bool acceptsSource(const QString &id, const QString &description)
{
    if (id.isEmpty()) {
        qCWarning(lcAmbrix) << "Skipping data source with empty name!";
        return false;
    }
    if (description.isEmpty()) {
        qCWarning(lcAmbrix) << "Source" << id << "has no description, ignoring!";
        return false;
    }
    return true;
}

bool acceptsSource(const AbstractDataSource *source)
{
    return acceptsSource(source->id(), source->description());
}

// Takes a snapshot in registration order, which later serves both the payload and the audit record
// without asking the sources again.
QList<ReportedSource> reportedSources(const QList<AbstractDataSource *> &sources, Provider::TelemetryMode mode)
{
    QList<ReportedSource> report;
    if (mode == Provider::NoTelemetry)
        return report;
    // A copy: a source's data() must not be able to change the list under us.
    const QList<AbstractDataSource *> registered = sources;
    report.reserve(registered.size());
    for (AbstractDataSource *source : registered) {
        // A description is translated at each call.
        ReportedSource entry;
        entry.id = source->id();
        entry.description = source->description();
        // The acceptance test comes first, so its warning appears for inactive sources too. data()
        // is called only for sources that pass all three conditions.
        if (!acceptsSource(entry.id, entry.description) || !source->isActive() || mode < source->telemetryMode())
            continue;
        entry.mode = source->telemetryMode();
        const QVariant value = source->data();
        entry.data = reportedJson(value);
        // A value that cannot be expressed as JSON stays in the report with undefined data;
        // payloadOf() logs the original value and leaves it out.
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
        // Inserting replaces an existing member, so of two sources with the same id the later one
        // is sent.
        payload.insert(source.id, source.data);
    }
    return payload;
}

QByteArray payloadDocument(const QList<ReportedSource> &report)
{
    // An empty report still gives a valid document, an object without members.
    return QJsonDocument(payloadOf(report)).toJson(QJsonDocument::Indented);
}

} // namespace Ambrix
