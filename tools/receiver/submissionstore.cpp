// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "submissionstore.h"

#include "logging_p.h"
#include "postgresqlstatement.h"

#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QHash>
#include <QtCore/QVariant>
#include <QtCore/QWaitCondition>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <openssl/crypto.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <vector>

namespace Ambrix {

namespace {

// Stores are made on several threads at once: writers, their folders, the dashboard.
std::atomic<int> nextConnection{ 0 };

// Rows read per query while listing, so a large database is never held whole.
constexpr qint64 listChunk = 500;

// Serialises the migration of receivers that start together on one server.
constexpr qint64 migrationLock = 0x416d62726978;

struct Migration
{
    const char *sqlite;
    const char *postgresql;
};

// Step N brings a database to version N + 1. A database written before the
// version table existed reads as version 0 and holds step 1's table already.
// Written with the names of SubmissionSchema: %1 the table, %2 to %6 its id,
// product, received, payload and idempotency key columns, %7 and %8 the
// tables of totals and counts, %9 SQLite's table of keys; statements of one
// step are separated by semicolons.
const Migration migrations[] = {
    { "CREATE TABLE IF NOT EXISTS %1 ("
      " %2 INTEGER PRIMARY KEY AUTOINCREMENT,"
      " %3 TEXT NOT NULL,"
      " %4 TEXT NOT NULL,"
      " %5 BLOB NOT NULL)",
      "CREATE TABLE IF NOT EXISTS %1 ("
      " %2 BIGSERIAL PRIMARY KEY,"
      " %3 TEXT NOT NULL,"
      " %4 TEXT NOT NULL,"
      " %5 BYTEA NOT NULL)" },
    { "CREATE INDEX IF NOT EXISTS %1_%3 ON %1 (%3, %2)",
      "CREATE INDEX IF NOT EXISTS %1_%3 ON %1 (%3, %2)" },
    // Rows without a key never collide: NULLs are distinct in both.
    { "ALTER TABLE %1 ADD COLUMN %6 TEXT;"
      "CREATE UNIQUE INDEX IF NOT EXISTS %1_%6 ON %1 (%3, %6)",
      "ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %6 TEXT;"
      "CREATE UNIQUE INDEX IF NOT EXISTS %1_%6 ON %1 (%3, %6)" },
    // Filled from the rows there are by countExisting().
    { "CREATE TABLE %7 (%3 TEXT PRIMARY KEY, submissions BIGINT NOT NULL, latest BIGINT NOT NULL,"
      " first_received TEXT NOT NULL, last_received TEXT NOT NULL);"
      "CREATE TABLE %8 (%3 TEXT NOT NULL, facet TEXT NOT NULL, value TEXT NOT NULL,"
      " occurrences BIGINT NOT NULL, PRIMARY KEY (%3, facet, value))",
      "CREATE TABLE %7 (%3 TEXT PRIMARY KEY, submissions BIGINT NOT NULL, latest BIGINT NOT NULL,"
      " first_received TEXT NOT NULL, last_received TEXT NOT NULL);"
      "CREATE TABLE %8 (%3 TEXT NOT NULL, facet TEXT NOT NULL, value TEXT NOT NULL,"
      " occurrences BIGINT NOT NULL, PRIMARY KEY (%3, facet, value))" },
    // On SQLite, keys of random UUIDs scattered a commit over as many pages
    // of their index as it held submissions; the writer keeps them in memory
    // instead, from a table that grows at its end.
    { "CREATE TABLE %9 (%2 INTEGER PRIMARY KEY, %3 TEXT NOT NULL, %6 TEXT NOT NULL);"
      "INSERT INTO %9 (%2, %3, %6) SELECT %2, %3, %6 FROM %1 WHERE %6 IS NOT NULL;"
      "DROP INDEX %1_%6",
      "SELECT 1" },
    // On PostgreSQL a commit appends what it adds to the totals and counts
    // instead of updating their rows, which every commit would wait for; the
    // names the dashboard reads become views of the sums.
    { "",
      "ALTER TABLE %7 RENAME TO {totalsFolded};"
      "ALTER TABLE %8 RENAME TO {countsFolded};"
      "CREATE TABLE {totalsAdded} (%3 TEXT NOT NULL, submissions BIGINT NOT NULL, latest BIGINT NOT NULL,"
      " first_received TEXT NOT NULL, last_received TEXT NOT NULL);"
      "CREATE TABLE {countsAdded} (%3 TEXT NOT NULL, facet TEXT NOT NULL, value TEXT NOT NULL,"
      " occurrences BIGINT NOT NULL);"
      "CREATE VIEW %7 AS SELECT %3, sum(submissions)::bigint AS submissions, max(latest) AS latest,"
      " min(first_received) AS first_received, max(last_received) AS last_received FROM"
      " (SELECT %3, submissions, latest, first_received, last_received FROM {totalsFolded}"
      "  UNION ALL SELECT %3, submissions, latest, first_received, last_received FROM {totalsAdded}) t"
      " GROUP BY %3 HAVING sum(submissions) > 0;"
      "CREATE VIEW %8 AS SELECT %3, facet, value, sum(occurrences)::bigint AS occurrences FROM"
      " (SELECT %3, facet, value, occurrences FROM {countsFolded}"
      "  UNION ALL SELECT %3, facet, value, occurrences FROM {countsAdded}) c"
      " GROUP BY %3, facet, value HAVING sum(occurrences) > 0" },
    // The same on SQLite: a commit appends to two tables without an index,
    // at their end, instead of updating rows spread over the sums' pages;
    // its writer folds them between commits.
    { "ALTER TABLE %7 RENAME TO {totalsFolded};"
      "ALTER TABLE %8 RENAME TO {countsFolded};"
      "CREATE TABLE {totalsAdded} (%3 TEXT NOT NULL, submissions BIGINT NOT NULL, latest BIGINT NOT NULL,"
      " first_received TEXT NOT NULL, last_received TEXT NOT NULL);"
      "CREATE TABLE {countsAdded} (%3 TEXT NOT NULL, facet TEXT NOT NULL, value TEXT NOT NULL,"
      " occurrences BIGINT NOT NULL);"
      "CREATE VIEW %7 AS SELECT %3, sum(submissions) AS submissions, max(latest) AS latest,"
      " min(first_received) AS first_received, max(last_received) AS last_received FROM"
      " (SELECT %3, submissions, latest, first_received, last_received FROM {totalsFolded}"
      "  UNION ALL SELECT %3, submissions, latest, first_received, last_received FROM {totalsAdded})"
      " GROUP BY %3 HAVING sum(submissions) > 0;"
      "CREATE VIEW %8 AS SELECT %3, facet, value, sum(occurrences) AS occurrences FROM"
      " (SELECT %3, facet, value, occurrences FROM {countsFolded}"
      "  UNION ALL SELECT %3, facet, value, occurrences FROM {countsAdded})"
      " GROUP BY %3, facet, value HAVING sum(occurrences) > 0",
      "SELECT 1" },
};
constexpr int countsStep = 3;
constexpr int foldStep = 5;

// Rows per upsert statement; each key appears once per statement.
constexpr qsizetype upsertGroup = 64;
static_assert(std::size(migrations) == SubmissionStore::SchemaVersion);

// PostgreSQL's tables behind the views of the totals and counts: the sums
// folded so far, and what commits added since.
constexpr char totalsFolded[] = "product_totals_folded";
constexpr char totalsAdded[] = "product_totals_added";
constexpr char countsFolded[] = "summary_counts_folded";
constexpr char countsAdded[] = "summary_counts_added";

QString withSchemaNames(const char *statement)
{
    using namespace SubmissionSchema;
    const char *const names[] = { table, idColumn, productColumn, receivedColumn, payloadColumn,
                                  idempotencyKeyColumn, totalsTable, countsTable, keysTable };
    QString text = QString::fromLatin1(statement);
    for (const auto &[placeholder, name] : { std::pair{ "{totalsFolded}", totalsFolded }, std::pair{ "{totalsAdded}", totalsAdded },
                                             std::pair{ "{countsFolded}", countsFolded }, std::pair{ "{countsAdded}", countsAdded } })
        text.replace(QLatin1String(placeholder), QLatin1String(name));
    for (int i = 0; i < int(std::size(names)); ++i)
        text.replace(QLatin1Char('%') + QString::number(i + 1), QLatin1String(names[i]));
    return text;
}

QString storedTime(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    if (!utc.isValid() || date.year() < 1000 || date.year() > 9999)
        return utc.toString(Qt::ISODateWithMs);
    // As Qt::ISODateWithMs writes it, without its formatting machinery: the
    // writer does this for every submission.
    const QTime clock = utc.time();
    char text[] = "0000-00-00T00:00:00.000Z";
    const auto put = [&text](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, 4, date.year());
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, clock.hour());
    put(14, 2, clock.minute());
    put(17, 2, clock.second());
    put(20, 3, clock.msec());
    return QString::fromLatin1(text, qsizetype(sizeof(text) - 1));
}

// How a commit adds to a product's totals and to a count that is there already;
// {least} and {greatest} are the dialect's names of those functions.
constexpr char totalsConflict[] =
    " ON CONFLICT (%3) DO UPDATE SET submissions = %7.submissions + excluded.submissions,"
    " latest = {greatest}(%7.latest, excluded.latest),"
    " first_received = {least}(%7.first_received, excluded.first_received),"
    " last_received = {greatest}(%7.last_received, excluded.last_received)";
constexpr char countsConflict[] =
    " ON CONFLICT (%3, facet, value) DO UPDATE SET occurrences = %8.occurrences + excluded.occurrences";

QString withConflicts(QString statement, bool sqlite)
{
    return statement.replace(QLatin1String("{totalsConflict}"), QLatin1String(totalsConflict))
        .replace(QLatin1String("{countsConflict}"), QLatin1String(countsConflict))
        .replace(QLatin1String("{least}"), sqlite ? QLatin1String("MIN") : QLatin1String("LEAST"))
        .replace(QLatin1String("{greatest}"), sqlite ? QLatin1String("MAX") : QLatin1String("GREATEST"));
}

// The upserts of the totals and the counts: the head before the rows of
// values and what follows them.
struct Upsert
{
    QString head;
    QString conflict;
};

Upsert totalsUpsert(bool sqlite)
{
    return { withSchemaNames("INSERT INTO %7 (%3, submissions, latest, first_received, last_received) VALUES "),
             withConflicts(withSchemaNames(totalsConflict), sqlite) };
}

Upsert countsUpsert()
{
    return { withSchemaNames("INSERT INTO %8 (%3, facet, value, occurrences) VALUES "),
             withSchemaNames(countsConflict) };
}

// PostgreSQL's text holds no NUL, so there a value that has one is counted
// with a replacement character in its place.
QList<DashboardSummary::Contribution> contributionsOf(const SubmissionStore::NewSubmission &submission,
                                                      SubmissionStore::Backend backend)
{
    QList<DashboardSummary::Contribution> contributions = submission.contributions
        ? *submission.contributions
        : DashboardSummary::contributions(submission.received, QJsonDocument::fromJson(submission.payload).object());
    if (backend == SubmissionStore::PostgreSQL) {
        for (DashboardSummary::Contribution &contribution : contributions)
            contribution.second.replace(QChar(0), QChar::ReplacementCharacter);
    }
    return contributions;
}

// A whole commit on PostgreSQL in one statement, so one round trip: $1 to $4
// the submissions' products, times, payloads and keys, $5 to $8 the batch's
// counts, summed by the writer: product, facet, value, and the bit string of
// the submissions (by position) that add one to it. A count that one
// submission adds to twice has a second row. Of each count, only what the
// stored submissions add goes in.
// The rows that are stored (those without a key, and the first of each key
// not stored before) are appended to what the totals and the counts add up;
// no row another commit writes is touched, so writers never wait for each
// other. The result pairs each stored submission's position with its id. The
// serial numbers are drawn in the order of the rows.
constexpr char postgreSqlAdd[] =
    "WITH input AS ("
    "  SELECT * FROM unnest($1::text[], $2::text[], $3::bytea[], $4::text[])"
    "    WITH ORDINALITY AS i(%3, %4, %5, %6, n)),"
    " stored AS ("
    "  INSERT INTO %1 (%3, %4, %5, %6) SELECT %3, %4, %5, %6 FROM input ORDER BY n"
    "  ON CONFLICT DO NOTHING RETURNING %2, %3, %4, %6),"
    " kept AS ("
    "  SELECT i.n, i.%3, s.%2 FROM"
    "    (SELECT n, %3, row_number() OVER (ORDER BY n) AS r FROM input WHERE %6 IS NULL) i"
    "    JOIN (SELECT %2, row_number() OVER (ORDER BY %2) AS r FROM stored WHERE %6 IS NULL) s USING (r)"
    "  UNION ALL"
    "  (SELECT DISTINCT ON (i.%3, i.%6) i.n, i.%3, s.%2 FROM input i"
    "    JOIN stored s ON s.%3 = i.%3 AND s.%6 = i.%6 ORDER BY i.%3, i.%6, i.n)),"
    " totals AS ("
    "  INSERT INTO {totalsAdded} (%3, submissions, latest, first_received, last_received)"
    "  SELECT %3, count(*), max(%2), min(%4), max(%4) FROM stored GROUP BY %3),"
    " mask AS ("
    "  SELECT string_agg(CASE WHEN k.n IS NULL THEN '0' ELSE '1' END, '' ORDER BY g.n)::varbit AS kept"
    "    FROM generate_series(1, cardinality($1::text[])) AS g(n) LEFT JOIN kept k ON k.n = g.n),"
    " counts AS ("
    "  INSERT INTO {countsAdded} (%3, facet, value, occurrences)"
    "  SELECT c.%3, c.facet, c.value, bit_count(c.adding & m.kept)"
    "    FROM unnest($5::text[], $6::text[], $7::text[], $8::varbit[]) AS c(%3, facet, value, adding), mask m"
    "    WHERE bit_count(c.adding & m.kept) > 0)"
    " SELECT n, %2 FROM kept";

// Moves what commits appended into the folded sums, in one transaction with
// the advisory lock that serialises folds and removals.
constexpr qint64 foldLock = migrationLock + 1;
constexpr int foldEveryCommits = 32;
constexpr char postgreSqlFold[] =
    "WITH totals AS (DELETE FROM {totalsAdded} RETURNING *),"
    " folded AS ("
    "  INSERT INTO {totalsFolded} (%3, submissions, latest, first_received, last_received)"
    "  SELECT %3, sum(submissions), max(latest), min(first_received), max(last_received)"
    "    FROM totals GROUP BY %3 ORDER BY %3"
    "  {totalsConflict}),"
    " counts AS (DELETE FROM {countsAdded} RETURNING *)"
    " INSERT INTO {countsFolded} (%3, facet, value, occurrences)"
    " SELECT %3, facet, value, sum(occurrences) FROM counts GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"
    " {countsConflict}";

// SQLite's fold, in the writer's transaction: no statement there returns
// the rows it deletes, but nobody else writes meanwhile.
constexpr char sqliteFold[] =
    "INSERT INTO {totalsFolded} (%3, submissions, latest, first_received, last_received)"
    " SELECT %3, sum(submissions), max(latest), min(first_received), max(last_received)"
    "   FROM {totalsAdded} WHERE true GROUP BY %3"
    " {totalsConflict};"
    "INSERT INTO {countsFolded} (%3, facet, value, occurrences)"
    " SELECT %3, facet, value, sum(occurrences) FROM {countsAdded} WHERE true GROUP BY 1, 2, 3"
    " {countsConflict};"
    "DELETE FROM {totalsAdded};"
    "DELETE FROM {countsAdded}";

// The conflict clauses name the table they update.
QString onFolded(const char *statement, bool sqlite = false)
{
    QString text = withConflicts(QLatin1String(statement), sqlite);
    text.replace(QLatin1String("%7."), QLatin1String("{totalsFolded}."))
        .replace(QLatin1String("%8."), QLatin1String("{countsFolded}."));
    return withSchemaNames(text.toLatin1().constData());
}

// A thread that does its work whenever asked. \a work runs on it and calls
// next() to wait for the next request; next() is false once the owner goes
// with nothing more asked. Asks that come while it works make one more turn.
class RequestedWork
{
public:
    RequestedWork(const QString &name, const std::function<void(RequestedWork &)> &work)
    {
        m_thread.reset(QThread::create([this, work] { work(*this); }));
        m_thread->setObjectName(name);
        m_thread->start();
    }

