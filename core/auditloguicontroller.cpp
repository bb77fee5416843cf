// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditloguicontroller.h"

#include "auditlog_p.h"
#include "auditlogentrymodel_p.h"
#include "provider.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

using namespace Ambrix;

namespace Ambrix {

class AuditLogUiControllerPrivate
{
public:
    QString path;
    AuditLogEntryModel *logEntryModel = nullptr; // a child of the controller
};

} // namespace Ambrix

/*!
    Lists the audit directory once; the list changes only with clear(), so a
    view that wants newer submissions creates a new controller.
*/
AuditLogUiController::AuditLogUiController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<AuditLogUiControllerPrivate>())
{
    d->path = AuditLog::directory();
    d->logEntryModel = new AuditLogEntryModel(d->path, this);
    connect(d->logEntryModel, &QAbstractItemModel::modelReset,
            this, &AuditLogUiController::logEntryCountChanged);
}

AuditLogUiController::~AuditLogUiController() = default;

QAbstractItemModel *AuditLogUiController::logEntryModel() const
{
    return d->logEntryModel;
}

bool AuditLogUiController::hasLogEntries() const
{
    return d->logEntryModel->rowCount() > 0;
}

/*!
    Deletes every readable ".log" file of the audit directory. A file that
    cannot be deleted stays and is still listed afterwards.
*/
void AuditLogUiController::clear()
{
    AuditLog::removeAll(d->path);
    d->logEntryModel->reload();
}

/*!
    Returns the submission recorded for \a dt as HTML, the sources of the
    lowest telemetry mode first. Everything taken from the file is escaped,
    so the view shows what was sent rather than interpreting it.
*/
QString AuditLogUiController::logEntry(const QDateTime &dt) const
{
    QList<AuditLog::Entry> entries;
    QString error;
    bool isRecord = false;
    if (!AuditLog::read(d->path, dt, &entries, &error, &isRecord)) {
        const QString fileName = d->path + QLatin1Char('/') + AuditLog::fileName(dt);
        return tr("Unable to open file %1: %2.").arg(fileName.toHtmlEscaped(), error.toHtmlEscaped());
    }
    if (isRecord && entries.isEmpty())
        return tr("No data was sent with this submission.");

    std::stable_sort(entries.begin(), entries.end(), [](const AuditLog::Entry &a, const AuditLog::Entry &b) {
        return a.mode != b.mode ? a.mode < b.mode : a.sourceId < b.sourceId;
    });

    QString result;
    for (const AuditLog::Entry &entry : std::as_const(entries)) {
        QString category;
        switch (entry.mode) {
        case Provider::BasicSystemInformation:
            category = tr("Basic System Information");
            break;
        case Provider::BasicUsageStatistics:
            category = tr("Basic Usage Statistics");
            break;
        case Provider::DetailedSystemInformation:
            category = tr("Detailed System Information");
            break;
        case Provider::DetailedUsageStatistics:
            category = tr("Detailed Usage Statistics");
            break;
        default:
            break;
        }
        QString data;
        if (entry.data.isObject())
            data = QString::fromUtf8(QJsonDocument(entry.data.toObject()).toJson(QJsonDocument::Indented));
        else if (entry.data.isArray())
            data = QString::fromUtf8(QJsonDocument(entry.data.toArray()).toJson(QJsonDocument::Indented));
        result += QLatin1String("<b>") + entry.description.toHtmlEscaped() + QLatin1String("</b><br/>");
        result += tr("Category: <i>%1</i><br/>").arg(category);
        result += tr("Key: <i>%1</i><br/>").arg(entry.sourceId.toHtmlEscaped());
        result += tr("Submitted data: <tt>%1</tt><br/><br/>").arg(data.toHtmlEscaped());
    }
    return result;
}
