// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "dashboardsummary.h"
#include "httprequest_p.h"
#include "postgresqlserver.h"
#include "providerfixtures.h"
#include "receiver.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest/QtTest>

#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Ambrix;

namespace {

// How many complete final answers \a bytes holds; interim 1xx answers do not count.
int completeAnswers(const QByteArray &bytes, bool headOnly)
{
    int complete = 0;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            return complete;
        const QByteArray head = bytes.mid(at, end - at);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (head.startsWith("HTTP/1.1 1")) {
            at = end + 4;
            continue;
        }
        if (!headOnly && bytes.size() < end + 4 + length)
            return complete;
        ++complete;
        at = end + 4 + (headOnly ? 0 : length);
    }
}

// Sends \a request over a plain socket, shuts down the sending side as a
// client that waits for its answer may, and returns all that comes back.
QByteArray halfClosedExchange(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()
        && ::shutdown(fd, SHUT_WR) == 0) {
        QDeadlineTimer deadline(10000);
        pollfd readable{ fd, POLLIN, 0 };
        while (!deadline.hasExpired() && ::poll(&readable, 1, int(deadline.remainingTime())) > 0) {
            char buffer[4096];
            const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            answer.append(buffer, received);
        }
    }
    ::close(fd);
    return answer;
}

// The real ambrix-receiver, on a free loopback port, with a database of its
// own unless it is given one.
class ReceiverProcess
{
public:
    explicit ReceiverProcess(const QString &database = QString())
        : m_database(database)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(AmbrixTest::PostgreSqlServer::password));
        m_process.setProcessEnvironment(environment);
        // Even a test that crashes or is killed takes its receiver with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    // Lets the receiver write its debug messages, for a test that reads them.
    void logDebugMessages()
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("org.cadrel.Ambrix.debug=true"));
        m_process.setProcessEnvironment(environment);
    }

    // Makes every sync to disk wait while \a file exists.
    void holdSyncsWhile(const QString &file)
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(AMBRIX_HOLD_SYNCS_PATH));
        environment.insert(QStringLiteral("AMBRIX_TEST_HOLD_SYNCS"), file);
        // The sanitizer's runtime then comes second.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + (sanitizer.isEmpty() ? QString() : QStringLiteral(":"))
                               + QStringLiteral("verify_asan_link_order=0"));
        m_process.setProcessEnvironment(environment);
    }

    // Leaves the password to a --db-password-file.
    void forgetPassword()
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.remove(QStringLiteral("PGPASSWORD"));
        m_process.setProcessEnvironment(environment);
    }

    // With \a captureLog the receiver's standard error is kept for log().
    bool start(const QStringList &arguments = {}, bool captureLog = false)
    {
        m_process.setProgram(QStringLiteral(AMBRIX_RECEIVER_PATH));
        m_process.setArguments(QStringList{ QStringLiteral("--port"), QStringLiteral("0"),
                                            QStringLiteral("--db"), database() }
                               + arguments);
        m_process.setProcessChannelMode(captureLog ? QProcess::SeparateChannels
                                                   : QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(20000);
        while (!m_process.canReadLine() && !deadline.hasExpired()
               && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        bool ok = false;
        m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
        return ok && m_port != 0;
    }

    ~ReceiverProcess() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    // True when the receiver ended by itself within \a milliseconds, with status 0.
    bool exitsCleanly(int milliseconds)
    {
        return (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds))
            && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    QByteArray log()
    {
        m_log += m_process.readAllStandardError();
        return m_log;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }
    qint64 processId() const { return m_process.processId(); }
    // User and system time the process has used, in clock ticks.
    qint64 cpuTicks() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command, which may hold spaces, from the state on.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return after.size() > 12 ? after.at(11).toLongLong() + after.at(12).toLongLong() : -1;
    }
    quint16 port() const { return m_port; }
    QString database() const
    {
        return m_database.isEmpty() ? m_directory.filePath(QStringLiteral("submissions.sqlite")) : m_database;
    }
    QUrl url(const QString &path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // Sends \a request as it is, from \a from, and returns the answer: up to
    // the end of the last answer's body, or what came before the connection
    // closed.
    QByteArray exchange(const QByteArray &request, const QHostAddress &from = QHostAddress(),
                        int answers = 1) const
    {
        QTcpSocket socket;
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write(request);
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()
               && completeAnswers(answer, request.startsWith("HEAD ")) < answers) {
            socket.waitForReadyRead(int(deadline.remainingTime()));
            answer += socket.readAll();
        }
        answer += socket.readAll();
        return answer;
    }

    QByteArray exportAs(const QString &format, const QStringList &arguments = {}) const
    {
        QProcess exporter;
        exporter.setProcessEnvironment(m_process.processEnvironment());
        exporter.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                       QStringList{ QStringLiteral("--export"), format, QStringLiteral("--db"), database() } + arguments);
        if (!exporter.waitForFinished(20000) || exporter.exitCode() != 0)
            return "(failed)";
        return exporter.readAllStandardOutput();
    }

    QByteArray list(const QStringList &arguments = {}) const
    {
        QProcess lister;
        lister.setProcessEnvironment(m_process.processEnvironment());
        lister.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                     QStringList{ QStringLiteral("--list"), QStringLiteral("--db"), database() } + arguments);
        if (!lister.waitForFinished(20000) || lister.exitCode() != 0)
            return "(failed)";
        return lister.readAllStandardOutput();
    }

private:
    QTemporaryDir m_directory;
    QString m_database;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
};

// Keeps a number of submissions in flight at once, each over its own
// connection, and remembers which ones the receiver acknowledged.
class LoadClient : public QObject
{
public:
    LoadClient(QList<quint16> ports, int parallel, const QByteArray &prefix = "m")
        : m_ports(std::move(ports))
        , m_parallel(parallel)
        , m_prefix(prefix)
    {
    }

