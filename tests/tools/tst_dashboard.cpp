// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "dashboard.h"
#include "postgresqlserver.h"
#include "receiver.h"
#include "submissionstore.h"
#include "testenvironment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <atomic>
#include <map>
#include <memory>

using namespace Ambrix;

namespace {

// A response taken apart for checking. Cases compare these parts instead of raw bytes, so the
// order of headers doesn't matter to them.
struct Answer
{
    int status = 0;
    QList<HttpHeader> headers;
    QByteArray body;

    // Matches names without regard to case, as HTTP does, and returns the first match. A missing
    // header gives a null array, which isNull() tells apart from a header sent with an empty
    // value. The checks that no Set-Cookie was sent depend on that difference.
    QByteArray header(const QByteArray &name) const
    {
        for (const HttpHeader &field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0)
                return field.second;
        }
        return QByteArray();
    }
    // A body that is not a JSON object yields an empty object, so a wrong body shows up as a
    // failed comparison in the case and not as a parse error here.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reads the serialized form, so cases check what a client would receive, including headers that
// are added only when the response is turned into bytes.
Answer parse(const QByteArray &response)
{
    Answer answer;
    const qsizetype end = response.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = response.left(end).split('\n');
    // The second word of the status line: "HTTP/1.1 404 Not Found" gives 404. value() returns an
    // empty array past the end, so a malformed line gives 0, a status no case expects.
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves the '\r' of each line ending in place; trimmed() drops it.
        const QByteArray line = lines.at(i).trimmed();
        // Only the first colon separates name from value, so "Content-Type: text/html" splits in
        // two and a value with colons of its own stays whole.
        const qsizetype colon = line.indexOf(':');
        answer.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    // Skips the four bytes of the blank line's "\r\n\r\n", so the body starts at its own first
    // byte.
    answer.body = response.mid(end + 4);
    return answer;
}

// Builds the request that the HTTP parser would hand over, so a case can call the dashboard or the
// receiver directly, without a socket. The target is taken as it stands: percent-encoding is up to
// the caller.
HttpRequest request(const QByteArray &target, const QList<HttpHeader> &headers = {},
                    const QByteArray &method = "GET")
{
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.version = "HTTP/1.1";
    // Host comes first, before the caller's headers. loopbackAnswersOnlyForLoopbackNames()
    // replaces headers.first() and relies on this order.
    request.headers = QList<HttpHeader>{ { "Host", "127.0.0.1" } } + headers;
    request.host = request.header("Host");
    return request;
}

// Serializes in Qt's indented form, so a payload stored through this has line breaks and spaces.
// Compare such payloads as objects, or against the very bytes that were stored.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// An object with a single member; calls nest, so member("startCount", member("value", 7)) is
// {"startCount":{"value":7}}.
QJsonObject member(const char *name, const QJsonValue &value)
{
    return QJsonObject{ { QString::fromUtf8(name), value } };
}

// An object with several members. Names are read as UTF-8, which lets expected labels such as
// "1920×1080" or "2–5" serve as keys. If a name is given twice, the later value replaces the
// earlier one.
QJsonObject source(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto &entry : members)
        object.insert(QString::fromUtf8(entry.first), entry.second);
    return object;
}

// Compared as a whole string, so a directive that is added, dropped or moved fails the cases that
// check it. It allows scripts and styles from the server's own origin only, and this is why
// pageAndFiles() also looks for inline ones in the page.
const QByteArray expectedPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

} // namespace

// Drives Dashboard::answer() in process and checks the serialized response. Each case gets an
// empty database, a store that writes to it and a dashboard that reads over the store's
// connection. A case adds submissions through the store, asks for a page or an API path, and
// compares the counts with what it put in. Several cases open further stores on the same database,
// in this thread or in others, to stand for other receivers.
class tst_Dashboard : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls a static initMain() before it creates the application object, so the user
    // directories are already redirected when anything looks them up.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void pageAndFiles();
    void paging();
    void products();
    void summary();
    void summaryCountsEveryWriter();
    void removesOldSubmissionsWithTheirCounts();
    void commitCountsEachStoredSubmissionOnce();
    void countsStayExactBesideOtherWritersAndRemovals();
    void modeReached_data();
    void modeReached();
    void countsReadAsTheirRemovalReadsThem_data();
    void countsReadAsTheirRemovalReadsThem();
    void walStaysBoundedUnderASteadyWriter();
    void token_data();
    void token();
    void sessionCookieStandsForTheToken();
    void sessionCookieSecureBehindTls_data();
    void sessionCookieSecureBehindTls();
    void offWithoutLoopbackOrToken();
    void loopbackAnswersOnlyForLoopbackNames_data();
    void loopbackAnswersOnlyForLoopbackNames();
    void receiverRoutesBesideTheBasePath();

private:
    // Stores one submission and returns the id of its row. Without a time it counts as received
    // now.
    qint64 add(const QString &product, const QJsonObject &payload,
               const QDateTime &received = QDateTime::currentDateTimeUtc());
    // A GET through the current dashboard. It reads m_dashboard at each call, so after
    // makeDashboard() it asks the new one.
    Answer get(const QByteArray &target, const QList<HttpHeader> &headers = {})
    {
        return parse(m_dashboard->answer(request(target, headers), m_surveys).toBytes());
    }
    void makeDashboard(const DashboardOptions &options);

    QString freshDatabase();

    // AMBRIX_TEST_BACKEND=postgresql runs every case on a PostgreSQL server of its own.
    const bool m_onPostgreSql = qgetenv("AMBRIX_TEST_BACKEND") == "postgresql";
    AmbrixTest::PostgreSqlServer m_postgresql;
    // Numbers the databases on the PostgreSQL server, which lives through the whole run, so that
    // no two cases share one.
    int m_databases = 0;
    // Members are destroyed in reverse order, so the dashboard goes before the store it reads
    // from, and the store before the directory that holds its file. cleanup() keeps the same
    // order.
    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<SubmissionStore> m_store;
    std::unique_ptr<Dashboard> m_dashboard;
    // Handed to every answer() made through get(); the dashboard takes the surveys from its caller
    // and not from the database.
    QJsonArray m_surveys;
};

// A failed check here makes Qt Test skip the cases, so a server that doesn't start is reported
// once and not by each of them.
void tst_Dashboard::initTestCase()
{
    if (m_onPostgreSql)
        QVERIFY2(m_postgresql.start(), qPrintable(m_postgresql.errorString()));
}

// An empty database for one case: a file, or a database on the test's server.
QString tst_Dashboard::freshDatabase()
{
    // The fixed name is enough, as init() makes a new temporary directory for each case.
    if (!m_onPostgreSql)
        return m_directory->filePath(QStringLiteral("s.sqlite"));
    // Gives dashboard1, dashboard2 and so on. The counter is raised before use, so each call has a
    // new name.
    const QString name = QStringLiteral("dashboard%1").arg(++m_databases);
    const QString connection = QStringLiteral("admin");
    {
        // This block ends the life of both the connection object and the query before
        // removeDatabase() runs. Qt warns that the connection is still in use, and queries on it
        // stop working, if either is left.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(m_postgresql.port());
        admin.setUserName(QLatin1String(AmbrixTest::PostgreSqlServer::user));
        admin.setPassword(QLatin1String(AmbrixTest::PostgreSqlServer::password));
        // CREATE DATABASE has to be sent from a connection to a database that exists already, and
        // "postgres" is the one a new server comes with.
        admin.setDatabaseName(QStringLiteral("postgres"));
        QSqlQuery create(admin);
        // The connection is opened by the left operand, so the statement runs only on an open one.
        // A failure is just a warning at this point; init() then fails with the store's own
        // message when it opens the address.
        if (!admin.open() || !create.exec(QStringLiteral("CREATE DATABASE ") + name))
            qWarning("cannot create a database: %s", qPrintable(admin.lastError().text() + create.lastError().text()));
    }
    QSqlDatabase::removeDatabase(connection);
    return m_postgresql.address(name);
}

