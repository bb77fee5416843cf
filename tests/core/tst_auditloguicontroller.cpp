// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/applicationversionsource.h>
#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/provider.h>

#include "loopbackhttpserver.h"

#include "providerfixtures.h"
#include "cataloguetestenvironment.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <unistd.h>

using namespace Ambrix;

namespace {

// The audit directory with its trailing slash, ready for a file name.
QString auditDirectory()
{
    // AmbrixTest::auditDirectory() is asked anew on each call and not cached, because
    // renderMissingFile() changes the application name halfway through the run and expects the
    // path to follow it.
    return AmbrixTest::auditDirectory() + QLatin1Char('/');
}

// Creates the audit directory on demand, so a test that never calls this starts without one. An
// existing file of that name is truncated. A failed check returns from this helper only: the test
// is marked as failed, but its function runs on.
void writeFile(const QString &name, const QByteArray &content = QByteArray())
{
    QDir().mkpath(auditDirectory());
    QFile file(auditDirectory() + name);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

// A local time, since no time zone is given; it therefore depends on the zone that initMain()
// sets. The record 20250303-140509.log belongs to at(2025, 3, 3, 14, 5, 9).
QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The rows' local times as wall-clock text: which of the two instants a time
// that occurs twice stands for is the platform's choice.
QStringList rowsOf(const QAbstractItemModel *model)
{
    QStringList rows;
    // Reads the time behind the row and not its display text, so the result does not depend on the
    // locale. The format stops at seconds: two records of the same second look alike here, which
    // is why sameSecondRecords() compares the times themselves.
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0).data(Qt::UserRole).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return rows;
}

// The expected HTML for one source. The arguments go in as they are, so a caller passes text that
// is already escaped.
QString rendered(const QString &description, const QString &category, const QString &key, const QString &data)
{
    // The call of arg() with several strings replaces all markers in one pass. A %1 or %2 inside
    // an argument thus stays in the text, which renderEscapes() relies on; chained calls would
    // replace it.
    return QStringLiteral("<b>%1</b><br/>Category: <i>%2</i><br/>Key: <i>%3</i><br/>Submitted data: <tt>%4</tt><br/><br/>")
            .arg(description, category, key, data);
}

} // namespace

// The tests share one audit directory on disk. A test fills it with writeFile(), makes its own
// controller and compares the model's rows or the rendered HTML; cleanup() then removes the
// directory. Records are addressed by their time, so the time given to logEntry() has to match the
// one in the file name.
class tst_AuditLogUiController : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the isolated directories and
    // the time zone are in place before a test asks for a path or a local time.
    static void initMain()
    {
        // English, with the library's catalogues from the build tree.
        AmbrixTest::isolateWithCatalogues(AMBRIX_TEST_DATA_DIR);
        // A zone with daylight saving time, so that some local times do not exist.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    }

private Q_SLOTS:
    void cleanup();

    void rows_data();
    void rows();
    void roles();
    void hasLogEntries();
    void followsTheDirectory_data();
    void followsTheDirectory();
    void noticesASubmission();
    void clear();
    void clearKeepsWhatCannotBeDeleted();

    void renderOrder();
    void render_data();
    void render();
    void renderEscapes();
    void renderMissingFile_data();
    void renderMissingFile();
    void sameSecondRecords();
};

// Runs after every test function and every data row, also after a failed one, so no record reaches
// the next. Tests that never created the directory need no special case, since removing a missing
// directory does nothing.
void tst_AuditLogUiController::cleanup()
{
    QDir(auditDirectory()).removeRecursively();
}