    void start(int total)
    {
        m_total = total;
        m_running = true;
        while (m_inFlight < m_parallel && m_sent < m_total)
            sendNext();
    }
    void stop()
    {
        m_running = false;
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            delete socket;
        m_answers.clear();
        m_inFlight = 0;
    }
    void stopSending() { m_running = false; }
    int inFlight() const { return m_inFlight; }
    bool done() const { return m_sent == m_total && m_inFlight == 0; }
    QSet<QByteArray> acknowledged() const { return m_acknowledged; }
    int failures() const { return m_failures; }
    int sent() const { return m_sent; }
    // Each submission is sent with its marker as its Idempotency-Key.
    void sendKeys() { m_keyed = true; }

private:
    void sendNext()
    {
        const QByteArray marker = m_prefix + QByteArray::number(m_sent);
        const quint16 port = m_ports.at(m_sent % m_ports.size());
        ++m_sent;
        ++m_inFlight;
        auto *socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, socket, [socket, marker, keyed = m_keyed] {
            const QByteArray body = "{\"marker\":\"" + marker + "\"}";
            socket->write("POST /receiver/submit/org.example.load HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                          + (keyed ? "Idempotency-Key: " + marker + "\r\n" : QByteArray())
                          + "Content-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
        auto finish = [this, socket, marker] {
            const QByteArray answer = m_answers.take(socket) + socket->readAll();
            if (answer.startsWith("HTTP/1.1 200 "))
                m_acknowledged.insert(marker);
            else
                ++m_failures;
            socket->disconnect(this);
            socket->deleteLater();
            --m_inFlight;
            if (m_running && m_sent < m_total)
                sendNext();
        };
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_answers[socket] += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, finish);
        connect(socket, &QTcpSocket::errorOccurred, this, [socket, finish](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                finish();
            else if (socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }

    QList<quint16> m_ports;
    int m_parallel;
    QByteArray m_prefix;
    int m_total = 0;
    int m_sent = 0;
    int m_inFlight = 0;
    int m_failures = 0;
    bool m_running = false;
    bool m_keyed = false;
    QSet<QByteArray> m_acknowledged;
    QHash<QTcpSocket *, QByteArray> m_answers;
};

int statusOf(const QByteArray &answer)
{
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
}

QByteArray headerOf(const QByteArray &answer, const QByteArray &name)
{
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n')) {
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    }
    return QByteArray();
}

QByteArray bodyOf(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

QByteArray post(const QByteArray &path, const QByteArray &body,
                const QByteArray &type = "application/json")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray get(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Reads from \a socket until \a answers complete answers are in \a received.
bool readAnswers(QTcpSocket &socket, QByteArray *received, int answers)
{
    QDeadlineTimer deadline(10000);
    while (completeAnswers(*received, false) < answers && !deadline.hasExpired()
           && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        *received += socket.readAll();
    }
    return completeAnswers(*received, false) >= answers;
}

class LayoutSource : public AbstractDataSource
{
public:
    LayoutSource()
        : AbstractDataSource(QStringLiteral("layout"), Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("The page layout in use."); }
    QVariant data() override { return QVariantMap{ { QStringLiteral("value"), QStringLiteral("two-column") } }; }
};

// A connection of the test's own to a receiver's database, for what a
// receiver never does itself: planting old rows, reading every column.
class DirectDatabase
{
public:
    explicit DirectDatabase(const QString &database)
        : m_name(QStringLiteral("direct-%1").arg(++s_count))
    {
        QSqlDatabase db;
        if (database.startsWith(QLatin1String("postgresql://"))) {
            const QUrl url(database);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setPassword(QLatin1String(AmbrixTest::PostgreSqlServer::password));
            db.setDatabaseName(url.path().mid(1));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(database);
        }
        if (!db.open())
            qWarning() << "cannot open" << database << db.lastError().text();
    }
    ~DirectDatabase()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    bool exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        bool done = false;
        if (values.isEmpty()) {
            done = query.exec(statement);
        } else {
            query.prepare(statement);
            for (const QVariant &value : values)
                query.addBindValue(value);
            done = query.exec();
        }
        if (!done) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }
    // Every value of every row \a statement selects, as text.
    QList<QStringList> rows(const QString &statement)
    {
        QList<QStringList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return result;
        }
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                row.append(value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                                   : value.toString());
            }
            result.append(row);
        }
        return result;
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// Where the dashboard's totals and its day and mode counts, which every
// submission adds to once, differ from the stored rows; empty when they agree.
QString countsDisagreeWithRows(DirectDatabase &db)
{
    const std::pair<const char *, const char *> pairs[] = {
        { "SELECT product, submissions, latest, first_received, last_received FROM product_totals ORDER BY product",
          "SELECT product, COUNT(*), MAX(id), MIN(received), MAX(received) FROM submissions GROUP BY product ORDER BY product" },
        { "SELECT product, value, occurrences FROM summary_counts WHERE facet = 'day' ORDER BY product, value",
          "SELECT product, substr(received, 1, 10), COUNT(*) FROM submissions GROUP BY product, substr(received, 1, 10)"
          " ORDER BY 1, 2" },
        { "SELECT product, SUM(occurrences) FROM summary_counts WHERE facet = 'mode' GROUP BY product ORDER BY product",
          "SELECT product, COUNT(*) FROM submissions GROUP BY product ORDER BY product" },
    };
    QString differences;
    for (const auto &[kept, recounted] : pairs) {
        const QList<QStringList> keptRows = db.rows(QLatin1String(kept));
        const QList<QStringList> rows = db.rows(QLatin1String(recounted));
        if (keptRows != rows || rows.isEmpty()) {
            QDebug(&differences) << kept << keptRows << "but the rows give" << rows;
            differences += QLatin1Char('\n');
        }
    }
    return differences;
}

QByteArray surveysFile(QTemporaryDir &directory, const QByteArray &content, const QString &name = QStringLiteral("surveys.json"))
{
    QFile file(directory.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    file.write(content);
    return QFile::encodeName(file.fileName());
}

QByteArray survey(const QByteArray &uuid, const QByteArray &target = QByteArray())
{
    QByteArray text = "{\"uuid\": \"" + uuid + "\", \"url\": \"https://example.org/" + uuid + "\"";
    if (!target.isNull())
        text += ", \"target\": \"" + target + "\"";
    return text + "}";
}

const QByteArray uuidA = "{11111111-2222-3333-4444-555555555555}";
const QByteArray uuidB = "{66666666-7777-8888-9999-000000000000}";

// Bodies every reader of payloads must judge alike: invalid numbers,
// escapes and UTF-8, and valid JSON that is easily read otherwise.
void addJsonValidityRows()
{
    QTest::newRow("2.") << QByteArray("{\"a\":2.}") << false;
    QTest::newRow(".5") << QByteArray("{\"a\":.5}") << false;
    QTest::newRow("-2.") << QByteArray("{\"a\":-2.}") << false;
    QTest::newRow("leading zero") << QByteArray("{\"a\":012}") << false;
    QTest::newRow("\\x41") << QByteArray("{\"a\":\"\\x41\"}") << false;
    QTest::newRow("\\a") << QByteArray("{\"a\":\"\\a\"}") << false;
    QTest::newRow("\\U0041") << QByteArray("{\"a\":\"\\U0041\"}") << false;
    QTest::newRow("escaped tab") << QByteArray("{\"a\":\"\\\t\"}") << false;
    QTest::newRow("escaped NUL") << QByteArray("{\"a\":\"\\\0\"}", 9) << false;
    QTest::newRow("bad UTF-8 after an escape") << QByteArray("{\"a\":\"\\\xe5\"}") << false;
    QTest::newRow("bad UTF-8") << QByteArray("{\"a\":\"\xe5\"}") << false;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false;
    QTest::newRow("lone surrogate") << QByteArray("{\"a\":\"\\ud800\"}") << false;
    QTest::newRow("NUL before bad bytes") << QByteArray("{\"platform\":{\"os\":\"a\"}}\0\xff{", 26) << false;
    QTest::newRow("raw DEL is allowed") << QByteArray("{\"a\":\"\x7f\"}") << true;
    QTest::newRow("big integer") << QByteArray("{\"a\":100000000000000000000}") << true;
    QTest::newRow("minus zero") << QByteArray("{\"a\":-0}") << true;
    QTest::newRow("duplicate keys") << QByteArray("{\"a\":1,\"a\":2}") << true;
    QTest::newRow("exponent") << QByteArray("{\"a\":1E+2,\"b\":-0.5e-3}") << true;
    QTest::newRow("escapes") << QByteArray("{\"a\":\"\\u2028\\u202e\\u001b\\u0000\\\"\\\\\\/\\b\\f\\n\\r\\t\"}") << true;
    QTest::newRow("UTF-8") << QByteArray("{\"\xc3\xa5\":\"\xf0\x9f\x98\x80\"}") << true;
    QTest::newRow("whitespace") << QByteArray(" \r\n{ \"a\" : [ 1 , true , null ] }\n") << true;
}

} // namespace

class tst_Receiver : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();

    void parserReadsByteByByte();
    void parserKeepsToItsBodyLimit();

    void badInput_data();
    void badInput();
    void badInputStoresNothing();
    void storesAndLists_data() { addBackends(); }
    void storesAndLists();
    void listStreamsFiltersAndEscapes_data() { addBackends(); }
    void listStreamsFiltersAndEscapes();
    void migratesOlderSchemas_data() { addBackends(); }
    void migratesOlderSchemas();
    void concurrentSubmissionsStoredOnce_data() { addBackends(); }
    void concurrentSubmissionsStoredOnce();
    void survivesKillDuringLoad_data() { addBackends(); }
    void survivesKillDuringLoad();
    void keysHoldAfterKill_data() { addBackends(); }
    void keysHoldAfterKill();
    void finishesItsCommitsOnTerminate_data() { addBackends(); }
    void finishesItsCommitsOnTerminate();
    void answersOnlyOnceSynced();
    void receiversShareOneDatabase();
    void receiversStartTogether();
    void outlivesDatabaseRestart();
    void keepsNoClientDetails_data() { addBackends(); }
    void keepsNoClientDetails();
    void refusesBadDatabaseAddresses_data();
    void refusesBadDatabaseAddresses();

    void validatesJsonStrictly_data();
    void validatesJsonStrictly();
    void payloadReadersAgree_data();
    void payloadReadersAgree();
    void framingByTheRules_data();
    void framingByTheRules();
    void keepsAliveAndPipelines();
    void readsOnWhileASubmissionWaits();
    void servesAFastClientBesideASlowOne();
    void waitsForContinue();
    void answersHalfClosedClients();
    void storesOncePerIdempotencyKey_data() { addBackends(); }
    void storesOncePerIdempotencyKey();
    void exports();
    void keepsDays_data() { addBackends(); }
    void keepsDays();
    void upgradesKeepingCounts_data() { addBackends(); }
    void upgradesKeepingCounts();
    void dashboardPagesStayBounded();
    void limitsConnectionsPerClient();
    void waitsWhenOutOfDescriptors();
    void cutsOffClientsThatDoNotRead();
    void turnedAwayClientsSeeNoReset();

    void answersWithSurveys();
    void refusesBadSurveys_data();
    void refusesBadSurveys();
    void checksSurveysAgainstSample();
    void reloadsSurveysOnHangup();

    void failWith();
    void redirectChain();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void endToEnd();

private:
    void addBackends();
    QString databaseFor(const QString &backend);

    ReceiverProcess m_shared; // for the bad-input cases
    AmbrixTest::PostgreSqlServer m_postgresql;
    int m_databases = 0;
};

void tst_Receiver::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_receiver"));
    QVERIFY(m_shared.start());
    QVERIFY2(m_postgresql.start(), qPrintable(m_postgresql.errorString()));
}

void tst_Receiver::addBackends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

// A fresh database of the backend: empty for SQLite, where each receiver
// process brings its own file.
QString tst_Receiver::databaseFor(const QString &backend)
{
    if (backend == QLatin1String("sqlite"))
        return QString();
    const QString name = QStringLiteral("test%1").arg(++m_databases);
    DirectDatabase admin(m_postgresql.address(QStringLiteral("postgres")));
    if (!admin.exec(QStringLiteral("CREATE DATABASE ") + name))
        return QStringLiteral("(no database)");
    return m_postgresql.address(name);
}

void tst_Receiver::parserReadsByteByByte()
{
    const QByteArray request = "POST /receiver/submit/a.b?x=1 HTTP/1.1\r\nHost: h\r\n"
                               "Content-Type:  application/json \r\nContent-Length: 7\r\n\r\n"
                               "{\"a\":1}" "GET / HTTP/1.1\r\n";
    HttpRequestParser parser;
    const qsizetype requestEnd = request.indexOf("GET /");
    for (qsizetype i = 0; i < request.size(); ++i) {
        const HttpRequestParser::State state = parser.feed(request.mid(i, 1));
        QCOMPARE(state, i + 1 < requestEnd ? HttpRequestParser::Incomplete : HttpRequestParser::Complete);
    }
    const HttpRequest &parsed = parser.request();
    QCOMPARE(parsed.method, QByteArray("POST"));
    QCOMPARE(parsed.path(), QByteArray("/receiver/submit/a.b"));
    QCOMPARE(parsed.query(), QByteArray("x=1"));
    QCOMPARE(parsed.version, QByteArray("HTTP/1.1"));
    QCOMPARE(parsed.header("content-type"), QByteArray("application/json"));
    QCOMPARE(parsed.body, QByteArray("{\"a\":1}"));
    QCOMPARE(parsed.headers.size(), 3);
}

void tst_Receiver::parserKeepsToItsBodyLimit()
{
    HttpRequestParser small(10);
    QCOMPARE(small.feed(post("/p", QByteArray(10, 'x'))), HttpRequestParser::Complete);
    HttpRequestParser tooSmall(10);
    QCOMPARE(tooSmall.feed(post("/p", QByteArray(11, 'x'))), HttpRequestParser::Failed);
    QCOMPARE(tooSmall.errorStatus(), 413);
    // Decided from the header alone, before the body arrives.
    HttpRequestParser early(10);
    QCOMPARE(early.feed("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999\r\n\r\n"),
             HttpRequestParser::Failed);
    QCOMPARE(early.errorStatus(), 413);
}

void tst_Receiver::badInput_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // A request that cannot be framed ends its connection; one that can keeps it.
    QTest::addColumn<bool>("closes");

    const QByteArray path = "/receiver/submit/org.example.app";
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello\r\n\r\n") << 400 << true;
    QTest::newRow("empty request line") << QByteArray("\r\n\r\n") << 400 << true;
    QTest::newRow("bare LF") << QByteArray("GET " + path + " HTTP/1.1\nHost: h\n\n") << 400 << true;
    QTest::newRow("two spaces") << QByteArray("GET  " + path + " HTTP/1.1\r\nHost: h\r\n\r\n") << 400 << true;
    QTest::newRow("no Host") << QByteArray("GET " + path + " HTTP/1.1\r\n\r\n") << 400 << true;
    QTest::newRow("two Hosts") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << 400 << true;
    QTest::newRow("HTTP/2.0") << QByteArray("GET " + path + " HTTP/2.0\r\nHost: h\r\n\r\n") << 505 << true;
    QTest::newRow("no version") << QByteArray("GET " + path + " HTTQ/1.1\r\nHost: h\r\n\r\n") << 400 << true;
    QTest::newRow("relative target") << QByteArray("GET receiver HTTP/1.1\r\nHost: h\r\n\r\n") << 400 << true;
    QTest::newRow("Host with a space") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: a b\r\n\r\n") << 400 << true;
    QTest::newRow("Host with a slash") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: a/b\r\n\r\n") << 400 << true;
    QTest::newRow("absolute target with user") << QByteArray("GET http://u@h" + path + " HTTP/1.1\r\nHost: h\r\n\r\n") << 400 << true;
    QTest::newRow("two empty lines first") << QByteArray("\r\n\r\nGET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n") << 400 << true;
    QTest::newRow("unknown expectation") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nExpect: magic\r\nContent-Length: 2\r\n\r\n{}") << 417 << true;
    QTest::newRow("space before colon") << QByteArray("GET " + path + " HTTP/1.1\r\nHost : h\r\n\r\n") << 400 << true;
    QTest::newRow("folded header") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\r\nX-A: b\r\n c\r\n\r\n") << 400 << true;
    QTest::newRow("control in header") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\x01\r\n\r\n") << 400 << true;
    QTest::newRow("request line too long") << QByteArray("GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n") << 414 << true;
    QTest::newRow("header too large") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\r\nX-A: " + QByteArray(70000, 'a') + "\r\n\r\n") << 431 << true;
    QTest::newRow("unknown path") << get("/elsewhere") << 404 << false;
    QTest::newRow("no product") << get("/receiver/submit/") << 404 << false;
    QTest::newRow("nested product") << get("/receiver/submit/a/b") << 404 << false;
    QTest::newRow("product not UTF-8") << get("/receiver/submit/%FF%FE") << 400 << false;
    QTest::newRow("product with control") << get("/receiver/submit/a%0Ab") << 400 << false;
    QTest::newRow("product with C1 control") << get("/receiver/submit/a%C2%85b") << 400 << false;
    QTest::newRow("product with ESC") << get("/receiver/submit/a%1B%5B31mb") << 400 << false;
    QTest::newRow("product with bidi override") << get("/receiver/submit/gpj.%E2%80%AEexe") << 400 << false;
    QTest::newRow("product with bidi isolate") << get("/receiver/submit/a%E2%81%A6b") << 400 << false;
    QTest::newRow("product with encoded slash") << get("/receiver/submit/a%2Fb") << 400 << false;
    QTest::newRow("product with backslash") << get("/receiver/submit/a%5Cb") << 400 << false;
    QTest::newRow("product .") << get("/receiver/submit/.") << 400 << false;
    QTest::newRow("product ..") << get("/receiver/submit/..") << 400 << false;
    QTest::newRow("product encoded ..") << get("/receiver/submit/%2E%2E") << 400 << false;
    QTest::newRow("PUT") << QByteArray("PUT " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}") << 405 << false;
    QTest::newRow("POST without length") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\n\r\n{}") << 411 << true;
    QTest::newRow("chunked") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n") << 501 << true;
    QTest::newRow("conflicting lengths") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << 400 << true;
    QTest::newRow("negative length") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: -2\r\n\r\n{}") << 400 << true;
    QTest::newRow("body over 1 MiB") << post(path, QByteArray(1024 * 1024 + 1, ' ')) << 413 << true;
    QTest::newRow("body not JSON") << post(path, "hello") << 400 << false;
    QTest::newRow("body a JSON array") << post(path, "[1, 2]") << 400 << false;
    QTest::newRow("body a JSON string") << post(path, "\"text\"") << 400 << false;
    QTest::newRow("body empty") << post(path, QByteArray()) << 400 << false;
    QTest::newRow("two objects") << post(path, "{} {}") << 400 << false;
    QTest::newRow("not JSON by type") << post(path, "{}", "text/plain") << 415 << false;
    QTest::newRow("raw NUL in a string") << post(path, QByteArray("{\"a\":\"x\0y\"}", 11)) << 400 << false;
    QTest::newRow("raw ESC in a string") << post(path, "{\"a\":\"\x1b[31mred\"}") << 400 << false;
    QTest::newRow("raw line break in a key") << post(path, "{\"a\nb\":1}") << 400 << false;
    QTest::newRow("raw tab in a string") << post(path, "{\"a\":\"x\ty\"}") << 400 << false;
}