// Runs before every case and every data row. The order matters: the database needs the directory,
// and the dashboard needs the open store's connection.
void tst_Dashboard::init()
{
    m_directory = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<SubmissionStore>();
    QVERIFY2(m_store->open(freshDatabase(), SubmissionStore::ReadWrite,
                           QLatin1String(AmbrixTest::PostgreSqlServer::password)),
             qPrintable(m_store->errorString()));
    // Makes sure that the run tests the backend it was asked for, as otherwise a PostgreSQL run on
    // SQLite would pass unnoticed.
    QCOMPARE(m_store->backend(), m_onPostgreSql ? SubmissionStore::PostgreSQL : SubmissionStore::SQLite);
    // A dashboard that answers without a token. Cases that need a token, or a dashboard that is
    // turned off, replace it with makeDashboard().
    makeDashboard({ true, QByteArray() });
    m_surveys = QJsonArray{ QJsonObject{ { QStringLiteral("uuid"), QStringLiteral("{8e8f6c1e-3b1d-4c55-9a43-2f7c61e0f0aa}") },
                                         { QStringLiteral("url"), QStringLiteral("https://example.org/s") },
                                         { QStringLiteral("target"), QStringLiteral("startCount.value > 3") } } };
}

// Takes down in the reverse order of init(): the dashboard uses the store's connection, and the
// store keeps the database file open, which on some platforms would prevent the directory from
// being removed.
void tst_Dashboard::cleanup()
{
    m_dashboard.reset();
    m_store.reset();
    m_directory.reset();
}

// Replaces the dashboard but keeps the store, so rows stay and a case can change the options
// halfway, as sessionCookieStandsForTheToken() does with the token.
void tst_Dashboard::makeDashboard(const DashboardOptions &options)
{
    m_dashboard = std::make_unique<Dashboard>(m_store->database(), options);
}

qint64 tst_Dashboard::add(const QString &product, const QJsonObject &payload, const QDateTime &received)
{
    qint64 id = 0;
    // Only warns, because QVERIFY returns without a value and can't be used in a function that
    // returns one. The case then fails on the counts it compares.
    if (!m_store->add(product, received, json(payload), &id))
        qWarning("cannot add: %s", qPrintable(m_store->errorString()));
    return id;
}

// Three kinds of refusal: 400 for a query or an encoding that can't be read, 404 for a product,
// resource or file that does not exist, and 405 for a method other than GET and HEAD. refusals()
// checks the same shape of answer for all of them.
void tst_Dashboard::refusals_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");

    const QByteArray page = "/api/products/org.example.app/submissions";
    QTest::newRow("limit 0") << page + "?limit=0" << QByteArray("GET") << 400;
    QTest::newRow("limit above the page size") << page + "?limit=201" << QByteArray("GET") << 400;
    QTest::newRow("limit negative") << page + "?limit=-1" << QByteArray("GET") << 400;
    // The sign is refused although the number itself would be within range.
    QTest::newRow("limit with a sign") << page + "?limit=+5" << QByteArray("GET") << 400;
    QTest::newRow("limit not a number") << page + "?limit=ten" << QByteArray("GET") << 400;
    QTest::newRow("limit fractional") << page + "?limit=2.5" << QByteArray("GET") << 400;
    QTest::newRow("limit empty") << page + "?limit=" << QByteArray("GET") << 400;
    QTest::newRow("limit twice") << page + "?limit=1&limit=2" << QByteArray("GET") << 400;
    QTest::newRow("before 0") << page + "?before=0" << QByteArray("GET") << 400;
    QTest::newRow("before not a number") << page + "?before=abc" << QByteArray("GET") << 400;
    // Twenty digits, beyond the largest 64-bit id 9223372036854775807. It must be refused and not
    // wrap round to some other id.
    QTest::newRow("before too large") << page + "?before=99999999999999999999" << QByteArray("GET") << 400;
    // A misspelled parameter is an error. If it were ignored, the client would get a default page
    // and never learn that its limit had no effect.
    QTest::newRow("unknown parameter") << page + "?limt=5" << QByteArray("GET") << 400;
    // Parameters are checked for each resource: limit is known to the submissions page but not to
    // the summary.
    QTest::newRow("paging on the summary") << QByteArray("/api/products/org.example.app/summary?limit=5") << QByteArray("GET") << 400;
    QTest::newRow("unknown product page") << QByteArray("/api/products/org.example.none/submissions") << QByteArray("GET") << 404;
    QTest::newRow("unknown product summary") << QByteArray("/api/products/org.example.none/summary") << QByteArray("GET") << 404;
    // refusals() stores the product in lower case, so this row shows that ids are compared with
    // their case.
    QTest::newRow("product of another case") << QByteArray("/api/products/ORG.EXAMPLE.APP/summary") << QByteArray("GET") << 404;
    // The bytes FF and FE occur nowhere in UTF-8. The id can't be decoded at all, hence 400 and
    // not the 404 of an unknown product.
    QTest::newRow("product not UTF-8") << QByteArray("/api/products/%FF%FE/summary") << QByteArray("GET") << 400;
    QTest::newRow("empty product") << QByteArray("/api/products//summary") << QByteArray("GET") << 404;
    QTest::newRow("unknown product resource") << QByteArray("/api/products/org.example.app/payloads") << QByteArray("GET") << 404;
    QTest::newRow("unknown API path") << QByteArray("/api/everything") << QByteArray("GET") << 404;
    QTest::newRow("trailing slash") << QByteArray("/api/products/") << QByteArray("GET") << 404;
    QTest::newRow("unknown file") << QByteArray("/assets/other.js") << QByteArray("GET") << 404;
    // The path exists for GET, so the method alone causes the refusal.
    QTest::newRow("POST") << QByteArray("/api/products") << QByteArray("POST") << 405;
    QTest::newRow("PUT") << QByteArray("/") << QByteArray("PUT") << 405;
}

void tst_Dashboard::refusals()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, method);
    QFETCH(int, status);

    // The product has to exist, or the rows with a bad limit or before could be refused for an
    // unknown product and prove nothing about the parameter.
    add(QStringLiteral("org.example.app"), QJsonObject());
    const Answer answer = parse(m_dashboard->answer(request(target, {}, method), m_surveys).toBytes());
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Content-Type"), QByteArray("application/json"));
    QVERIFY2(!answer.json().value(QLatin1String("error")).toString().isEmpty(), answer.body.constData());
    // The message is the only member, so nothing else leaks into a refusal.
    QCOMPARE(answer.json().size(), 1);
    QCOMPARE(answer.header("Content-Security-Policy"), expectedPolicy);
    QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
    // HTTP requires Allow with a 405, naming the methods that the resource does take.
    if (status == 405)
        QCOMPARE(answer.header("Allow"), QByteArray("GET, HEAD"));
}

