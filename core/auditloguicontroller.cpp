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
    \class Ambrix::AuditLogUiController
    \brief The toolkit-neutral logic behind a screen that shows the user the
    audit log: one record per successful submission, with what it sent.

    The records are the files of the application's audit directory
    (QStandardPaths::AppLocalDataLocation followed by "ambrix/audit").
*/

/*!
    \property Ambrix::AuditLogUiController::logEntryModel
    \brief The list of records, newest first, owned by the controller.

    Its roles: Qt::DisplayRole (role name "display") is the record's local
    time in the locale's long format; Qt::UserRole (role name "data") is that
    time as a QDateTime, the key logEntry() takes. Two records of the same
    second differ in their milliseconds.
*/

/*!
    \property Ambrix::AuditLogUiController::hasLogEntries
    \brief Whether the log holds any record.
*/

/*!
    \fn void Ambrix::AuditLogUiController::logEntryCountChanged()
    Emitted when the list has been read again after clear().
*/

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

/*!
    Returns the list of records (see the logEntryModel property).
*/
QAbstractItemModel *AuditLogUiController::logEntryModel() const
{
    return d->logEntryModel;
}

/*!
    Returns whether the log holds any record.
*/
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
    lowest telemetry mode first: for each its description in bold, then
    "Category:", "Key:" and "Submitted data:" lines. Everything taken from the
    file is escaped, so the view shows what was sent rather than interpreting
    it. A record of a submission that sent no data (one that only asked for
    surveys) says so; a file that cannot be opened gives a translated message
    naming it.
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