    ~RequestedWork()
    {
        {
            QMutexLocker locker(&m_lock);
            m_stopping = true;
        }
        m_wake.wakeOne();
        m_thread->wait();
    }

    // Returns the number of the turn that will serve this request.
    qint64 request()
    {
        qint64 turn = 0;
        {
            QMutexLocker locker(&m_lock);
            m_requested = true;
            turn = m_started + 1;
        }
        m_wake.wakeOne();
        return turn;
    }

    // Turns done so far.
    qint64 finished() const { return m_finished.load(std::memory_order_acquire); }

    bool next()
    {
        QMutexLocker locker(&m_lock);
        m_finished.store(m_started, std::memory_order_release);
        while (!m_requested && !m_stopping)
            m_wake.wait(&m_lock);
        if (!m_requested)
            return false;
        m_requested = false;
        ++m_started;
        return true;
    }

private:
    std::unique_ptr<QThread> m_thread;
    QMutex m_lock;
    QWaitCondition m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    qint64 m_started = 0;
    std::atomic<qint64> m_finished{ 0 };
};

// A row read as its id, product, time and payload, in that order.
SubmissionStore::NewSubmission storedRow(const QSqlQuery &query)
{
    SubmissionStore::NewSubmission submission;
    submission.id = query.value(0).toLongLong();
    submission.productId = query.value(1).toString();
    submission.received = QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs);
    submission.payload = query.value(3).toByteArray();
    return submission;
}