// The names of the files to create, and the rows expected from them in model order.
void tst_AuditLogUiController::rows_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rows");

    // Neither the order of creation nor ascending name order gives these rows, so the model has to
    // sort by time, latest first.
    QTest::newRow("newest first")
            << QStringList{QStringLiteral("20250303-140509.log"), QStringLiteral("20250304-090000.log"),
                           QStringLiteral("20241231-235959.log")}
            << QStringList{QStringLiteral("2025-03-04 09:00:00"), QStringLiteral("2025-03-03 14:05:09"), QStringLiteral("2024-12-31 23:59:59")};
    // Only the first name is a record. The others miss the pattern by little: month 13, another or
    // upper-case ending, a doubled ending, a leading letter, a seven-digit date, a space. Several
    // contain the valid time stamp, so a looser match would show up as an extra row.
    QTest::newRow("other names pass")
            << QStringList{QStringLiteral("20250303-140509.log"), QStringLiteral("notes.log"),
                           QStringLiteral("20250303-140509.txt"), QStringLiteral("20251399-000000.log"),
                           QStringLiteral("20250303-140509.LOG"), QStringLiteral("20250303-140509.log.log"),
                           QStringLiteral("x20250303-140509.log"), QStringLiteral("2025033-140509.log"),
                           QStringLiteral("20250303-140509 .log"), QStringLiteral(".log")}
            << QStringList{QStringLiteral("2025-03-03 14:05:09")};
    // 29 February exists in 2024 but not in 2025. Hour 24, second 60 and year 0 are refused as
    // well, so two of the six names remain.
    QTest::newRow("impossible dates and times")
            << QStringList{QStringLiteral("20250229-120000.log"), QStringLiteral("20240229-120000.log"),
                           QStringLiteral("20250303-240000.log"), QStringLiteral("20250303-235960.log"),
                           QStringLiteral("00000101-000000.log"), QStringLiteral("99991231-235959.log")}
            << QStringList{QStringLiteral("9999-12-31 23:59:59"), QStringLiteral("2024-02-29 12:00:00")};
    // 02:00 to 03:00 on 30 March 2025 does not exist in this zone; 02:30 on
    // 26 October 2025 exists twice.
    QTest::newRow("clock changes")
            << QStringList{QStringLiteral("20250330-015959.log"), QStringLiteral("20250330-023000.log"),
                           QStringLiteral("20250330-030000.log"), QStringLiteral("20251026-023000.log")}
            << QStringList{QStringLiteral("2025-10-26 02:30:00"), QStringLiteral("2025-03-30 03:00:00"), QStringLiteral("2025-03-30 01:59:59")};
}

void tst_AuditLogUiController::rows()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, rows);

    for (const QString &name : std::as_const(files))
        writeFile(name);
    // The name alone would pass as a record of 1 January 2025 and add a row, so each data row also
    // checks that only files count.
    QDir().mkpath(auditDirectory() + QStringLiteral("20250101-000000.log")); // a directory, not a file

    AuditLogUiController controller;
    // No event loop runs between construction and this check, so the rows have to be there without
    // waiting for a change notification.
    QCOMPARE(rowsOf(controller.logEntryModel()), rows);
}

void tst_AuditLogUiController::roles()
{
    writeFile(QStringLiteral("20250303-140509.log"));
    AuditLogUiController controller;
    const QAbstractItemModel *model = controller.logEntryModel();
    QCOMPARE(model->rowCount(), 1);
    // The model is a flat list, so a valid parent index has no children.
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);

    const QModelIndex index = model->index(0, 0);
    const QVariant time = index.data(Qt::UserRole);
    // Checks the type itself, because toDateTime() would also convert a suitable string.
    QCOMPARE(time.metaType(), QMetaType::fromType<QDateTime>());
    QCOMPARE(time.toDateTime(), at(2025, 3, 3, 14, 5, 9));
    QCOMPARE(time.toDateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(index.data(Qt::DisplayRole).toString(),
             QLocale().toString(at(2025, 3, 3, 14, 5, 9), QLocale::LongFormat));
    // Roles other than the two named below give an invalid variant, and so does a row past the
    // end.
    QVERIFY(!index.data(Qt::EditRole).isValid());
    QVERIFY(!index.data(Qt::UserRole + 1).isValid());
    QVERIFY(!model->index(1, 0).data(Qt::UserRole).isValid());

    const QHash<int, QByteArray> roles{{Qt::DisplayRole, QByteArrayLiteral("display")},
                                       {Qt::UserRole, QByteArrayLiteral("data")}};
    // Compares the whole hash, so a role that is added, dropped or renamed fails here. QML
    // delegates bind to these names.
    QCOMPARE(model->roleNames(), roles);
}