void tst_Dashboard::pageAndFiles()
{
    // Each file is recognized by a piece of its content, so two files served under each other's
    // path would fail even with the right type.
    const struct
    {
        QByteArray path;
        QByteArray type;
        QByteArray contains;
    } files[] = {
        { "/", "text/html; charset=utf-8", "<script src=\"assets/dashboard.js\"" },
        { "/assets/dashboard.js", "text/javascript; charset=utf-8", "textContent" },
        { "/assets/dashboard.css", "text/css; charset=utf-8", "canvas-box" },
        { "/assets/chart.min.js", "text/javascript; charset=utf-8", "Chart.js v" },
    };
    for (const auto &file : files) {
        const Answer answer = get(file.path);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), file.type);
        QCOMPARE(answer.header("Content-Security-Policy"), expectedPolicy);
        QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QVERIFY2(answer.body.contains(file.contains), file.path.constData());
        QVERIFY(answer.header("Set-Cookie").isNull()); // nothing to stand for without a token
    }
    // HEAD is answered as GET is, without the body.
    const QByteArray head = m_dashboard->answer(request("/api/products", {}, "HEAD"), m_surveys).toBytes(false, true);
    QCOMPARE(parse(head).status, 200);
    // Ending with the blank line shows that no body follows the headers.
    QVERIFY(head.endsWith("\r\n\r\n"));
    // The length still has to be that of the body a GET would carry, so it is above 0 although
    // nothing was sent.
    QVERIFY(parse(head).header("Content-Length").toInt() > 0);

    // No inline script or style that the policy would have to allow.
    const QByteArray page = get("/").body;
    QVERIFY(!page.contains("<script>"));
    QVERIFY(!page.contains("style="));
    QVERIFY(!page.contains("<style"));
    // The page names no absolute address, so it loads nothing from another host, in line with the
    // policy's 'self'.
    QVERIFY(!page.contains("http:") && !page.contains("https:"));
}

// Walks the pages by following "next" as a client would, and collects the ids it sees. With 7
// submissions and a limit of 3 the pages hold 3, 3 and 1.
void tst_Dashboard::paging()
{
    QList<qint64> ids;
    for (int i = 0; i < 7; ++i) {
        // Prepending puts the newest id first, the order the pages are expected in. The values run
        // from 1 to 7, so ids[0] belongs to value 7 and ids[6] to value 1.
        ids.prepend(add(QStringLiteral("org.example.app"), member("startCount", member("value", i + 1))));
        add(QStringLiteral("org.example.other"), QJsonObject()); // interleaved, never listed
    }

    QList<qint64> seen;
    QByteArray target = "/api/products/org.example.app/submissions?limit=3";
    // Three pages are enough; the limit of five ends the loop if "next" never became null, and the
    // comparison after it then fails.
    for (int page = 0; page < 5; ++page) {
        const Answer answer = get(target);
        QCOMPARE(answer.status, 200);
        const QJsonObject body = answer.json();
        QCOMPARE(body.value(QLatin1String("product")).toString(), QStringLiteral("org.example.app"));
        const QJsonArray submissions = body.value(QLatin1String("submissions")).toArray();
        QVERIFY(submissions.size() <= 3);
        for (const QJsonValue &submission : submissions) {
            const QJsonObject object = submission.toObject();
            const qint64 id = object.value(QLatin1String("id")).toInteger();
            seen.append(id);
            // Finds the value from the position: index 0 gives 7 - 0 = 7, index 6 gives 1. An id
            // of the other product has index -1 and gives 8, which no payload holds.
            const int start = int(ids.size() - ids.indexOf(id));
            QCOMPARE(object.value(QLatin1String("payload")).toObject(), member("startCount", member("value", start)));
            // The mode is worked out from the members of the payload, and startCount alone is
            // enough for this one. See modeReached_data().
            QCOMPARE(object.value(QLatin1String("mode")).toString(), QStringLiteral("BasicUsageStatistics"));
            QVERIFY(QDateTime::fromString(object.value(QLatin1String("received")).toString(), Qt::ISODateWithMs).isValid());
        }
        const QJsonValue next = body.value(QLatin1String("next"));
        if (next.isNull())
            break;
        // "next" is the last id of the page and goes back as "before", which excludes that id. If
        // it were included, the submission at each page border would come twice.
        QCOMPARE(next.toInteger(), seen.last());
        target = "/api/products/org.example.app/submissions?limit=3&before=" + QByteArray::number(next.toInteger());
    }
    QCOMPARE(seen, ids); // newest first, each once, the last page says so

    // Without a limit all 7 fit on one page, so the default is larger than the limit used above.
    const QJsonArray defaultPage = get("/api/products/org.example.app/submissions").json().value(QLatin1String("submissions")).toArray();
    QCOMPARE(defaultPage.size(), 7);
    // Nothing is older than the oldest id. The answer is an empty page with a null "next" and not
    // an error, so a client that goes one step too far simply stops.
    const QJsonObject pastTheEnd = get("/api/products/org.example.app/submissions?before=" + QByteArray::number(ids.last())).json();
    QCOMPARE(pastTheEnd.value(QLatin1String("submissions")).toArray(), QJsonArray());
    QVERIFY(pastTheEnd.value(QLatin1String("next")).isNull());

    // Each payload goes out as the bytes that were sent, never parsed and written again.
    const QByteArray sent = "{ \"big\": 100000000000000000000, \"zero\": -0, \"twice\": 1, \"twice\": 2 }";
    QVERIFY(m_store->add(QStringLiteral("org.example.exact"), QDateTime::currentDateTimeUtc(), sent));
    const Answer exact = get("/api/products/org.example.exact/submissions");
    // Looks in the raw body, because parsing it would already lose what matters: the number is too
    // large for a 64-bit integer, -0 could lose its sign, and of the two "twice" members only one
    // would remain.
    QVERIFY2(exact.body.contains(",\"payload\":" + sent + '}'), exact.body.constData());
    // The same payload also goes out as a JSON string, so a client can show the exact source even
    // though its own JSON parser would change the object.
    QCOMPARE(exact.json().value(QLatin1String("submissions")).toArray().at(0)[QLatin1String("text")].toString(),
             QString::fromUtf8(sent));
}

void tst_Dashboard::products()
{
    // An empty database gives an empty list, not a missing member or an error.
    QCOMPARE(get("/api/products").json(), member("products", QJsonArray()));
    add(QStringLiteral("org.example.b"), QJsonObject());
    add(QStringLiteral("org.example.a"), QJsonObject());
    // A fixed time with 8 milliseconds, to see them written as ".008" with the leading zeros.
    const qint64 last = add(QStringLiteral("org.example.b"), QJsonObject(),
                            QDateTime(QDate(2030, 3, 4), QTime(5, 6, 7, 8), Qt::UTC));
    // A product id that needs escaping in a path reaches its own data.
    const QString odd = QStringLiteral("org.example/odd id?&");
    add(odd, QJsonObject());

    const QJsonArray products = get("/api/products").json().value(QLatin1String("products")).toArray();
    QStringList ids;
    for (const QJsonValue &product : products)
        ids.append(product[QLatin1String("id")].toString());
    // Sorted by id and not by arrival, as b was stored before a. The odd id comes last because '/'
    // sorts after '.' in "org.example/" and "org.example.". Both backends have to give this order.
    QCOMPARE(ids, (QStringList{ QStringLiteral("org.example.a"), QStringLiteral("org.example.b"), odd }));
    const QJsonObject b = products.at(1).toObject();
    QCOMPARE(b.value(QLatin1String("submissions")).toInt(), 2);
    QCOMPARE(b.value(QLatin1String("latest")).toInteger(), last);
    QCOMPARE(b.value(QLatin1String("lastReceived")).toString(), QStringLiteral("2030-03-04T05:06:07.008Z"));
    // toPercentEncoding() turns the '/' into %2F, the '?' into %3F and the '&' into %26. The id
    // therefore stays one path segment and starts no query, provided that the path is split before
    // it is decoded.
    const Answer answer = get("/api/products/" + QUrl::toPercentEncoding(odd) + "/summary");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.json().value(QLatin1String("product")).toString(), odd);
    QCOMPARE(answer.json().value(QLatin1String("submissions")).toInt(), 1);

    QCOMPARE(get("/api/surveys").json(), member("surveys", m_surveys));
}