// Every fold leaves as many dead rows as it folded, far more than autovacuum,
// which visits once a minute, keeps up with: unvacuumed, each fold would read
// them all again. A vacuum after every fold cost the commits a seventh of
// their rate at 8 clients, so one follows every few.
constexpr int vacuumEveryFolds = 8;

bool foldCounts(QSqlDatabase db, bool vacuum, QString *error)
{
    QSqlQuery query(db);
    const auto abandon = [&] {
        *error = query.lastError().text();
        query.finish();
        db.rollback();
        return false;
    };
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(foldLock))
        || !query.exec(onFolded(postgreSqlFold)))
        return abandon();
    query.finish();
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    // Never waits for another vacuum, nor holds up a commit to shorten the tables.
    if (vacuum && !query.exec(withSchemaNames("VACUUM (SKIP_LOCKED, TRUNCATE false) {totalsAdded}, {countsAdded}"))) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

// Folds a PostgreSQL store's appended counts on a thread and connection of
// its own, whenever asked, so commits never wait for it.
struct SubmissionStore::CountsFolder
{
    CountsFolder(const QString &address, const QString &password)
        : work(QStringLiteral("fold"), [address, password](RequestedWork &work) { run(address, password, work); })
    {
    }

    // Folds once more for what was asked before the store closes.
    static void run(const QString &address, const QString &password, RequestedWork &work)
    {
        std::optional<SubmissionStore> store;
        bool failed = false;
        int folds = 0;
        while (work.next()) {
            // Opened again after a restart of the server or a failure.
            if (store && !PostgreSqlStatement::isOpen(PostgreSqlStatement::connection(store->database())))
                store.reset();
            if (!store) {
                store.emplace();
                if (!store->open(address, SubmissionStore::ReadOnly, password)) {
                    if (!failed)
                        qCWarning(lcAmbrix) << "cannot open the database to fold the counts:" << store->errorString();
                    failed = true;
                    store.reset();
                }
            }
            QString error;
            if (store && !foldCounts(store->database(), ++folds % vacuumEveryFolds == 1, &error)) {
                if (!failed)
                    qCWarning(lcAmbrix) << "cannot fold the counts:" << error;
                failed = true;
                store.reset();
            } else if (store) {
                failed = false;
            }
        }
    }

    RequestedWork work;
};

/*!
    \class Ambrix::SubmissionStore
    The receiver's database of accepted submissions, an SQLite file or a
    PostgreSQL database shared by several receivers. Used on the thread that
    opened it; every failure leaves its text in errorString().
*/
SubmissionStore::SubmissionStore()
    : m_connectionName(QStringLiteral("ambrix-receiver-%1").arg(nextConnection++))
{
}

SubmissionStore::~SubmissionStore()
{
    m_sqlite.reset(); // its statements go before the connection
    if (m_folder && m_commitsUnfolded > 0)
        m_folder->work.request();
    m_folder.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

/*!
    Returns true when \a address is a postgresql:// (or postgres://) address
    rather than the name of an SQLite file.
*/
bool SubmissionStore::isServerAddress(const QString &address)
{
    return address.startsWith(QLatin1String("postgresql://"))
        || address.startsWith(QLatin1String("postgres://"));
}

/*!
    Returns \a address as it may be printed: a server address loses any password.
*/
QString SubmissionStore::displayName(const QString &address)
{
    if (!isServerAddress(address))
        return address;
    return QUrl(address).adjusted(QUrl::RemovePassword).toString();
}

/*!
    Returns the store's connection, for read queries on the thread that opened
    the store; backend() says which SQL dialect it speaks and SubmissionSchema
    names its table and columns.
*/
QSqlDatabase SubmissionStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool SubmissionStore::fail(const QString &text)
{
    m_error = text;
    return false;
}

/*!
    Opens \a address, an SQLite file or postgresql://user@host:port/dbname
    (optionally with ?sslmode=), with \a password for a server. In ReadWrite
    mode the schema is created or migrated to SchemaVersion, serialised against
    other receivers starting at the same time; a newer schema is refused.
*/
bool SubmissionStore::open(const QString &address, OpenMode mode, const QString &password)
{
    m_address = address;
    m_password = password;
    if (isServerAddress(address)) {
        m_backend = PostgreSQL;
        if (!openPostgreSQL(address, password))
            return false;
    } else {
        m_backend = SQLite;
        if (!openSQLite(address, mode))
            return false;
    }
    return mode == ReadOnly || migrate();
}

bool SubmissionStore::openSQLite(const QString &fileName, OpenMode mode)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("The SQLite driver of Qt SQL is not installed"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(fileName);
    // A listing may run beside a receiver that is writing.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (mode == ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        return fail(db.lastError().text());
    if (mode == ReadOnly)
        return true;
    QSqlQuery query(db);
    // Taken by a new file only. Payloads of a few kilobytes fill a page of
    // 4 KiB one each; with larger pages a commit writes fewer of them, and
    // each costs two writes to the WAL.
    if (!query.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize)))
        return fail(query.lastError().text());
    for (const char *statement : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL" }) {
        if (!query.exec(QLatin1String(statement)))
            return fail(query.lastError().text());
    }
    return true;
}

bool SubmissionStore::openPostgreSQL(const QString &address, const QString &password)
{
    // libpq uses OpenSSL on every writer, folder and dashboard thread. Qt
    // returns from QThread::wait() before a thread's thread-local destructors
    // have run, so OpenSSL's clean-up at exit could remove its thread-local
    // key under a thread still ending, which would then never free its state.
    static const bool openSslStaysAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    Q_UNUSED(openSslStaysAtExit);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("The PostgreSQL driver of Qt SQL is not installed"));
    const QUrl url(address, QUrl::StrictMode);
    QString databaseName = url.path();
    if (databaseName.startsWith(QLatin1Char('/')))
        databaseName.remove(0, 1);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty()
        || databaseName.isEmpty() || databaseName.contains(QLatin1Char('/')))
        return fail(QStringLiteral("A PostgreSQL address has the form postgresql://user@host:port/dbname"));
    // A password on the command line is visible to every user of the machine.
    if (!url.password().isEmpty())
        return fail(QStringLiteral("The address must not hold a password; "
                                   "set PGPASSWORD or use --db-password-file"));
    QString options;
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first != QLatin1String("sslmode"))
            return fail(QStringLiteral("Unknown PostgreSQL address parameter %1").arg(item.first));
        options = QStringLiteral("sslmode=") + item.second;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setDatabaseName(databaseName);
    if (!password.isEmpty())
        db.setPassword(password);
    db.setConnectOptions(options);
    if (!db.open())
        return fail(db.lastError().text());
    return prepareSession();
}

bool SubmissionStore::prepareSession()
{
    QSqlQuery query(database());
    // The notices of IF NOT EXISTS would otherwise go to standard error.
    if (!query.exec(QStringLiteral("SET client_min_messages TO WARNING")))
        return fail(query.lastError().text());
    // A 200 means the submission is on disk, whatever the server's default.
    if (!query.exec(QStringLiteral("SHOW synchronous_commit")) || !query.next())
        return fail(query.lastError().text());
    const QString level = query.value(0).toString();
    query.finish();
    if ((level == QLatin1String("off") || level == QLatin1String("local"))
        && !query.exec(QStringLiteral("SET synchronous_commit TO on")))
        return fail(query.lastError().text());
    return true;
}