// Goes through three states: no directory, a directory whose only file is no record, and one
// record. The inner scopes end a controller before the directory changes, so each one is judged by
// the state it was made in.
void tst_AuditLogUiController::hasLogEntries()
{
    {
        AuditLogUiController missing;
        QVERIFY(!missing.hasLogEntries());
        QVERIFY(!missing.property("hasLogEntries").toBool());
    }
    QDir().mkpath(auditDirectory());
    writeFile(QStringLiteral("notes.log"));
    {
        AuditLogUiController empty;
        QVERIFY(!empty.hasLogEntries());
    }
    writeFile(QStringLiteral("20250303-140509.log"));
    AuditLogUiController one;
    QVERIFY(one.hasLogEntries());
    // The property and the getter have to hand out the same model object, not two models with
    // equal rows.
    QCOMPARE(one.property("logEntryModel").value<QAbstractItemModel *>(), one.logEntryModel());
}

void tst_AuditLogUiController::followsTheDirectory_data()
{
    // What is in the directory when the controller is made ("-" for no
    // directory at all), then what another writer does: "+name" writes a
    // file, "-name" deletes one, "name>other" renames, "rm" removes the
    // directory with its records.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("rows");

    const QString first = QStringLiteral("20250303-140509.log");
    const QString second = QStringLiteral("20250304-090000.log");
    QTest::newRow("a record appears") << QStringList{first} << QStringList{QLatin1Char('+') + second}
                                      << QStringList{QStringLiteral("2025-03-04 09:00:00"), QStringLiteral("2025-03-03 14:05:09")};
    // The first name is no record, so writing it must not add a row; the rename alone has to bring
    // the record in.
    QTest::newRow("renamed into place")
            << QStringList{first} << QStringList{QStringLiteral("+.incoming-1"), QStringLiteral(".incoming-1>") + second}
            << QStringList{QStringLiteral("2025-03-04 09:00:00"), QStringLiteral("2025-03-03 14:05:09")};
    // Here the controller starts with nothing to list, so it has to notice the creation of the
    // directory as well as the file in it.
    QTest::newRow("the directory appears with its first record")
            << QStringList{QStringLiteral("-")} << QStringList{QLatin1Char('+') + first}
            << QStringList{QStringLiteral("2025-03-03 14:05:09")};
    QTest::newRow("another process deletes a record")
            << QStringList{first, second} << QStringList{QLatin1Char('-') + second}
            << QStringList{QStringLiteral("2025-03-03 14:05:09")};
    // The first record went with the old directory, so only the one written afterwards may be
    // listed.
    QTest::newRow("the directory goes and comes back")
            << QStringList{first} << QStringList{QStringLiteral("rm"), QLatin1Char('+') + second}
            << QStringList{QStringLiteral("2025-03-04 09:00:00")};
}