// Stores five payloads with more and more members, and checks each part of the summary against
// counts that can be worked out by hand.
void tst_Dashboard::summary()
{
    const QJsonObject basic = source({ { "platform", source({ { "os", QStringLiteral("debian") }, { "version", QStringLiteral("12") } }) },
                                       { "qtVersion", member("value", QStringLiteral("6.4.2")) },
                                       { "compiler", source({ { "type", QStringLiteral("GCC") }, { "version", QStringLiteral("12.2") } }) } });
    // Each payload extends the one before, so basic members are in three payloads and usage
    // members in two. The detailed one replaces startCount and usageTime to reach other buckets.
    QJsonObject usage = basic;
    usage.insert(QStringLiteral("startCount"), member("value", 7));
    usage.insert(QStringLiteral("usageTime"), member("value", 59));
    QJsonObject detailed = usage;
    detailed.insert(QStringLiteral("screens"), QJsonArray{ source({ { "width", 1920 }, { "height", 1080 } }),
                                                           source({ { "width", 2560 }, { "height", 1440 } }) });
    detailed.insert(QStringLiteral("opengl"), source({ { "type", QStringLiteral("GL") }, { "version", QStringLiteral("4.6") } }));
    detailed.insert(QStringLiteral("startCount"), member("value", 1001));
    detailed.insert(QStringLiteral("usageTime"), member("value", 60));
    detailed.insert(QStringLiteral("locale"), source({ { "language", QStringLiteral("German") }, { "region", QStringLiteral("Austria") } }));

    const QString product = QStringLiteral("org.example.app");
    // The last second of one UTC day and the first moment of another. Reading either in a local
    // time zone would move it to a different day and change the counts per day.
    const QDateTime day1(QDate(2026, 12, 1), QTime(23, 59, 59), Qt::UTC);
    const QDateTime day2(QDate(2026, 12, 3), QTime(0, 0), Qt::UTC);
    add(product, QJsonObject(), day1);
    add(product, basic, day1);
    add(product, usage, day2);
    add(product, detailed, day2);
    add(product, member("viewMode", member("list", member("property", 1.0))), day2);
    // Has the same members under another product; the counts below would be too high if the
    // summary mixed products.
    add(QStringLiteral("org.example.other"), detailed, day2);

    const QJsonObject summary = get("/api/products/org.example.app/summary").json();
    QCOMPARE(summary.value(QLatin1String("submissions")).toInt(), 5);
    QCOMPARE(summary.value(QLatin1String("firstReceived")).toString(), QStringLiteral("2026-12-01T23:59:59.000Z"));
    QCOMPARE(summary.value(QLatin1String("lastReceived")).toString(), QStringLiteral("2026-12-03T00:00:00.000Z"));
    // Two submissions on the first day and three on the third. The day between them had none and
    // is not listed.
    QCOMPARE(summary.value(QLatin1String("days")).toArray(),
             (QJsonArray{ source({ { "day", QStringLiteral("2026-12-01") }, { "count", 2 } }),
                          source({ { "day", QStringLiteral("2026-12-03") }, { "count", 3 } }) }));
    // Gathered into an object so that the comparison doesn't depend on the order of the modes.
    // Every mode is listed, even one with a count of 0.
    QJsonObject modes;
    for (const QJsonValue &mode : summary.value(QLatin1String("modes")).toArray())
        modes.insert(mode[QLatin1String("mode")].toString(), mode[QLatin1String("count")]);
    QCOMPARE(modes, source({ { "NoTelemetry", 1 }, { "BasicSystemInformation", 1 }, { "BasicUsageStatistics", 1 },
                             { "DetailedSystemInformation", 0 }, { "DetailedUsageStatistics", 1 }, { "Unknown", 1 } }));

    // Field key to its values and counts, for looking up single fields below.
    QHash<QString, QJsonObject> fields;
    for (const QJsonValue &field : summary.value(QLatin1String("fields")).toArray()) {
        QJsonObject values;
        for (const QJsonValue &value : field[QLatin1String("values")].toArray())
            values.insert(value[QLatin1String("value")].toString(), value[QLatin1String("count")]);
        fields.insert(field[QLatin1String("key")].toString(), values);
        QVERIFY(!field[QLatin1String("title")].toString().isEmpty());
    }
    // Three of the five payloads have a platform; the empty one and the one with only viewMode add
    // nothing. Name and version are joined into one label.
    QCOMPARE(fields.value(QStringLiteral("platform")), source({ { "debian 12", 3 } }));
    QCOMPARE(fields.value(QStringLiteral("qtVersion")), source({ { "6.4.2", 3 } }));
    QCOMPARE(fields.value(QStringLiteral("compiler")), source({ { "GCC 12.2", 3 } }));
    // Each screen counts on its own, so the one payload with two screens adds two sizes here but a
    // single "2" to screenCount.
    QCOMPARE(fields.value(QStringLiteral("screenSize")), source({ { "1920×1080", 1 }, { "2560×1440", 1 } }));
    QCOMPARE(fields.value(QStringLiteral("screenCount")), source({ { "2", 1 } }));
    QCOMPARE(fields.value(QStringLiteral("opengl")), source({ { "GL 4.6", 1 } }));
    QCOMPARE(fields.value(QStringLiteral("locale")), source({ { "German, Austria", 1 } }));
    QCOMPARE(fields.value(QStringLiteral("qpa")), QJsonObject());
    // Buckets are all listed, in their order, at their edges.
    QCOMPARE(fields.value(QStringLiteral("startCount")),
             source({ { "1", 0 }, { "2–5", 0 }, { "6–10", 1 }, { "11–50", 0 }, { "51–100", 0 },
                      { "101–1000", 0 }, { "over 1000", 1 } }));
    // Times are in seconds: 59 is still under a minute, and 60 opens the next bucket.
    QCOMPARE(fields.value(QStringLiteral("usageTime")),
             source({ { "under 1 minute", 1 }, { "1–10 minutes", 1 }, { "10–60 minutes", 0 },
                      { "1–10 hours", 0 }, { "10–100 hours", 0 }, { "over 100 hours", 0 } }));
}

// The dashboard must not answer from what its own connection wrote or read earlier. Commits
// alternate between two stores, with a read in between, and every read has to include both.
void tst_Dashboard::summaryCountsEveryWriter()
{
    const QString product = QStringLiteral("org.example.app");
    const auto platform = [](const char *os) {
        return member("platform", source({ { "os", QLatin1String(os) }, { "version", QStringLiteral("1") } }));
    };
    // Takes the first field, which is the platform. The values are returned as an array, so the
    // comparisons also check their order.
    const auto platforms = [this] {
        const QJsonArray fields = get("/api/products/org.example.app/summary").json().value(QLatin1String("fields")).toArray();
        return fields.at(0)[QLatin1String("values")].toArray();
    };
    // Another receiver on the same database commits over a connection of its own.
    SubmissionStore other;
    QVERIFY2(other.openSame(*m_store), qPrintable(other.errorString()));
    add(product, platform("a"));
    QVERIFY(other.add(product, QDateTime::currentDateTimeUtc(), json(platform("a"))));
    QCOMPARE(platforms(), (QJsonArray{ source({ { "value", QStringLiteral("a 1") }, { "count", 2 } }) }));
    QVERIFY(other.add(product, QDateTime::currentDateTimeUtc(), json(platform("b"))));
    add(product, platform("c"));
    // The most frequent value comes first; "b 1" and "c 1" have equal counts and follow in this
    // order.
    QCOMPARE(platforms(), (QJsonArray{ source({ { "value", QStringLiteral("a 1") }, { "count", 2 } }),
                                       source({ { "value", QStringLiteral("b 1") }, { "count", 1 } }),
                                       source({ { "value", QStringLiteral("c 1") }, { "count", 1 } }) }));
    QCOMPARE(get("/api/products").json().value(QLatin1String("products")).toArray().at(0)[QLatin1String("submissions")].toInt(), 4);
}