void tst_Receiver::badInput()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, closes);

    const QByteArray answer = m_shared.exchange(request);
    QCOMPARE(statusOf(answer), status);
    QCOMPARE(headerOf(answer, "Connection"), closes ? QByteArray("close") : QByteArray("keep-alive"));
    QCOMPARE(headerOf(answer, "Content-Type"), QByteArray("application/json"));
    QVERIFY(!bodyOf(answer).isEmpty()); // says what was wrong
    QVERIFY(!headerOf(answer, "Date").isEmpty());
    QVERIFY(m_shared.isRunning());
}

void tst_Receiver::badInputStoresNothing()
{
    // Still answering, and none of the bad requests was taken in.
    QCOMPARE(statusOf(m_shared.exchange(get("/receiver/submit/a.b"))), 200);
    QCOMPARE(m_shared.list(), QByteArray());
}

void tst_Receiver::storesAndLists()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start());
    const QByteArray first = "{\n    \"layout\": {\"value\": \"two-column\"}\n}\n";
    const QByteArray second = "{\"usageTime\":{\"value\":3}}";

    QByteArray answer = receiver.exchange(post("/receiver/submit/org.example.app", first));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(headerOf(answer, "Content-Type"), QByteArray("application/json"));
    // Without --surveys the answer has no "surveys" member.
    QCOMPARE(QJsonDocument::fromJson(bodyOf(answer)).object(), QJsonObject());
    answer = receiver.exchange(post("/receiver/submit/org.example.other%20app", second, "application/json; charset=utf-8"));
    QCOMPARE(statusOf(answer), 200);

    const QList<QByteArray> lines = receiver.list().split('\n');
    QVERIFY(lines.size() >= 7);
    QVERIFY2(lines.at(0).startsWith("#2 ") && lines.at(0).endsWith(" org.example.other app"), lines.at(0).constData());
    QCOMPARE(lines.at(1), second);
    QVERIFY2(lines.at(3).startsWith("#1 ") && lines.at(3).endsWith(" org.example.app"), lines.at(3).constData());
    // The payload as received, byte for byte.
    QCOMPARE(lines.mid(4, 3).join('\n') + '\n', first);
}

void tst_Receiver::listStreamsFiltersAndEscapes()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start());
    for (int i = 1; i <= 5; ++i) {
        const QByteArray product = i % 2 ? "org.example.odd" : "org.example.even";
        const QByteArray body = "{\"n\":" + QByteArray::number(i) + ",\"note\":\"\\u001b[31m escaped is fine\"}";
        QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/" + product, body))), 200);
    }
    {
        // What an older receiver let through, planted directly.
        DirectDatabase db(receiver.database());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO submissions (product, received, payload) VALUES (?, ?, ?)"),
                        { QStringLiteral("evil\u202Eppa.\x1b[2J"), QStringLiteral("2026-01-01T00:00:00.000Z"),
                          QByteArray("{\"a\":\"\x1b[31mred\x07\xc2\x9b\"}") }));
    }

    const QByteArray all = receiver.list();
    QVERIFY2(!all.contains('\x1b') && !all.contains('\x07') && !all.contains("\xc2\x9b")
                 && !all.contains("\xe2\x80\xae"),
             all.constData());
    QVERIFY2(all.startsWith("#6 2026-01-01T00:00:00.000Z evil\\u202eppa.\\u001b[2J\n{\"a\":\"\\u001b[31mred\\u0007\\u009b\"}\n\n"),
             all.constData());
    QCOMPARE(all.count("\n#"), 5);

    const QList<QByteArray> limited = receiver.list({ QStringLiteral("--limit"), QStringLiteral("2") }).split('\n');
    QCOMPARE(limited.size(), 7);
    QVERIFY(limited.at(0).startsWith("#6 "));
    QVERIFY(limited.at(3).startsWith("#5 "));

    const QByteArray even = receiver.list({ QStringLiteral("--product"), QStringLiteral("org.example.even") });
    QList<QByteArray> heads;
    for (const QByteArray &line : even.split('\n')) {
        if (line.startsWith('#'))
            heads.append(line.left(line.indexOf(' ')));
    }
    QCOMPARE(heads, QList<QByteArray>({ "#4", "#2" }));
    QCOMPARE(receiver.list({ QStringLiteral("--product"), QStringLiteral("org.example.odd"),
                             QStringLiteral("--limit"), QStringLiteral("0") }),
             QByteArray());
}

void tst_Receiver::migratesOlderSchemas()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    {
        // The layout of receivers that kept no schema version.
        DirectDatabase db(receiver.database());
        const bool sqlite = backend == QLatin1String("sqlite");
        QVERIFY(db.exec(sqlite ? QStringLiteral("CREATE TABLE submissions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                " product TEXT NOT NULL, received TEXT NOT NULL, payload BLOB NOT NULL)")
                               : QStringLiteral("CREATE TABLE submissions (id BIGSERIAL PRIMARY KEY,"
                                                " product TEXT NOT NULL, received TEXT NOT NULL, payload BYTEA NOT NULL)")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO submissions (product, received, payload) VALUES (?, ?, ?)"),
                        { QStringLiteral("org.example.old"), QStringLiteral("2025-06-01T10:00:00.000Z"),
                          QByteArray("{\"old\":true}") }));
    }
    QVERIFY(receiver.start());
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/org.example.new", "{\"new\":true}"))), 200);
    // The rows there were are in the dashboard's counts.
    const QJsonObject summary =
        QJsonDocument::fromJson(bodyOf(receiver.exchange(get("/api/products/org.example.old/summary")))).object();
    QCOMPARE(summary.value(QLatin1String("submissions")).toInt(), 1);
    QCOMPARE(summary.value(QLatin1String("firstReceived")).toString(), QStringLiteral("2025-06-01T10:00:00.000Z"));
    receiver.stop();
    // A second start finds the current version and changes nothing.
    QVERIFY(receiver.start());
    receiver.stop();

    const QByteArray listed = receiver.list();
    QVERIFY2(listed.startsWith("#2 ") && listed.contains("#1 2025-06-01T10:00:00.000Z org.example.old\n{\"old\":true}\n"),
             listed.constData());
    {
        DirectDatabase db(receiver.database());
        QCOMPARE(db.rows(QStringLiteral("SELECT version FROM schema_version ORDER BY version")),
                 QList<QStringList>({ { QStringLiteral("1") }, { QStringLiteral("2") }, { QStringLiteral("3") }, { QStringLiteral("4") }, { QStringLiteral("5") }, { QStringLiteral("6") }, { QStringLiteral("7") } }));
        // A database from a newer receiver is left alone.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")));
    }
    QProcess newer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(AmbrixTest::PostgreSqlServer::password));
    newer.setProcessEnvironment(environment);
    newer.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), receiver.database() });
    QVERIFY(newer.waitForFinished(20000));
    QCOMPARE(newer.exitCode(), 1);
    QVERIFY(newer.readAllStandardOutput().isEmpty());
    QVERIFY(newer.readAllStandardError().contains("schema version 99"));
}

void tst_Receiver::concurrentSubmissionsStoredOnce()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start());
    LoadClient load({ receiver.port() }, 8);
    load.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(load.done(), 60000);
    QCOMPARE(load.failures(), 0);
    QCOMPARE(load.acknowledged().size(), 200);

    DirectDatabase db(receiver.database());
    const QList<QStringList> rows = db.rows(QStringLiteral("SELECT id, payload FROM submissions ORDER BY id"));
    QCOMPARE(rows.size(), 200);
    QSet<QString> markers;
    for (const QStringList &row : rows)
        markers.insert(QJsonDocument::fromJson(row.at(1).toUtf8()).object().value(QLatin1String("marker")).toString());
    QCOMPARE(markers.size(), 200);
}

void tst_Receiver::survivesKillDuringLoad()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QSet<QByteArray> acknowledged;
    for (int round = 0; round < 3; ++round) {
        QVERIFY(receiver.start());
        LoadClient load({ receiver.port() }, 8, "r" + QByteArray::number(round) + "-");
        load.start(100000);
        QTRY_VERIFY_WITH_TIMEOUT(load.acknowledged().size() >= 40, 30000);
        receiver.killHard();
        // The answers already on their way still count.
        load.stopSending();
        QTRY_COMPARE_WITH_TIMEOUT(load.inFlight(), 0, 10000);
        acknowledged.unite(load.acknowledged());
    }
    QVERIFY(receiver.start());
    receiver.stop();

    DirectDatabase db(receiver.database());
    QHash<QString, int> stored;
    for (const QStringList &row : db.rows(QStringLiteral("SELECT id, payload FROM submissions")))
        ++stored[QJsonDocument::fromJson(row.at(1).toUtf8()).object().value(QLatin1String("marker")).toString()];
    for (const QByteArray &marker : std::as_const(acknowledged))
        QVERIFY2(stored.value(QString::fromLatin1(marker)) == 1, marker.constData());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    QVERIFY(stored.size() >= acknowledged.size());
    // The counts were committed with their rows, whatever the kill interrupted.
    const QString differences = countsDisagreeWithRows(db);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void tst_Receiver::keysHoldAfterKill()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start());
    LoadClient load({ receiver.port() }, 8, "key");
    load.sendKeys();
    load.start(100000);
    QTRY_VERIFY_WITH_TIMEOUT(load.acknowledged().size() >= 40, 30000);
    receiver.killHard();
    load.stopSending();
    QTRY_COMPARE_WITH_TIMEOUT(load.inFlight(), 0, 10000);

    // Everything is sent again, as clients that got no answer, or lost it, retry.
    QVERIFY(receiver.start());
    LoadClient retry({ receiver.port() }, 8, "key");
    retry.sendKeys();
    retry.start(load.sent());
    QTRY_VERIFY_WITH_TIMEOUT(retry.done(), 30000);
    QCOMPARE(retry.failures(), 0);
    receiver.stop();

    DirectDatabase db(receiver.database());
    QHash<QString, int> stored;
    for (const QStringList &row : db.rows(QStringLiteral("SELECT payload FROM submissions")))
        ++stored[QJsonDocument::fromJson(row.at(0).toUtf8()).object().value(QLatin1String("marker")).toString()];
    QCOMPARE(stored.size(), load.sent());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