void tst_AuditLogUiController::followsTheDirectory()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, rows);

    // With "-" nothing is written, and the directory stays absent until the first change creates
    // it.
    if (before != QStringList{QStringLiteral("-")}) {
        for (const QString &name : std::as_const(before))
            writeFile(name);
    }
    AuditLogUiController controller;
    QSignalSpy countChanged(&controller, &AuditLogUiController::logEntryCountChanged);

    for (const QString &change : std::as_const(changes)) {
        if (change == QLatin1String("rm")) {
            QVERIFY(QDir(auditDirectory()).removeRecursively());
            // Waits until the removal has been noticed before going on. Without this the directory
            // could be back before the controller looked, and the two changes would be tested as
            // one.
            QTRY_COMPARE(controller.logEntryModel()->rowCount(), 0);
        } else if (change.startsWith(QLatin1Char('+'))) {
            writeFile(change.mid(1));
        } else if (change.startsWith(QLatin1Char('-'))) {
            QVERIFY(QFile::remove(auditDirectory() + change.mid(1)));
        } else {
            // ".incoming-1>20250304-090000.log" splits into the old name and the new one.
            const QStringList names = change.split(QLatin1Char('>'));
            QVERIFY(QFile::rename(auditDirectory() + names.at(0), auditDirectory() + names.at(1)));
        }
    }
    // Runs the event loop while it retries, which lets the change notifications arrive.
    QTRY_COMPARE(rowsOf(controller.logEntryModel()), rows);
    QVERIFY(controller.hasLogEntries());
    // Only a lower bound: how many notifications a change causes depends on the platform and on
    // timing.
    QVERIFY(countChanged.size() >= 1);

    // A file that is no record changes no row and resets nothing.
    QSignalSpy reset(controller.logEntryModel(), &QAbstractItemModel::modelReset);
    writeFile(QStringLiteral("notes.txt"));
    // wait() returns false when the time runs out, so this passes only if no reset comes within
    // 300 ms.
    QVERIFY(!reset.wait(300));
    QCOMPARE(rowsOf(controller.logEntryModel()), rows);
}

// The page a user keeps open while the application submits shows the new record.
void tst_AuditLogUiController::noticesASubmission()
{
    // The application version is the one value this provider's source reports, and the last check
    // looks for it in the rendered record.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
    AmbrixTest::LoopbackHttpServer server;
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.auditview"));
    provider.addDataSource(new ApplicationVersionSource);
    provider.setTelemetryMode(Provider::BasicSystemInformation);
    provider.setFeedbackServer(server.url());

    // Made before the submission, while there is no record, so the row can only appear because the
    // controller follows the directory.
    AuditLogUiController controller;
    QVERIFY(!controller.hasLogEntries());
    QSignalSpy countChanged(&controller, &AuditLogUiController::logEntryCountChanged);
    provider.submit();
    // The record appears while the event loop runs; the long limit leaves room for the HTTP
    // exchange with the loopback server.
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasLogEntries(), 20000);
    QCOMPARE(controller.logEntryModel()->rowCount(), 1);
    QVERIFY(countChanged.size() >= 1);
    // The time of the submission is not known beforehand, so the row's own time serves as the key
    // for the lookup.
    const QDateTime key = controller.logEntryModel()->index(0, 0).data(Qt::UserRole).toDateTime();
    QVERIFY(controller.logEntry(key).contains(QLatin1String("2.5")));
}

void tst_AuditLogUiController::clear()
{
    {
        // Nothing to delete still resets the model.
        AuditLogUiController controller;
        QSignalSpy countChanged(&controller, &AuditLogUiController::logEntryCountChanged);
        controller.clear();
        QCOMPARE(countChanged.size(), 1);
        QVERIFY(!controller.hasLogEntries());
    }

    writeFile(QStringLiteral("20250303-140509.log"));
    writeFile(QStringLiteral("20250304-090000.log"));
    // No record and never a row, yet clear() deletes it because of its .log ending; the .txt file
    // next to it stays.
    writeFile(QStringLiteral("notes.log"));
    writeFile(QStringLiteral("20250303-140509.txt"));
    AuditLogUiController controller;
    QSignalSpy countChanged(&controller, &AuditLogUiController::logEntryCountChanged);
    QSignalSpy reset(controller.logEntryModel(), &QAbstractItemModel::modelReset);
    QVERIFY(controller.hasLogEntries());

    controller.clear();
    // Counted right after the call with no event loop in between, so the one reset comes from
    // clear() itself and not from a directory notification.
    QCOMPARE(countChanged.size(), 1);
    QCOMPARE(reset.size(), 1);
    QVERIFY(!controller.hasLogEntries());
    QCOMPARE(controller.logEntryModel()->rowCount(), 0);
    QCOMPARE(QDir(auditDirectory()).entryList(QDir::Files), QStringList{QStringLiteral("20250303-140509.txt")});
}

