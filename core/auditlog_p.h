// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_AUDITLOG_P_H
#define AMBRIX_AUDITLOG_P_H

#include "report_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

namespace Ambrix {

// The audit log: its directory, the names of its files, the layout of a
// record, and writing, listing, reading and deleting records. Everything
// that touches the audit directory asks here.
namespace AuditLog {

// The audit directory of the running application, and of any application
// given its organisation and application names; the same rule as
// QStandardPaths::AppLocalDataLocation (the organisation is left out when
// empty), followed by "ambrix/audit".
QString directory();
QString directoryFor(const QString &organizationName, const QString &applicationName);

// One source of a record, as read back.
struct Entry
{
    QString sourceId;
    QString description;
    // -1 for a mode name that is not one of the five.
    int mode = -1;
    QJsonValue data;
};

// The record of a submission: one member per reported source with a usable
// value, holding its data, its mode's name and its description.
QByteArray serialize(const QList<ReportedSource> &report);
// The entries of a record in the order of their ids; nothing, and false in
// \a isRecord, for a file that is not a JSON object.
QList<Entry> parse(const QByteArray &record, bool *isRecord = nullptr);

// Records are named after the local time of their submission,
// "yyyyMMdd-hhmmss.log". A second record within the same second keeps its
// milliseconds, "yyyyMMdd-hhmmss-zzz.log", so no record replaces another.
// The key of a record is that time: whole seconds for the short name.
QString fileName(const QDateTime &key);
QDateTime keyOfFileName(QStringView name);
// The name a person uses for a record: its file name without the suffix
// ("20250303-140509"), and back.
QString recordName(const QDateTime &key);
QDateTime keyOfRecordName(QStringView name);
// The path of the record of \a key.
QString filePath(const QString &directory, const QDateTime &key);

// Writes \a record durably under the first free key at or after \a time in
// its second and returns the file's path, or an empty string after a warning.
// The file appears complete or not at all.
QString write(const QString &directory, const QDateTime &time, const QByteArray &record);

// A local date and time as wall-clock milliseconds since 1970-01-01T00:00;
// cheap to sort and compare, made a QDateTime with toDateTime() when needed.
using WallTime = qint64;
QDateTime toDateTime(WallTime wallTime);
// The keys of the readable records of \a directory, newest first. A missing
// directory lists nothing.
QList<WallTime> list(const QString &directory);
QList<QDateTime> keys(const QString &directory);

// Reads the record of \a key; false with a reason in \a error when it cannot
// be opened. \a isRecord as for parse().
bool read(const QString &directory, const QDateTime &key, QList<Entry> *entries, QString *error = nullptr,
          bool *isRecord = nullptr);
bool remove(const QString &directory, const QDateTime &key);
// Deletes every record file; returns how many were deleted. Files that
// cannot be deleted stay.
int removeAll(const QString &directory);

} // namespace AuditLog

} // namespace Ambrix

#endif
