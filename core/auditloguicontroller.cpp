// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditloguicontroller.h"

#include "auditlog_p.h"
#include "auditlogentrymodel_p.h"
#include "provider.h"
#include "translations_p.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>

#include <algorithm>

using namespace Ambrix;

namespace Ambrix {

class AuditLogUiControllerPrivate
{
public:
    void watch();

    QString path;
    AuditLogEntryModel *logEntryModel = nullptr; // a child of the controller
    QFileSystemWatcher watcher;
    // One reload for a burst of changes: a record arrives as a temporary file
    // that is renamed into place.
    QTimer refreshTimer;
};

// The directory appears with the first submission; until then its nearest
// existing ancestor says when something was created.
void AuditLogUiControllerPrivate::watch()
{
    QString dir = QDir::cleanPath(path);
    while (!QFileInfo(dir).isDir()) {
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            return;
        dir = parent;
    }
    const QStringList watched = watcher.directories();
    if (watched == QStringList{dir})
        return;
    if (!watched.isEmpty())
        watcher.removePaths(watched);
    watcher.addPath(dir);
}

} // namespace Ambrix

/*!
    \class Ambrix::AuditLogUiController
    \brief The toolkit-neutral logic behind a screen that shows the audit log:
    what the application submitted, and when.

    The provider writes one audit record per successful submission into the
    application's data location (QStandardPaths::AppLocalDataLocation) under
    "ambrix/audit" (the record's format is described in docs/audit-log.md).
    The controller lists those records in logEntryModel, renders one as
    HTML with logEntry() and deletes them all with clear(). It reads the
    directory without locking; texts are translated in the context
    "Ambrix::AuditLogUiController".
*/

/*!
    \property Ambrix::AuditLogUiController::logEntryModel
    \brief the list of audit records, newest first, owned by the controller.

    A flat list model with one row per record. Qt::DisplayRole (role name
    "display") holds the submission time as text in the long format of the
    current locale; Qt::UserRole (role name "data") holds it as a QDateTime,
    which is what logEntry() takes; two records of the same second differ in
    their milliseconds. The list follows the audit directory: records written
    or deleted by the provider, by another controller or by another process
    appear shortly after, through a watch on the directory.
*/

/*!
    \property Ambrix::AuditLogUiController::hasLogEntries
    \brief whether the audit log lists at least one record.
*/

/*!
    \fn void Ambrix::AuditLogUiController::logEntryCountChanged()

    Emitted when the list of records has been read again: after clear(),
    and whenever records appeared in or vanished from the audit directory.
*/

/*!
    \fn void Ambrix::AuditLogUiController::textsChanged()

    Emitted after the application's language changed: texts that logEntry()
    returned before, and the model's date texts, are stale. A view renders
    the record it shows again.
*/

/*!
    Creates a controller, child of \a parent, lists the audit directory and
    watches it, so that new submissions appear without another controller.
*/
AuditLogUiController::AuditLogUiController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<AuditLogUiControllerPrivate>())
{
    ensureTranslationCatalogues();
    d->path = AuditLog::directory();
    d->logEntryModel = new AuditLogEntryModel(d->path, this);
    connect(d->logEntryModel, &QAbstractItemModel::modelReset,
            this, &AuditLogUiController::logEntryCountChanged);

    d->refreshTimer.setSingleShot(true);
    d->refreshTimer.setInterval(50);
    // Watched again first: a directory made since the change may hold records already.
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] {
        d->watch();
        d->logEntryModel->refresh();
    });
    connect(&d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        d->watch();
        d->refreshTimer.start();
    });
    d->watch();

    followLanguageChanges(this, [this] {
        d->logEntryModel->retranslate();
        Q_EMIT textsChanged();
    });
}

/*!
    Destroys the controller and its model.
*/
AuditLogUiController::~AuditLogUiController() = default;

/*!
    Returns the model listing the audit records; it is owned by the
    controller and lives as long as it.
*/
QAbstractItemModel *AuditLogUiController::logEntryModel() const
{
    return d->logEntryModel;
}

/*!
    Returns whether at least one audit record is listed.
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
    return logEntryItems(dt).join(QString());
}

/*!
    Returns the submission recorded for \a dt as logEntry() renders it, one
    HTML text per source, so that a view can list the sources one by one;
    logEntry() is their concatenation. A record without data, and a file that
    cannot be opened, give one text saying so.
*/
QStringList AuditLogUiController::logEntryItems(const QDateTime &dt) const
{
    QList<AuditLog::Entry> entries;
    QString error;
    bool isRecord = false;
    if (!AuditLog::read(d->path, dt, &entries, &error, &isRecord)) {
        const QString fileName = d->path + QLatin1Char('/') + AuditLog::fileName(dt);
        return {tr("Unable to open file %1: %2.").arg(fileName.toHtmlEscaped(), error.toHtmlEscaped())};
    }
    if (isRecord && entries.isEmpty())
        return {tr("No data was sent with this submission.")};

    std::stable_sort(entries.begin(), entries.end(), [](const AuditLog::Entry &a, const AuditLog::Entry &b) {
        return a.mode != b.mode ? a.mode < b.mode : a.sourceId < b.sourceId;
    });

    QStringList items;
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
        items.append(QLatin1String("<b>") + entry.description.toHtmlEscaped() + QLatin1String("</b><br/>")
                     + tr("Category: <i>%1</i><br/>").arg(category)
                     + tr("Key: <i>%1</i><br/>").arg(entry.sourceId.toHtmlEscaped())
                     + tr("Submitted data: <tt>%1</tt><br/><br/>").arg(data.toHtmlEscaped()));
    }
    return items;
}