// Removal has to take back what the removed rows added to each kind of count: totals, days and
// field values. Cutting at 30 days takes the rows of 60, 50 and 40 days and leaves those of 20 and
// 0.
void tst_Dashboard::removesOldSubmissionsWithTheirCounts()
{
    const auto platform = [](const char *os) {
        return member("platform", source({ { "os", QLatin1String(os) }, { "version", QStringLiteral("1") } }));
    };
    // Taken once, so that the ages are exact and firstReceived can be compared to the millisecond.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString product = QStringLiteral("org.example.app");
    add(product, platform("old"), now.addDays(-60));
    add(QStringLiteral("org.example.gone"), platform("old"), now.addDays(-50));
    add(product, platform("old"), now.addDays(-40));
    add(product, platform("kept"), now.addDays(-20));
    add(product, platform("new"), now);

    qint64 removed = 0;
    QVERIFY2(m_store->removeOlderThan(now.addDays(-30), &removed), qPrintable(m_store->errorString()));
    QCOMPARE(removed, 3);
    const QJsonObject summary = get("/api/products/org.example.app/summary").json();
    QCOMPARE(summary.value(QLatin1String("submissions")).toInt(), 2);
    QCOMPARE(summary.value(QLatin1String("firstReceived")).toString(), now.addDays(-20).toString(Qt::ISODateWithMs));
    QCOMPARE(summary.value(QLatin1String("fields")).toArray().at(0)[QLatin1String("values")].toArray(),
             (QJsonArray{ source({ { "value", QStringLiteral("kept 1") }, { "count", 1 } }),
                          source({ { "value", QStringLiteral("new 1") }, { "count", 1 } }) }));
    // Days whose submissions are all gone disappear; they don't stay behind with a count of 0.
    QCOMPARE(summary.value(QLatin1String("days")).toArray().size(), 2);
    const QJsonArray products = get("/api/products").json().value(QLatin1String("products")).toArray();
    // The other product lost its only submission, so it is no longer listed and its summary is a
    // 404, as for a product that never existed.
    QCOMPARE(products.size(), 1);
    QCOMPARE(get("/api/products/org.example.gone/summary").status, 404);
    // Nothing more to remove: nothing changes.
    QVERIFY(m_store->removeOlderThan(now.addDays(-30), &removed));
    // Was 3 from the first call, so this also shows that the call sets the number and doesn't add
    // to it.
    QCOMPARE(removed, 0);
}