void tst_Receiver::finishesItsCommitsOnTerminate()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start({}, true));
    LoadClient load({ receiver.port() }, 8, "t");
    load.start(100000);
    QTRY_VERIFY_WITH_TIMEOUT(load.acknowledged().size() >= 40, 30000);
    receiver.signal(SIGTERM);
    load.stopSending();
    QTRY_COMPARE_WITH_TIMEOUT(load.inFlight(), 0, 10000);
    QVERIFY2(receiver.exitsCleanly(10000), receiver.log().right(2000).constData());

    // What the writers say they stored (each of PostgreSQL's says its own) is
    // what the database holds, and every acknowledged submission is there.
    const QByteArray log = receiver.log();
    int saidStored = 0;
    QRegularExpressionMatchIterator said = QRegularExpression(QStringLiteral("the writer stored (\\d+) submissions in (\\d+) commits"))
                                               .globalMatch(QString::fromUtf8(log));
    QVERIFY2(said.hasNext(), log.constData());
    while (said.hasNext()) {
        const QRegularExpressionMatch writer = said.next();
        saidStored += writer.captured(1).toInt();
        QVERIFY(writer.captured(2).toInt() >= 1 && writer.captured(2).toInt() <= writer.captured(1).toInt());
    }
    DirectDatabase db(receiver.database());
    QSet<QString> stored;
    for (const QStringList &row : db.rows(QStringLiteral("SELECT payload FROM submissions")))
        stored.insert(QJsonDocument::fromJson(row.at(0).toUtf8()).object().value(QLatin1String("marker")).toString());
    QCOMPARE(saidStored, db.rows(QStringLiteral("SELECT payload FROM submissions")).size());
    for (const QByteArray &marker : load.acknowledged())
        QVERIFY2(stored.contains(QString::fromLatin1(marker)), marker.constData());
}

// SQLite commits are synced apart from the commit: no answer may come
// before the sync, also that of a copy another process on the same file
// finds stored by the first one, unsynced.
void tst_Receiver::answersOnlyOnceSynced()
{
    QTemporaryDir directory;
    const QString hold = directory.filePath(QStringLiteral("hold"));
    const QString database = directory.filePath(QStringLiteral("shared.sqlite"));
    ReceiverProcess first(database);
    ReceiverProcess second(database);
    first.holdSyncsWhile(hold);
    second.holdSyncsWhile(hold);
    QVERIFY(first.start());
    QVERIFY(second.start());
    const QByteArray path = "/receiver/submit/org.example.synced";
    // Each one's WAL is open and past its first sync.
    QCOMPARE(statusOf(first.exchange(post(path, "{\"warm\":1}"))), 200);
    QCOMPARE(statusOf(second.exchange(post(path, "{\"warm\":2}"))), 200);

    QFile held(hold);
    QVERIFY(held.open(QIODevice::WriteOnly));
    held.close();
    const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QByteArray request = post(path, "{\"held\":1}");
    request.replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1\r\nIdempotency-Key: " + key + "\r\n");
    QTcpSocket toFirst;
    toFirst.connectToHost(QHostAddress::LocalHost, first.port());
    QVERIFY(toFirst.waitForConnected(5000));
    toFirst.write(request);
    DirectDatabase db(database);
    const QString keyed = QStringLiteral("SELECT id FROM submissions WHERE idempotency_key = '%1'").arg(QLatin1String(key));
    QTRY_COMPARE_WITH_TIMEOUT(db.rows(keyed).size(), 1, 10000);
    QTcpSocket toSecond;
    toSecond.connectToHost(QHostAddress::LocalHost, second.port());
    QVERIFY(toSecond.waitForConnected(5000));
    toSecond.write(request);
    // Committed, found by the other process, and neither answered.
    QVERIFY(!toFirst.waitForReadyRead(500));
    QVERIFY(!toSecond.waitForReadyRead(100));
    QCOMPARE(toFirst.bytesAvailable() + toSecond.bytesAvailable(), 0);

    QVERIFY(QFile::remove(hold));
    for (QTcpSocket *socket : { &toFirst, &toSecond }) {
        QByteArray answer;
        while (completeAnswers(answer, false) == 0 && socket->waitForReadyRead(10000))
            answer += socket->readAll();
        QCOMPARE(statusOf(answer), 200);
    }
    QCOMPARE(db.rows(keyed).size(), 1);
}

void tst_Receiver::receiversShareOneDatabase()
{
    const QString database = databaseFor(QStringLiteral("postgresql"));
    ReceiverProcess first(database);
    ReceiverProcess second(database);
    // The load comes from one address, more than eight connections at a time.
    const QStringList options{ QStringLiteral("--max-connections-per-address"), QStringLiteral("32") };
    QTemporaryDir directory;
    QFile passwordFile(directory.filePath(QStringLiteral("password")));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(QByteArray(AmbrixTest::PostgreSqlServer::password) + "\n");
    passwordFile.close();
    second.forgetPassword();
    QVERIFY(first.start(options));
    QVERIFY(second.start(options + QStringList{ QStringLiteral("--db-password-file"), passwordFile.fileName() }, true));
    LoadClient load({ first.port(), second.port() }, 24);
    load.start(300);
    QTRY_VERIFY_WITH_TIMEOUT(load.done(), 60000);
    QCOMPARE(load.failures(), 0);
    QCOMPARE(load.acknowledged().size(), 300);

    DirectDatabase db(database);
    QHash<QString, int> stored;
    for (const QStringList &row : db.rows(QStringLiteral("SELECT payload FROM submissions")))
        ++stored[QJsonDocument::fromJson(row.at(0).toUtf8()).object().value(QLatin1String("marker")).toString()];
    QCOMPARE(stored.size(), 300);
    for (const QByteArray &marker : load.acknowledged())
        QCOMPARE(stored.value(QString::fromLatin1(marker)), 1);
    const QString differences = countsDisagreeWithRows(db);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
    // Both listed from either side, newest first.
    QCOMPARE(first.list(), second.list({ QStringLiteral("--db-password-file"), passwordFile.fileName() }));
    QVERIFY(!second.log().contains(AmbrixTest::PostgreSqlServer::password));
}

void tst_Receiver::receiversStartTogether()
{
    // The first start creates the schema; receivers racing to do it must not
    // trip over each other.
    const QString database = databaseFor(QStringLiteral("postgresql"));
    std::vector<std::unique_ptr<QProcess>> receivers;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(AmbrixTest::PostgreSqlServer::password));
    for (int i = 0; i < 4; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                       { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), database });
        receivers.push_back(std::move(process));
    }
    for (const auto &process : receivers) {
        QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine() || process->state() == QProcess::NotRunning, 20000);
        const QByteArray port = process->readLine();
        QVERIFY2(port.trimmed().toUInt() > 0, port.constData());
        process->terminate();
        QVERIFY(process->waitForFinished(5000));
    }
    DirectDatabase db(database);
    QCOMPARE(db.rows(QStringLiteral("SELECT version FROM schema_version ORDER BY version")),
             QList<QStringList>({ { QStringLiteral("1") }, { QStringLiteral("2") }, { QStringLiteral("3") }, { QStringLiteral("4") }, { QStringLiteral("5") }, { QStringLiteral("6") }, { QStringLiteral("7") } }));
}

void tst_Receiver::outlivesDatabaseRestart()
{
    ReceiverProcess receiver(databaseFor(QStringLiteral("postgresql")));
    QVERIFY(receiver.start());
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/a.b", "{\"before\":1}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(get("/api/products"))), 200);
    QVERIFY2(m_postgresql.restart(), qPrintable(m_postgresql.errorString()));
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/a.b", "{\"after\":1}"))), 200);
    // The dashboard's own connection comes back too.
    const QByteArray products = receiver.exchange(get("/api/products"));
    QCOMPARE(statusOf(products), 200);
    QVERIFY2(bodyOf(products).contains("\"submissions\":2"), products.constData());
    const QByteArray listed = receiver.list();
    QVERIFY2(listed.startsWith("#2 ") && listed.contains("{\"after\":1}") && listed.contains("{\"before\":1}"),
             listed.constData());
}

void tst_Receiver::keepsNoClientDetails()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    receiver.logDebugMessages();
    QVERIFY(receiver.start({}, true));
    const QHostAddress client(QStringLiteral("127.0.0.9"));
    const QByteArray body = "{\"layout\":{\"value\":\"two-column\"}}";
    const QByteArray secrets[] = { "203.0.113.77", "topsecretcookie", "SecretAgent/7.7", "127.0.0.9", "tracking-ref" };
    const QByteArray request = "POST /receiver/submit/org.example.private HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "User-Agent: SecretAgent/7.7\r\nX-Forwarded-For: 203.0.113.77\r\n"
                               "Cookie: session=topsecretcookie\r\nReferer: http://example.org/tracking-ref\r\n"
                               "Content-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(statusOf(receiver.exchange(request, client)), 200);
    QCOMPARE(statusOf(receiver.exchange("GET /receiver/submit/org.example.private HTTP/1.1\r\nHost: h\r\n"
                                        "Cookie: session=topsecretcookie\r\nUser-Agent: SecretAgent/7.7\r\n\r\n",
                                        client)),
             200);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.log().count("stored submission") == 3, 5000);

    DirectDatabase db(receiver.database());
    QByteArray everything;
    for (const QString &table : { QStringLiteral("submissions"), QStringLiteral("schema_version") }) {
        for (const QStringList &row : db.rows(QStringLiteral("SELECT * FROM ") + table))
            everything += row.join(QLatin1Char('|')).toUtf8() + '\n';
    }
    QCOMPARE(everything.count(body), 3);
    const QByteArray log = receiver.log();
    for (const QByteArray &secret : secrets) {
        QVERIFY2(!everything.contains(secret), secret.constData());
        QVERIFY2(!log.contains(secret), log.constData());
    }
}

void tst_Receiver::refusesBadDatabaseAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("password in the address") << QStringLiteral("postgresql://ambrix:hunter2@127.0.0.1:1/db") << QByteArray("PGPASSWORD");
    QTest::newRow("no user") << QStringLiteral("postgresql://127.0.0.1:1/db") << QByteArray("postgresql://user@host:port/dbname");
    QTest::newRow("no database") << QStringLiteral("postgresql://ambrix@127.0.0.1:1/") << QByteArray("postgresql://user@host:port/dbname");
    QTest::newRow("unknown parameter") << QStringLiteral("postgresql://ambrix@127.0.0.1:1/db?options=-c") << QByteArray("options");
    QTest::newRow("nothing listening") << QStringLiteral("postgresql://ambrix@127.0.0.1:1/db") << QByteArray("cannot open");
}

void tst_Receiver::refusesBadDatabaseAddresses()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, message);
    QProcess process;
    process.start(QStringLiteral(AMBRIX_RECEIVER_PATH), { QStringLiteral("--port"), QStringLiteral("0"),
                                                          QStringLiteral("--db"), address });
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.contains(message), error.constData());
    QVERIFY2(!error.contains("hunter2"), error.constData());
}