void tst_AuditLogUiController::clearKeepsWhatCannotBeDeleted()
{
    if (::geteuid() == 0)
        QSKIP("root may delete from a read-only directory");
    writeFile(QStringLiteral("20250303-140509.log"));
    QFile directory(auditDirectory());
    const QFileDevice::Permissions permissions = directory.permissions();
    // Deleting a file needs write permission on its directory. Read and execute permission remain,
    // so the controller can still list the record.
    QVERIFY(directory.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    AuditLogUiController controller;
    QSignalSpy countChanged(&controller, &AuditLogUiController::logEntryCountChanged);
    controller.clear();
    // Restored before the comparisons, because a failed one returns at once and cleanup() could
    // then not remove the directory.
    QVERIFY(directory.setPermissions(permissions));
    // clear() signals once even though nothing could be deleted, and the row stays because the
    // record is still on disk.
    QCOMPARE(countChanged.size(), 1);
    QCOMPARE(rowsOf(controller.logEntryModel()), QStringList{QStringLiteral("2025-03-03 14:05:09")});
}

// Sources are ordered by telemetry mode first and by key within a mode. That puts startCount, with
// basic usage statistics, before screens, with detailed system information, although the keys
// alone would sort the other way round.
void tst_AuditLogUiController::renderOrder()
{
    writeFile(QStringLiteral("20250303-140509.log"), R"({
    "applicationVersion": {"data": {"value": "1.2.3"}, "description": "The version of the application.",
                           "telemetryMode": "BasicSystemInformation"},
    "platform": {"data": {"os": "linux", "version": "12"}, "description": "Type and version of the operating system.",
                 "telemetryMode": "BasicSystemInformation"},
    "screens": {"data": [{"dpi": 96, "height": 1080, "width": 1920}],
                "description": "Size and resolution of all connected screens.",
                "telemetryMode": "DetailedSystemInformation"},
    "startCount": {"data": {"value": 3}, "description": "How often the application has been started.",
                   "telemetryMode": "BasicUsageStatistics"}
})");
    AuditLogUiController controller;
    // One item per source, for a view that lists them one by one.
    const QStringList expected{
            rendered(QStringLiteral("The version of the application."), QStringLiteral("Basic System Information"),
                       QStringLiteral("applicationVersion"),
                       QStringLiteral("{\n    &quot;value&quot;: &quot;1.2.3&quot;\n}\n")),
            rendered(QStringLiteral("Type and version of the operating system."),
                       QStringLiteral("Basic System Information"), QStringLiteral("platform"),
                       QStringLiteral("{\n    &quot;os&quot;: &quot;linux&quot;,\n    &quot;version&quot;: &quot;12&quot;\n}\n")),
            rendered(QStringLiteral("How often the application has been started."),
                       QStringLiteral("Basic Usage Statistics"), QStringLiteral("startCount"),
                       QStringLiteral("{\n    &quot;value&quot;: 3\n}\n")),
            rendered(QStringLiteral("Size and resolution of all connected screens."),
                       QStringLiteral("Detailed System Information"), QStringLiteral("screens"),
                       QStringLiteral("[\n    {\n        &quot;dpi&quot;: 96,\n        &quot;height&quot;: 1080,\n"
                                      "        &quot;width&quot;: 1920\n    }\n]\n"))};
    QCOMPARE(controller.logEntryItems(at(2025, 3, 3, 14, 5, 9)), expected);
    // The whole entry is its items joined with nothing between them, so both ways of reading a
    // record have to agree.
    QCOMPARE(controller.logEntry(at(2025, 3, 3, 14, 5, 9)), expected.join(QString()));
}

