// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "payload_p.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

using namespace Ambrix;

/*!
    Writes the record of the submission made at \a time: what every reported
    source sent, its mode and its description. The file is replaced as a whole,
    so a crash or a full disk leaves the previous file or none, never half of one.
*/
void ProviderPrivate::recordAudit(const QDateTime &time)
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QLatin1String("/ambrix/audit");
    QDir().mkpath(directory);

    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    QJsonObject record;
    // A copy: a source's data() must not be able to change the list under us.
    const QList<AbstractDataSource *> sources = dataSources;
    for (AbstractDataSource *source : sources) {
        if (!reportsSource(source, telemetryMode))
            continue;
        const QJsonValue data = reportedJson(source->data());
        if (data.isUndefined())
            continue;
        QJsonObject entry;
        entry.insert(QLatin1String("data"), data);
        entry.insert(QLatin1String("telemetryMode"),
                     QString(QLatin1String(modes.valueToKey(source->telemetryMode()))));
        entry.insert(QLatin1String("description"), source->description());
        record.insert(source->id(), entry);
    }

    const QString fileName = directory + QLatin1Char('/')
        + time.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QLatin1String(".log");
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAmbrix) << "Unable to open audit log file:" << fileName << file.errorString();
        return;
    }
    file.write(QJsonDocument(record).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcAmbrix) << "Unable to write audit log file:" << fileName << file.errorString();
        return;
    }
    qCDebug(lcAmbrix) << "Audit log written:" << fileName;
}