void tst_Receiver::validatesJsonStrictly_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    addJsonValidityRows();
}

void tst_Receiver::validatesJsonStrictly()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);

    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray answer = receiver.exchange(post("/receiver/submit/org.example.json", body));
    if (!valid) {
        QCOMPARE(statusOf(answer), 400);
        QVERIFY(!QJsonDocument::fromJson(bodyOf(answer)).object().value(QLatin1String("error")).toString().isEmpty());
        QCOMPARE(receiver.list(), QByteArray());
        return;
    }
    QCOMPARE(statusOf(answer), 200);
    // Stored and exported as the bytes that were sent.
    const QByteArray exported = receiver.exportAs(QStringLiteral("ndjson"));
    QByteArray oneLine = body.trimmed();
    oneLine.replace('\n', ' ').replace('\r', ' ');
    QVERIFY2(exported.endsWith(",\"payload\":" + oneLine + "}\n"), exported.constData());
}

// The fast reader hands what it declines to the complete one; wherever
// both read a payload they must give the same verdict and the same counts,
// and those counts must be what a later removal reads of the stored bytes.
void tst_Receiver::payloadReadersAgree_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    addJsonValidityRows();

    const auto counted = [](const QByteArray &value) {
        return R"({"platform":{"os":"debian","version":)" + value + R"(},"qtVersion":{"value":"6.4.2"},"viewMode":{"list":0.5}})";
    };
    QTest::newRow("a payload like the library's")
        << QByteArray(R"({"applicationVersion":{"value":"1.4.2"},"compiler":{"type":"GCC","version":"12.2"},)"
                      R"("locale":{"language":"German","region":"Austria"},"opengl":{"type":"GL","version":"4.6"},)"
                      R"("platform":{"os":"debian","version":"12"},"qpa":{"name":"xcb"},"qtVersion":{"value":"6.4.2"},)"
                      R"("screens":[{"width":2560,"height":1440,"devicePixelRatio":1.25},{"width":1920,"height":1080}],)"
                      R"("startCount":{"value":42},"usageTime":{"value":86400},"viewMode0":{"list":{"property":0.75}}})")
        << true;
    QTest::newRow("surrogate pair") << counted(R"("\ud83d\ude00")") << true;
    QTest::newRow("high surrogate before a letter") << counted(R"("\ud800\u0041")") << false;
    QTest::newRow("two high surrogates") << counted(R"("\ud800\ud800")") << false;
    QTest::newRow("lone low surrogate") << counted(R"("\udc00")") << false;
    QTest::newRow("short escape") << counted(R"("\u00")") << false;
    QTest::newRow("byte order mark in a value") << counted("\"\xef\xbb\xbf" "12\"") << true;
    QTest::newRow("byte order mark in a value with an escape") << counted("\"\xef\xbb\xbf\\t12\"") << true;
    QTest::newRow("escaped byte order mark") << counted(R"("\ufeff12")") << true;
    QTest::newRow("byte order mark in keys") << QByteArray("{\"platform\":{\"\xef\xbb\xbfos\":\"a\",\"version\":\"1\"},\"\xef\xbb\xbfqpa\":{\"name\":\"b\"}}") << true;
    QTest::newRow("byte order mark in a key, big integer")
        << QByteArray("{\"startCount\":{\"\xef\xbb\xbfvalue\":3},\"x\":100000000000000000000}") << true;
    QTest::newRow("escaped key") << QByteArray(R"({"pl\u0061tform":{"os":"debi\u0061n"}})") << true;
    QTest::newRow("noncharacter") << counted("\"\xef\xbf\xbe\"") << true;
    QTest::newRow("encoded surrogate") << counted("\"\xed\xa0\x80\"") << false;
    QTest::newRow("beyond U+10FFFF") << counted("\"\xf4\x90\x80\x80\"") << false;
    QTest::newRow("raw tab") << counted("\"a\tb\"") << false;
    QTest::newRow("control and separator escapes") << counted(R"("a\u0000b\u2028c\u001b\u202e")") << true;
    QTest::newRow("largest unsigned 64-bit") << counted("18446744073709551615") << true;
    QTest::newRow("beyond 64 bits in a nested value") << counted(R"({"a":[-9223372036854775809,100000000000000000001]})") << true;
    QTest::newRow("beyond 64 bits, counted") << QByteArray(R"({"startCount":{"value":100000000000000000000}})") << true;
    QTest::newRow("below the least 64-bit") << counted("-9223372036854775809") << true;
    QTest::newRow("least 64-bit") << counted("-9223372036854775808") << true;
    QTest::newRow("beyond double") << counted("1e400") << false;
    QTest::newRow("underflow, counted") << QByteArray(R"({"startCount":{"value":1e-400}})") << true;
    QTest::newRow("underflow, own member") << QByteArray(R"({"platform":{"os":"a"},"x":[1e-400]})") << true;
    QTest::newRow("subnormal") << QByteArray(R"({"platform":{"os":"a"},"x":4.9e-324})") << true;
    QTest::newRow("zero fraction") << counted("0.0") << true;
    QTest::newRow("minus zero fraction") << counted("-0.0") << true;
    QTest::newRow("whole double") << counted("1E2") << true;
    QTest::newRow("fifteen digits") << counted("123456789012345") << true;
    QTest::newRow("sixteen digits") << counted("1234567890123456") << true;
    QTest::newRow("fraction") << counted("0.1") << true;
    QTest::newRow("values of every kind") << QByteArray(R"({"compiler":{"type":true,"version":null},"opengl":{"type":["GL",1.5e300,{"a":"\n"}],)"
                                                        R"("version":{"b":-0,"a":[]}},"qpa":{"name":false},"locale":{"language":"  two\n words "}})")
                                          << true;
    QTest::newRow("repeated members") << QByteArray(R"({"qpa":{"name":"a"},"qpa":{"name":"b","name":"c"},"screens":7,"screens":[{"width":1,"width":2,"height":3},[],"x"]})")
                                      << true;
    QTest::newRow("long value") << counted('"' + QByteArray(300, 'x') + '"') << true;
    QTest::newRow("exact integers in an object") << counted(R"({"a":9007199254740993,"b":-9007199254740993,"c":[18446744073709551615]})") << true;
    // Beyond the size whose parser a connection thread keeps.
    QTest::newRow("large payload") << counted('"' + QByteArray(100 * 1024, 'x') + '"') << true;
    QTest::newRow("large invalid payload") << counted('"' + QByteArray(100 * 1024, 'x') + "\xff\"") << false;
    QTest::newRow("own members only") << QByteArray(R"({"viewMode":{"list":0.5}})") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("array") << QByteArray("[1]") << false;
    QTest::newRow("string") << QByteArray("\"s\"") << false;
    QTest::newRow("empty body") << QByteArray() << false;
    QTest::newRow("two objects") << QByteArray("{}{}") << false;
    QTest::newRow("NUL after the object") << QByteArray("{}\0", 3) << false;
    QTest::newRow("NUL between members") << QByteArray("{\"a\":1\0,\"b\":2}", 14) << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}") << true;
    for (int depth : { 63, 64, 65, 66 }) {
        const QByteArray nested = QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']');
        QTest::addRow("counted member %d deep", depth) << "{\"qpa\":{\"name\":" + nested + "}}" << true;
        QTest::addRow("own member %d deep", depth) << "{\"platform\":{\"os\":\"a\"},\"x\":{\"y\":" + nested + "}}" << true;
    }
}

void tst_Receiver::payloadReadersAgree()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);

    const QDateTime received = QDateTime::currentDateTimeUtc();
    QList<DashboardSummary::Contribution> fast;
    QList<DashboardSummary::Contribution> complete;
    const QByteArray fastProblem = Receiver::payloadProblem(body, received, &fast, Receiver::PayloadReading::Fast);
    const QByteArray completeProblem = Receiver::payloadProblem(body, received, &complete, Receiver::PayloadReading::Complete);
    QCOMPARE(fastProblem, completeProblem);
    QCOMPARE(fastProblem.isNull(), valid);
    QCOMPARE(Receiver::payloadProblem(body, received, nullptr).isNull(), valid);
    if (!valid)
        return;
    QCOMPARE(fast, complete);
    QCOMPARE(fast, DashboardSummary::contributions(received, QJsonDocument::fromJson(body).object()));
}

void tst_Receiver::framingByTheRules_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stored");

    const QByteArray path = "/receiver/submit/org.example.app";
    QTest::newRow("absolute form") << QByteArray("POST http://receiver.example:8080" + path + " HTTP/1.1\r\nHost: other\r\n"
                                                 "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                                   << 200 << true;
    QTest::newRow("one empty line first") << QByteArray("\r\nGET " + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
                                          << 200 << false;
    QTest::newRow("HTTP/1.0") << QByteArray("GET " + path + " HTTP/1.0\r\n\r\n") << 200 << false;
    QTest::newRow("IPv6 Host") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: [::1]:80\r\nConnection: close\r\n\r\n")
                               << 200 << false;
    QTest::newRow("product id at its limit") << post("/receiver/submit/" + QByteArray(255, 'p'), "{}") << 200 << true;
    QTest::newRow("product id too long") << post("/receiver/submit/" + QByteArray(256, 'p'), "{}") << 400 << false;
    QTest::newRow("product id too long in UTF-8") << post("/receiver/submit/" + QByteArray(128, 'p') + QByteArray("%C3%A5").repeated(64), "{}")
                                                  << 400 << false;
}

void tst_Receiver::framingByTheRules()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, stored);

    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray answer = receiver.exchange(request);
    QCOMPARE(statusOf(answer), status);
    static const QRegularExpression httpDate(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                                           "[A-Z][a-z][a-z] \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));
    QVERIFY2(httpDate.match(QString::fromLatin1(headerOf(answer, "Date"))).hasMatch(), headerOf(answer, "Date").constData());
    QCOMPARE(receiver.list().count("\n#") + receiver.list().startsWith('#'), int(stored));
}

void tst_Receiver::keepsAliveAndPipelines()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray path = "/receiver/submit/org.example.app";
    // Four requests in one write: each answered in order on the one connection.
    const QByteArray requests = get(path) + post(path, "{\"n\":1}") + "HEAD " + path + " HTTP/1.1\r\nHost: h\r\n\r\n"
        + "POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Type: application/json\r\nContent-Length: 7\r\n"
          "Connection: close\r\n\r\n{\"n\":2}";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, receiver.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(requests);
    QByteArray answers;
    QDeadlineTimer deadline(10000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answers += socket.readAll();
    }
    answers += socket.readAll();
    // The server closed after the last one, as asked.
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(answers.count("HTTP/1.1 200 OK\r\n"), 4);
    QCOMPARE(answers.count("Connection: keep-alive\r\n"), 3);
    QVERIFY(answers.endsWith("Connection: close\r\n\r\n{}"));
    // The HEAD answer says the length of the body it leaves out.
    const qsizetype head = answers.indexOf("HTTP/1.1 200 OK\r\n", answers.indexOf("HTTP/1.1 200 OK\r\n", 1) + 1);
    const qsizetype last = answers.lastIndexOf("HTTP/1.1 200 OK\r\n");
    const QByteArray headAnswer = answers.mid(head, last - head);
    QVERIFY2(headAnswer.contains("Content-Length: 2\r\n") && headAnswer.endsWith("\r\n\r\n"), headAnswer.constData());
    const QByteArray listed = receiver.list();
    QVERIFY2(listed.contains("{\"n\":1}") && listed.contains("{\"n\":2}"), listed.constData());

    // A connection serves a bounded number of requests, then says it closes.
    QByteArray many;
    for (int i = 0; i < 1001; ++i)
        many += get(path);
    const QByteArray bounded1000 = receiver.exchange(many, QHostAddress(), 1001);
    QCOMPARE(bounded1000.count("HTTP/1.1 200 OK\r\n"), 1000);
    QCOMPARE(bounded1000.count("Connection: close\r\n"), 1);
    QVERIFY(bounded1000.endsWith("Connection: close\r\n\r\n{}"));

    // A connection left idle after its answer is closed at the timeout.
    ReceiverProcess bounded;
    QVERIFY(bounded.start({ QStringLiteral("--timeout"), QStringLiteral("1") }));
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, bounded.port());
    QVERIFY(idle.waitForConnected(5000));
    idle.write(get(path));
    QByteArray answer;
    while (completeAnswers(answer, false) == 0 && idle.waitForReadyRead(5000))
        answer += idle.readAll();
    QCOMPARE(headerOf(answer, "Connection"), QByteArray("keep-alive"));
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 15000);
}