bool SubmissionStore::migrate()
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    const bool sqlite = m_backend == SQLite;
    auto run = [&query](const QString &statement) { return query.exec(statement); };
    auto abandon = [&](const QString &text) {
        const QString error = text;
        query.finish();
        query.exec(QStringLiteral("ROLLBACK"));
        return fail(error);
    };

    if (!run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        return fail(query.lastError().text());
    if (!sqlite && !run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(migrationLock)))
        return abandon(query.lastError().text());
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version INTEGER NOT NULL)")
                 .arg(QLatin1String(SubmissionSchema::versionTable))))
        return abandon(query.lastError().text());
    if (!run(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM %1")
                 .arg(QLatin1String(SubmissionSchema::versionTable)))
        || !query.next())
        return abandon(query.lastError().text());
    const int version = query.value(0).toInt();
    query.finish();
    if (version > SchemaVersion)
        return abandon(QStringLiteral("The database has schema version %1; this receiver knows "
                                      "versions up to %2")
                           .arg(version)
                           .arg(SchemaVersion));
    for (int step = version; step < SchemaVersion; ++step) {
        const Migration &migration = migrations[step];
        const QString statements = withSchemaNames(sqlite ? migration.sqlite : migration.postgresql);
        for (const QString &statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!run(statement))
                return abandon(query.lastError().text());
        }
        if (step == countsStep && !countExisting())
            return abandon(m_error);
        // lz4 costs the server less than its default pglz, at the same size;
        // for new rows only, where the server has it.
        if (!sqlite && step == foldStep
            && (!run(QStringLiteral("SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression'"
                                    " AND 'lz4' = ANY(enumvals)"))
                || (query.next() && !run(withSchemaNames("ALTER TABLE %1 ALTER COLUMN %5 SET COMPRESSION lz4")))))
            return abandon(query.lastError().text());
        if (!run(QStringLiteral("INSERT INTO %1 (version) VALUES (%2)")
                     .arg(QLatin1String(SubmissionSchema::versionTable))
                     .arg(step + 1)))
            return abandon(query.lastError().text());
    }
    if (!run(QStringLiteral("COMMIT")))
        return abandon(query.lastError().text());
    return true;
}

/*!
    Opens, for use on the calling thread, a read-write connection to the
    database that \a other has open.
*/
bool SubmissionStore::openSame(const SubmissionStore &other, OpenMode mode)
{
    return open(other.m_address, mode, other.m_password);
}

/*!
    Stores one submission and commits it; its row id goes to \a id when given.
*/
bool SubmissionStore::add(const QString &productId, const QDateTime &received,
                          const QByteArray &payload, qint64 *id)
{
    NewSubmission submission;
    submission.productId = productId;
    submission.received = received;
    submission.payload = payload;
    QList<NewSubmission> one{ submission };
    if (!addAll(&one))
        return false;
    if (id)
        *id = one.first().id;
    return true;
}

/*!
    Stores all of \a submissions in one transaction, setting each one's id,
    and returns once the commit is durable. On failure nothing is stored.
*/
bool SubmissionStore::addAll(QList<NewSubmission> *submissions)
{
    if (m_backend == PostgreSQL)
        return addAllToPostgreSQL(submissions);
    return addAllSQLite(submissions);
}

/*!
    On PostgreSQL, connects again when the server has closed the connection
    since it was last used, as a restart of the server does; nothing is sent
    on a connection that is still open. Returns false when that fails; true
    on SQLite.
*/
bool SubmissionStore::reconnectIfClosed()
{
    QSqlDatabase db = database();
    if (m_backend != PostgreSQL || PostgreSqlStatement::isOpen(PostgreSqlStatement::connection(db)))
        return true;
    m_addStatement.reset();
    m_subtractStatement.reset();
    db.close();
    if (!db.open())
        return fail(db.lastError().text());
    if (!prepareSession())
        return false;
    if (!PostgreSqlStatement::connection(db))
        return fail(QStringLiteral("The PostgreSQL driver of Qt SQL gives no libpq connection"));
    return true;
}

namespace {

struct CountKey
{
    QString product, facet, value;
    bool operator==(const CountKey &other) const
    {
        return product == other.product && facet == other.facet && value == other.value;
    }
    bool operator<(const CountKey &other) const
    {
        return std::tie(product, facet, value) < std::tie(other.product, other.facet, other.value);
    }
};

size_t qHash(const CountKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.product, key.facet, key.value);
}

// A count's key in strings that outlive it.
struct CountReference
{
    const QString *product, *facet, *value;
    bool operator==(const CountReference &other) const
    {
        return *product == *other.product && *facet == *other.facet && *value == *other.value;
    }
};

// The value tells a batch's few dozen counts apart nearly always, and
// equality settles the rest: hashing all three cost the writer a tenth of
// its time.
size_t qHash(const CountReference &key, size_t seed = 0)
{
    return qHash(*key.value, seed) ^ size_t(key.facet->size());
}

} // namespace

// One statement for the whole commit, prepared once per connection; in
// autocommit it is its own transaction, so all or nothing is stored.
bool SubmissionStore::addAllToPostgreSQL(QList<NewSubmission> *submissions)
{
    // After a restart of the server nothing was sent, so nothing can have
    // been stored.
    if (!reconnectIfClosed())
        return false;
    QSqlDatabase db = database();
    PGconn *connection = PostgreSqlStatement::connection(db);
    if (!m_addStatement)
        m_addStatement = std::make_unique<PostgreSqlStatement>(
            QByteArrayLiteral("ambrix_add"), withSchemaNames(withConflicts(QLatin1String(postgreSqlAdd), false).toLatin1().constData()));

    using Array = PostgreSqlStatement::Array;
    std::vector<Array> parameters{ Array(Array::Text), Array(Array::Text), Array(Array::Bytea), Array(Array::Text),
                                   Array(Array::Text), Array(Array::Text), Array(Array::Text), Array(Array::VarBit) };
    const qsizetype count = submissions->size();
    // The server then sums a few dozen counts, not every submission's.
    std::vector<QList<DashboardSummary::Contribution>> contributions;
    contributions.reserve(count);
    QHash<CountReference, QList<qsizetype>> rowsOfCount;
    std::vector<std::pair<CountReference, QBitArray>> counts;
    for (qsizetype i = 0; i < count; ++i) {
        const NewSubmission &submission = submissions->at(i);
        parameters[0].append(submission.productId.toUtf8());
        parameters[1].append(storedTime(submission.received).toUtf8());
        parameters[2].append(submission.payload);
        parameters[3].append(submission.idempotencyKey);
        contributions.push_back(contributionsOf(submission, PostgreSQL));
        for (const DashboardSummary::Contribution &contribution : std::as_const(contributions.back())) {
            const CountReference key{ &submission.productId, &contribution.first, &contribution.second };
            QList<qsizetype> &rows = rowsOfCount[key];
            const auto free = std::find_if(rows.cbegin(), rows.cend(),
                                           [&counts, i](qsizetype row) { return !counts[row].second.testBit(i); });
            if (free != rows.cend()) {
                counts[*free].second.setBit(i);
                continue;
            }
            rows.append(qsizetype(counts.size()));
            counts.emplace_back(key, QBitArray(count));
            counts.back().second.setBit(i);
        }
    }
    for (const auto &[key, adding] : counts) {
        parameters[4].append(key.product->toUtf8());
        parameters[5].append(key.facet->toUtf8());
        parameters[6].append(key.value->toUtf8());
        parameters[7].append(adding);
    }
    QList<QList<QByteArray>> rows;
    if (!m_addStatement->run(connection, parameters, &rows))
        return fail(m_addStatement->errorString());
    for (NewSubmission &submission : *submissions) {
        submission.id = 0;
        submission.duplicate = true;
    }
    for (const QList<QByteArray> &row : std::as_const(rows)) {
        NewSubmission &submission = (*submissions)[row.at(0).toLongLong() - 1];
        submission.id = row.at(1).toLongLong();
        submission.duplicate = false;
    }
    // Readers sum what is appended, so it is folded only to keep that short.
    if (!m_folder)
        m_folder = std::make_unique<CountsFolder>(m_address, m_password);
    if (++m_commitsUnfolded >= foldEveryCommits) {
        m_commitsUnfolded = 0;
        m_folder->work.request();
    }
    return true;
}