void tst_AuditLogUiController::render_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("html");

    // The fourth mode name, which renderOrder() does not use. An empty object still renders as a
    // pair of braces on two lines.
    QTest::newRow("detailed usage")
            << QByteArray(R"({"locale": {"data": {}, "description": "Region", "telemetryMode": "DetailedUsageStatistics"}})")
            << rendered(QStringLiteral("Region"), QStringLiteral("Detailed Usage Statistics"),
                        QStringLiteral("locale"), QStringLiteral("{\n}\n"));
    // A bare string is neither an object nor an array, so the data part stays empty while the
    // other fields are shown.
    QTest::newRow("data that is a string")
            << QByteArray(R"({"v": {"data": "1.0", "description": "Version", "telemetryMode": "BasicSystemInformation"}})")
            << rendered(QStringLiteral("Version"), QStringLiteral("Basic System Information"), QStringLiteral("v"),
                        QString());
    // An unknown mode sorts first, whatever its key, and has no category.
    QTest::newRow("unknown mode")
            << QByteArray(R"({"a": {"data": [], "description": "A", "telemetryMode": "BasicSystemInformation"},
                              "z": {"data": [1], "description": "Z", "telemetryMode": "Everything"}})")
            << rendered(QStringLiteral("Z"), QString(), QStringLiteral("z"), QStringLiteral("[\n    1\n]\n"))
               + rendered(QStringLiteral("A"), QStringLiteral("Basic System Information"), QStringLiteral("a"),
                          QStringLiteral("[\n]\n"));
    // A valid mode name, but it yields the same empty category as an unknown one.
    QTest::newRow("no telemetry has no category")
            << QByteArray(R"({"n": {"data": {}, "description": "N", "telemetryMode": "NoTelemetry"}})")
            << rendered(QStringLiteral("N"), QString(), QStringLiteral("n"), QStringLiteral("{\n}\n"));
    // The stored name has to match exactly; with the class name in front it is treated like an
    // unknown mode.
    QTest::newRow("scoped mode name is not a mode name")
            << QByteArray(R"({"q": {"data": {}, "description": "Q", "telemetryMode": "Provider::BasicSystemInformation"}})")
            << rendered(QStringLiteral("Q"), QString(), QStringLiteral("q"), QStringLiteral("{\n}\n"));
    // The number 5 has no members to read, so description, category and data stay empty, but the
    // key is still listed.
    QTest::newRow("member that is not an object")
            << QByteArray(R"({"odd": 5})") << rendered(QString(), QString(), QStringLiteral("odd"), QString());
    // Both have the same mode, so the key decides, and upper-case B comes before lower-case b.
    QTest::newRow("keys in case-sensitive order")
            << QByteArray(R"({"b": {"telemetryMode": "BasicUsageStatistics"}, "B": {"telemetryMode": "BasicUsageStatistics"}})")
            << rendered(QString(), QStringLiteral("Basic Usage Statistics"), QStringLiteral("B"), QString())
               + rendered(QString(), QStringLiteral("Basic Usage Statistics"), QStringLiteral("b"), QString());
    // What a submission that only asked for surveys leaves.
    QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("No data was sent with this submission.");
    // This and the next two rows give an empty string. The sentence about no data is kept for a
    // valid object without members.
    QTest::newRow("unparsable") << QByteArray("{\"a\": ") << QString();
    QTest::newRow("top level array") << QByteArray(R"([{"description": "x"}])") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
}

void tst_AuditLogUiController::render()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, html);

    writeFile(QStringLiteral("20250303-140509.log"), content);
    AuditLogUiController controller;
    QCOMPARE(controller.logEntry(at(2025, 3, 3, 14, 5, 9)), html);
}