// What a client sends while its submission waits for the commit is read
// ahead: the next request split at every byte across the reads, and more
// pipelined than is read ahead, each answered in order and stored once.
void tst_Receiver::readsOnWhileASubmissionWaits()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray path = "/receiver/submit/org.example.app";
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QHostAddress::LocalHost, receiver.port());
    QVERIFY(socket.waitForConnected(5000));
    const qsizetype splits = post(path, "{\"split\":\"b000\"}").size();
    for (qsizetype at = 0; at <= splits; ++at) {
        const QByteArray number = QByteArray::number(at).rightJustified(3, '0');
        const QByteArray second = post(path, "{\"split\":\"b" + number + "\"}");
        // Three writes: the first request's commit runs while the rest comes.
        socket.write(post(path, "{\"split\":\"a" + number + "\"}"));
        socket.waitForBytesWritten(5000);
        socket.write(second.left(at));
        socket.waitForBytesWritten(5000);
        socket.write(second.mid(at));
        QByteArray answers;
        QVERIFY2(readAnswers(socket, &answers, 2), answers.constData());
        QCOMPARE(answers.count("HTTP/1.1 200 OK\r\n"), 2);
    }
    const QByteArray listed = receiver.list({ QStringLiteral("--limit"), QStringLiteral("1000") });
    QCOMPARE(listed.count("{\"split\":\"a"), splits + 1);
    QCOMPARE(listed.count("{\"split\":\"b"), splits + 1);

    // About 200 KiB at once, past what is read ahead of a waiting request.
    QByteArray pipelined;
    constexpr int many = 100;
    for (int i = 0; i < many; ++i)
        pipelined += post(path, "{\"pipelined\":" + QByteArray::number(i) + ",\"pad\":\"" + QByteArray(2000, 'p') + "\"}");
    socket.write(pipelined);
    QByteArray answers;
    QVERIFY(readAnswers(socket, &answers, many));
    QCOMPARE(answers.count("HTTP/1.1 200 OK\r\n"), many);
    QCOMPARE(receiver.list({ QStringLiteral("--limit"), QStringLiteral("1000") }).count("{\"pipelined\":"), many);
}

// A client that sends its request a byte at a time holds up no one on its
// thread: every answer of a client beside it comes while it is still sending.
void tst_Receiver::servesAFastClientBesideASlowOne()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--threads"), QStringLiteral("1") }));
    const QByteArray path = "/receiver/submit/org.example.app";
    QTcpSocket slow;
    QTcpSocket fast;
    for (QTcpSocket *socket : { &slow, &fast }) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(socket->waitForConnected(5000));
    }
    const QByteArray slowRequest = post(path, "{\"slow\":true}");
    for (qsizetype i = 0; i < slowRequest.size(); ++i) {
        slow.write(slowRequest.mid(i, 1));
        QVERIFY(slow.waitForBytesWritten(5000));
        if (i + 1 == slowRequest.size())
            break;
        fast.write(post(path, "{\"fast\":" + QByteArray::number(i) + "}"));
        QByteArray answer;
        QVERIFY(readAnswers(fast, &answer, 1));
        QCOMPARE(statusOf(answer), 200);
        QVERIFY(slow.bytesAvailable() == 0 && !slow.waitForReadyRead(0));
    }
    QByteArray answer;
    QVERIFY(readAnswers(slow, &answer, 1));
    QCOMPARE(statusOf(answer), 200);
    const QByteArray listed = receiver.list({ QStringLiteral("--limit"), QStringLiteral("1000") });
    QCOMPARE(listed.count("{\"fast\":"), slowRequest.size() - 1);
    QVERIFY(listed.contains("{\"slow\":true}"));
}

void tst_Receiver::waitsForContinue()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray body = "{\"continued\":true}";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, receiver.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST /receiver/submit/org.example.app HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
                 "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    QByteArray interim;
    QDeadlineTimer deadline(5000);
    while (!interim.contains("\r\n\r\n") && socket.waitForReadyRead(int(deadline.remainingTime())))
        interim += socket.readAll();
    QCOMPARE(interim, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    socket.write(body);
    QByteArray answer;
    while (completeAnswers(answer, false) == 0 && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    QCOMPARE(statusOf(answer), 200);
    QVERIFY(receiver.list().contains(body));

    // A request refused whatever its body gets its final answer at once.
    const QByteArray refused = receiver.exchange(
        "POST /receiver/submit/org.example.app HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
        "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\n");
    QCOMPARE(statusOf(refused), 415);
    QCOMPARE(headerOf(refused, "Connection"), QByteArray("close"));
}

void tst_Receiver::answersHalfClosedClients()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray path = "/receiver/submit/org.example.app";
    for (int i = 0; i < 20; ++i) {
        const QByteArray answer = halfClosedExchange(receiver.port(), post(path, "{\"half\":" + QByteArray::number(i) + "}"));
        QCOMPARE(statusOf(answer), 200);
    }
    QCOMPARE(receiver.list().count("{\"half\":"), 20);
    // Requests pipelined before the half-close are all answered, in order, and errors too.
    const QByteArray three = halfClosedExchange(
        receiver.port(), post(path, "{\"half\":\"a\"}") + get(path) + post(path, "{\"half\":\"b\"}"));
    QCOMPARE(three.count("HTTP/1.1 200 OK\r\n"), 3);
    QVERIFY(receiver.list().contains("{\"half\":\"a\"}") && receiver.list().contains("{\"half\":\"b\"}"));
    QCOMPARE(statusOf(halfClosedExchange(receiver.port(), "GET " + path + " HTTP/1.1\r\n\r\n")), 400);
}

void tst_Receiver::storesOncePerIdempotencyKey()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    QVERIFY(receiver.start());
    const QByteArray path = "/receiver/submit/org.example.app";
    auto keyed = [](const QByteArray &target, const QByteArray &key, const QByteArray &body) {
        QByteArray request = post(target, body);
        request.replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1\r\nIdempotency-Key: " + key + "\r\n");
        return request;
    };
    const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // A retry after an answer, a resend on a half-closed connection and a
    // pipelined repeat: one row.
    QCOMPARE(statusOf(receiver.exchange(keyed(path, key, "{\"try\":1}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(keyed(path, key, "{\"try\":1}"))), 200);
    QCOMPARE(statusOf(halfClosedExchange(receiver.port(), keyed(path, key, "{\"try\":1}"))), 200);
    const QByteArray other = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QCOMPARE(receiver.exchange(keyed(path, other, "{\"try\":2}") + keyed(path, other, "{\"try\":2}"), QHostAddress(), 2)
                 .count("HTTP/1.1 200 OK\r\n"), 2);
    // Concurrent copies on their own connections.
    const QByteArray third = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 6; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    for (const auto &socket : sockets)
        socket->write(keyed(path, third, "{\"try\":3}"));
    for (const auto &socket : sockets) {
        QByteArray answer;
        while (completeAnswers(answer, false) == 0 && socket->waitForReadyRead(5000))
            answer += socket->readAll();
        QCOMPARE(statusOf(answer), 200);
    }
    sockets.clear();
    // The same key for another product, and clients without a key, are stored as before.
    QCOMPARE(statusOf(receiver.exchange(keyed("/receiver/submit/org.example.other", key, "{\"try\":4}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(post(path, "{\"try\":5}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(post(path, "{\"try\":5}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(keyed(path, QByteArray(201, 'k'), "{}"))), 400);

    const QByteArray listed = receiver.list();
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(listed.count("{\"try\":" + QByteArray::number(i) + "}"), 1);
    QCOMPARE(listed.count("{\"try\":5}"), 2);
}

void tst_Receiver::exports()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/org.example.a", "{\"a\":\"x,\\\"y\\\"\"}"))), 200);
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/org.example.b", "{\n\"b\": 100000000000000000000\n}\n"))), 200);

    const QList<QByteArray> lines = receiver.exportAs(QStringLiteral("ndjson")).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).isEmpty());
    for (const QByteArray &line : lines.mid(0, 2)) {
        QJsonParseError error;
        QJsonDocument::fromJson(line, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
    QVERIFY2(lines.at(0).startsWith("{\"id\":1,\"product\":\"org.example.a\",\"received\":\"") && lines.at(0).endsWith(",\"payload\":{\"a\":\"x,\\\"y\\\"\"}}"),
             lines.at(0).constData());
    QVERIFY2(lines.at(1).endsWith(",\"payload\":{ \"b\": 100000000000000000000 }}"), lines.at(1).constData());

    const QList<QByteArray> rows = receiver.exportAs(QStringLiteral("csv"), { QStringLiteral("--product"), QStringLiteral("org.example.a") }).split('\n');
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), QByteArray("id,product,received,payload\r"));
    QVERIFY2(rows.at(1).startsWith("1,org.example.a,") && rows.at(1).endsWith(",\"{\"\"a\"\":\"\"x,\\\"\"y\\\"\"\"\"}\"\r"),
             rows.at(1).constData());
}

void tst_Receiver::keepsDays()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    {
        // Rows of an older receiver, some of them past the days kept.
        DirectDatabase db(receiver.database());
        QVERIFY(db.exec(backend == QLatin1String("sqlite")
                            ? QStringLiteral("CREATE TABLE submissions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                             " product TEXT NOT NULL, received TEXT NOT NULL, payload BLOB NOT NULL)")
                            : QStringLiteral("CREATE TABLE submissions (id BIGSERIAL PRIMARY KEY,"
                                             " product TEXT NOT NULL, received TEXT NOT NULL, payload BYTEA NOT NULL)")));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const int age : { 45, 40, 10 }) {
            QVERIFY(db.exec(QStringLiteral("INSERT INTO submissions (product, received, payload) VALUES (?, ?, ?)"),
                            { age == 40 ? QStringLiteral("org.example.gone") : QStringLiteral("org.example.app"),
                              now.addDays(-age).toString(Qt::ISODateWithMs),
                              QByteArray("{\"age\":") + QByteArray::number(age) + '}' }));
        }
    }
    QVERIFY(receiver.start({ QStringLiteral("--keep-days"), QStringLiteral("30") }));
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.list().contains("{\"age\":45}"), 10000);
    QVERIFY(receiver.list().contains("{\"age\":10}"));
    QVERIFY(!receiver.list().contains("{\"age\":40}"));
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/org.example.app", "{\"age\":0}"))), 200);
    QVERIFY(receiver.list().contains("{\"age\":0}"));
    // What was removed was taken out of the counts, and a product left
    // without submissions is gone from them.
    DirectDatabase db(receiver.database());
    const QString differences = countsDisagreeWithRows(db);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
    QCOMPARE(db.rows(QStringLiteral("SELECT product FROM product_totals")), QList<QStringList>{ { QStringLiteral("org.example.app") } });
}