// What submissions add to the totals and counts, summed up before it is
// written: a writer's batch holds the same few dozen keys many times over.
struct SubmissionStore::CountsToAdd
{
    struct Totals
    {
        qint64 submissions = 0;
        qint64 latest = 0;
        QDateTime first, last;
    };
    std::map<QString, Totals> totals;
    QHash<CountKey, qint64> counts;

    void collect(const QList<NewSubmission> &submissions, int sign, Backend backend)
    {
        for (const NewSubmission &submission : submissions) {
            if (submission.duplicate)
                continue;
            addTotals(submission);
            for (const DashboardSummary::Contribution &contribution : contributionsOf(submission, backend))
                counts[{ submission.productId, contribution.first, contribution.second }] += sign;
        }
    }

    void addTotals(const NewSubmission &submission)
    {
        Totals &product = totals[submission.productId];
        const QDateTime &received = submission.received;
        ++product.submissions;
        product.latest = qMax(product.latest, submission.id);
        if (received.isValid() && (!product.first.isValid() || received < product.first))
            product.first = received;
        if (received.isValid() && (!product.last.isValid() || received > product.last))
            product.last = received;
    }

    // Sorted, so receivers that share a server lock rows in the same order.
    std::vector<std::pair<CountKey, qint64>> sortedCounts() const
    {
        std::vector<std::pair<CountKey, qint64>> sorted;
        sorted.reserve(std::size_t(counts.size()));
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            sorted.emplace_back(it.key(), it.value());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        return sorted;
    }
};

namespace {

// Copies an SQLite database's WAL back into the database on a thread and
// connection of its own, whenever asked; passive, so it never makes the
// writer wait.
class Checkpointer
{
public:
    explicit Checkpointer(const QString &fileName)
        : m_work(QStringLiteral("checkpoint"), [fileName](RequestedWork &work) { run(fileName, work); })
    {
    }

    // Returns the number of the pass that will serve this request.
    qint64 request() { return m_work.request(); }

    // Passes done so far.
    qint64 finished() const { return m_work.finished(); }

private:
    static void run(const QString &fileName, RequestedWork &work)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            // The database is synced before the WAL may start again.
            || sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
            qCWarning(lcAmbrix) << "cannot open the database to checkpoint it:" << sqlite3_errmsg(db);
            sqlite3_close(db);
            db = nullptr;
        }
        bool failed = false;
        while (work.next()) {
            // Busy while the writer copies back itself: the next request will do.
            const int status = db ? sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)
                                  : SQLITE_OK;
            if (status != SQLITE_OK && status != SQLITE_BUSY && !failed)
                qCWarning(lcAmbrix) << "cannot checkpoint the database:" << sqlite3_errmsg(db);
            failed = status != SQLITE_OK && status != SQLITE_BUSY;
        }
        sqlite3_close(db);
    }

    RequestedWork m_work;
};

} // namespace

// The writer's statements on its SQLite connection, prepared once: a
// commit of a few submissions costs less than parsing its SQL would.
struct SubmissionStore::SQLiteWriter
{
    enum { Begin, Commit, Rollback, Insert, Totals, Counts, KeysAfter, KeyAt, KeyInsert, StatementCount };

    ~SQLiteWriter()
    {
        // Left short for the readers.
        if (commitsUnfolded > 0)
            fold();
        if (checkpointer)
            sqlite3_wal_hook(db, nullptr, nullptr);
        checkpointer.reset();
        for (sqlite3_stmt *statement : statements)
            sqlite3_finalize(statement);
    }

    bool prepare(sqlite3 *connection)
    {
        db = connection;
        const QString texts[StatementCount] = {
            QStringLiteral("BEGIN IMMEDIATE"),
            QStringLiteral("COMMIT"),
            QStringLiteral("ROLLBACK"),
            // No RETURNING: SQLite runs it as a program of its own for every
            // row, and the row id is the connection's last one anyway.
            withSchemaNames("INSERT INTO %1 (%3, %4, %5, %6) VALUES (?, ?, ?, ?)"),
            withSchemaNames("INSERT INTO {totalsAdded} (%3, submissions, latest, first_received, last_received)"
                            " VALUES (?, ?, ?, ?, ?)"),
            withSchemaNames("INSERT INTO {countsAdded} (%3, facet, value, occurrences) VALUES (?, ?, ?, ?)"),
            withSchemaNames("SELECT %2, %3, %6 FROM %9 WHERE %2 > ? ORDER BY %2"),
            withSchemaNames("SELECT %3, %6 FROM %9 WHERE %2 = ?"),
            withSchemaNames("INSERT INTO %9 (%2, %3, %6) VALUES (?, ?, ?)"),
        };
        for (int i = 0; i < StatementCount; ++i) {
            const QByteArray text = texts[i].toUtf8();
            if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                   &statements[i], nullptr) != SQLITE_OK)
                return false;
        }
        return true;
    }

    // Runs \a statement to its end, or to its first row when \a row is
    // given; the statement is reset and its values cleared.
    int run(int statement, qint64 *row = nullptr)
    {
        sqlite3_stmt *handle = statements[statement];
        int status = sqlite3_step(handle);
        if (status == SQLITE_ROW && row)
            *row = sqlite3_column_int64(handle, 0);
        else if (status == SQLITE_ROW)
            status = SQLITE_MISUSE;
        sqlite3_reset(handle);
        sqlite3_clear_bindings(handle);
        return status;
    }

    sqlite3_stmt *at(int statement) const { return statements[statement]; }

    // Not a prepared statement: SQLite applies this pragma while preparing
    // it, and running it again changes nothing.
    bool setSynchronous(const char *level)
    {
        return sqlite3_exec(db, (QByteArrayLiteral("PRAGMA synchronous=") + level).constData(), nullptr, nullptr,
                            nullptr)
            == SQLITE_OK;
    }

    // Moves what commits appended to the totals and counts into their sums.
    // Its commit is not synced: the next durable commit syncs the WAL up to
    // its own end, and a fold lost before that leaves the appended rows as
    // they were, still summed by the views.
    bool fold()
    {
        if (!deferred) {
            if (!durable())
                return false;
            relaxed = setSynchronous("NORMAL");
        }
        bool folded = (deferred || relaxed) && run(Begin) == SQLITE_DONE;
        if (folded) {
            folded = sqlite3_exec(db, foldStatements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                && run(Commit) == SQLITE_DONE;
            if (!folded) {
                // The error is the statement's, not the rollback's.
                error = QString::fromUtf8(sqlite3_errmsg(db));
                run(Rollback);
            }
        } else {
            error = QString::fromUtf8(sqlite3_errmsg(db));
        }
        return (deferred || durable()) && folded;
    }

    // Whether commits are synced again; a connection left relaxed commits nothing.
    bool durable()
    {
        if (relaxed) {
            relaxed = !setSynchronous("FULL");
            if (relaxed)
                error = QString::fromUtf8(sqlite3_errmsg(db));
        }
        return !relaxed;
    }

    static int walCommitted(void *context, sqlite3 *, const char *, int frames)
    {
        auto *writer = static_cast<SQLiteWriter *>(context);
        // Fewer frames than before: the commit started the WAL anew.
        writer->framesWritten += frames > writer->walFrames ? frames - writer->walFrames : frames;
        writer->walFrames = frames;
        return SQLITE_OK;
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *statements[StatementCount] = {};
    QByteArray foldStatements = onFolded(sqliteFold, true).toUtf8();
    bool relaxed = false;      // synchronous=NORMAL, for a fold
    bool deferred = false;     // synchronous=NORMAL for good: syncCommits() makes commits durable
    // The WAL, for syncs on another thread: SQLite keeps it open as long as the connection.
    std::atomic<sqlite3_file *> wal{ nullptr };
    std::atomic<bool> syncFailed{ false };
    int commitsUnfolded = 0;
    bool foldFailed = false;   // said once until a fold works again
    QString error;             // of the last fold
    std::unique_ptr<Checkpointer> checkpointer;
    int walFrames = 0;         // in the WAL after the last commit
    int framesRequested = 0;   // when the checkpointer was last asked
    qint64 framesWritten = 0;  // by all commits
    qint64 catchUpPass = 0;    // the checkpointer's pass asked for at the limit, if any

    // The stored idempotency keys: submission ids by a hash of product and key.
    static size_t keyHash(QByteArrayView product, QByteArrayView key)
    {
        return qHashMulti(QHashSeed::globalSeed(), product, key);
    }

    // Takes in the keys stored since the last look, by this connection or
    // another one; in the transaction, so none can come meanwhile.
    bool readNewKeys()
    {
        sqlite3_stmt *statement = statements[KeysAfter];
        sqlite3_bind_int64(statement, 1, keysSeen);
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(statement, 0);
            const QByteArrayView product(static_cast<const char *>(sqlite3_column_blob(statement, 1)),
                                         sqlite3_column_bytes(statement, 1));
            const QByteArrayView key(static_cast<const char *>(sqlite3_column_blob(statement, 2)),
                                     sqlite3_column_bytes(statement, 2));
            keys.insert(keyHash(product, key), id);
            keysSeen = id;
        }
        sqlite3_reset(statement);
        return status == SQLITE_DONE;
    }

    // Whether \a key was stored for \a product; the hash's candidates are
    // read back, so a collision never turns a submission away.
    int findKey(size_t hash, const QByteArray &product, const QByteArray &key, bool *found)
    {
        *found = false;
        sqlite3_stmt *statement = statements[KeyAt];
        for (auto it = keys.constFind(hash); it != keys.cend() && it.key() == hash && !*found; ++it) {
            sqlite3_bind_int64(statement, 1, it.value());
            const int status = sqlite3_step(statement);
            if (status == SQLITE_ROW) {
                *found = QByteArrayView(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                                        sqlite3_column_bytes(statement, 0)) == product
                    && QByteArrayView(static_cast<const char *>(sqlite3_column_blob(statement, 1)),
                                      sqlite3_column_bytes(statement, 1)) == key;
            }
            sqlite3_reset(statement);
            if (status != SQLITE_ROW && status != SQLITE_DONE)
                return status;
        }
        return SQLITE_OK;
    }

    QMultiHash<size_t, qint64> keys;
    qint64 keysSeen = 0; // the last row of the keys table taken in
};

