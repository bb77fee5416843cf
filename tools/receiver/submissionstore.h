// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_SUBMISSIONSTORE_H
#define AMBRIX_RECEIVER_SUBMISSIONSTORE_H

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtSql/QSqlDatabase>

namespace Ambrix {

struct StoredSubmission
{
    qint64 id = 0;
    QString productId;
    QDateTime received;
    QByteArray payload;
};

// The receiver's SQLite database of accepted submissions. Every add is
// committed (and synced) before it returns, so an answered submission survives
// a crash of the receiver.
class SubmissionStore
{
public:
    enum OpenMode { ReadWrite, ReadOnly };

    SubmissionStore();
    ~SubmissionStore();
    SubmissionStore(const SubmissionStore &) = delete;
    SubmissionStore &operator=(const SubmissionStore &) = delete;

    bool open(const QString &fileName, OpenMode mode);
    bool add(const QString &productId, const QDateTime &received, const QByteArray &payload,
             qint64 *id = nullptr);
    // Newest first; false when the database cannot be read.
    bool submissions(QList<StoredSubmission> *result);

    QString errorString() const { return m_error; }
    // The open connection, for readers such as the dashboard.
    QSqlDatabase database() const;

private:
    QString m_connectionName;
    QString m_error;
};

} // namespace Ambrix

#endif