// A database of the last schema keeps its rows and the counts it had.
void tst_Receiver::upgradesKeepingCounts()
{
    QFETCH(QString, backend);
    ReceiverProcess receiver(databaseFor(backend));
    const bool sqlite = backend == QLatin1String("sqlite");
    {
        DirectDatabase db(receiver.database());
        const QString product = QStringLiteral("org.example.kept");
        const QString received = QStringLiteral("2025-06-01T10:00:00.000Z");
        const QStringList statements{
            sqlite ? QStringLiteral("CREATE TABLE submissions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                    " product TEXT NOT NULL, received TEXT NOT NULL, payload BLOB NOT NULL, idempotency_key TEXT)")
                   : QStringLiteral("CREATE TABLE submissions (id BIGSERIAL PRIMARY KEY,"
                                    " product TEXT NOT NULL, received TEXT NOT NULL, payload BYTEA NOT NULL, idempotency_key TEXT)"),
            QStringLiteral("CREATE INDEX submissions_product ON submissions (product, id)"),
            QStringLiteral("CREATE UNIQUE INDEX submissions_idempotency_key ON submissions (product, idempotency_key)"),
            QStringLiteral("CREATE TABLE product_totals (product TEXT PRIMARY KEY, submissions BIGINT NOT NULL,"
                           " latest BIGINT NOT NULL, first_received TEXT NOT NULL, last_received TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE summary_counts (product TEXT NOT NULL, facet TEXT NOT NULL, value TEXT NOT NULL,"
                           " occurrences BIGINT NOT NULL, PRIMARY KEY (product, facet, value))"),
            QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO schema_version (version) VALUES (1), (2), (3), (4)"),
        };
        for (const QString &statement : statements)
            QVERIFY(db.exec(statement));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO submissions (product, received, payload, idempotency_key) VALUES (?, ?, ?, ?)"),
                        { product, received, QByteArray(R"({"platform":{"os":"debian","version":"12"}})"), QStringLiteral("k1") }));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO product_totals VALUES (?, 1, 1, ?, ?)"), { product, received, received }));
        for (const auto &[facet, value] : { std::pair{ "day", "2025-06-01" }, std::pair{ "mode", "BasicSystemInformation" },
                                            std::pair{ "reported", "platform" }, std::pair{ "platform", "debian 12" } })
            QVERIFY(db.exec(QStringLiteral("INSERT INTO summary_counts VALUES (?, ?, ?, 1)"),
                            { product, QLatin1String(facet), QLatin1String(value) }));
    }
    QVERIFY(receiver.start());
    // Long enough to be compressed, and taken back byte for byte.
    QByteArray large = R"({"platform":{"os":"debian","version":"12"},"text":")";
    for (int i = 0; large.size() < 6000; ++i)
        large += QByteArray::number(i * 7919 % 10007) + "\\u00e9 ";
    large += "\"}";
    QCOMPARE(statusOf(receiver.exchange(post("/receiver/submit/org.example.kept", large))), 200);
    QVERIFY(bodyOf(receiver.exchange(get("/api/products/org.example.kept/submissions"))).contains(",\"payload\":" + large + '}'));
    const QJsonObject summary =
        QJsonDocument::fromJson(bodyOf(receiver.exchange(get("/api/products/org.example.kept/summary")))).object();
    QCOMPARE(summary.value(QLatin1String("submissions")).toInt(), 2);
    QCOMPARE(summary.value(QLatin1String("firstReceived")).toString(), QStringLiteral("2025-06-01T10:00:00.000Z"));
    QCOMPARE(summary.value(QLatin1String("fields")).toArray().at(0)[QLatin1String("values")].toArray(),
             (QJsonArray{ QJsonObject{ { QStringLiteral("value"), QStringLiteral("debian 12") }, { QStringLiteral("count"), 2 } } }));
    receiver.stop();
    DirectDatabase db(receiver.database());
    const QString differences = countsDisagreeWithRows(db);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
    QCOMPARE(db.rows(QStringLiteral("SELECT MAX(version) FROM schema_version")), QList<QStringList>{ { QStringLiteral("7") } });
    if (!sqlite)
        QCOMPARE(db.rows(QStringLiteral("SELECT pg_column_compression(payload) FROM submissions ORDER BY id")),
                 (QList<QStringList>{ { QString() }, { QStringLiteral("lz4") } }));
}

void tst_Receiver::dashboardPagesStayBounded()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    const QByteArray path = "/receiver/submit/org.example.large";
    const QByteArray large = "{\"blob\":\"" + QByteArray(1000 * 1000, 'x') + "\"}";
    for (int i = 0; i < 12; ++i)
        QCOMPARE(statusOf(receiver.exchange(post(path, large))), 200);

    // A page of large submissions stops at a bound and says where to go on.
    const QByteArray page = receiver.exchange(get("/api/products/org.example.large/submissions?limit=200"));
    QCOMPARE(statusOf(page), 200);
    const QJsonObject object = QJsonDocument::fromJson(bodyOf(page)).object();
    const qsizetype shown = object.value(QLatin1String("submissions")).toArray().size();
    QVERIFY2(shown >= 1 && shown < 12, QByteArray::number(shown).constData());
    QVERIFY(object.value(QLatin1String("next")).isDouble());
    QVERIFY(page.size() < 16 * 1024 * 1024);

    // Clients that ask for such pages again and again and never read them
    // hold up neither submissions nor the dashboard, and their answers do
    // not pile up in the receiver.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 6; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(1);
        socket->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(get("/api/products/org.example.large/submissions?limit=200").repeated(100));
        QVERIFY(socket->waitForBytesWritten(5000));
        idle.push_back(std::move(socket));
    }
    const QHostAddress other(QStringLiteral("127.0.0.4"));
    QCOMPARE(statusOf(receiver.exchange(post(path, "{\"small\":true}"), other)), 200);
    // The dashboard takes its requests in turn, so by the last of these it
    // has answered every page the idle clients could have had by now.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(statusOf(receiver.exchange(get("/api/products"), other)), 200);
    // Six answers of a few MiB each wait at most, beside what the receiver
    // needs anyway (more under the address sanitizer); a hundred pages a
    // client would take gigabytes.
    QVERIFY2(receiver.residentKiB() < 640 * 1024, QByteArray::number(receiver.residentKiB()).constData());
}

void tst_Receiver::limitsConnectionsPerClient()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--timeout"), QStringLiteral("2") }));
    // One client holds many connections open, sending a byte now and then.
    const QHostAddress slowClient(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QVERIFY(socket->bind(slowClient));
        socket->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("POST /receiver/submit/a.b HTTP/1.1\r\nHo");
        slow.push_back(std::move(socket));
    }
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, this, [&slow] {
        for (const auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("s");
        }
    });
    trickle.start(200);
    QElapsedTimer elapsed;
    elapsed.start();

    // Everyone else is still served, from their own addresses.
    for (int i = 0; i < 10; ++i) {
        const QByteArray answer = receiver.exchange(get("/receiver/submit/a.b"),
                                                    QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i % 3)));
        QCOMPARE(statusOf(answer), 200);
    }
    // Trickling keeps no connection past its deadline.
    QTest::qWait(1000);
    // Past eight connections the slow client was turned away at once, and the
    // ones it kept get a timeout at the deadline.
    QHash<int, int> statuses;
    for (const auto &socket : slow) {
        QByteArray answer;
        while (socket->state() == QAbstractSocket::ConnectedState && elapsed.elapsed() < 8000) {
            socket->waitForReadyRead(100);
            answer += socket->readAll();
        }
        answer += socket->readAll();
        ++statuses[statusOf(answer)];
        if (statusOf(answer) == 503)
            QCOMPARE(headerOf(answer, "Connection"), QByteArray("close"));
    }
    QVERIFY2(elapsed.elapsed() < 4000, QByteArray::number(elapsed.elapsed()).constData());
    QCOMPARE(statuses.value(503), 12);
    QCOMPARE(statuses.value(408), 8);
}

void tst_Receiver::waitsWhenOutOfDescriptors()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    QCOMPARE(statusOf(receiver.exchange(get("/receiver/submit/a.b"))), 200);
    // Room for two more descriptors than the receiver has open now.
    const pid_t pid = pid_t(receiver.processId());
    const int open = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    const rlimit limit{ rlim_t(open + 2), rlim_t(open + 2) };
    QVERIFY2(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0, std::strerror(errno));

    // Two connections take what is left; the others wait in the backlog.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(socket->waitForConnected(5000));
        clients.push_back(std::move(socket));
    }
    QTest::qWait(200);
    const qint64 before = receiver.cpuTicks();
    QTest::qWait(1000);
    const qint64 used = receiver.cpuTicks() - before;
    // A thread asking for a connection again and again would use all of that second.
    QVERIFY2(used < ::sysconf(_SC_CLK_TCK) / 4, QByteArray::number(used).constData());
    QVERIFY(receiver.isRunning());

    // Once connections close, the receiver serves again.
    clients.clear();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(receiver.exchange(get("/receiver/submit/a.b"))), 200, 10000);
}

void tst_Receiver::cutsOffClientsThatDoNotRead()
{
    // Answers far larger than the socket buffers.
    QTemporaryDir directory;
    QByteArray surveys = "[";
    for (int i = 0; i < 100000; ++i)
        surveys += (i ? ",\n" : "") + survey(QUuid::createUuid().toByteArray());
    surveys += "]";
    ReceiverProcess receiver;
    // Four seconds hold the slots long enough to look while they are held,
    // on two cores under the sanitizers too.
    QVERIFY(receiver.start({ QStringLiteral("--timeout"), QStringLiteral("4"), QStringLiteral("--surveys"),
                             QString::fromLocal8Bit(surveysFile(directory, surveys)) }));

    const QHostAddress client(QStringLiteral("127.0.0.3"));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 8; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(1);
        QVERIFY(socket->bind(client));
        socket->connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(post("/receiver/submit/a.b", "{}"));
        QVERIFY(socket->waitForBytesWritten(5000));
        idle.push_back(std::move(socket));
    }
    // While they hold their answers, the same address gets no more...
    QCOMPARE(statusOf(receiver.exchange(get("/receiver/submit/a.b"), client)), 503);
    // ... until the deadline has cut them off.
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(receiver.exchange(get("/receiver/submit/a.b"), client)), 200, 30000);
}

void tst_Receiver::turnedAwayClientsSeeNoReset()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start());
    QProcess ab;
    ab.setProcessChannelMode(QProcess::MergedChannels);
    ab.start(QStringLiteral("ab"), { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("400"),
                                     QStringLiteral("-c"), QStringLiteral("100"), QStringLiteral("-s"),
                                     QStringLiteral("10"), receiver.url(QStringLiteral("/receiver/submit/a.b")).toString() });
    QVERIFY(ab.waitForFinished(60000));
    const QByteArray report = ab.readAll();
    QVERIFY2(ab.exitCode() == 0, report.constData());
    QVERIFY2(report.contains("Complete requests:      400"), report.constData());
    QVERIFY(receiver.isRunning());
}