namespace {

// Waits for another writer on the file in short steps, 5 s in all as the
// connection's busy timeout: that one sleeps up to 100 ms at a time, while
// another receiver's commit holds the lock for about a millisecond.
int waitForTheWriteLock(void *, int attempts)
{
    constexpr int stepMicroseconds = 200;
    if (qint64(attempts) * stepMicroseconds >= 5000000)
        return 0;
    ::usleep(stepMicroseconds);
    return 1;
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

bool SubmissionStore::prepareSQLiteWriter()
{
    if (m_sqlite)
        return true;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return fail(QStringLiteral("The SQLite driver gives no connection handle"));
    auto writer = std::make_unique<SQLiteWriter>();
    // The keys there are now, so the first commit need not read them all.
    if (!writer->prepare(*static_cast<sqlite3 *const *>(handle.constData())) || !writer->readNewKeys())
        return fail(QString::fromUtf8(sqlite3_errmsg(writer->db)));
    sqlite3_busy_handler(writer->db, waitForTheWriteLock, nullptr);
    m_sqlite = std::move(writer);
    return true;
}

bool SubmissionStore::addAllSQLite(QList<NewSubmission> *submissions)
{
    if (!prepareSQLiteWriter())
        return false;
    SQLiteWriter &writer = *m_sqlite;
    // Keys taken in by this transaction, given back if it fails.
    const qint64 keysSeen = writer.keysSeen;
    std::vector<std::pair<size_t, qint64>> keysAdded;
    const auto abandon = [&] {
        const QString error = QString::fromUtf8(sqlite3_errmsg(writer.db));
        writer.run(SQLiteWriter::Rollback);
        for (const auto &[hash, id] : keysAdded)
            writer.keys.remove(hash, id);
        writer.keysSeen = keysSeen;
        return fail(error);
    };
    if (!writer.durable())
        return fail(writer.error);
    if (writer.run(SQLiteWriter::Begin) != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(writer.db)));
    if (!writer.readNewKeys())
        return abandon();
    sqlite3_stmt *insert = writer.at(SQLiteWriter::Insert);
    sqlite3_stmt *keyInsert = writer.at(SQLiteWriter::KeyInsert);
    for (NewSubmission &submission : *submissions) {
        const QByteArray product = submission.productId.toUtf8();
        const QByteArray &key = submission.idempotencyKey;
        const size_t hash = key.isNull() ? 0 : SQLiteWriter::keyHash(product, key);
        submission.duplicate = false;
        if (!key.isNull() && writer.findKey(hash, product, key, &submission.duplicate) != SQLITE_OK)
            return abandon();
        if (submission.duplicate) {
            submission.id = 0;
            continue;
        }
        sqlite3_bind_text(insert, 1, product.constData(), int(product.size()), SQLITE_STATIC);
        bindText(insert, 2, storedTime(submission.received));
        // Bound without a copy: the statement is reset before the payload goes.
        sqlite3_bind_blob64(insert, 3, submission.payload.constData(), sqlite3_uint64(submission.payload.size()),
                            SQLITE_STATIC);
        if (!key.isNull())
            sqlite3_bind_text(insert, 4, key.constData(), int(key.size()), SQLITE_STATIC);
        if (writer.run(SQLiteWriter::Insert) != SQLITE_DONE)
            return abandon();
        submission.id = sqlite3_last_insert_rowid(writer.db);
        if (key.isNull())
            continue;
        sqlite3_bind_int64(keyInsert, 1, submission.id);
        sqlite3_bind_text(keyInsert, 2, product.constData(), int(product.size()), SQLITE_STATIC);
        sqlite3_bind_text(keyInsert, 3, key.constData(), int(key.size()), SQLITE_STATIC);
        if (writer.run(SQLiteWriter::KeyInsert) != SQLITE_DONE)
            return abandon();
        writer.keys.insert(hash, submission.id);
        keysAdded.emplace_back(hash, submission.id);
        writer.keysSeen = submission.id;
    }

    // The counts are summed by reference to the submissions' own strings: a
    // batch names the same few dozen counts many times over.
    CountsToAdd pending;
    std::vector<QList<DashboardSummary::Contribution>> contributions;
    contributions.reserve(std::size_t(submissions->size()));
    QHash<CountReference, qint64> counted;
    for (const NewSubmission &submission : std::as_const(*submissions)) {
        if (submission.duplicate)
            continue;
        pending.addTotals(submission);
        contributions.push_back(contributionsOf(submission, SQLite));
        for (const DashboardSummary::Contribution &contribution : std::as_const(contributions.back()))
            ++counted[{ &submission.productId, &contribution.first, &contribution.second }];
    }
    // Appended, and folded into the sums between commits.
    sqlite3_stmt *totals = writer.at(SQLiteWriter::Totals);
    for (const auto &[product, sums] : pending.totals) {
        bindText(totals, 1, product);
        sqlite3_bind_int64(totals, 2, sums.submissions);
        sqlite3_bind_int64(totals, 3, sums.latest);
        bindText(totals, 4, storedTime(sums.first));
        bindText(totals, 5, storedTime(sums.last));
        if (writer.run(SQLiteWriter::Totals) != SQLITE_DONE)
            return abandon();
    }
    sqlite3_stmt *counts = writer.at(SQLiteWriter::Counts);
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        bindText(counts, 1, *it.key().product);
        bindText(counts, 2, *it.key().facet);
        bindText(counts, 3, *it.key().value);
        sqlite3_bind_int64(counts, 4, it.value());
        if (writer.run(SQLiteWriter::Counts) != SQLITE_DONE)
            return abandon();
    }
    if (writer.run(SQLiteWriter::Commit) != SQLITE_DONE)
        return abandon();
    ++writer.commitsUnfolded;

    if (writer.checkpointer) {
        // The WAL starts anew after a complete checkpoint.
        if (writer.walFrames < writer.framesRequested)
            writer.framesRequested = 0;
        if (writer.walFrames - writer.framesRequested >= checkpointFrames) {
            writer.framesRequested = writer.walFrames;
            writer.checkpointer->request();
        }
    }
    return true;
}

/*!
    Leaves the checkpoints of an SQLite database to a thread of the store's
    own from now on: a commit no longer copies the WAL back into the database
    and syncs it, which SQLite otherwise does in the commit that passes a
    thousand pages. Call keepWalBounded() between commits. Returns false when
    the connection cannot be set up; true at once on PostgreSQL.
*/
bool SubmissionStore::checkpointInBackground()
{
    if (m_backend != SQLite)
        return true;
    if (!prepareSQLiteWriter())
        return false;
    m_sqlite->checkpointer = std::make_unique<Checkpointer>(database().databaseName());
    // Replaces SQLite's own checkpoint in the commit.
    sqlite3_wal_hook(m_sqlite->db, &SQLiteWriter::walCommitted, m_sqlite.get());
    return true;
}

