// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Submissions per second of ambrix-receiver on SQLite and on PostgreSQL,
// against nginx serving a static file of the payload's size with keep-alive,
// both driven by wrk in the same run on the same CPUs; then, with a million
// stored rows on each backend, the first summary read, the product list and
// the slowest submission while a dashboard polls.
//
//   bench_receiver [--receiver PATH] [--seconds N] [--rows N] [--large-only]
//                  [--backend sqlite|postgresql] [--server-cpus LIST] [--client-cpus LIST]
//                  [--writers N]
//
// --writers passes its number to every receiver on PostgreSQL.

#include "benchmarkharness.h"
#include "dashboardsummary.h"
#include "librarypayload.h"
#include "postgresqlserver.h"
#include "submissionstore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// Starts nginx and PostgreSQL, measures what each database can commit on its own, then lets wrk
// load nginx and the receivers in turn and prints the ratios. Nginx and Receiver each own a child
// process and stop it when destroyed; Database wraps one SQL connection for counts, floors and
// filling. The bounds measured first are stored in maps that the throughput loop reads, so that
// order must stay. Rows counted before and after a run are held against wrk's 2xx answers. The CPU
// lists are shared state and are set from the arguments before a process starts.
constexpr int rounds = 3;
// The servers share these CPUs; wrk runs on others.
QString serverCpus = QStringLiteral("0-3");
QString clientCpus = QStringLiteral("4,5");

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Asks first, so that a receiver can finish its commits and write its closing lines, and kills
// only after ten seconds without an end. The last wait collects a killed process. Calling it again
// for a process that has ended does no harm, which the destructors rely on after an explicit stop.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