// One commit of several submissions: a key stored before and a key twice in
// the commit are stored and counted once, rows without a key always, and a
// value that PostgreSQL's text cannot hold fails nobody's commit.
// Two receivers' writers commit on one server while old submissions are
// removed beside them and the counts are folded: the summary stays the one
// its rows give.
void tst_Dashboard::countsStayExactBesideOtherWritersAndRemovals()
{
    if (!m_onPostgreSql)
        QSKIP("An SQLite database has one writer, which removes between its commits");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Numbers the submissions across all threads. The number serves as idempotency key, so every
    // submission is distinct and none is dropped as a duplicate.
    std::atomic<int> arrived{ 0 };
    // Makes one commit's worth of submissions. Every fourth goes to the second product, so a batch
    // of 4 has three for one and one for the other. The platform names repeat after five and the
    // versions after three, so that writers keep raising the same counts and get in each other's
    // way.
    const auto submissions = [&arrived, now](const QDateTime &from, int count, int variant) {
        QList<SubmissionStore::NewSubmission> batch(count);
        for (qsizetype j = 0; j < batch.size(); ++j) {
            SubmissionStore::NewSubmission &submission = batch[j];
            const int n = arrived++;
            submission.productId = j % 4 == 3 ? QStringLiteral("org.example.other") : QStringLiteral("org.example.app");
            // New ones share their time: writers commit them in no set order, and
            // a removal takes the oldest kept row by the order stored.
            submission.received = from < now ? from.addMSecs(n) : from;
            submission.payload = json(member("platform", source({ { "os", QStringLiteral("os%1").arg((n + variant) % 5) },
                                                                  { "version", QString::number(j % 3) } })));
            submission.idempotencyKey = QByteArray::number(n);
        }
        return batch;
    };
    // Stored in 12 commits of 100, all about 60 days old and so well beyond the 30-day cut, before
    // the writers start.
    constexpr int old = 1200;
    for (int i = 0; i < old / 100; ++i) {
        QList<SubmissionStore::NewSubmission> batch = submissions(now.addDays(-60), 100, 0);
        QVERIFY2(m_store->addAll(&batch), qPrintable(m_store->errorString()));
    }

    constexpr int commits = 150;
    std::atomic<int> failures{ 0 };
    // Returns a thread that is not started yet. Everything is captured by reference except
    // variant, which is a parameter and gone once this returns.
    const auto writer = [&](int variant) {
        return QThread::create([&, variant] {
            // Opened inside the thread, because a Qt SQL connection may only be used by the thread
            // that created it.
            SubmissionStore store;
            if (!store.openSame(*m_store)) {
                ++failures;
                return;
            }
            for (int i = 0; i < commits; ++i) {
                QList<SubmissionStore::NewSubmission> batch = submissions(now, 4, variant);
                // Failures are counted and checked after the threads have ended, as a QVERIFY in
                // here would only leave the lambda.
                if (!store.addAll(&batch))
                    ++failures;
            }
        });
    };
    std::unique_ptr<QThread> first(writer(1));
    std::unique_ptr<QThread> second(writer(2));
    first->start();
    second->start();
    qint64 removed = 0;
    // Removes over the case's own connection while both writers commit, again and again until they
    // are done.
    while (!first->isFinished() || !second->isFinished()) {
        qint64 more = 0;
        QVERIFY2(m_store->removeOlderThan(now.addDays(-30), &more), qPrintable(m_store->errorString()));
        removed += more;
    }
    first->wait();
    second->wait();
    QCOMPARE(failures.load(), 0);
    // The passes together take exactly the 1200 old rows. Taking one twice, or taking a new one,
    // would give a different sum.
    QCOMPARE(removed, old);

    // The expected summaries are built from the stored rows themselves, one per product, so they
    // don't depend on the running counts they are compared with.
    std::map<QString, DashboardSummary> expected;
    qint64 kept = 0;
    QVERIFY(m_store->forEach(QString(), -1, [&expected, &kept](const StoredSubmission &row) {
        expected[row.productId].add(row.received, QJsonDocument::fromJson(row.payload).object());
        ++kept;
        return true;
    }));
    // Two writers with 150 commits of 4 submissions each: 1200 rows remain.
    QCOMPARE(kept, 2 * commits * 4);
    QCOMPARE(expected.size(), std::size_t(2));
    for (auto &[id, summary] : expected) {
        QJsonObject answer = summary.toJson();
        // The API puts the product id beside the counts, and toJson() is compared with that answer
        // as a whole.
        answer.insert(QStringLiteral("product"), id);
        // As the answer reads it: numbers in their JSON form.
        QCOMPARE(get("/api/products/" + id.toUtf8() + "/summary").json(), QJsonDocument::fromJson(json(answer)).object());
    }
    // Folded as they go and when a writer closes, so a reader sums a few
    // rows rather than one per commit.
    for (const char *added : { "SELECT COUNT(*) FROM product_totals_added", "SELECT COUNT(*) FROM summary_counts_added" }) {
        // Both writers' stores were destroyed when their threads ended, so by now everything they
        // added must be folded and these tables empty.
        QSqlQuery count(m_store->database());
        QVERIFY(count.exec(QLatin1String(added)) && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }
}

void tst_Dashboard::commitCountsEachStoredSubmissionOnce()
{
    const QString product = QStringLiteral("org.example.app");
    // Takes the name as a QString because one of them contains a NUL character, at which a C
    // string would end. A null key leaves the submission without an idempotency key.
    const auto submission = [&product](const QString &os, const char *key) {
        SubmissionStore::NewSubmission result;
        result.productId = product;
        result.received = QDateTime::currentDateTimeUtc();
        result.payload = json(member("platform", source({ { "os", os }, { "version", QStringLiteral("1") } })));
        result.idempotencyKey = key ? QByteArray(key) : QByteArray();
        return result;
    };
    QList<SubmissionStore::NewSubmission> before{ submission(QStringLiteral("before"), "k1") };
    QVERIFY2(m_store->addAll(&before), qPrintable(m_store->errorString()));
    // In order: no key, so new; k1 is stored already; k2 is new; k2 again within this commit; no
    // key, with a NUL in the value; k3 is new. Four of the six are stored.
    QList<SubmissionStore::NewSubmission> batch{
        submission(QStringLiteral("a"), nullptr),           submission(QStringLiteral("again"), "k1"),
        submission(QStringLiteral("b"), "k2"),              submission(QStringLiteral("b again"), "k2"),
        submission(QStringLiteral("nul\u0000byte"), nullptr), submission(QStringLiteral("c"), "k3"),
    };
    QVERIFY2(m_store->addAll(&batch), qPrintable(m_store->errorString()));

    QList<bool> duplicates;
    for (const SubmissionStore::NewSubmission &stored : std::as_const(batch))
        duplicates.append(stored.duplicate);
    // addAll() writes its results back into the batch, in the same positions, which is why it
    // takes a pointer.
    QCOMPARE(duplicates, (QList<bool>{ false, true, false, true, false, false }));
    // Each stored one has the id of its row, in the order of the commit.
    QHash<qint64, QByteArray> payloads;
    QVERIFY(m_store->forEach(QString(), -1, [&payloads](const StoredSubmission &row) {
        payloads.insert(row.id, row.payload);
        return true;
    }));
    // One row from the first commit and four from the second.
    QCOMPARE(payloads.size(), 5);
    // Starts at the id of the earlier commit, so the check below covers the order across commits
    // as well as within this one.
    qint64 last = before.first().id;
    for (const SubmissionStore::NewSubmission &stored : std::as_const(batch)) {
        if (stored.duplicate) {
            // A duplicate has no row of its own and reports id 0, not the id of the submission it
            // repeats.
            QCOMPARE(stored.id, 0);
            continue;
        }
        QVERIFY(stored.id > last);
        last = stored.id;
        QCOMPARE(payloads.value(stored.id), stored.payload);
    }

    const QJsonObject summary = get("/api/products/org.example.app/summary").json();
    QCOMPARE(summary.value(QLatin1String("submissions")).toInt(), 5);
    QJsonObject platforms;
    for (const QJsonValue &value : summary.value(QLatin1String("fields")).toArray().at(0)[QLatin1String("values")].toArray())
        platforms.insert(value[QLatin1String("value")].toString(), value[QLatin1String("count")]);
    // Neither "again" nor "b again" may appear: a duplicate adds nothing to the counts, even
    // though its payload differs from the stored one.
    QJsonObject expected = source({ { "before 1", 1 }, { "a 1", 1 }, { "b 1", 1 }, { "c 1", 1 } });
    // PostgreSQL's text cannot hold the NUL itself.
    expected.insert(m_onPostgreSql ? QStringLiteral("nul\uFFFDbyte 1") : QStringLiteral("nul\u0000byte 1"), 1);
    QCOMPARE(platforms, expected);
}

void tst_Dashboard::modeReached_data()
{
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("mode");

    const QJsonObject value = member("value", 1);
    QTest::newRow("nothing") << QJsonObject() << QStringLiteral("NoTelemetry");
    QTest::newRow("application version") << member("applicationVersion", value) << QStringLiteral("BasicSystemInformation");
    QTest::newRow("start count") << member("startCount", value) << QStringLiteral("BasicUsageStatistics");
    // The array is empty, so it is the presence of the member that decides and not its content.
    QTest::newRow("screens") << member("screens", QJsonArray()) << QStringLiteral("DetailedSystemInformation");
    // Platform alone would be a lower mode; the most detailed member in the payload decides.
    QTest::newRow("cpu and platform") << source({ { "cpu", value }, { "platform", value } }) << QStringLiteral("DetailedSystemInformation");
    QTest::newRow("locale") << member("locale", value) << QStringLiteral("DetailedUsageStatistics");
    // A member the library doesn't know says nothing about a mode. Alone it gives Unknown, and
    // beside a known member, as in the next row, it has no influence.
    QTest::newRow("only the application's own") << member("viewMode", value) << QStringLiteral("Unknown");
    QTest::newRow("own beside a built-in") << source({ { "viewMode", value }, { "qpa", value } }) << QStringLiteral("BasicSystemInformation");
}

void tst_Dashboard::modeReached()
{
    QFETCH(QJsonObject, payload);
    QFETCH(QString, mode);
    QCOMPARE(DashboardSummary::modeReached(payload), mode);
}

// What a submission adds to the counts on arrival is read in the pass that
// checks it; its removal reads the stored payload whole. Both must agree, or
// the counts drift.
void tst_Dashboard::countsReadAsTheirRemovalReadsThem_data()
{
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty") << QByteArray("{}");
    QTest::newRow("the application's own only") << QByteArray(R"({"viewMode":{"list":0.5},"x":[1,{"y":null}]})");
    QTest::newRow("library and own") << QByteArray(R"({"platform":{"os":"debian","version":"12"},"viewMode":{"grid":1},)"
                                                   R"("qtVersion":{"value":"6.4.2"},"startCount":{"value":42},)"
                                                   R"("usageTime":{"value":86400},"locale":{"language":"German","region":"Austria"}})");
    // 1920.0 and 1080e0 are the integers 1920 and 1080 in other spellings and need the same label.
    // The empty array and the 7 are not screens, yet both readings must treat them alike.
    QTest::newRow("screens") << QByteArray(R"({"screens":[{"width":2560,"height":1440,"dpi":109},{"width":1920.0,"height":1080e0},[],7]})");
    // Repeats members at both levels, the last time with a value of another kind. Both readings
    // have to settle on the same one of them.
    QTest::newRow("duplicate members") << QByteArray(R"({"qpa":{"name":"a"},"qpa":{"name":"b","name":"c"},"startCount":{"value":1},"startCount":3})");
    QTest::newRow("values of every kind") << QByteArray(R"({"compiler":{"type":true,"version":null},"opengl":{"type":["GL",1],"version":{"a":-0}},)"
                                                        R"("applicationVersion":{"value":"\u00e9\ud83d\ude00\n\t \u0000"}})");
    // 9223372036854775808 is one more than a 64-bit integer holds, and 9007199254740993 is 2^53 +
    // 1, which a double can't represent. Readings that convert at different points would end up
    // with different labels.
    QTest::newRow("big numbers") << QByteArray(R"({"startCount":{"value":9223372036854775808},"usageTime":{"value":100000000000000000000},)"
                                               R"("applicationVersion":{"value":9007199254740993},"qtVersion":{"value":-9223372036854775808}})");
    QTest::newRow("fractions") << QByteArray(R"({"startCount":{"value":5.5},"usageTime":{"value":1e3},"qpa":{"name":0.1}})");
    // 1e-400 is below the smallest double.
    QTest::newRow("too small") << QByteArray(R"({"platform":{"os":"debian"},"startCount":{"value":1e-400}})");
    // 200 nested arrays in a member that isn't counted, against 100 in one that is; a reading that
    // skips the first still has to find the platform before it.
    QTest::newRow("deep own member") << "{\"platform\":{\"os\":\"a\"},\"deep\":" + QByteArray(200, '[') + QByteArray(200, ']') + '}';
    QTest::newRow("deep library member") << "{\"qpa\":{\"name\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}}";
}

void tst_Dashboard::countsReadAsTheirRemovalReadsThem()
{
    QFETCH(QByteArray, payload);
    const QDateTime received = QDateTime::currentDateTimeUtc();
    QJsonObject counted;
    // A null result means that the payload is accepted. The same call fills counted as it goes
    // along, which is what is compared with the full parse below.
    QVERIFY(Receiver::payloadProblem(payload, &counted).isNull());
    // Both sides get the same time, so the day they count for can't differ and only the reading of
    // the payload is compared.
    QCOMPARE(DashboardSummary::contributions(received, counted),
             DashboardSummary::contributions(received, QJsonDocument::fromJson(payload).object()));
}

// A writer that never pauses gives the background checkpoint no moment in
// which it could take the whole WAL; it must stay bounded all the same,
// while the dashboard reads, and every commit stay durable and counted.
void tst_Dashboard::walStaysBoundedUnderASteadyWriter()
{
    if (m_onPostgreSql)
        QSKIP("SQLite's WAL");
    // A second connection in this thread, which does all the writing. m_store stays open for the
    // checks at the end.
    SubmissionStore writer;
    QVERIFY2(writer.openSame(*m_store) && writer.checkpointInBackground(), qPrintable(writer.errorString()));
    const QString file = m_store->database().databaseName();

    std::atomic<bool> stop{ false };
    std::atomic<int> reads{ 0 };
    // Keeps reading all the while, because SQLite can't start the WAL over while a reader still
    // uses it. The thread opens its own read-only store. If that fails it ends with no reads,
    // which the check on reads below reports.
    std::unique_ptr<QThread> reader(QThread::create([this, &stop, &reads] {
        SubmissionStore store;
        if (!store.openSame(*m_store, SubmissionStore::ReadOnly))
            return;
        Dashboard dashboard(store.database(), { true, QByteArray() });
        while (!stop) {
            dashboard.answer(request("/api/products/org.example.app/summary"), QJsonArray());
            ++reads;
        }
    }));
    reader->start();

    // A page a row, so the WAL fills quickly.
    const QByteArray payload = R"({"platform":{"os":"debian"},"viewMode":")" + QByteArray(SubmissionStore::pageSize / 2 + 1000, 'x') + "\"}";
    // In the WAL each page is preceded by a frame header of 24 bytes.
    const qint64 frameBytes = SubmissionStore::pageSize + 24;
    // Twice the limit in bytes, which leaves room for frames written after the limit is reached
    // and before the WAL is started over.
    const qint64 bound = 2 * SubmissionStore::walLimitFrames * frameBytes;
    qint64 largestWal = 0;
    int stored = 0;
    // Until three times the bound went through the WAL into the database.
    while (QFileInfo(file).size() < 3 * bound && stored < 100000) {
        QList<SubmissionStore::NewSubmission> batch(8);
        for (SubmissionStore::NewSubmission &submission : batch) {
            submission.productId = QStringLiteral("org.example.app");
            submission.received = QDateTime::currentDateTimeUtc();
            submission.payload = payload;
        }
        QVERIFY2(writer.addAll(&batch), qPrintable(writer.errorString()));
        stored += int(batch.size());
        // Called between commits, in the writer's thread, since a checkpoint can't run inside an
        // open write transaction of its own connection.
        writer.keepWalBounded();
        writer.foldBetweenCommits();
        // SQLite keeps the WAL beside the database under its name with "-wal" added. A new
        // QFileInfo each time avoids a remembered size, and a file that doesn't exist counts as 0.
        largestWal = qMax(largestWal, QFileInfo(file + QStringLiteral("-wal")).size());
    }
    // Has to come before wait(), as the reader loops until it sees this.
    stop = true;
    reader->wait();
    QVERIFY(reads > 0);
    QVERIFY2(largestWal <= bound, qPrintable(QStringLiteral("WAL of %1 bytes").arg(largestWal)));
    // The total the dashboard reports and the number of rows, counted directly below, must both
    // equal what was committed, so no commit was lost or counted twice.
    QCOMPARE(get("/api/products").json().value(QLatin1String("products")).toArray().at(0)[QLatin1String("submissions")].toInt(), stored);
    QSqlQuery count(m_store->database());
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM submissions")) && count.next());
    QCOMPARE(count.value(0).toInt(), stored);
}