/*!
    Copies the WAL back on this store's own connection when it has grown past
    walLimitFrames: under a steady writer the background checkpoint never sees
    a moment without new commits, and the WAL starts anew only after one that
    took it all. The background checkpoint is asked to catch up first, so
    this copies only what came meanwhile, unless the WAL grows by half as
    much again before. Meant for the time between commits, after their answers.
*/
void SubmissionStore::keepWalBounded()
{
    if (!m_sqlite || !m_sqlite->checkpointer)
        return;
    SQLiteWriter &writer = *m_sqlite;
    if (writer.walFrames < walLimitFrames) {
        writer.catchUpPass = 0;
        return;
    }
    // The checkpointer copies the bulk while commits go on; this connection
    // then copies only what came meanwhile, so the pause in which the WAL
    // is made to start anew stays short.
    if (writer.catchUpPass == 0) {
        writer.catchUpPass = writer.checkpointer->request();
        return;
    }
    if (writer.checkpointer->finished() < writer.catchUpPass && writer.walFrames < walLimitFrames * 3 / 2)
        return;
    writer.catchUpPass = 0;
    const int status = sqlite3_wal_checkpoint_v2(writer.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (status != SQLITE_OK && status != SQLITE_BUSY)
        qCWarning(lcAmbrix) << "cannot checkpoint the database:" << sqlite3_errmsg(writer.db);
}

/*!
    On SQLite, every few commits, folds what they appended to the totals and
    counts into the sums; the names the dashboard reads are views that add up
    both, so this only keeps what they add up short. Meant for the time
    between commits, after their answers. Does nothing on PostgreSQL, which
    folds on a thread of its own.
*/
void SubmissionStore::foldBetweenCommits()
{
    if (!m_sqlite || m_sqlite->commitsUnfolded < foldEveryCommits)
        return;
    SQLiteWriter &writer = *m_sqlite;
    writer.commitsUnfolded = 0;
    const bool folded = writer.fold();
    if (!folded && !writer.foldFailed)
        qCWarning(lcAmbrix) << "cannot fold the counts:" << writer.error;
    writer.foldFailed = !folded;
}

/*!
    On SQLite, lets addAll() return as soon as its commit is written to the
    WAL, without waiting for the disk; such submissions are durable only once
    a later syncCommits() has returned true, so that another thread can sync
    one batch while this one commits the next. Checkpoints still sync the WAL
    before they copy it back. Returns false on PostgreSQL, whose commits stay
    synced, and when the connection cannot be set up.
*/
bool SubmissionStore::deferSyncs()
{
    if (m_backend != SQLite || !prepareSQLiteWriter())
        return false;
    SQLiteWriter &writer = *m_sqlite;
    // Open since the writer first read the database.
    sqlite3_file *wal = nullptr;
    if (sqlite3_file_control(writer.db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal
        || !wal->pMethods)
        return fail(QStringLiteral("The SQLite connection has no WAL to sync"));
    if (!writer.durable() || !writer.setSynchronous("NORMAL"))
        return fail(QString::fromUtf8(sqlite3_errmsg(writer.db)));
    writer.wal.store(wal, std::memory_order_release);
    writer.deferred = true;
    return true;
}

/*!
    On SQLite, syncs the WAL to the disk, so that every commit written to it
    before the call is durable, this store's and those of any other
    connection or process on the file (which write the same WAL). May be
    called on another thread while this store commits. Returns true when
    there is nothing to sync; false from the first failure on, for good.
*/
bool SubmissionStore::syncCommits()
{
    sqlite3_file *wal = m_sqlite ? m_sqlite->wal.load(std::memory_order_acquire) : nullptr;
    if (!wal)
        return true;
    // After a failed sync the kernel may have dropped the pages it could not
    // write, so a later sync that works proves nothing about them.
    if (m_sqlite->syncFailed.load(std::memory_order_acquire))
        return false;
    if (wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL) == SQLITE_OK)
        return true;
    m_sqlite->syncFailed.store(true, std::memory_order_release);
    return false;
}

/*!
    Returns the pages that this store's commits wrote to the WAL since
    checkpointInBackground(); 0 on PostgreSQL.
*/
qint64 SubmissionStore::walPagesWritten() const
{
    return m_sqlite ? m_sqlite->framesWritten : 0;
}

// Counts the submissions stored before the counts were kept, in the
// migration's transaction.
bool SubmissionStore::countExisting()
{
    // Summed up over many chunks before writing: a row updated once per
    // chunk would collect a version per chunk in the one transaction.
    constexpr qsizetype maxPendingCounts = 100000;
    CountsToAdd pending;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    qint64 after = 0;
    for (;;) {
        query.prepare(withSchemaNames("SELECT %2, %3, %4, %5 FROM %1 WHERE %2 > ? ORDER BY %2 LIMIT ")
                      + QString::number(listChunk));
        query.addBindValue(after);
        if (!query.exec())
            return fail(query.lastError().text());
        QList<NewSubmission> chunk;
        while (query.next()) {
            chunk.append(storedRow(query));
            after = chunk.last().id;
        }
        query.finish();
        if (chunk.isEmpty())
            return writeCounts(pending);
        pending.collect(chunk, 1, m_backend);
        if (pending.counts.size() > maxPendingCounts) {
            if (!writeCounts(pending))
                return false;
            pending = CountsToAdd();
        }
    }
}

// Adds \a pending to the totals and counts tables, in the migration's
// transaction, before they became views.
bool SubmissionStore::writeCounts(const CountsToAdd &pending)
{
    const auto &totals = pending.totals;
    if (totals.empty())
        return true;

    QSqlQuery query(database());
    const auto upsert = [&](const QString &head, int columns, const QString &conflict, qsizetype rows,
                            const std::function<void()> &bind) {
        QStringList values;
        const QString row = QLatin1Char('(') + QStringList(columns, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        for (qsizetype i = 0; i < rows; ++i)
            values.append(row);
        query.prepare(head + values.join(QLatin1Char(',')) + conflict);
        bind();
        if (query.exec())
            return true;
        return fail(query.lastError().text());
    };

    const auto [totalsHead, totalsClause] = totalsUpsert(m_backend == SQLite);
    const qsizetype group = upsertGroup;
    for (auto it = totals.cbegin(); it != totals.cend();) {
        std::vector<std::pair<QString, CountsToAdd::Totals>> rows;
        for (; it != totals.cend() && qsizetype(rows.size()) < group; ++it)
            rows.emplace_back(it->first, it->second);
        if (!upsert(totalsHead, 5, totalsClause, qsizetype(rows.size()), [&] {
                for (const auto &row : rows) {
                    query.addBindValue(row.first);
                    query.addBindValue(row.second.submissions);
                    query.addBindValue(row.second.latest);
                    query.addBindValue(storedTime(row.second.first));
                    query.addBindValue(storedTime(row.second.last));
                }
            }))
            return false;
    }
    const auto [countsHead, countsClause] = countsUpsert();
    const auto counts = pending.sortedCounts();
    for (auto it = counts.cbegin(); it != counts.cend();) {
        std::vector<std::pair<CountKey, qint64>> rows;
        for (; it != counts.cend() && qsizetype(rows.size()) < group; ++it)
            rows.emplace_back(it->first, it->second);
        if (!upsert(countsHead, 4, countsClause, qsizetype(rows.size()), [&] {
                for (const auto &row : rows) {
                    query.addBindValue(row.first.product);
                    query.addBindValue(row.first.facet);
                    query.addBindValue(row.first.value);
                    query.addBindValue(row.second);
                }
            }))
            return false;
    }
    query.finish();
    return true;
}

// Takes the removed rows' totals off the folded sums, once their counts are
// folded in, and drops the sums that fell to nothing.
bool SubmissionStore::takeOffFoldedTotals(QSqlQuery &query, const CountsToAdd &removed)
{
    for (const auto &[product, totals] : removed.totals) {
        // The first kept row is the oldest left: rows go in the order they were stored.
        query.prepare(withSchemaNames("UPDATE {totalsFolded} SET submissions = submissions - ?, first_received = "
                                      "COALESCE((SELECT %4 FROM %1 WHERE %3 = ? ORDER BY %2 LIMIT 1), first_received) "
                                      "WHERE %3 = ?"));
        query.addBindValue(totals.submissions);
        query.addBindValue(product);
        query.addBindValue(product);
        if (!query.exec())
            return false;
    }
    return query.exec(withSchemaNames("DELETE FROM {countsFolded} WHERE occurrences <= 0"))
        && query.exec(withSchemaNames("DELETE FROM {totalsFolded} WHERE submissions <= 0"));
}

/*!
    Removes the submissions received before \a cutoff and takes them out of
    the dashboard's totals and counts. Each few hundred go in a transaction of
    their own, so a writer waits for one of them at most.
*/
bool SubmissionStore::removeOlderThan(const QDateTime &cutoff, qint64 *removed)
{
    if (m_backend == PostgreSQL)
        return removeOlderThanOnPostgreSQL(cutoff, removed);
    QSqlDatabase db = database();
    const QString before = storedTime(cutoff);
    if (removed)
        *removed = 0;
    for (;;) {
        QSqlQuery query(db);
        auto abandon = [&](const QString &error) {
            query.finish();
            query.exec(QStringLiteral("ROLLBACK"));
            return fail(error);
        };
        // The write lock first: no other writer's commit may come between
        // what is read here and what is written.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return fail(query.lastError().text());
        query.setForwardOnly(true);
        if (!query.exec(withSchemaNames("SELECT %2, %3, %4, %5 FROM %1 ORDER BY %2 LIMIT ") + QString::number(listChunk)))
            return abandon(query.lastError().text());
        QList<NewSubmission> old;
        while (query.next()) {
            if (query.value(2).toString() >= before)
                break;
            old.append(storedRow(query));
        }
        query.finish();
        if (old.isEmpty()) {
            query.exec(QStringLiteral("ROLLBACK"));
            return true;
        }
        for (const char *statement : { "DELETE FROM %1 WHERE %2 <= ?", "DELETE FROM %9 WHERE %2 <= ?" }) {
            query.prepare(withSchemaNames(statement));
            query.addBindValue(old.last().id);
            if (!query.exec())
                return abandon(query.lastError().text());
        }
        // Taken away as commits add, then folded with what they added.
        CountsToAdd pending;
        pending.collect(old, -1, SQLite);
        query.prepare(withSchemaNames("INSERT INTO {countsAdded} (%3, facet, value, occurrences) VALUES (?, ?, ?, ?)"));
        for (auto it = pending.counts.cbegin(); it != pending.counts.cend(); ++it) {
            query.addBindValue(it.key().product);
            query.addBindValue(it.key().facet);
            query.addBindValue(it.key().value);
            query.addBindValue(it.value());
            if (!query.exec())
                return abandon(query.lastError().text());
        }
        for (const QString &statement : onFolded(sqliteFold, true).split(QLatin1Char(';'))) {
            if (!query.exec(statement))
                return abandon(query.lastError().text());
        }
        if (!takeOffFoldedTotals(query, pending))
            return abandon(query.lastError().text());
        query.finish();
        if (!query.exec(QStringLiteral("COMMIT")))
            return abandon(query.lastError().text());
        if (m_sqlite) {
            const qint64 last = old.last().id;
            m_sqlite->keys.removeIf([last](QMultiHash<size_t, qint64>::iterator it) { return it.value() <= last; });
        }
        if (removed)
            *removed += old.size();
    }
}

// Under the lock of the folds, so what it takes away is folded with what
// was added and another receiver's removal cannot take the same rows twice.
bool SubmissionStore::removeOlderThanOnPostgreSQL(const QDateTime &cutoff, qint64 *removed)
{
    QSqlDatabase db = database();
    const QString before = storedTime(cutoff);
    if (removed)
        *removed = 0;
    if (!m_subtractStatement)
        m_subtractStatement = std::make_unique<PostgreSqlStatement>(
            QByteArrayLiteral("ambrix_subtract"),
            withSchemaNames("INSERT INTO {countsAdded} (%3, facet, value, occurrences)"
                            " SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[])"));
    for (;;) {
        if (!db.transaction())
            return fail(db.lastError().text());
        QSqlQuery query(db);
        auto abandon = [&](const QString &error) {
            query.finish();
            db.rollback();
            return fail(error);
        };
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(foldLock))
            || !query.exec(withSchemaNames("SELECT %2, %4 FROM %1 ORDER BY %2 LIMIT ") + QString::number(listChunk)))
            return abandon(query.lastError().text());
        qint64 last = 0;
        while (query.next() && query.value(1).toString() < before)
            last = query.value(0).toLongLong();
        query.finish();
        if (last == 0) {
            db.rollback();
            return true;
        }
        query.prepare(withSchemaNames("DELETE FROM %1 WHERE %2 <= ? RETURNING %2, %3, %4, %5"));
        query.addBindValue(last);
        if (!query.exec())
            return abandon(query.lastError().text());
        QList<NewSubmission> old;
        while (query.next()) {
            old.append(storedRow(query));
        }
        query.finish();
        CountsToAdd pending;
        pending.collect(old, -1, PostgreSQL);
        using Array = PostgreSqlStatement::Array;
        std::vector<Array> counts{ Array(Array::Text), Array(Array::Text), Array(Array::Text), Array(Array::BigInt) };
        for (auto it = pending.counts.cbegin(); it != pending.counts.cend(); ++it) {
            counts[0].append(it.key().product.toUtf8());
            counts[1].append(it.key().facet.toUtf8());
            counts[2].append(it.key().value.toUtf8());
            counts[3].append(it.value());
        }
        QList<QList<QByteArray>> rows;
        if (!m_subtractStatement->run(PostgreSqlStatement::connection(db), counts, &rows))
            return abandon(m_subtractStatement->errorString());
        if (!query.exec(onFolded(postgreSqlFold)))
            return abandon(query.lastError().text());
        if (!takeOffFoldedTotals(query, pending))
            return abandon(query.lastError().text());
        query.finish();
        if (!db.commit())
            return abandon(db.lastError().text());
        if (removed)
            *removed += old.size();
    }
}