// Key, description and data all come from the file and have to be escaped. The data is escaped
// after it is turned into JSON text, so the quotes of the JSON become entities too. The %1 and %2
// in the record must come out unchanged and not be taken for markers.
void tst_AuditLogUiController::renderEscapes()
{
    writeFile(QStringLiteral("20250303-140509.log"), R"({
    "a&b<i>": {"data": {"note": "</tt><script>alert(1)</script> & %1"},
               "description": "<b>Bold</b> & \"quoted\" %2",
               "telemetryMode": "BasicSystemInformation"}
})");
    AuditLogUiController controller;
    QCOMPARE(controller.logEntry(at(2025, 3, 3, 14, 5, 9)),
             rendered(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;quoted&quot; %2"),
                      QStringLiteral("Basic System Information"), QStringLiteral("a&amp;b&lt;i&gt;"),
                      QStringLiteral("{\n    &quot;note&quot;: &quot;&lt;/tt&gt;&lt;script&gt;alert(1)&lt;/script&gt; "
                                     "&amp; %1&quot;\n}\n")));
}

// The application name is part of the audit path, so the second row brings tags and an ampersand
// into the error message.
void tst_AuditLogUiController::renderMissingFile_data()
{
    QTest::addColumn<QString>("application");
    QTest::newRow("plain path") << QStringLiteral("tst_auditloguicontroller");
    QTest::newRow("markup in the path") << QStringLiteral("<b>tst</b> & co");
}

void tst_AuditLogUiController::renderMissingFile()
{
    QFETCH(QString, application);
    const QString previous = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(application);
    // Puts the name back on every way out, including the early return of a failed check, so later
    // tests use the usual directory.
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(previous); });

    writeFile(QStringLiteral("20250303-140509.log"), "{}");
    AuditLogUiController controller;
    // One second later than the record that exists, so the directory is there and only the file is
    // missing.
    const QString fileName = auditDirectory() + QStringLiteral("20250303-140510.log");
    const QString text = controller.logEntry(at(2025, 3, 3, 14, 5, 10));
    QFile missing(fileName);
    // Opening the same missing file fails for the same reason, which supplies the system's error
    // text without spelling it out here.
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(text, QStringLiteral("Unable to open file %1: %2.").arg(fileName.toHtmlEscaped(), missing.errorString()));
    QVERIFY(text.contains(QLatin1String("/ambrix/audit/20250303-140510.log: ")));
    QVERIFY(!text.contains(QLatin1String("<b>")));
    // Has to happen while the changed name is still set: cleanup() runs after the guard has
    // restored it and would look in another directory.
    QDir(auditDirectory()).removeRecursively();
}

void tst_AuditLogUiController::sameSecondRecords()
{
    // Two submissions within one second: the second record keeps its milliseconds.
    writeFile(QStringLiteral("20250303-140509.log"),
              R"({"a": {"data": {"n": 1}, "description": "First", "telemetryMode": "BasicSystemInformation"}})");
    // The optional part after the seconds counts as milliseconds: -250 makes this record 250 ms
    // later than the first, so it takes row 0.
    writeFile(QStringLiteral("20250303-140509-250.log"),
              R"({"a": {"data": {"n": 2}, "description": "Second", "telemetryMode": "BasicSystemInformation"}})");
    AuditLogUiController controller;
    const QAbstractItemModel *model = controller.logEntryModel();
    QCOMPARE(model->rowCount(), 2);
    const QDateTime newer = model->index(0, 0).data(Qt::UserRole).toDateTime();
    const QDateTime older = model->index(1, 0).data(Qt::UserRole).toDateTime();
    QCOMPARE(newer, at(2025, 3, 3, 14, 5, 9).addMSecs(250));
    QCOMPARE(older, at(2025, 3, 3, 14, 5, 9));
    // The lookup must use the full time; cut to seconds, both keys would lead to the same file.
    QVERIFY(controller.logEntry(newer).startsWith(QLatin1String("<b>Second</b>")));
    QVERIFY(controller.logEntry(older).startsWith(QLatin1String("<b>First</b>")));
}

QTEST_MAIN(tst_AuditLogUiController)

#include "tst_auditloguicontroller.moc"