// The token is taken from the Authorization header or from the query. The scheme name may have any
// case, but the token must match exactly: neither another case, nor a part of it, nor something
// longer will do.
void tst_Dashboard::token_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");

    QTest::newRow("nothing") << QByteArray("/api/products") << QByteArray() << 401;
    QTest::newRow("bearer") << QByteArray("/api/products") << QByteArray("Bearer s3cr+t/token") << 200;
    QTest::newRow("bearer in other case") << QByteArray("/api/products") << QByteArray("bearer s3cr+t/token") << 200;
    QTest::newRow("wrong bearer") << QByteArray("/api/products") << QByteArray("Bearer s3cr+t/tokeN") << 401;
    QTest::newRow("prefix of the token") << QByteArray("/api/products") << QByteArray("Bearer s3cr+t") << 401;
    QTest::newRow("token and more") << QByteArray("/api/products") << QByteArray("Bearer s3cr+t/token2") << 401;
    QTest::newRow("empty bearer") << QByteArray("/api/products") << QByteArray("Bearer ") << 401;
    QTest::newRow("basic") << QByteArray("/api/products") << QByteArray("Basic czNjcit0L3Rva2Vu") << 401;
    // The token's '+' and '/' are percent-encoded here, as a bare '+' in a query is often read as
    // a space.
    QTest::newRow("query") << QByteArray("/api/products?token=s3cr%2Bt%2Ftoken") << QByteArray() << 200;
    QTest::newRow("wrong query") << QByteArray("/api/products?token=s3cr") << QByteArray() << 401;
    // One valid token is enough; the wrong one in the query doesn't spoil it.
    QTest::newRow("wrong query, right bearer") << QByteArray("/api/products?token=x") << QByteArray("Bearer s3cr+t/token") << 200;
    QTest::newRow("page without") << QByteArray("/") << QByteArray() << 401;
    QTest::newRow("page with query") << QByteArray("/?token=s3cr%2Bt%2Ftoken") << QByteArray() << 200;
    QTest::newRow("file without") << QByteArray("/assets/dashboard.js") << QByteArray() << 401;
    QTest::newRow("summary without") << QByteArray("/api/products/org.example.app/summary") << QByteArray() << 401;
    // Answered with 401 and not 404, because the token is checked before the path. Without it a
    // client doesn't learn which paths exist.
    QTest::newRow("unknown path without") << QByteArray("/api/unknown") << QByteArray() << 401;
}

void tst_Dashboard::token()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);

    makeDashboard({ true, "s3cr+t/token" });
    add(QStringLiteral("org.example.app"), QJsonObject());
    QList<HttpHeader> headers;
    // A null value means that no header is sent at all, while the "Bearer " row sends one with
    // nothing after the scheme.
    if (!authorization.isNull())
        headers.append({ "Authorization", authorization });
    const Answer answer = get(target, headers);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Content-Security-Policy"), expectedPolicy);
    if (status == 401) {
        // Nothing but the refusal: no data, no cookie.
        QCOMPARE(answer.json(), member("error", QStringLiteral("A valid dashboard token is required")));
        QCOMPARE(answer.header("WWW-Authenticate"), QByteArray("Bearer realm=\"ambrix-receiver\""));
        QVERIFY(answer.header("Set-Cookie").isNull());
    }
    // Holds for both outcomes: the token is never repeated in a body.
    QVERIFY(!answer.body.contains("s3cr"));
}