/*!
    Calls \a visit for each stored submission, newest first, optionally only
    those of \a productId and at most \a limit of them (all when negative).
    Rows are read a few hundred at a time, so memory stays bounded whatever the
    size of the database. \a visit returns false to stop.
*/
bool SubmissionStore::forEach(const QString &productId, qint64 limit,
                              const std::function<bool(const StoredSubmission &)> &visit)
{
    return forEachIn(false, productId, limit, visit);
}

/*!
    Calls \a visit for each stored submission, oldest first, optionally only
    those of \a productId, reading a bounded number of rows at a time.
*/
bool SubmissionStore::forEachOldestFirst(const QString &productId,
                                         const std::function<bool(const StoredSubmission &)> &visit)
{
    return forEachIn(true, productId, -1, visit);
}

bool SubmissionStore::forEachIn(bool ascending, const QString &productId, qint64 limit,
                                const std::function<bool(const StoredSubmission &)> &visit)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    qint64 before = -1;
    qint64 remaining = limit;
    for (;;) {
        const qint64 chunk = remaining < 0 ? listChunk : qMin(remaining, listChunk);
        if (chunk == 0)
            return true;
        QString sql = withSchemaNames("SELECT %2, %3, %4, %5 FROM %1");
        QStringList conditions;
        if (!productId.isEmpty())
            conditions.append(withSchemaNames("%3 = ?"));
        if (before >= 0)
            conditions.append(withSchemaNames(ascending ? "%2 > ?" : "%2 < ?"));
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        sql += withSchemaNames(ascending ? " ORDER BY %2" : " ORDER BY %2 DESC")
            + QStringLiteral(" LIMIT %1").arg(chunk);
        query.prepare(sql);
        if (!productId.isEmpty())
            query.addBindValue(productId);
        if (before >= 0)
            query.addBindValue(before);
        if (!query.exec())
            return fail(query.lastError().text());
        qint64 rows = 0;
        while (query.next()) {
            StoredSubmission submission;
            submission.id = query.value(0).toLongLong();
            submission.productId = query.value(1).toString();
            submission.received = QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs);
            submission.payload = query.value(3).toByteArray();
            ++rows;
            before = submission.id;
            if (!visit(submission))
                return true;
        }
        query.finish();
        if (remaining >= 0)
            remaining -= rows;
        if (rows < chunk)
            return true;
    }
}

/*!
    Fills \a result with every stored submission, newest first.
*/
bool SubmissionStore::submissions(QList<StoredSubmission> *result)
{
    result->clear();
    return forEach(QString(), -1, [result](const StoredSubmission &submission) {
        result->append(submission);
        return true;
    });
}

} // namespace Ambrix
