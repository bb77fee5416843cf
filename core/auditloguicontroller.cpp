// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditloguicontroller.h"

#include "auditlogentrymodel_p.h"
#include "provider.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QStandardPaths>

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

namespace {

struct LogEntry
{
    QString key;
    QString description;
    QString data;
    int mode = -1;
};

int modeOfName(const QString &name)
{
    const QMetaEnum modes = QMetaEnum::fromType<Provider::TelemetryMode>();
    for (int i = 0; i < modes.keyCount(); ++i) {
        if (name == QLatin1String(modes.key(i)))
            return modes.value(i);
    }
    return -1;
}

} // namespace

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
    which is what logEntry() takes. The list is read when the controller is
    created and again after clear().
*/

/*!
    \property Ambrix::AuditLogUiController::hasLogEntries
    \brief whether the audit log lists at least one record.
*/

/*!
    \fn void Ambrix::AuditLogUiController::logEntryCountChanged()

    Emitted when the list of records has been read again, after clear().
*/

/*!
    Creates a controller, child of \a parent, and lists the audit directory
    once; the list changes only with clear(), so a view that wants newer
    submissions creates a new controller.
*/
AuditLogUiController::AuditLogUiController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<AuditLogUiControllerPrivate>())
{
    d->path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QLatin1String("/ambrix/audit/");
    d->logEntryModel = new AuditLogEntryModel(d->path, this);
    connect(d->logEntryModel, &QAbstractItemModel::modelReset,
            this, &AuditLogUiController::logEntryCountChanged);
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
    QDir dir(d->path);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".log")))
            dir.remove(name);
    }
    d->logEntryModel->reload();
}

/*!
    Returns the submission recorded for \a dt (a time from the model's
    Qt::UserRole) as HTML, the sources of the lowest telemetry mode first:
    for each source its description in bold, its category (telemetry mode),
    its key (id) and the submitted data as indented JSON. Everything taken
    from the file is escaped, so the view shows what was sent rather than
    interpreting it. When the record cannot be opened, the result is a
    translated message naming the file and the error.
*/
QString AuditLogUiController::logEntry(const QDateTime &dt) const
{
    const QString fileName = d->path + dt.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QLatin1String(".log");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return tr("Unable to open file %1: %2.").arg(fileName, file.errorString());

    const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
    QList<LogEntry> entries;
    entries.reserve(top.size());
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        const QJsonObject source = it.value().toObject();
        LogEntry entry;
        entry.key = it.key();
        entry.description = source.value(QLatin1String("description")).toString();
        const QJsonValue data = source.value(QLatin1String("data"));
        if (data.isObject())
            entry.data = QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Indented));
        else if (data.isArray())
            entry.data = QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Indented));
        entry.mode = modeOfName(source.value(QLatin1String("telemetryMode")).toString());
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const LogEntry &a, const LogEntry &b) {
        return a.mode != b.mode ? a.mode < b.mode : a.key < b.key;
    });

    QString result;
    for (const LogEntry &entry : std::as_const(entries)) {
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
        result += QLatin1String("<b>") + entry.description.toHtmlEscaped() + QLatin1String("</b><br/>");
        result += tr("Category: <i>%1</i><br/>").arg(category);
        result += tr("Key: <i>%1</i><br/>").arg(entry.key.toHtmlEscaped());
        result += tr("Submitted data: <tt>%1</tt><br/><br/>").arg(entry.data.toHtmlEscaped());
    }
    return result;
}
