// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditlogentrymodel_p.h"

#include "auditlog_p.h"

#include <QtCore/QLocale>

using namespace Ambrix;

// Shows the audit directory as a flat list, holding one integer time per file and building a
// QDateTime only in data(). Both reload() and refresh() take the listing from AuditLog::list(),
// but refresh() skips the model reset when nothing differs. The controller forwards that reset as
// logEntryCountChanged().
AuditLogEntryModel::AuditLogEntryModel(const QString &path, QObject *parent)
    : QAbstractListModel(parent)
    , m_path(path)
{
    reload();
}

/*!
    Lists the readable files of the audit directory whose names are a local
    time followed by ".log", newest first. A missing directory lists nothing.
*/
void AuditLogEntryModel::reload()
{
    beginResetModel();
    m_entries = AuditLog::list(m_path);
    endResetModel();
}

bool AuditLogEntryModel::refresh()
{
    // Listed before any reset begins, so an unchanged directory leaves a view's selection and
    // scroll position alone.
    QList<qint64> entries = AuditLog::list(m_path);
    if (entries == m_entries)
        return false;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    return true;
}

void AuditLogEntryModel::retranslate()
{
    // An empty list would make the last row -1, an invalid index.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {Qt::DisplayRole});
}

int AuditLogEntryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_entries.size());
}

QVariant AuditLogEntryModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before a shrinking reset can lie past the end, where at() must not be
    // called.
    if (!index.isValid() || index.model() != this || index.row() >= m_entries.size())
        return QVariant();
    const QDateTime dt = AuditLog::toDateTime(m_entries.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return QLocale().toString(dt, QLocale::LongFormat);
    case Qt::UserRole:
        return dt;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> AuditLogEntryModel::roleNames() const
{
    return {
        {Qt::DisplayRole, QByteArrayLiteral("display")},
        {Qt::UserRole, QByteArrayLiteral("data")},
    };
}
