// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_AUDITLOGENTRYMODEL_P_H
#define AMBRIX_AUDITLOGENTRYMODEL_P_H

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace Ambrix {

// The submissions recorded in the audit directory, newest first, one row per
// file. Only the directory listing is read; file contents never are.
class AuditLogEntryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    AuditLogEntryModel(const QString &path, QObject *parent);

    void reload();
    // Reloads only when the listing differs from the one shown; true then.
    bool refresh();
    // The locale's date texts may have changed.
    void retranslate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString m_path;
    // Local times are made QDateTime only when a row is asked for: building one
    // costs a time-zone lookup, which would dominate a reload of a large directory.
    QList<qint64> m_entries;
};

} // namespace Ambrix

#endif