// Opening the page with the token in the query sets a cookie, which lets the page's own requests
// through without the token in their addresses.
void tst_Dashboard::sessionCookieStandsForTheToken()
{
    makeDashboard({ true, "s3cret" });
    const Answer page = get("/?token=s3cret");
    QCOMPARE(page.status, 200);
    const QByteArray setCookie = page.header("Set-Cookie");
    QVERIFY(setCookie.contains("; HttpOnly"));
    QVERIFY(setCookie.contains("; SameSite=Strict"));
    // Keeps the name and value and drops the attributes, which a browser doesn't send back.
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    QVERIFY(cookie.startsWith("ambrix-dashboard="));
    QVERIFY(!cookie.contains("s3cret"));

    for (const QByteArray &path : { QByteArray("/"), QByteArray("/assets/chart.min.js"), QByteArray("/api/products") }) {
        // Another cookie stands in front, so the right one has to be found by name in the list. An
        // accepted cookie is not set again.
        const Answer answer = get(path, { { "Cookie", "theme=dark; " + cookie } });
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.header("Set-Cookie").isNull());
    }
    QByteArray forged = cookie;
    // Changes the last character to one that surely differs: '0' becomes '1', and anything else
    // becomes '0'.
    forged[forged.size() - 1] = forged.endsWith('0') ? '1' : '0';
    QCOMPARE(get("/api/products", { { "Cookie", forged } }).status, 401);
    // Every receiver with the same token takes it, as behind a load-balancing proxy.
    makeDashboard({ true, "s3cret" });
    QCOMPARE(get("/api/products", { { "Cookie", cookie } }).status, 200);
    // With a different token the old cookie is worthless, so changing the token ends existing
    // sessions.
    makeDashboard({ true, "other" });
    QCOMPARE(get("/api/products", { { "Cookie", cookie } }).status, 401);
}

void tst_Dashboard::sessionCookieSecureBehindTls_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QByteArray>("forwardedProto");
    QTest::addColumn<bool>("secure");

    QTest::newRow("plain") << false << QByteArray() << false;
    QTest::newRow("proxy says http") << false << QByteArray("http") << false;
    // The value of X-Forwarded-Proto is compared without regard to case.
    QTest::newRow("proxy says https") << false << QByteArray("HTTPS") << true;
    // The option alone is enough, for a proxy that doesn't send the header.
    QTest::newRow("option") << true << QByteArray() << true;
}

void tst_Dashboard::sessionCookieSecureBehindTls()
{
    QFETCH(bool, option);
    QFETCH(QByteArray, forwardedProto);
    QFETCH(bool, secure);

    DashboardOptions options{ true, "s3cret" };
    options.secureCookie = option;
    makeDashboard(options);
    QList<HttpHeader> headers;
    if (!forwardedProto.isEmpty())
        headers.append({ "X-Forwarded-Proto", forwardedProto });
    const QByteArray setCookie = get("/?token=s3cret", headers).header("Set-Cookie");
    // Checked first, since a missing cookie would also lack "; Secure" and pass the rows that
    // expect none.
    QVERIFY(setCookie.startsWith("ambrix-dashboard="));
    QCOMPARE(setCookie.endsWith("; Secure"), secure);
}

// With neither of the two, nothing is served: the page and its files are refused like the data.
void tst_Dashboard::offWithoutLoopbackOrToken()
{
    makeDashboard({ false, QByteArray() });
    add(QStringLiteral("org.example.app"), QJsonObject());
    for (const QByteArray &path : { QByteArray("/"), QByteArray("/assets/dashboard.js"), QByteArray("/api/products"),
                                    QByteArray("/api/products/org.example.app/submissions") }) {
        const Answer answer = get(path);
        QCOMPARE(answer.status, 403);
        QVERIFY(!answer.json().value(QLatin1String("error")).toString().isEmpty());
        // The product was stored beforehand, so its name would be there to find if a refusal
        // carried data.
        QVERIFY(!answer.body.contains("org.example.app"));
    }
}

// Without a token the Host header has to name the loopback itself: localhost in any case, an
// address in 127.x.x.x or [::1], with or without a port. With the token every name is accepted.
void tst_Dashboard::loopbackAnswersOnlyForLoopbackNames_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("status");

    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:8080") << QByteArray() << 200;
    QTest::newRow("127.1.2.3") << QByteArray("127.1.2.3") << QByteArray() << 200;
    QTest::newRow("localhost") << QByteArray("LocalHost:8080") << QByteArray() << 200;
    QTest::newRow("::1") << QByteArray("[::1]:8080") << QByteArray() << 200;
    // The name is judged as written; what it resolves to doesn't count.
    QTest::newRow("a name resolving to loopback") << QByteArray("rebound.example:8080") << QByteArray() << 403;
    QTest::newRow("localhost as a subdomain") << QByteArray("localhost.example") << QByteArray() << 403;
    QTest::newRow("another address") << QByteArray("192.0.2.7:8080") << QByteArray() << 403;
    QTest::newRow("unclosed bracket") << QByteArray("[::1") << QByteArray() << 403;
    QTest::newRow("any name, with the token") << QByteArray("receiver.example") << QByteArray("t0ken") << 200;
}

void tst_Dashboard::loopbackAnswersOnlyForLoopbackNames()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, token);
    QFETCH(int, status);

    makeDashboard({ true, token });
    HttpRequest products = request("/api/products", { { "Authorization", "Bearer t0ken" } });
    // The host is in two places, the header list and the field that request() filled from it. Both
    // are replaced so that they agree.
    products.headers.first().second = host;
    products.host = host;
    const Answer answer = parse(m_dashboard->answer(products, m_surveys).toBytes());
    QCOMPARE(answer.status, status);
    if (status != 200)
        QVERIFY(!answer.json().value(QLatin1String("error")).toString().isEmpty());
}

// The base path is "/api" on purpose, the same prefix as the dashboard's own API, so that the two
// sets of routes overlap.
void tst_Dashboard::receiverRoutesBesideTheBasePath()
{
    ReceiverOptions options;
    options.basePath = "/api";
    options.dashboard.enabled = true;
    const Receiver receiver(m_store.get(), options);

    // The probe under a base path that looks like the API still is the probe.
    Receiver::Routed routed = receiver.route(request("/api/receiver/submit/org.example.app"));
    // This kind means that the receiver has the finished response already; for the dashboard's
    // paths route() only says where the request belongs.
    QCOMPARE(routed.kind, Receiver::Routed::Answer);
    QCOMPARE(routed.response.status, 200);
    QCOMPARE(routed.response.body, QByteArray("{}"));
    QCOMPARE(receiver.route(request("/api/products")).kind, Receiver::Routed::Dashboard);
    QCOMPARE(receiver.route(request("/")).kind, Receiver::Routed::Dashboard);
    // A path that belongs to neither is answered by the receiver itself, with a 404, and isn't
    // passed on to the dashboard.
    routed = receiver.route(request("/elsewhere"));
    QCOMPARE(routed.kind, Receiver::Routed::Answer);
    QCOMPARE(routed.response.status, 404);
}

// Creates a QCoreApplication, which the SQL drivers need, but no GUI, so the cases run without a
// display.
QTEST_GUILESS_MAIN(tst_Dashboard)

#include "tst_dashboard.moc"
