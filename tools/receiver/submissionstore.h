// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_SUBMISSIONSTORE_H
#define AMBRIX_RECEIVER_SUBMISSIONSTORE_H

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtSql/QSqlDatabase>

#include "dashboardsummary.h"

#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QSqlQuery;
QT_END_NAMESPACE

namespace Ambrix {

class PostgreSqlStatement;

struct StoredSubmission
{
    qint64 id = 0;
    QString productId;
    QDateTime received;
    QByteArray payload;
};

// The names of the stored schema, for readers that query it directly. The
// time stamp is UTC text in Qt::ISODateWithMs form, so it sorts as text.
namespace SubmissionSchema {
inline constexpr char table[] = "submissions";
inline constexpr char idColumn[] = "id";
inline constexpr char productColumn[] = "product";
inline constexpr char receivedColumn[] = "received";
inline constexpr char payloadColumn[] = "payload";
inline constexpr char idempotencyKeyColumn[] = "idempotency_key";
inline constexpr char versionTable[] = "schema_version";
// Views, exact after every add: per product its number of submissions, the
// latest id and the first and last time received ...
inline constexpr char totalsTable[] = "product_totals";
// ... and the counts of the dashboard's summary, per facet and value. Each
// adds up the sums folded so far and what commits appended since.
inline constexpr char countsTable[] = "summary_counts";
// SQLite: the product and idempotency key of each keyed submission, by its
// id, in the order stored; its writer looks keys up in memory.
inline constexpr char keysTable[] = "submission_keys";
} // namespace SubmissionSchema

// The receiver's database of accepted submissions: an SQLite file or a
// PostgreSQL database that several receivers may share. Every add is
// committed (and synced) before it returns, so an answered submission
// survives a crash of the receiver.
class SubmissionStore
{
public:
    enum OpenMode { ReadWrite, ReadOnly };
    enum Backend { SQLite, PostgreSQL };

    // The schema version this build writes; older databases are migrated.
    static constexpr int SchemaVersion = 7;

    SubmissionStore();
    ~SubmissionStore();
    SubmissionStore(const SubmissionStore &) = delete;
    SubmissionStore &operator=(const SubmissionStore &) = delete;

    // True when \a address names a PostgreSQL database rather than an SQLite file.
    static bool isServerAddress(const QString &address);
    // \a address as it may be shown: never with a password.
    static QString displayName(const QString &address);

    // \a address is an SQLite file name or postgresql://user@host:port/dbname;
    // \a password is used for PostgreSQL only.
    bool open(const QString &address, OpenMode mode, const QString &password = QString());
    // Opens a second connection, for another thread, to the database \a other has open.
    bool openSame(const SubmissionStore &other, OpenMode mode = ReadWrite);
    Backend backend() const { return m_backend; }
    // The connection, for read queries on the thread that opened the store.
    QSqlDatabase database() const;
    QString connectionName() const { return m_connectionName; }

    bool add(const QString &productId, const QDateTime &received, const QByteArray &payload,
             qint64 *id = nullptr);

    struct NewSubmission
    {
        QString productId;
        QDateTime received;
        QByteArray payload;
        QByteArray idempotencyKey; // null for a client that sends none
        // What it adds to the summary's counts; worked out by addAll unless set.
        std::optional<QList<DashboardSummary::Contribution>> contributions;
        qint64 id = 0;          // set by addAll
        bool duplicate = false; // set by addAll: stored before under the same key
    };
    // Stores all of \a submissions in one transaction: all or none. One whose
    // idempotency key was stored before for its product is not stored again.
    bool addAll(QList<NewSubmission> *submissions);
    // PostgreSQL: connects again when the server has closed the connection
    // since its last use, as a restart of the server does. Sends nothing on a
    // connection that is open; true on SQLite.
    bool reconnectIfClosed();

    // SQLite: the WAL is copied back into the database by a thread and
    // connection of the store's own, so no commit of this store waits for
    // that; keepWalBounded() makes up when that thread cannot keep up. For the
    // one store that writes; does nothing on PostgreSQL.
    bool checkpointInBackground();
    // Between commits: when the WAL has grown past walLimitFrames, copies it
    // back on this connection, so that the next commit starts it anew.
    void keepWalBounded();
    // SQLite: the page size of a new database file.
    static constexpr int pageSize = 8192;
    // WAL frames (pages) after which the background checkpoint runs, and the
    // size past which keepWalBounded() has the WAL start anew: the
    // background checkpoint catches up, then this connection copies the rest.
    static constexpr int checkpointFrames = 4 * 1024 * 1024 / pageSize;
    static constexpr int walLimitFrames = 4 * checkpointFrames;
    // SQLite, between commits: every few commits, folds what they appended
    // to the totals and counts into the sums.
    void foldBetweenCommits();
    // SQLite: the pages this connection's commits wrote to the WAL so far.
    qint64 walPagesWritten() const;
    // SQLite: from now on addAll() returns once its commit is written, not
    // synced; the submissions are durable once syncCommits() has returned
    // true after it. False, and nothing changed, on PostgreSQL.
    bool deferSyncs();
    // SQLite: syncs the WAL, so that every commit written before is
    // durable, also another process's on the same file. Safe to call on
    // another thread while the next commit runs.
    bool syncCommits();

    // Calls \a visit for each submission, newest first, reading a bounded
    // number of rows at a time; \a limit < 0 means all, an empty \a productId
    // every product. Stops early when \a visit returns false.
    bool forEach(const QString &productId, qint64 limit,
                 const std::function<bool(const StoredSubmission &)> &visit);
    // Removes the submissions received before \a cutoff, oldest first, with
    // their counts, a few hundred in each transaction; their number goes to
    // \a removed. Rows are taken in the order they were stored, up to the
    // first that is recent enough.
    bool removeOlderThan(const QDateTime &cutoff, qint64 *removed = nullptr);

    bool forEachOldestFirst(const QString &productId,
                            const std::function<bool(const StoredSubmission &)> &visit);
    // Newest first; false when the database cannot be read.
    bool submissions(QList<StoredSubmission> *result);

    QString errorString() const { return m_error; }

private:
    bool openSQLite(const QString &fileName, OpenMode mode);
    bool openPostgreSQL(const QString &address, const QString &password);
    struct SQLiteWriter;
    bool prepareSQLiteWriter();
    bool addAllSQLite(QList<NewSubmission> *submissions);
    bool migrate();
    bool countExisting();
    struct CountsToAdd;
    bool writeCounts(const CountsToAdd &pending);
    bool takeOffFoldedTotals(QSqlQuery &query, const CountsToAdd &removed);
    bool prepareSession();
    bool addAllToPostgreSQL(QList<NewSubmission> *submissions);
    bool removeOlderThanOnPostgreSQL(const QDateTime &cutoff, qint64 *removed);
    struct CountsFolder;
    bool forEachIn(bool ascending, const QString &productId, qint64 limit,
                   const std::function<bool(const StoredSubmission &)> &visit);
    bool fail(const QString &text);

    QString m_connectionName;
    QString m_address;
    QString m_password;
    QString m_error;
    Backend m_backend = SQLite;
    std::unique_ptr<PostgreSqlStatement> m_addStatement; // prepared on the connection
    std::unique_ptr<PostgreSqlStatement> m_subtractStatement;
    std::unique_ptr<SQLiteWriter> m_sqlite; // its statements, made by the first add
    std::unique_ptr<CountsFolder> m_folder; // made by the first add on PostgreSQL
    int m_commitsUnfolded = 0;
};

} // namespace Ambrix

#endif
