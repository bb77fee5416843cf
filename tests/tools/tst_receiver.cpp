// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "httprequest_p.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using namespace Ambrix;

namespace {

// The real ambrix-receiver, on a free loopback port with a database of its own.
class ReceiverProcess
{
public:
    bool start(const QStringList &arguments = {})
    {
        m_process.setProgram(QStringLiteral(AMBRIX_RECEIVER_PATH));
        m_process.setArguments(QStringList{ QStringLiteral("--port"), QStringLiteral("0"),
                                            QStringLiteral("--db"), databaseFile() }
                               + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        bool ok = false;
        m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
        return ok && m_port != 0;
    }

    ~ReceiverProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QString databaseFile() const { return m_directory.filePath(QStringLiteral("submissions.sqlite")); }
    QUrl url(const QString &path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // Sends \a request as it is and returns the whole answer.
    QByteArray exchange(const QByteArray &request) const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write(request);
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(deadline.remainingTime()));
            answer += socket.readAll();
        }
        answer += socket.readAll();
        return answer;
    }

    QByteArray list() const
    {
        QProcess lister;
        lister.start(QStringLiteral(AMBRIX_RECEIVER_PATH),
                     { QStringLiteral("--list"), QStringLiteral("--db"), databaseFile() });
        if (!lister.waitForFinished(10000) || lister.exitCode() != 0)
            return "(failed)";
        return lister.readAllStandardOutput();
    }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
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
    void storesAndLists();
    void answersWithSurveys();
    void failWith();
    void redirectChain();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void endToEnd();

private:
    ReceiverProcess m_shared; // for the bad-input cases
};

void tst_Receiver::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_receiver"));
    QVERIFY(m_shared.start());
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

    const QByteArray path = "/receiver/submit/org.example.app";
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello\r\n\r\n") << 400;
    QTest::newRow("empty request line") << QByteArray("\r\n\r\n") << 400;
    QTest::newRow("bare LF") << QByteArray("GET " + path + " HTTP/1.1\nHost: h\n\n") << 400;
    QTest::newRow("two spaces") << QByteArray("GET  " + path + " HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("no Host") << QByteArray("GET " + path + " HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two Hosts") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << 400;
    QTest::newRow("HTTP/2.0") << QByteArray("GET " + path + " HTTP/2.0\r\nHost: h\r\n\r\n") << 505;
    QTest::newRow("no version") << QByteArray("GET " + path + " HTTQ/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("relative target") << QByteArray("GET receiver HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://h" + path + " HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET " + path + " HTTP/1.1\r\nHost : h\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\r\nX-A: b\r\n c\r\n\r\n") << 400;
    QTest::newRow("control in header") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\x01\r\n\r\n") << 400;
    QTest::newRow("request line too long") << QByteArray("GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n") << 414;
    QTest::newRow("header too large") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: h\r\nX-A: " + QByteArray(70000, 'a') + "\r\n\r\n") << 431;
    QTest::newRow("unknown path") << get("/elsewhere") << 404;
    QTest::newRow("no product") << get("/receiver/submit/") << 404;
    QTest::newRow("nested product") << get("/receiver/submit/a/b") << 404;
    QTest::newRow("product not UTF-8") << get("/receiver/submit/%FF%FE") << 400;
    QTest::newRow("product with control") << get("/receiver/submit/a%0Ab") << 400;
    QTest::newRow("PUT") << QByteArray("PUT " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}") << 405;
    QTest::newRow("POST without length") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\n\r\n{}") << 411;
    QTest::newRow("chunked") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n") << 501;
    QTest::newRow("conflicting lengths") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << 400;
    QTest::newRow("negative length") << QByteArray("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: -2\r\n\r\n{}") << 400;
    QTest::newRow("body over 1 MiB") << post(path, QByteArray(1024 * 1024 + 1, ' ')) << 413;
    QTest::newRow("body not JSON") << post(path, "hello") << 400;
    QTest::newRow("body a JSON array") << post(path, "[1, 2]") << 400;
    QTest::newRow("body a JSON string") << post(path, "\"text\"") << 400;
    QTest::newRow("body empty") << post(path, QByteArray()) << 400;
    QTest::newRow("two objects") << post(path, "{} {}") << 400;
    QTest::newRow("not JSON by type") << post(path, "{}", "text/plain") << 415;
}

void tst_Receiver::badInput()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const QByteArray answer = m_shared.exchange(request);
    QCOMPARE(statusOf(answer), status);
    QCOMPARE(headerOf(answer, "Connection"), QByteArray("close"));
    QVERIFY(!bodyOf(answer).isEmpty()); // says what was wrong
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
    ReceiverProcess receiver;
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
    QByteArray payload;
    QVERIFY(QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, payload),
                                      Q_ARG(Ambrix::Provider::TelemetryMode, Provider::BasicUsageStatistics)));

    const QDir audit(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                     + QStringLiteral("/ambrix/audit"));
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