// Must be called before start(), as the modifier runs in the child between fork and exec. The
// death signal survives the exec, so it still holds once taskset has replaced itself with the real
// program. Without it a benchmark that is killed, and so runs no destructors, would leave its
// servers running.
void dieWithTheBenchmark(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Port 0 lets the system choose. The probe closes on return, which frees the number for nginx,
// whose configuration needs a port written down before it starts.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// A real nginx, one worker, in a scratch directory; under root its worker
// runs as nobody, so the files are readable.
class Nginx
{
public:
    // \a server is the server block; by default the static file over plain HTTP.
    bool start(const QByteArray &body, const QString &server = QString())
    {
        m_port = freePort();
        const QString dir = m_directory.path();
        // QTemporaryDir makes a directory that only its owner may enter. The worker of an nginx
        // started as root is another user and needs the execute bit on each directory down to the
        // file.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(dir, open);
        QDir(dir).mkpath(QStringLiteral("www"));
        QDir(dir).mkpath(QStringLiteral("temp"));
        QFile::setPermissions(dir + QStringLiteral("/www"), open);
        if (!writeFile(dir + QStringLiteral("/www/payload.json"), body))
            return false;
        // The temp paths keep nginx from its compiled-in directories, which an ordinary user may
        // not be able to write. The high keepalive_requests stops nginx from closing connections
        // during a run, which would add connection set-up to its figure. A caller's block lands
        // inside http, so it may hold an upstream too. It marks its port and directory with @PORT@
        // and @DIR@ rather than numbered markers, as the caller has already used arg() on it.
        const QString config = QStringLiteral(
            "worker_processes 1;\n"
            "pid %1/nginx.pid;\n"
            "error_log %1/error.log;\n"
            "events { worker_connections 1024; }\n"
            "http {\n"
            "  access_log off;\n"
            "  keepalive_requests 1000000;\n"
            "  client_body_temp_path %1/temp/body;\n"
            "  proxy_temp_path %1/temp/proxy;\n"
            "  fastcgi_temp_path %1/temp/fastcgi;\n"
            "  uwsgi_temp_path %1/temp/uwsgi;\n"
            "  scgi_temp_path %1/temp/scgi;\n"
            "  default_type application/json;\n"
            "  %2\n"
            "}\n").arg(dir, server.isEmpty() ? QStringLiteral("server { listen 127.0.0.1:%1; root %2/www; }").arg(m_port).arg(dir)
                                                        : QString(server).replace(QLatin1String("@PORT@"), QString::number(m_port)).replace(QLatin1String("@DIR@"), dir));
        if (!writeFile(dir + QStringLiteral("/nginx.conf"), config.toUtf8()))
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        dieWithTheBenchmark(m_process);
        // With "daemon off" nginx stays the direct child of this QProcess; as a daemon it would
        // fork away, and neither stop() nor the death signal would reach it. The -e option names
        // the error log for the time before the configuration is read.
        m_process.start(QStringLiteral("taskset"),
                        { QStringLiteral("-c"), serverCpus, QStringLiteral("nginx"), QStringLiteral("-p"), dir,
                          QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
                          dir + QStringLiteral("/error.log"), QStringLiteral("-g"), QStringLiteral("daemon off;") });
        if (!m_process.waitForStarted(5000))
            return false;
        // A started process does not listen yet, so the port is tried until a connection succeeds,
        // up to a hundred times. waitForFinished(50) is the pause between tries, and it also
        // notices an nginx that has given up, for instance over a bad configuration, so that
        // start() fails at once.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100))
                return true;
            m_process.waitForFinished(50);
            if (m_process.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    ~Nginx() { stop(m_process); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/payload.json").arg(m_port); }
    quint16 port() const { return m_port; }
    QString directory() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
};

// One receiver process. start() returns once the process has printed its port, so a true result
// means that url() and port() can be used; after a failure port() is 0, which callers test. The
// log file lives as long as the object and can be read after the process has stopped.
class Receiver
{
public:
    bool start(const QString &program, const QStringList &arguments, quint16 port = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(AmbrixTest::PostgreSqlServer::password));
        m_process.setProcessEnvironment(environment);
        // Opening the temporary file gives it its name, so it comes before fileName(). Errors go
        // to a file and not to a pipe: a pipe that nobody reads during a run could fill up and
        // block the receiver, and the text is wanted after the process has ended.
        m_log.open();
        m_process.setStandardErrorFile(m_log.fileName());
        dieWithTheBenchmark(m_process);
        // All of wrk's connections come from the loopback address, so the limit per address is
        // raised along with the overall one. Port 0 lets the receiver choose; a further process of
        // the same setup is given the first one's port instead. The caller's arguments come last.
        m_process.start(QStringLiteral("taskset"),
                        QStringList{ QStringLiteral("-c"), serverCpus, program, QStringLiteral("--port"),
                                     QString::number(port), QStringLiteral("--max-connections-per-address"),
                                     QStringLiteral("1000"), QStringLiteral("--max-connections"), QStringLiteral("1000") }
                            + arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        // A migration of a large database runs before the port is printed.
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(1000);
        // The first line of standard output is the port. If the process ended without printing
        // one, readLine() is empty and converts to 0, which is the failure value here, and the log
        // then tells why.
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        if (m_port == 0)
            say(QStringLiteral("the receiver says: ") + QString::fromLocal8Bit(m_log.readAll()));
        return m_port != 0;
    }
    ~Receiver() { stop(m_process); }
    // Stops the receiver and returns what its writer said of its commits.
    QString stopAndTellCommits()
    {
        // Stopping comes first because the log is complete only when the process has ended. The
        // file is then opened afresh by name and read from its beginning. The result is empty if
        // the log has no line from the writer, and holds a second, indented line if the workers
        // reported too.
        stop(m_process);
        QFile log(m_log.fileName());
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        const QString text = QString::fromLocal8Bit(log.readAll());
        const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("the writer stored [^\n]*")).match(text);
        const QRegularExpressionMatch workers = QRegularExpression(QStringLiteral("the workers answered [^\n]*")).match(text);
        return workers.hasMatch() ? line.captured(0) + QStringLiteral("\n    ") + workers.captured(0) : line.captured(0);
    }
    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/receiver/submit/org.example.bench").arg(m_port); }

private:
    QTemporaryFile m_log;
    QProcess m_process;
    quint16 m_port = 0;
};

struct WrkResult
{
    // Requests per second as wrk printed them, but 0 for a run with a non-2xx answer, so that fast
    // refusals never count as throughput.
    double rate = 0;
    qint64 answered = 0; // 2xx answers
};

// One wrk run; POSTs \a bodyFile when given.
WrkResult wrk(int connections, int seconds, const QString &url, const QString &script = QString())
{
    QStringList arguments{ QStringLiteral("-c"), clientCpus, QStringLiteral("wrk"), QStringLiteral("-t1"),
                           QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds) };
    if (!script.isEmpty())
        arguments += { QStringLiteral("-s"), script };
    arguments.append(url);
    QProcess process;
    process.start(QStringLiteral("taskset"), arguments);
    // Waits a minute beyond the run itself, 64 seconds for a run of 4, so a hung wrk cannot stall
    // the benchmark for good. A failed run gives zeros for both figures.
    if (!process.waitForFinished((seconds + 60) * 1000) || process.exitCode() != 0) {
        say(QStringLiteral("wrk failed: ") + QString::fromLocal8Bit(process.readAll()));
        return {};
    }
    const QString report = QString::fromLocal8Bit(process.readAllStandardOutput());
    WrkResult result;
    // Reads one figure out of wrk's report by the pattern's first group; -1 means that the report
    // has no such line.
    const auto number = [&report](const char *pattern) {
        const QRegularExpressionMatch match = QRegularExpression(QLatin1String(pattern)).match(report);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    // wrk prints this line only when there were such answers, so the -1 of a missing line becomes
    // 0 failures. With "5000 requests in" and 20 failures, answered is 4980 and the rate is 0;
    // without failures it is 5000 and the printed rate stands.
    const double failed = std::max(0.0, number("Non-2xx or 3xx responses: (\\d+)"));
    if (report.contains(QLatin1String("Socket errors")) || failed > 0)
        say(QStringLiteral("wrk reported errors:\n") + report);
    result.rate = number("Requests/sec:\\s+([0-9.]+)") * (failed > 0 ? 0 : 1);
    result.answered = qint64(number("(\\d+) requests in") - failed);
    return result;
}

// One SQL connection, opened by the constructor and removed by the destructor. Its name comes from
// the object's own address, so several can be open at once. Qt allows a connection only in the
// thread that made it, so a thread needs a Database of its own. A failed open is only printed
// here; it shows to callers as false from exec() and -1 from count().
class Database
{
public:
    Database(const QString &address)
        : m_name(QStringLiteral("bench-%1").arg(quintptr(this)))
    {
        const bool server = address.startsWith(QLatin1String("postgresql://"));
        QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        if (server) {
            const QUrl url(address);
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setPassword(QLatin1String(AmbrixTest::PostgreSqlServer::password));
            // The URL's path starts with a slash that is not part of the database's name:
            // "/postgres" becomes "postgres".
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(address);
        }
        if (!db.open())
            say(db.lastError().text());
    }
    ~Database()
    {
        // The prepared query holds on to the connection, so it must go first; removeDatabase()
        // expects no query or handle to be left in use.
        m_insert.reset();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The first column of the first row, or -1 if the statement fails or returns no row. A real
    // count is never negative, so callers can compare or test the result directly.
    qint64 count(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
    }
    // One statement, prepared once; on a server it is its own transaction,
    // one round trip as the receiver's commit is.
    bool insertCommitted(const QByteArray &payload, int batch, const QString &table = QStringLiteral("floor"))
    {
        QSqlDatabase db = QSqlDatabase::database(m_name);
        const bool server = db.driverName() == QLatin1String("QPSQL");
        // The statement is prepared again only when the batch size changes or exec() has dropped
        // it, so a timed loop pays for preparing once, in its warm-up. The table's name is read
        // only at that point: one object has to stay with one table per batch size. A batch of 3
        // makes "VALUES (?),(?),(?)", one placeholder for each payload.
        if (!m_insert || m_insertBatch != batch) {
            m_insert = std::make_unique<QSqlQuery>(db);
            m_insertBatch = batch;
            QStringList rows(batch, QStringLiteral("(?)"));
            if (!m_insert->prepare(QStringLiteral("INSERT INTO %1 (payload) VALUES %2").arg(table, rows.join(QLatin1Char(',')))))
                return false;
        }
        // SQLite gets an explicit transaction around the insert, and the commit is part of what
        // the caller times. PostgreSQL commits a lone statement by itself; BEGIN and COMMIT would
        // add two round trips.
        if (!server && !db.transaction())
            return false;
        for (int i = 0; i < batch; ++i)
            m_insert->bindValue(i, payload);
        return m_insert->exec() && (server || db.commit());
    }
    bool exec(const QString &sql)
    {
        m_insert.reset(); // it would hold the table that \a sql may drop
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(sql))
            return true;
        say(query.lastError().text());
        return false;
    }

private:
    QString m_name;
    std::unique_ptr<QSqlQuery> m_insert;
    int m_insertBatch = 0;
};

// Moves the PostgreSQL server at \a address, its postmaster and every process
// it has started, to the servers' CPUs; the backends it starts later inherit
// them from the postmaster.
bool pinServer(const QString &address)
{
    // Asking the server for the process id of this very connection gives a backend whose parent is
    // the postmaster. The connection has to stay open while /proc is read, since the backend ends
    // with it. A failed query gives -1 and ends here.
    Database db(address);
    const qint64 backend = db.count(QStringLiteral("SELECT pg_backend_pid()"));
    QFile status(QStringLiteral("/proc/%1/status").arg(backend));
    if (backend <= 0 || !status.open(QIODevice::ReadOnly))
        return false;
    const QRegularExpressionMatch parent = QRegularExpression(QStringLiteral("PPid:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    if (!parent.hasMatch())
        return false;
    QProcess children;
    children.start(QStringLiteral("pgrep"), { QStringLiteral("-P"), parent.captured(1) });
    children.waitForFinished();
    QStringList pids{ parent.captured(1) };
    pids += QString::fromLatin1(children.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &pid : std::as_const(pids)) {
        QProcess taskset;
        // The -a option moves all threads of a process, not just its first. One process that
        // cannot be moved fails the whole step, since a server partly on wrk's CPUs would spoil
        // the comparison.
        taskset.start(QStringLiteral("taskset"), { QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), serverCpus, pid.trimmed() });
        if (!taskset.waitForFinished() || taskset.exitCode() != 0)
            return false;
    }
    return true;
}

// The answer to one request on a fresh connection, with how long it took.
QByteArray exchange(quint16 port, const QByteArray &request, qint64 *nanoseconds = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    // Stops as soon as the answer is complete instead of waiting for the close, so the time does
    // not include it. With the blank line found at offset 120 and "Content-Length: 2", the answer
    // is whole at 120 + 4 + 2 = 126 bytes. Without a length, reading goes on until the peer closes
    // or nothing arrives for 30 seconds.
    while (socket.waitForReadyRead(30000)) {
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"))
                                                   .match(QString::fromLatin1(answer.left(end)));
        if (end >= 0 && length.hasMatch() && answer.size() >= end + 4 + length.captured(1).toLongLong())
            break;
    }
    if (nanoseconds)
        *nanoseconds = timer.nsecsElapsed();
    return answer;
}

// Asks the server to close after its answer, as exchange() opens a new connection for each request
// and uses it once.
QByteArray get(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

QByteArray post(const QByteArray &body)
{
    return "POST /receiver/submit/org.example.bench HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Connection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The database's own floor: the median time of a transaction that stores
// \a batch payloads durably, as a commit of the receiver does at least. A
// receiver answering N connections that each wait for their answer cannot
// store more than N in the time of a commit of N.
double commitMilliseconds(const QString &address, const QByteArray &payload, int batch)
{
    Database db(address);
    // For SQLite the page size has to be set first: it takes effect only while the file is still
    // empty, and cannot change once the database is in WAL mode. Full synchronous makes each
    // commit wait for the disk, and synchronous_commit does the same on PostgreSQL; without them
    // the floor would not be that of a durable commit. The result 0 stands for a failure.
    const bool server = address.startsWith(QLatin1String("postgresql://"));
    // The receiver's own page size, so the bound holds its pages against the same.
    if (!server && (!db.exec(QStringLiteral("PRAGMA page_size=%1").arg(Ambrix::SubmissionStore::pageSize))
                    || !db.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !db.exec(QStringLiteral("PRAGMA synchronous=FULL"))))
        return 0;
    if (server && !db.exec(QStringLiteral("SET synchronous_commit TO on")))
        return 0;
    db.exec(server ? QStringLiteral("CREATE TABLE IF NOT EXISTS floor (payload BYTEA)")
                   : QStringLiteral("CREATE TABLE IF NOT EXISTS floor (payload BLOB)"));
    QList<double> times;
    // Timed once the WAL has been started anew (SQLite's own checkpoint at a
    // thousand pages), as in a receiver that has run a while: commits that
    // first grow the WAL file cost more.
    for (int i = 0; i < 600; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!db.insertCommitted(payload, batch))
            return 0;
        // Of 600 commits the first 400 only bring the log to its steady state, and the median is
        // taken over the last 200.
        if (i >= 400)
            times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    db.exec(QStringLiteral("DROP TABLE floor"));
    return AmbrixTest::median(times);
}

// Submissions/s of \a clients connections that each commit one payload
// into a bare table at once, for \a seconds: what a server allows when every
// waiting request has a commit of its own and the server shares their WAL
// flushes, the best case for as many clients as wrk keeps waiting.
double parallelCommitRate(const QString &address, const QByteArray &payload, int clients, int seconds)
{
    Database setup(address);
    if (!setup.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS parallel_floor (payload BYTEA)")))
        return 0;
    std::atomic<qint64> commits{ 0 };
    std::atomic<bool> failed{ false };
    // One deadline for all threads, set before the first starts, so opening the connections counts
    // as part of the time.
    const QDeadlineTimer deadline(seconds * 1000);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < clients; ++i) {
        // The Database is made inside the thread because its connection belongs to the thread that
        // opens it. The lambda holds references to this function's variables, which is why every
        // thread is waited for before they go. The counter and the flag are atomic as all threads
        // write them.
        threads.emplace_back(QThread::create([&] {
            Database db(address);
            if (!db.exec(QStringLiteral("SET synchronous_commit TO on"))) {
                failed = true;
                return;
            }
            while (!deadline.hasExpired()) {
                if (!db.insertCommitted(payload, 1, QStringLiteral("parallel_floor"))) {
                    failed = true;
                    return;
                }
                ++commits;
            }
        }));
        threads.back()->start();
    }
    // Also lets each thread's own connection close before the table is dropped, as the drop needs
    // a lock that an open transaction would hold up.
    for (const auto &thread : threads)
        thread->wait();
    setup.exec(QStringLiteral("DROP TABLE parallel_floor"));
    // One failed client voids the figure, since the rest would then have run with fewer rivals
    // than asked for.
    return failed ? 0 : double(commits) / seconds;
}

// The bound on the receiver's real schema: the median time of the
// receiver's own commit of \a batch submissions of \a payload, each with
// its idempotency key and counts, into a fresh database, as its writer makes
// it (contributions worked out beforehand, as on the connection threads).
double storeCommitMilliseconds(const QString &address, const QByteArray &payload, int batch)
{
    Ambrix::SubmissionStore store;
    if (!store.open(address, Ambrix::SubmissionStore::ReadWrite, QLatin1String(AmbrixTest::PostgreSqlServer::password))
        || !store.checkpointInBackground()) {
        say(QStringLiteral("cannot open the store: ") + store.errorString());
        return 0;
    }
    // As the receiver commits on SQLite: written, then synced.
    const bool syncedApart = store.deferSyncs();
    // Parsed once, outside the loop: the contributions are worked out from it for each submission,
    // and none of that is timed.
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    QList<double> times;
    // As above: timed once the WAL has reached its size.
    const int warmUp = Ambrix::SubmissionStore::walLimitFrames / (batch + 8) + 1;
    // The warm-up shrinks as the batch grows, because a larger commit writes more into the log:
    // the limit is divided by 9 for a batch of 1 and by 24 for a batch of 16. After it, 300
    // commits are timed.
    for (int i = 0; i < warmUp + 300; ++i) {
        // Built anew for every commit and before the timer starts. Each submission needs a key of
        // its own, or it would repeat an earlier submission's key and not measure the storing of a
        // new one.
        QList<Ambrix::SubmissionStore::NewSubmission> submissions;
        for (int j = 0; j < batch; ++j) {
            Ambrix::SubmissionStore::NewSubmission submission;
            submission.productId = QStringLiteral("org.example.floor");
            submission.received = QDateTime::currentDateTimeUtc();
            submission.payload = payload;
            submission.contributions = Ambrix::DashboardSummary::contributions(submission.received, object);
            submission.idempotencyKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            submissions.append(submission);
        }
        QElapsedTimer timer;
        timer.start();
        // When the store has put off its syncs, addAll() alone does not make the rows durable, so
        // the sync is timed with it. Otherwise the commit is measured as it is.
        if (!store.addAll(&submissions) || (syncedApart && !store.syncCommits())) {
            say(QStringLiteral("cannot store: ") + store.errorString());
            return 0;
        }
        if (i >= warmUp)
            times.append(double(timer.nsecsElapsed()) / 1e6);
        // Called between commits and after the time is taken, so that their cost stays out of the
        // figure while the store is kept as it would be in use.
        store.keepWalBounded();
        store.foldBetweenCommits();
    }
    return AmbrixTest::median(times);
}

// Fills a database of the schema before the summary counts (version 3)
// with \a rows submissions of varied payloads, so the receiver's start
// counts them as an upgraded database's are.
bool fill(const QString &address, qint64 rows)
{
    // Needs an empty database, as the CREATE TABLE statements fail where the tables exist. Row i
    // is received i times 30 seconds after the start of 2026, so a million rows spread over about
    // 347 days. True is returned only if the table then holds exactly the rows asked for.
    Database db(address);
    const bool server = address.startsWith(QLatin1String("postgresql://"));
    // An SQL expression over i that both databases understand. Row 12, for example, has windows,
    // version 5, Qt 6.2.2, width 1280, start count 12, usage time 444 and application version
    // 1.12. The periods differ so that the values combine in many ways. The space after each
    // modulo sign matters: arg() runs again over the text this is put into, and would take a sign
    // followed directly by a digit for a place marker.
    const QString payload = QStringLiteral(
        "'{\"platform\":{\"os\":\"' || (CASE WHEN i % 3 = 0 THEN 'windows' ELSE 'debian' END) || '\",\"version\":\"' || (i % 7) || '\"},"
        "\"qtVersion\":{\"value\":\"6.' || (i % 5) || '.2\"},\"qpa\":{\"name\":\"xcb\"},"
        "\"screens\":[{\"width\":' || (1280 + 640 * (i % 3)) || ',\"height\":1080}],"
        "\"locale\":{\"language\":\"German\",\"region\":\"Austria\"},\"startCount\":{\"value\":' || (i % 400) || '},"
        "\"usageTime\":{\"value\":' || (i * 37 % 500000) || '},\"applicationVersion\":{\"value\":\"1.' || (i % 40) || '\"}}'");
    QStringList statements;
    // Both branches make the same rows in one INSERT, so the server or SQLite generates them and
    // no payload crosses from this process. PostgreSQL has generate_series() for the numbers; for
    // SQLite a recursive query counts up to the limit. Times are formatted as the same ISO text,
    // with milliseconds and a Z.
    if (server) {
        statements = {
            QStringLiteral("CREATE TABLE submissions (id BIGSERIAL PRIMARY KEY, product TEXT NOT NULL, received TEXT NOT NULL,"
                           " payload BYTEA NOT NULL, idempotency_key TEXT)"),
            QStringLiteral("INSERT INTO submissions (product, received, payload) SELECT 'org.example.bench',"
                           " to_char(timestamp '2026-01-01' + (i || ' seconds')::interval * 30, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'),"
                           " convert_to(%1, 'UTF8') FROM generate_series(1, %2) AS i").arg(payload).arg(rows),
        };
    } else {
        statements = {
            QStringLiteral("PRAGMA journal_mode=WAL"),
            QStringLiteral("CREATE TABLE submissions (id INTEGER PRIMARY KEY AUTOINCREMENT, product TEXT NOT NULL,"
                           " received TEXT NOT NULL, payload BLOB NOT NULL, idempotency_key TEXT)"),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
                           " INSERT INTO submissions (product, received, payload) SELECT 'org.example.bench',"
                           " strftime('%Y-%m-%dT%H:%M:%S.000Z', '2026-01-01', '+' || (i * 30) || ' seconds'),"
                           " CAST(%1 AS BLOB) FROM n").arg(payload).arg(rows),
        };
    }
    // The indexes are made after the rows, as building one over a full table is faster than
    // updating it a million times. The filled rows have no idempotency key, and a unique index
    // lets any number of NULLs stand beside each other.
    statements += {
        QStringLiteral("CREATE INDEX submissions_product ON submissions (product, id)"),
        QStringLiteral("CREATE UNIQUE INDEX submissions_idempotency_key ON submissions (product, idempotency_key)"),
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (1), (2), (3)"),
    };
    for (const QString &statement : std::as_const(statements)) {
        if (!db.exec(statement))
            return false;
    }
    return db.count(QStringLiteral("SELECT COUNT(*) FROM submissions")) == rows;
}

// The README's deployment: nginx with TLS in front of two receivers that
// share one PostgreSQL database, against the same nginx serving the static
// file over TLS.
void measureDeployment(const QString &program, const QString &database, const QByteArray &payload,
                       const QString &script, int seconds, const QStringList &arguments)
{
    // Declared before the proxy, so on an early return nginx stops first and the receivers behind
    // it afterwards. Each receiver picks its own port here, and nginx spreads the requests over
    // the two.
    std::vector<std::unique_ptr<Receiver>> receivers;
    QStringList upstream;
    for (int i = 0; i < 2; ++i) {
        receivers.push_back(std::make_unique<Receiver>());
        if (!receivers.back()->start(program, QStringList{ QStringLiteral("--db"), database } + arguments)) {
            say(QStringLiteral("cannot start a receiver of the deployment"));
            return;
        }
        upstream.append(QStringLiteral("server 127.0.0.1:%1;").arg(receivers.back()->port()));
    }
    // The object's directory exists from here on, before start(), which lets the certificate and
    // key be written into it first; nginx reads both as it starts.
    Nginx proxy;
    // HTTP/1.1 and the emptied Connection header are what let nginx keep its connections to the
    // receivers open; without them the keepalive line has no effect and each submission would pay
    // for a new connection. The root serves the static file from the same server block, so the
    // floor carries the same TLS cost.
    const QString server = QStringLiteral(
        "upstream receivers { %1 keepalive 64; }\n"
        "  server { listen 127.0.0.1:@PORT@ ssl; root @DIR@/www;\n"
        "    ssl_certificate @DIR@/cert.pem; ssl_certificate_key @DIR@/key.pem;\n"
        "    client_max_body_size 1m;\n"
        "    location /receiver/submit/ { proxy_pass http://receivers; proxy_http_version 1.1;\n"
        "      proxy_set_header Connection \"\"; proxy_set_header X-Forwarded-Proto $scheme; } }")
                               .arg(upstream.join(QLatin1Char(' ')));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), proxy.directory() + QStringLiteral("/key.pem"),
                    QStringLiteral("-out"), proxy.directory() + QStringLiteral("/cert.pem") });
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        say(QStringLiteral("cannot make a certificate: ") + QString::fromLocal8Bit(openssl.readAllStandardError()));
        return;
    }
    QFile::setPermissions(proxy.directory() + QStringLiteral("/key.pem"),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!proxy.start(payload, server)) {
        say(QStringLiteral("cannot start nginx with TLS"));
        return;
    }
    Database db(database);
    // The database already holds rows from earlier measurements, so only the growth from here on
    // counts.
    const qint64 before = db.count(QStringLiteral("SELECT COUNT(*) FROM submissions"));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(proxy.port());
    qint64 answered = 0;
    for (int connections : { 8, 32 }) {
        QList<double> rates;
        QList<double> floors;
        for (int round = 0; round < rounds; ++round) {
            // Floor and submissions alternate within each round, so a slow spell of the machine
            // touches both.
            floors.append(wrk(connections, seconds, base + QStringLiteral("/payload.json")).rate);
            const WrkResult result = wrk(connections, seconds, base + QStringLiteral("/receiver/submit/org.example.bench"), script);
            rates.append(result.rate);
            answered += result.answered;
        }
        std::fprintf(stderr, "deployment (nginx with TLS, 2 receivers, PostgreSQL), %d connections: %.0f submissions/s "
                             "against the same nginx's %.0f static answers/s over TLS, ratio %.3f; %lld answered 200 so far\n",
                     connections, AmbrixTest::median(rates), AmbrixTest::median(floors),
                     AmbrixTest::median(rates) / AmbrixTest::median(floors), static_cast<long long>(answered));
    }
    receivers.clear(); // stopped: every commit is done
    const qint64 stored = db.count(QStringLiteral("SELECT COUNT(*) FROM submissions")) - before;
    // More rows than answers is fine: when wrk's time is up it drops requests that are still open,
    // and these may well be stored. Fewer rows than answers would mean that a client was told of a
    // success that did not last.
    std::fprintf(stderr, "deployment: %lld answered 200 in all, %lld stored%s\n", static_cast<long long>(answered),
                 static_cast<long long>(stored), stored >= answered ? "" : " - SOME 200 NOT STORED");
}

// With a large database: the first summary, the product list and the
// slowest submission while a dashboard polls both.
void measureLargeDatabase(const QString &program, const QString &name, const QString &address, qint64 rows)
{
    QElapsedTimer timer;
    timer.start();
    if (!fill(address, rows)) {
        say(QStringLiteral("cannot fill the %1 database").arg(name));
        return;
    }
    say(QStringLiteral("%1: %2 rows written in %3 s").arg(name).arg(rows).arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    timer.restart();
    Receiver receiver;
    if (!receiver.start(program, { QStringLiteral("--db"), address })) {
        say(QStringLiteral("cannot start the receiver on ") + name);
        return;
    }
    say(QStringLiteral("%1: started, counting the rows there were, in %2 s").arg(name).arg(timer.elapsed() / 1000.0, 0, 'f', 1));

    const QByteArray summary = get("/api/products/org.example.bench/summary");
    const QByteArray products = get("/api/products");
    qint64 first = 0;
    // Exactly one read, not a median: the first one after the start is the figure, and a second
    // could find work already done. An answer other than 200 ends the measurement, as its time
    // would mean nothing.
    const QByteArray answer = exchange(receiver.port(), summary, &first);
    if (!answer.startsWith("HTTP/1.1 200 ")) {
        say(QStringLiteral("the summary failed: ") + QString::fromUtf8(answer.left(300)));
        return;
    }
    QList<double> listTimes;
    qint64 floor = 0;
    QList<double> floors;
    // Each list read is followed by a probe on a connection made the same way, so the ratio shows
    // what the list costs beyond connecting, parsing and answering.
    for (int i = 0; i < 50; ++i) {
        qint64 elapsed = 0;
        exchange(receiver.port(), products, &elapsed);
        listTimes.append(double(elapsed));
        // The floor: a probe, answered without the database, on the same path.
        exchange(receiver.port(), get("/receiver/submit/org.example.bench"), &floor);
        floors.append(double(floor));
    }
    std::fprintf(stderr, "%s, %lld rows: first summary read %.1f ms (target <= 1000), /api/products %.2f ms "
                         "(target <= 10; a probe's answer %.2f ms, ratio %.1f)\n",
                 qPrintable(name), static_cast<long long>(rows), first / 1e6, AmbrixTest::median(listTimes) / 1e6,
                 AmbrixTest::median(floors) / 1e6, AmbrixTest::median(listTimes) / AmbrixTest::median(floors));

    // A dashboard polling as fast as it is answered, beside a client that submits.
    QProcess poller;
    dieWithTheBenchmark(poller);
    // Three requests one after another, without a pause, until the shell is stopped. The single
    // arg() fills in the port at all three places, as they carry the same marker.
    const QString script = QStringLiteral("while :; do curl -s -o /dev/null http://127.0.0.1:%1/api/products/org.example.bench/summary;"
                                          " curl -s -o /dev/null http://127.0.0.1:%1/api/products;"
                                          " curl -s -o /dev/null 'http://127.0.0.1:%1/api/products/org.example.bench/submissions?limit=200'; done")
                               .arg(receiver.port());
    poller.start(QStringLiteral("sh"), { QStringLiteral("-c"), script });
    poller.waitForStarted();
    const QByteArray body = AmbrixBenchmark::libraryPayload();
    QList<double> posts;
    // One submission at a time, each on a new connection and answered before the next is sent.
    // Each time is thus a client's whole wait, with the poller as the only other load.
    for (int i = 0; i < 300; ++i) {
        qint64 elapsed = 0;
        if (!exchange(receiver.port(), post(body), &elapsed).startsWith("HTTP/1.1 200 "))
            say(QStringLiteral("a submission failed"));
        posts.append(double(elapsed));
    }
    stop(poller);
    // Sorted so that the last entry is the slowest; the target concerns that one, not the median.
    std::sort(posts.begin(), posts.end());
    std::fprintf(stderr, "%s, %lld rows, dashboard polling: slowest of %lld submissions %.1f ms (target <= 50), "
                         "median %.2f ms\n",
                 qPrintable(name), static_cast<long long>(rows), static_cast<long long>(posts.size()),
                 posts.last() / 1e6, AmbrixTest::median(posts) / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString program = QStringLiteral(AMBRIX_RECEIVER_PATH);
    int seconds = 4;
    qint64 rows = 1000000;
    QString backend; // both
    QStringList writers; // the receiver's default
    const QStringList arguments = app.arguments();
    // The loop stops one short of the end because each of these options takes the next argument as
    // its value; an option standing last is ignored. The flag --large-only has no value and is
    // looked up separately below. The CPU lists must be set here, before nginx, PostgreSQL and the
    // receivers are started with them.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--receiver"))
            program = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--seconds"))
            seconds = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QLatin1String("--rows"))
            rows = arguments.at(i + 1).toLongLong();
        else if (arguments.at(i) == QLatin1String("--backend"))
            backend = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--server-cpus"))
            serverCpus = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--client-cpus"))
            clientCpus = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--writers"))
            writers = { QStringLiteral("--writers"), arguments.at(i + 1) };
    }

    const QByteArray payload = AmbrixBenchmark::libraryPayload();
    QTemporaryDir scratch;
    const QString script = scratch.filePath(QStringLiteral("post.lua"));
    // wrk runs the top of the script once, reading the body into memory, and then request() for
    // each submission, so the file costs nothing during a run. The format writes a fixed 4 as the
    // version digit, and 0x8000 plus at most 0x3fff gives 8000 to bfff, the variant's range: the
    // keys have the form of random UUIDs.
    if (!writeFile(scratch.filePath(QStringLiteral("payload.json")), payload)
        || !writeFile(script, (QStringLiteral("local f = io.open(\"") + scratch.filePath(QStringLiteral("payload.json"))
                               + QStringLiteral("\", \"r\")\nwrk.method = \"POST\"\n"
                                             "wrk.body = f:read(\"*a\")\nf:close()\n"
                                             "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                                             // A fresh random UUID per submission, as the library
                                             // sends, so keys scatter across the index as theirs do;
                                             // runs start seconds apart.
                                             "math.randomseed(os.time())\n"
                                             "local function part() return math.random(0, 0xffff) end\n"
                                             "request = function()\n"
                                             "  wrk.headers[\"Idempotency-Key\"] = string.format(\"%04x%04x-%04x-4%03x-%04x-%04x%04x%04x\",\n"
                                             "    part(), part(), part(), math.random(0, 0xfff), 0x8000 + math.random(0, 0x3fff), part(), part(), part())\n"
                                             "  return wrk.format()\n"
                                             "end\n"))
                                  .toUtf8()))
        return 1;

    // Runs through all measurements of the default setups. On the way out, its destructor stops
    // it.
    Nginx nginx;
    if (!nginx.start(payload)) {
        say(QStringLiteral("cannot start nginx"));
        return 1;
    }
    AmbrixTest::PostgreSqlServer postgresql;
    if (!postgresql.start()) {
        say(postgresql.errorString());
        return 1;
    }
    // PostgreSQL is started without taskset, unlike nginx and the receivers, so it is moved
    // afterwards, and before anything is measured.
    if (!pinServer(postgresql.address(QStringLiteral("postgres")))) {
        say(QStringLiteral("cannot move the PostgreSQL server to CPUs ") + serverCpus);
        return 1;
    }
    std::fprintf(stderr, "payload %lld bytes; servers on CPUs %s, wrk on %s\n", static_cast<long long>(payload.size()),
                 qPrintable(serverCpus), qPrintable(clientCpus));

    // One way of running the receiver: processes is how many share the database and one port, and
    // target is the least share of nginx's rate that is aimed at.
    struct Setup
    {
        QString name;
        QString database;
        QStringList arguments;
        int processes;
        double target;
    };
    const QString sqlite = scratch.filePath(QStringLiteral("bench.sqlite"));
    const QString server = postgresql.address(QStringLiteral("postgres"));
    const QList<Setup> setups = {
        { QStringLiteral("SQLite, default threads"), sqlite, {}, 1, 0.5 },
        { QStringLiteral("SQLite, 2 processes of 1 thread"), sqlite,
          { QStringLiteral("--threads"), QStringLiteral("1"), QStringLiteral("--reuse-port") }, 2, 0.5 },
        { QStringLiteral("PostgreSQL, default threads"), server, writers, 1, 0.3 },
        { QStringLiteral("PostgreSQL, 2 processes of 1 thread"), server,
          QStringList{ QStringLiteral("--threads"), QStringLiteral("1"), QStringLiteral("--reuse-port") } + writers, 2, 0.3 },
    };
    const bool throughput = !arguments.contains(QStringLiteral("--large-only"));
    // Without --backend both databases are measured. Otherwise the two comparisons must agree:
    // "sqlite" picks the SQLite file, and any other value picks PostgreSQL.
    const auto measured = [&backend, &sqlite](const QString &database) {
        return backend.isEmpty() || (backend == QLatin1String("sqlite")) == (database == sqlite);
    };
    // The receiver's commit time per backend and batch size.
    std::map<std::pair<QString, int>, double> bounds;
    // Submissions/s a bare table allows per backend and connections.
    std::map<std::pair<QString, int>, double> bareBounds;
    // On PostgreSQL, as many connections committing one payload each at once.
    std::map<int, double> parallelBounds;
    for (const QString &database : { sqlite, server }) {
        if (!throughput)
            break;
        if (!measured(database))
            continue;
        const char *name = database == sqlite ? "SQLite" : "PostgreSQL";
        // The same numbers as the connections of the throughput loop, which looks up the bare
        // bound by its connection count. A count added there needs a batch here, or its bound
        // reads as 0. A commit of 8 payloads in 2 ms allows 8 * 1000 / 2 = 4000 submissions/s.
        for (int batch : { 1, 8, 32 }) {
            const double floor = commitMilliseconds(database, payload, batch);
            bareBounds[{ QString::fromLatin1(name), batch }] = floor > 0 ? batch * 1000 / floor : 0;
            std::fprintf(stderr, "%s: a durable commit of %d payload%s in a bare table takes %.2f ms; at most %.0f "
                                 "submissions/s for %d waiting connection%s\n",
                         name, batch, batch == 1 ? "" : "s", floor, batch * 1000 / floor, batch, batch == 1 ? "" : "s");
        }
        for (int clients : { 8, 32 }) {
            if (database == sqlite)
                break; // one writer per file
            parallelBounds[clients] = parallelCommitRate(database, payload, clients, seconds);
            std::fprintf(stderr, "PostgreSQL: %d connections that each commit one payload in a bare table at once "
                                 "make %.0f submissions/s\n",
                         clients, parallelBounds[clients]);
        }
        // The same on the receiver's schema, by its own code: the bound the
        // figures below are held against.
        const QString real = database == sqlite ? scratch.filePath(QStringLiteral("bound.sqlite")) : database;
        // Two sizes are enough, since the throughput loop draws a line through them for its
        // connection counts. SQLite uses a file of its own, so these rows do not burden the
        // receivers' database.
        for (int batch : { 1, 16 }) {
            const double commit = storeCommitMilliseconds(real, payload, batch);
            bounds[{ QString::fromLatin1(name), batch }] = commit;
            std::fprintf(stderr, "%s: the receiver's commit of %d real submission%s with its counts takes %.2f ms "
                                 "(%.3f ms each)\n",
                         name, batch, batch == 1 ? "" : "s", commit, commit / batch);
        }
    }
    for (const Setup &setup : setups) {
        if (!throughput)
            break;
        if (!measured(setup.database))
            continue;
        for (int connections : { 1, 8, 32 }) {
            // Fresh processes for each connection count, so that the commits they report belong to
            // that count alone. The first gets port 0 and chooses; its port is handed to the next,
            // and --reuse-port in the setups with two processes lets both listen on it, with the
            // kernel sharing out the connections.
            std::vector<std::unique_ptr<Receiver>> receivers;
            quint16 port = 0;
            for (int i = 0; i < setup.processes; ++i) {
                receivers.push_back(std::make_unique<Receiver>());
                if (!receivers.back()->start(program, QStringList{ QStringLiteral("--db"), setup.database } + setup.arguments, port)) {
                    say(QStringLiteral("cannot start the receiver on ") + setup.name);
                    break;
                }
                port = receivers.back()->port();
            }
            // A failed start leaves the last receiver's port at 0, even if an earlier one runs.
            // The vector's end stops those that do.
            if (receivers.back()->port() == 0)
                continue;
            Database db(setup.database);
            // Counted after the receivers' start, because nothing in this program creates the
            // submissions table in bench.sqlite: until then the query would fail with -1. The
            // difference is needed as earlier setups leave their rows behind.
            const qint64 before = db.count(QStringLiteral("SELECT COUNT(*) FROM submissions"));
            QList<double> receiverRates;
            QList<double> nginxRates;
            qint64 answered = 0;
            for (int round = 0; round < rounds; ++round) {
                nginxRates.append(wrk(connections, seconds, nginx.url()).rate);
                const WrkResult result = wrk(connections, seconds, receivers.front()->url(), script);
                receiverRates.append(result.rate);
                answered += result.answered;
            }
            QStringList commits;
            // Each receiver must stop before it can tell its commits, and all must have stopped
            // before the rows are counted, or commits still under way would be missed.
            for (const auto &receiver : receivers)
                commits.append(receiver->stopAndTellCommits());
            receivers.clear(); // stopped: every commit is done
            const qint64 stored = db.count(QStringLiteral("SELECT COUNT(*) FROM submissions")) - before;
            const double rate = AmbrixTest::median(receiverRates);
            const double floor = AmbrixTest::median(nginxRates);
            // With every connection waiting in one commit: its time grows
            // with the batch as measured for 1 and 16.
            const QString backendName = setup.database == sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
            // A commit's time is taken as a straight line through the measured batches of 1 and
            // 16. With 1 ms and 4 ms, 8 connections give 1 + 7 * 3 / 15 = 2.4 ms, so at most 8 *
            // 1000 / 2.4 = 3333 submissions/s; 32 connections lie beyond the measured range and
            // give 7.2 ms and 4444/s. A failed measurement leaves 0, and a commit time of 0 or
            // less makes the bound 0, which the ratios below test for.
            const double one = bounds[{ backendName, 1 }];
            const double sixteen = bounds[{ backendName, 16 }];
            const double commit = one + (connections - 1) * (sixteen - one) / 15;
            const double bound = commit > 0 ? connections * 1000 / commit : 0;
            std::fprintf(stderr,
                         "%s, %d connections: %.0f submissions/s against nginx's %.0f static answers/s, "
                         "ratio %.3f (target >= %.1f); durable bound %.0f/s (%.2f of nginx), ratio to it %.2f; "
                         "a bare table's %.2f of nginx; %lld answered 200, %lld stored%s\n",
                         qPrintable(setup.name), connections, rate, floor, floor > 0 ? rate / floor : 0.0,
                         setup.target, bound, floor > 0 ? bound / floor : 0.0, bound > 0 ? rate / bound : 0.0,
                         floor > 0 ? bareBounds[{ backendName, connections }] / floor : 0.0,
                         static_cast<long long>(answered), static_cast<long long>(stored),
                         stored >= answered ? "" : " - SOME 200 NOT STORED");
            // Looked up with find(), as there are entries only for 8 and 32 connections, and none
            // if PostgreSQL's floors were not measured.
            const auto parallel = parallelBounds.find(connections);
            if (setup.database == server && parallel != parallelBounds.end() && floor > 0)
                std::fprintf(stderr, "    %d bare commits of one payload at once: %.2f of nginx\n", connections,
                             parallel->second / floor);
            // How batches formed: the commits/s are those of the receiver's rounds.
            for (const QString &said : std::as_const(commits)) {
                // The count covers all rounds, since a receiver lives through them: 12000 commits
                // in 3 rounds of 4 seconds are 1000 commits/s. With two processes each has its own
                // line, and a text without a count gives 0.
                const QRegularExpressionMatch count = QRegularExpression(QStringLiteral(" in (\\d+) commits")).match(said);
                std::fprintf(stderr, "    %s; %.0f commits/s\n", qPrintable(said),
                             count.captured(1).toDouble() / (rounds * seconds));
            }
        }
    }

    if (throughput && measured(server))
        measureDeployment(program, server, payload, script, seconds, writers);

    // Runs even with --large-only, while --rows 0 leaves both large databases out. The file is a
    // new one, as fill() creates its tables itself.
    if (rows > 0 && measured(sqlite))
        measureLargeDatabase(program, QStringLiteral("SQLite"), scratch.filePath(QStringLiteral("large.sqlite")), rows);
    if (rows > 0 && measured(server)) {
        // A database has to be created over a connection to another one, here the default
        // database. The large rows get one of their own because the default already holds a
        // submissions table from the throughput runs.
        Database admin(postgresql.address(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("CREATE DATABASE large"));
        measureLargeDatabase(program, QStringLiteral("PostgreSQL"), postgresql.address(QStringLiteral("large")), rows);
    }
    return 0;
}