void tst_Receiver::answersWithSurveys()
{
    QTemporaryDir directory;
    const QJsonArray surveys{
        QJsonObject{ { QStringLiteral("uuid"), QStringLiteral("{11111111-2222-3333-4444-555555555555}") },
                     { QStringLiteral("url"), QStringLiteral("https://example.org/survey") },
                     { QStringLiteral("target"), QStringLiteral("startCount.value > 3") } },
    };
    QFile file(directory.filePath(QStringLiteral("surveys.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(surveys).toJson());
    file.close();

    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--surveys"), file.fileName() }));
    const QByteArray answer = receiver.exchange(post("/receiver/submit/a.b", "{}"));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(QJsonDocument::fromJson(bodyOf(answer)).object(),
             QJsonObject({ { QStringLiteral("surveys"), surveys } }));
}

void tst_Receiver::refusesBadSurveys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("messages");

    const QByteArray good = survey(uuidA, "startCount.value > 3");
    QTest::newRow("no uuid") << QByteArray("[" + good + ", {\"url\": \"https://example.org/x\"}]")
                             << QByteArrayList{ "survey 2 ", "\"uuid\"" };
    QTest::newRow("bad uuid") << QByteArray("[{\"uuid\": \"nope\", \"url\": \"https://example.org/x\"}]")
                              << QByteArrayList{ "survey 1 (nope)", "\"uuid\"" };
    QTest::newRow("no url") << QByteArray("[" + good + ", {\"uuid\": \"" + uuidB + "\"}]")
                            << QByteArrayList{ "survey 2 (" + uuidB + ")", "\"url\"" };
    QTest::newRow("target does not parse") << QByteArray("[" + good + ", " + survey(uuidB, "startCount.value >") + "]")
                                           << QByteArrayList{ "survey 2 (" + uuidB + ")", "does not parse", "syntax error" };
    QTest::newRow("unexpected character") << QByteArray("[" + survey(uuidB, "a.x = 1") + "]")
                                          << QByteArrayList{ "survey 1 (", "unexpected character: =", "syntax error" };
    QTest::newRow("target not a string") << QByteArray("[{\"uuid\": \"" + uuidB + "\", \"url\": \"https://e.org\", \"target\": 3}]")
                                         << QByteArrayList{ "survey 1 (", "\"target\"" };
    QTest::newRow("duplicate uuid") << QByteArray("[" + good + ", " + survey(QByteArray(uuidA).toUpper().mid(1, 36)) + "]")
                                    << QByteArrayList{ "survey 2 (", "repeats the \"uuid\" of survey 1" };
    QTest::newRow("not an object") << QByteArray("[" + good + ", 7]") << QByteArrayList{ "survey 2 ", "not a JSON object" };
}

void tst_Receiver::refusesBadSurveys()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, messages);
    QTemporaryDir directory;
    const QString file = QString::fromLocal8Bit(surveysFile(directory, content));

    for (const QString &option : { QStringLiteral("--surveys"), QStringLiteral("--check-surveys") }) {
        QProcess process;
        process.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                      { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                        directory.filePath(QStringLiteral("s.sqlite")), option, file });
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 1);
        // Nothing announced: no port, no parser chatter.
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QByteArray error = process.readAllStandardError();
        QVERIFY2(error.startsWith("ambrix-receiver: " + file.toLocal8Bit() + ": "), error.constData());
        for (const QByteArray &message : messages)
            QVERIFY2(error.contains(message), error.constData());
    }
}

void tst_Receiver::checksSurveysAgainstSample()
{
    QTemporaryDir directory;
    const QString file = QString::fromLocal8Bit(surveysFile(directory,
        "[" + survey(uuidA, "startCount.value >= 5 && screens[0].dpi == 96") + ", "
            + survey(uuidB, "platform.os == \\\"windows\\\"") + ", "
            + survey("{00000000-0000-0000-0000-00000000000c}") + "]"));
    const QString sample = QString::fromLocal8Bit(surveysFile(directory,
        "{\"startCount\": {\"value\": 7}, \"screens\": [{\"dpi\": 96}], \"platform\": {\"os\": \"linux\"}}",
        QStringLiteral("sample.json")));

    QProcess process;
    process.start(QStringLiteral(AMBRIX_RECEIVER_PATH), { QStringLiteral("--check-surveys"), file });
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), file.toLocal8Bit() + ": 3 surveys, all sound\n");

    process.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                  { QStringLiteral("--check-surveys"), file, QStringLiteral("--sample"), sample });
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), "survey 1 (" + uuidA + "): target holds: startCount.value >= 5 && screens[0].dpi == 96");
    QCOMPARE(lines.at(1), "survey 2 (" + uuidB + "): target does not hold: platform.os == \"windows\"");
    QCOMPARE(lines.at(2), QByteArray("survey 3 ({00000000-0000-0000-0000-00000000000c}): for every installation"));

    process.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                  { QStringLiteral("--check-surveys"), file, QStringLiteral("--sample"), file });
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("must hold a payload"));
}

void tst_Receiver::reloadsSurveysOnHangup()
{
    QTemporaryDir directory;
    const QString file = QString::fromLocal8Bit(surveysFile(directory, "[" + survey(uuidA) + "]"));
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--surveys"), file }, true));
    auto announced = [&receiver] {
        const QJsonArray surveys = QJsonDocument::fromJson(bodyOf(receiver.exchange(post("/receiver/submit/a.b", "{}"))))
                                       .object().value(QLatin1String("surveys")).toArray();
        QByteArrayList uuids;
        for (const QJsonValue &value : surveys)
            uuids.append(value.toObject().value(QLatin1String("uuid")).toString().toLatin1());
        return uuids;
    };
    QCOMPARE(announced(), QByteArrayList{ uuidA });

    surveysFile(directory, "[" + survey(uuidA) + ", " + survey(uuidB, "startCount.value > 1") + "]");
    receiver.signal(SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.log().contains("reloaded 2 surveys"), 5000);
    QCOMPARE(announced(), (QByteArrayList{ uuidA, uuidB }));

    surveysFile(directory, "[" + survey(uuidB, "startCount.value >") + "]");
    receiver.signal(SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.log().contains("keeping the surveys announced so far"), 5000);
    QVERIFY(receiver.log().contains("syntax error"));
    QCOMPARE(announced(), (QByteArrayList{ uuidA, uuidB }));
    QVERIFY(receiver.isRunning());
}

void tst_Receiver::failWith()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--fail-with"), QStringLiteral("503"),
                             QStringLiteral("--retry-after"), QStringLiteral("120") }));
    for (const QByteArray &request : { get("/receiver/submit/a.b"), post("/receiver/submit/a.b", "{}") }) {
        const QByteArray answer = receiver.exchange(request);
        QCOMPARE(statusOf(answer), 503);
        QCOMPARE(headerOf(answer, "Retry-After"), QByteArray("120"));
    }
    QCOMPARE(receiver.list(), QByteArray());
}

void tst_Receiver::redirectChain()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--redirects"), QStringLiteral("2") }));
    for (const QByteArray &method : { QByteArray("GET"), QByteArray("POST") }) {
        QByteArray path = "/receiver/submit/a.b";
        for (int hop = 1; hop <= 2; ++hop) {
            const QByteArray answer = receiver.exchange(method == "GET" ? get(path) : post(path, "{}"));
            QCOMPARE(statusOf(answer), 307);
            path = headerOf(answer, "Location");
            QCOMPARE(path, "/receiver/submit/a.b?redirect=" + method + '-' + QByteArray::number(hop));
        }
        QCOMPARE(statusOf(receiver.exchange(method == "GET" ? get(path) : post(path, "{}"))), 200);
    }
    QVERIFY(receiver.list().startsWith("#1 "));
    QVERIFY(!receiver.list().contains("#2 "));
}

void tst_Receiver::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("surveysFile");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("missing surveys file") << QStringList{ QStringLiteral("--surveys"), QStringLiteral("/nonexistent/s.json") } << QByteArray() << 1;
    QTest::newRow("surveys not JSON") << QStringList{ QStringLiteral("--surveys") } << QByteArray("[{") << 1;
    QTest::newRow("surveys not an array") << QStringList{ QStringLiteral("--surveys") } << QByteArray("{\"surveys\": []}") << 1;
    QTest::newRow("sample without check") << QStringList{ QStringLiteral("--sample"), QStringLiteral("p.json") } << QByteArray() << 2;
    QTest::newRow("limit without list") << QStringList{ QStringLiteral("--limit"), QStringLiteral("3") } << QByteArray() << 2;
    QTest::newRow("negative limit") << QStringList{ QStringLiteral("--list"), QStringLiteral("--limit=-1") } << QByteArray() << 2;
    QTest::newRow("zero timeout") << QStringList{ QStringLiteral("--timeout"), QStringLiteral("0") } << QByteArray() << 2;
    QTest::newRow("no per-address connection") << QStringList{ QStringLiteral("--max-connections-per-address"), QStringLiteral("0") } << QByteArray() << 2;
    QTest::newRow("missing password file") << QStringList{ QStringLiteral("--db-password-file"), QStringLiteral("/nonexistent/pw") } << QByteArray() << 1;
    QTest::newRow("success as failure") << QStringList{ QStringLiteral("--fail-with"), QStringLiteral("200") } << QByteArray() << 2;
    QTest::newRow("port out of range") << QStringList{ QStringLiteral("--port"), QStringLiteral("70000") } << QByteArray() << 2;
    QTest::newRow("bind to a name") << QStringList{ QStringLiteral("--bind"), QStringLiteral("example.org") } << QByteArray() << 2;
    QTest::newRow("stray argument") << QStringList{ QStringLiteral("extra") } << QByteArray() << 2;
    QTest::newRow("empty dashboard token") << QStringList{ QStringLiteral("--dashboard-token"), QString() } << QByteArray() << 2;
    QTest::newRow("missing dashboard token file") << QStringList{ QStringLiteral("--dashboard-token-file"), QStringLiteral("/nonexistent/token") } << QByteArray() << 1;
    QTest::newRow("two dashboard tokens") << QStringList{ QStringLiteral("--dashboard-token"), QStringLiteral("a"), QStringLiteral("--dashboard-token-file"), QStringLiteral("/nonexistent/token") } << QByteArray() << 2;
}

void tst_Receiver::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, surveysFile);
    QFETCH(int, exitCode);

    QTemporaryDir directory;
    if (!surveysFile.isNull()) {
        QFile file(directory.filePath(QStringLiteral("surveys.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(surveysFile);
        arguments.append(file.fileName());
    }
    QProcess process;
    process.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                  QStringList{ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                               directory.filePath(QStringLiteral("s.sqlite")) }
                      + arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().startsWith("ambrix-receiver: "));
}

void tst_Receiver::endToEnd()
{
    ReceiverProcess receiver;
    QVERIFY(receiver.start({ QStringLiteral("--base-path"), QStringLiteral("/api") }));

    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.endtoend"));
    provider.addDataSource(new LayoutSource);
    provider.setTelemetryMode(Provider::BasicUsageStatistics);
    provider.setFeedbackServer(receiver.url(QStringLiteral("/api")));
    const QByteArray payload = AmbrixTest::payloadOf(provider, Provider::BasicUsageStatistics);

    const QDir audit(AmbrixTest::auditDirectory());
    provider.submit();
    QTRY_COMPARE_WITH_TIMEOUT(audit.entryList(QDir::Files).size(), 1, 10000);

    const QByteArray listed = receiver.list();
    QVERIFY2(listed.startsWith("#1 ") && listed.contains(" org.example.endtoend\n"), listed.constData());
    QVERIFY(!listed.contains("#2 "));
    QByteArray expected = payload;
    while (expected.endsWith('\n'))
        expected.chop(1);
    QVERIFY2(listed.contains("\n" + expected + "\n"), listed.constData());

    QFile record(audit.filePath(audit.entryList(QDir::Files).first()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QJsonObject layout = QJsonDocument::fromJson(record.readAll()).object().value(QLatin1String("layout")).toObject();
    QCOMPARE(layout.value(QLatin1String("telemetryMode")).toString(), QStringLiteral("BasicUsageStatistics"));
}

QTEST_GUILESS_MAIN(tst_Receiver)

#include "tst_receiver.moc"
