// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// The ambrix command as a user meets it: installed into a prefix, reading
// stores and audit records that real providers wrote in another process.

#include "auditlog_p.h"
#include "loopbackhttpserver.h"
#include "settingsstore_p.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Ambrix;

namespace {

// What run() hands back. An exit code of -1 stands for a program that did not start, did not
// finish in time or crashed; in the first two cases both outputs are empty as well.
struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The static local makes the isolation happen once, on the first call, and later calls return the
// same directory. Paths used by the tests hang below it, so this has to run before anything asks
// for a user directory.
QString scratch()
{
    static const QString root = AmbrixTest::isolateUserDirectories();
    return root;
}

QString prefix()
{
    return scratch() + QStringLiteral("/prefix");
}

// Gives just a path and creates nothing. The directory is normally absent, because init() removes
// it before each test.
QString systemConfigDirectory()
{
    return scratch() + QStringLiteral("/xdg");
}

// Copies this process's environment and replaces XDG_CONFIG_DIRS, so a system-wide configuration
// on the build machine cannot decide the outcome. Pass another \a configDirs to place the
// system-wide default elsewhere.
QProcessEnvironment environment(const QString &configDirs = systemConfigDirectory())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs);
    return env;
}

// Runs \a program to its end, keeping the event loop (and so the loopback
// server) going meanwhile.
Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    // The child sees end of file on its standard input at once, so a program that reads it cannot
    // hang here. It also means a command started this way never has a terminal for its input,
    // which auditClear() relies on.
    process.closeWriteChannel();
    // QSignalSpy::wait() spins the event loop, which QProcess::waitForFinished() would not do. A
    // child that submits to the loopback server would then wait for an answer that this process
    // cannot give.
    QSignalSpy finished(&process, &QProcess::finished);
    if (!finished.wait(60000)) {
        // Killed and reaped before returning, so that no running child is left to the destructor
        // of QProcess. The result keeps its -1 and whatever was written is dropped.
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // After a crash the value of exitCode() means nothing, so -1 replaces it and cannot be
    // mistaken for the 0, 1 or 2 that the tests expect. The output is still collected, for the
    // failure message.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs the installed binary and not the one in the build tree, so initTestCase() must have
// installed the prefix first.
Result ambrix(const QStringList &arguments, const QProcessEnvironment &env = environment())
{
    return run(prefix() + QStringLiteral("/bin/ambrix"), arguments, env);
}

// Runs the fixture application to its end: four positional arguments, then the options in \a more.
// It uses the default environment; a test that needs another one, or a fixture that stays alive,
// starts the program itself.
Result application(const QString &organization, const QString &name, const QString &product,
                   const QString &mode, const QStringList &more = {})
{
    return run(QStringLiteral(AMBRIX_COMMAND_FIXTURE),
               QStringList{ organization, name, product, mode } + more);
}

// Text that does not parse gives a warning and an empty object. A valid array gives an empty
// object too, but without the warning. In both cases later comparisons fail, since a missing
// member is Undefined and equals neither false nor null.
QJsonObject jsonObjectOf(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << text;
    return document.object();
}

// Finds a product by its identifier in the output of "status --json". An empty object means that
// it is not listed, which statusJson() uses to show that the broken store was left out.
QJsonObject productIn(const QJsonObject &status, const QString &productId)
{
    for (const QJsonValue &product : status.value(QLatin1String("products")).toArray()) {
        if (product.toObject().value(QLatin1String("productIdentifier")).toString() == productId)
            return product.toObject();
    }
    return QJsonObject();
}

// A file that cannot be opened reads the same as an empty one, so compare the result with contents
// that are not empty.
QByteArray fileContents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent directories first. A failure there is not looked at separately, because open()
// then fails and the function returns false.
bool writeFile(const QString &fileName, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// The three products that initTestCase() sets up: the tool has submitted once, the viewer has
// settings but no audit records, and the broken one has a store that does not parse.
const QString organization = QStringLiteral("Example");
const QString toolProduct = QStringLiteral("org.example.tool");
const QString viewerProduct = QStringLiteral("org.example.viewer");
const QString brokenOrganization = QStringLiteral("Broken");
const QString brokenProduct = QStringLiteral("org.example.broken");
// The first two lines are well formed on purpose. A reader that gave up at the third could still
// come away with an interval of 30, and statusJson() checks that no such half-read product is
// shown.
const QByteArray brokenStore = "[Ambrix]\nSurveyInterval=30\nthis is not a setting\n[broken\n";

// Text that ends in a newline yields an empty last element: "a\nb\n" gives three entries. Counts
// and indexes in the tests include it.
QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

} // namespace

// The tests share the stores, and the single audit record, that initTestCase() produces, and
// expect exactly one start and one record of the tool. A new test must not run the fixture for
// that product again; the viewer is free for this.
class tst_Command : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it constructs the application object, so the user directories are
    // already redirected when Qt or the library first looks for them.
    static void initMain() { scratch(); }

private Q_SLOTS:
    void initTestCase();
    void init();

    void help_data();
    void help();
    void usageErrors_data();
    void usageErrors();
    void manPage();

    void statusJson();
    void statusText();
    void disableReachesRunningApplication();
    void systemDefault_data();
    void systemDefault();

    void auditShowsWhatWasSent();
    void auditList();
    void target_data();
    void target();
    void manifest();
    // Declared last because Qt Test runs the functions in this order, and its final row deletes
    // the record that the tests above read.
    void auditClear_data();
    void auditClear();

private:
    // Lives in this process and receives what the fixture submits.
    AmbrixTest::LoopbackHttpServer m_server;
    // The body of the submission, byte for byte as it reached the server. It is the reference for
    // the audit record and the source of m_payloadFile.
    QByteArray m_sent;
    // The same bytes on disk, for the --data option of the target command.
    QString m_payloadFile;
};

// Builds what the tests read: first the installed prefix, then the three products. The fixtures
// are separate processes, so the command later meets files written by another program, not state
// held in memory here.
void tst_Command::initTestCase()
{
    QStringList installArguments{ QStringLiteral("--install"), QStringLiteral(AMBRIX_BUILD_DIR),
                                  QStringLiteral("--prefix"), prefix() };
    // Multi-config generators install only the configuration they are told.
    if (!QStringLiteral(AMBRIX_BUILD_CONFIG).isEmpty())
        installArguments << QStringLiteral("--config") << QStringLiteral(AMBRIX_BUILD_CONFIG);
    const Result install = run(QStringLiteral(CMAKE_COMMAND), installArguments);
    QVERIFY2(install.exitCode == 0, install.out + install.err);
    // Checked at once, so that a prefix without the command fails here and not as an exit code of
    // -1 in each later test.
    QVERIFY(QFileInfo(prefix() + QStringLiteral("/bin/ambrix")).isExecutable());

    // A product that submitted once, one that only stored its settings, and
    // a store no reader can parse.
    const Result submitted = application(organization, QStringLiteral("tool"), toolProduct,
                                         QStringLiteral("DetailedUsageStatistics"),
                                         { QStringLiteral("--submit"), m_server.url().toString() });
    QVERIFY2(submitted.exitCode == 0, submitted.err);
    // Requests with other methods are passed over. If there were several POSTs, the last would
    // win.
    for (const Ambrix::HttpRequest &request : m_server.requests()) {
        if (request.method == "POST")
            m_sent = request.body;
    }
    // Also guards the tests that follow: without a submission m_sent would be empty, and comparing
    // it with empty output would succeed. The layout and the panels are the data that the rows of
    // target_data() ask about.
    QVERIFY(m_sent.contains("two-column"));
    QVERIFY(m_sent.contains("\"panels\""));

    const Result stored = application(organization, QStringLiteral("viewer"), viewerProduct,
                                      QStringLiteral("BasicSystemInformation"));
    QVERIFY2(stored.exitCode == 0, stored.err);
    // Written to the path that the library itself derives for such a product, so the command comes
    // across it while looking for stores.
    QVERIFY(writeFile(SettingsStore::productFileName(brokenOrganization, brokenProduct), brokenStore));

    m_payloadFile = scratch() + QStringLiteral("/payload.json");
    QVERIFY(writeFile(m_payloadFile, m_sent));
}

// Runs before each test function and each data row. It removes the user's switch and the
// system-wide default, so each starts with neither set, whatever the one before did with enable or
// disable. The stores of the products and the audit record stay.
void tst_Command::init()
{
    QFile::remove(SettingsStore::globalFileName(QSettings::UserScope));
    QDir(systemConfigDirectory()).removeRecursively();
}

// Covers the three ways to ask for help: --help, -h and the help command followed by a name. The
// second column is the exact first line of the output.
void tst_Command::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage");

    QTest::newRow("overview") << QStringList{ QStringLiteral("--help") }
                              << QStringLiteral("Usage: ambrix COMMAND [options] [arguments]");
    QTest::newRow("help command") << QStringList{ QStringLiteral("help"), QStringLiteral("status") }
                                  << QStringLiteral("Usage: ambrix status [--json]");
    QTest::newRow("status") << QStringList{ QStringLiteral("status"), QStringLiteral("--help") }
                            << QStringLiteral("Usage: ambrix status [--json]");
    QTest::newRow("disable") << QStringList{ QStringLiteral("disable"), QStringLiteral("-h") }
                             << QStringLiteral("Usage: ambrix disable [--system]");
    QTest::newRow("enable") << QStringList{ QStringLiteral("enable"), QStringLiteral("--help") }
                            << QStringLiteral("Usage: ambrix enable [--system]");
    QTest::newRow("audit list") << QStringList{ QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--help") }
                                << QStringLiteral("Usage: ambrix audit list [--json] [PRODUCT]");
    QTest::newRow("audit show") << QStringList{ QStringLiteral("audit"), QStringLiteral("show"), QStringLiteral("--help") }
                                << QStringLiteral("Usage: ambrix audit show [--full] PRODUCT [RECORD]");
    QTest::newRow("audit clear") << QStringList{ QStringLiteral("audit"), QStringLiteral("clear"), QStringLiteral("--help") }
                                 << QStringLiteral("Usage: ambrix audit clear [--yes] PRODUCT");
    QTest::newRow("target") << QStringList{ QStringLiteral("target"), QStringLiteral("--help") }
                            << QStringLiteral("Usage: ambrix target [--data FILE] EXPRESSION");
}

void tst_Command::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, usage);

    const Result result = ambrix(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(lines(result.out).constFirst(), usage);
    // Help that was asked for is a result and belongs on standard output. Compare usageErrors(),
    // where standard output has to stay empty.
    QVERIFY(result.err.isEmpty());
    // Every line fits a terminal.
    for (const QString &line : lines(result.out))
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

// Two exit codes are told apart. 2 is for a command line that makes no sense or a store that
// cannot be read, 1 for a proper request that finds nothing, such as an unknown product or a
// product without records.
void tst_Command::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    QTest::newRow("no command") << QStringList() << 2 << QStringLiteral("ambrix: missing COMMAND");
    QTest::newRow("unknown command") << QStringList{ QStringLiteral("frobnicate") } << 2
                                     << QStringLiteral("ambrix: unknown command \"frobnicate\"");
    QTest::newRow("audit alone") << QStringList{ QStringLiteral("audit") } << 2
                                 << QStringLiteral("ambrix: missing the audit command");
    QTest::newRow("unknown option") << QStringList{ QStringLiteral("status"), QStringLiteral("--bogus") } << 2
                                    << QStringLiteral("ambrix status: Unknown option 'bogus'.");
    QTest::newRow("missing argument") << QStringList{ QStringLiteral("audit"), QStringLiteral("show") } << 2
                                      << QStringLiteral("ambrix audit show: missing PRODUCT");
    QTest::newRow("extra argument") << QStringList{ QStringLiteral("status"), QStringLiteral("extra") } << 2
                                    << QStringLiteral("ambrix status: unexpected argument \"extra\"");
    QTest::newRow("no such product") << QStringList{ QStringLiteral("audit"), QStringLiteral("show"),
                                                     QStringLiteral("org.example.nothing") }
                                     << 1 << QStringLiteral("ambrix audit show: no product org.example.nothing");
    // The message goes on with the path of the store, which depends on the scratch directory, so
    // the row stops before it.
    QTest::newRow("unreadable product") << QStringList{ QStringLiteral("audit"), QStringLiteral("list"), brokenProduct }
                                        << 2 << QStringLiteral("ambrix audit list: cannot read ");
    // This row and the next differ in the argument alone: "yesterday" is not the form of a record
    // name and gives 2, while 20000101-000000 is well formed but matches no record and gives 1.
    QTest::newRow("record name") << QStringList{ QStringLiteral("audit"), QStringLiteral("show"), toolProduct,
                                                 QStringLiteral("yesterday") }
                                 << 2 << QStringLiteral("ambrix audit show: \"yesterday\" names no record");
    QTest::newRow("no such record") << QStringList{ QStringLiteral("audit"), QStringLiteral("show"), toolProduct,
                                                    QStringLiteral("20000101-000000") }
                                    << 1 << QStringLiteral("ambrix audit show: org.example.tool has no record 20000101-000000");
    // The viewer has a settings file, so it is found as a product; what it lacks is a submission.
    QTest::newRow("no records") << QStringList{ QStringLiteral("audit"), QStringLiteral("list"), viewerProduct } << 1
                                << QStringLiteral("ambrix audit list: no audit records");
}

void tst_Command::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    const Result result = ambrix(arguments);
    QCOMPARE(result.exitCode, exitCode);
    // Just the beginning is compared, because some messages continue with a path or more text.
    QVERIFY2(QString::fromUtf8(result.err).startsWith(error), result.err);
    QVERIFY2(result.out.isEmpty(), result.out);
}

void tst_Command::manPage()
{
    const QByteArray installed = fileContents(prefix() + QStringLiteral("/share/man/man1/ambrix.1"));
    // An unreadable page comes back empty and fails here, before the comparison below could find
    // two empty texts equal.
    QVERIFY(installed.startsWith(".TH AMBRIX 1 "));
    // The installed page has to be the very bytes the installed command prints, so the two cannot
    // drift apart.
    QCOMPARE(installed, ambrix({ QStringLiteral("--man-page") }).out);

    // Made of the same text as the help: each command's usage and first sentence.
    const QString page = QString::fromUtf8(installed).replace(QLatin1String("\\-"), QLatin1String("-"));
    const QStringList commands{ QStringLiteral("status"), QStringLiteral("disable"), QStringLiteral("enable"),
                                QStringLiteral("audit list"), QStringLiteral("audit show"),
                                QStringLiteral("audit clear"), QStringLiteral("target") };
    for (const QString &command : commands) {
        // A name of two words becomes two arguments: "audit list" runs "ambrix audit list --help".
        // The first line of the help is the usage and the third has to hold the start of the
        // description, so a change in the layout of the help breaks the index 2 below.
        const QStringList help = lines(ambrix(command.split(QLatin1Char(' ')) + QStringList(QStringLiteral("--help"))).out);
        // Cuts off the label: "Usage: ambrix status [--json]" leaves "ambrix status [--json]",
        // which the page must carry as a subsection heading in quotes. The page had its \- escapes
        // turned back into plain hyphens above, or no option would match.
        const QString synopsis = help.constFirst().mid(QStringLiteral("Usage: ").size());
        QVERIFY2(page.contains(QStringLiteral(".SS \"") + synopsis + QLatin1Char('"')), qPrintable(synopsis));
        QVERIFY2(page.contains(help.at(2)), qPrintable(help.at(2)));
    }

    // The comparisons above need no groff and have already run; skipping gives up the rendering
    // alone.
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        QSKIP("groff is not installed");
    // Renders without a single warning.
    const Result rendered = run(groff, { QStringLiteral("-ww"), QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                         QStringLiteral("-P-cbou"), prefix() + QStringLiteral("/share/man/man1/ambrix.1") });
    QCOMPARE(rendered.exitCode, 0);
    QVERIFY2(rendered.err.isEmpty(), rendered.err);
    // The -P-cbou option has the terminal driver leave out colour escapes and the overstriking for
    // bold and underline. Without it the heading could be broken up by control characters and not
    // be found.
    QVERIFY(rendered.out.contains("EXIT STATUS"));
}

void tst_Command::statusJson()
{
    const QString brokenFile = SettingsStore::productFileName(brokenOrganization, brokenProduct);
    const Result result = ambrix({ QStringLiteral("status"), QStringLiteral("--json") });
    // One store that cannot be read does not fail the command: the warning goes to standard error
    // and the JSON on standard output stays complete and parsable.
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains(QFile::encodeName(brokenFile)), result.err);

    const QJsonObject status = jsonObjectOf(result.out);
    QCOMPARE(status.value(QLatin1String("enabled")), QJsonValue(true));
    // init() has removed both places where the switch can be set, so the built-in default decides
    // and there is no file to name.
    QCOMPARE(status.value(QLatin1String("enabledSetIn")), QJsonValue(QStringLiteral("default")));
    // Null and not absent: a missing member would read as Undefined, which does not equal Null.
    // The same holds for the other null members below.
    QCOMPARE(status.value(QLatin1String("switchFile")), QJsonValue(QJsonValue::Null));

    const QJsonObject tool = productIn(status, toolProduct);
    QCOMPARE(tool.value(QLatin1String("organization")), QJsonValue(organization));
    QCOMPARE(tool.value(QLatin1String("telemetryMode")), QJsonValue(QStringLiteral("DetailedUsageStatistics")));
    QCOMPARE(tool.value(QLatin1String("surveyInterval")), QJsonValue(-1));
    // Start and record both come from the one run in initTestCase(). The fixture's later runs are
    // for the viewer and leave these counts alone.
    QCOMPARE(tool.value(QLatin1String("startCount")), QJsonValue(1));
    QCOMPARE(tool.value(QLatin1String("auditRecords")), QJsonValue(1));
    QCOMPARE(tool.value(QLatin1String("auditDirectory")),
             QJsonValue(AuditLog::directoryFor(organization, QStringLiteral("tool"))));
    const QDateTime submitted = QDateTime::fromString(tool.value(QLatin1String("lastSubmission")).toString(), Qt::ISODate);
    // Has to come before the next check, because secsTo() returns 0 for an invalid date and would
    // pass it.
    QVERIFY(submitted.isValid());
    // Ten minutes either way is loose enough for a slow machine and still catches a time read in
    // the wrong zone, which would be off by half an hour or more.
    QVERIFY(qAbs(submitted.secsTo(QDateTime::currentDateTime())) < 600);
    QCOMPARE(tool.value(QLatin1String("lastSurvey")), QJsonValue(QJsonValue::Null));
    QCOMPARE(tool.value(QLatin1String("settingsFile")), QJsonValue(SettingsStore::productFileName(organization, toolProduct)));

    // Never submitted: no audit directory at all.
    const QJsonObject viewer = productIn(status, viewerProduct);
    QCOMPARE(viewer.value(QLatin1String("telemetryMode")), QJsonValue(QStringLiteral("BasicSystemInformation")));
    QCOMPARE(viewer.value(QLatin1String("auditRecords")), QJsonValue(0));
    QCOMPARE(viewer.value(QLatin1String("auditDirectory")), QJsonValue(QJsonValue::Null));
    QCOMPARE(viewer.value(QLatin1String("lastSubmission")), QJsonValue(QJsonValue::Null));

    // The unparsable store is reported, not shown with defaults, and left as it was.
    QVERIFY(productIn(status, brokenProduct).isEmpty());
    const QJsonArray unreadable = status.value(QLatin1String("unreadable")).toArray();
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable.at(0).toObject().value(QLatin1String("settingsFile")), QJsonValue(brokenFile));
    QCOMPARE(fileContents(brokenFile), brokenStore);
    // The comparison above shows that the store was not changed or moved; this one shows that no
    // copy was set aside next to it either. Asking for the status must not write.
    QVERIFY(!QFile::exists(brokenFile + QStringLiteral(".unreadable")));
}

void tst_Command::statusText()
{
    const QString directory = AuditLog::directoryFor(organization, QStringLiteral("tool"));
    Result result = ambrix({ QStringLiteral("status") });
    QCOMPARE(result.exitCode, 0);
    QStringList text = lines(result.out);
    QCOMPARE(text.constFirst(), QStringLiteral("Ambrix is on for this user (nobody has switched it)."));
    // The position must be above 0, since the first line is the summary and -1 means not found.
    // The checks below count from this heading, so a line added to the block shifts them: the
    // audit records are on the seventh line after it.
    qsizetype tool = text.indexOf(QStringLiteral("org.example.tool (Example)"));
    QVERIFY2(tool > 0, result.out);
    QCOMPARE(text.at(tool + 1), QStringLiteral("  Telemetry mode:   DetailedUsageStatistics"));
    QCOMPARE(text.at(tool + 2), QStringLiteral("  Survey interval:  -1 (no surveys)"));
    QCOMPARE(text.at(tool + 3), QStringLiteral("  Starts:           1"));
    QCOMPARE(text.at(tool + 7), QStringLiteral("  Audit records:    1 in ") + directory);
    // This line belongs to the viewer, which has never submitted. The tool's line names its
    // directory instead.
    QVERIFY(text.contains(QStringLiteral("  Audit records:    none written")));
    QVERIFY2(QString::fromUtf8(result.err).startsWith(QStringLiteral("ambrix status: skipped ")
                                                      + SettingsStore::productFileName(brokenOrganization, brokenProduct)),
             result.err);

    // An audit directory that went away is said to be gone, and not created again.
    const QString moved = directory + QStringLiteral(".moved");
    // The directory is away just while the command runs. It is moved back before the result is
    // looked at, because a failing check returns from the function and later tests need the
    // record.
    QVERIFY(QDir().rename(directory, moved));
    result = ambrix({ QStringLiteral("status") });
    // Also the proof that the command did not create the directory again: QDir::rename() refuses a
    // target that exists.
    QVERIFY(QDir().rename(moved, directory));
    QCOMPARE(result.exitCode, 0);
    text = lines(result.out);
    tool = text.indexOf(QStringLiteral("org.example.tool (Example)"));
    QCOMPARE(text.at(tool + 7), QStringLiteral("  Audit records:    none (%1 does not exist)").arg(directory));
}

// Uses QProcess directly, because run() closes the standard input and waits for the end, while
// this fixture must stay alive across several commands. With --watch-switch it prints the state of
// the switch once at the start and again for each newline it is sent.
void tst_Command::disableReachesRunningApplication()
{
    QProcess running;
    running.setProcessEnvironment(environment());
    running.start(QStringLiteral(AMBRIX_COMMAND_FIXTURE),
                  { organization, QStringLiteral("viewer"), viewerProduct, QStringLiteral("BasicSystemInformation"),
                    QStringLiteral("--watch-switch") });
    QVERIFY(running.waitForStarted(10000));
    // Waits for a whole line, which may arrive in pieces, within ten seconds altogether and not
    // ten for each piece. When the time is up it returns what has arrived, perhaps nothing, and
    // the comparison at the caller fails.
    const auto nextAnswer = [&running]() -> QByteArray {
        QDeadlineTimer deadline(10000);
        while (!running.canReadLine() && !deadline.hasExpired())
            running.waitForReadyRead(int(deadline.remainingTime()));
        return running.readLine().trimmed();
    };
    // Read before the switch is changed, so the application is known to be running and to have
    // seen the old state.
    QCOMPARE(nextAnswer(), QByteArray("enabled true"));

    Result result = ambrix({ QStringLiteral("disable") });
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("Ambrix is now off for this user"), result.out);
    // Sent after the command has ended, so the new state is already stored when the application is
    // asked. It is the same process as before: the change arrives without a restart.
    running.write("\n");
    QCOMPARE(nextAnswer(), QByteArray("enabled false"));

    // Saying it again changes nothing, and says so.
    result = ambrix({ QStringLiteral("disable") });
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("Ambrix is already off"), result.out);

    result = ambrix({ QStringLiteral("enable") });
    QCOMPARE(result.exitCode, 0);
    running.write("\n");
    QCOMPARE(nextAnswer(), QByteArray("enabled true"));

    // End of file is what ends the fixture. The exit code shows that it ended by itself and was
    // not killed.
    running.closeWriteChannel();
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitCode(), 0);
}

void tst_Command::systemDefault_data()
{
    QTest::addColumn<bool>("underAFile");

    QTest::newRow("writable") << false;
    // A directory below a regular file cannot be made, not even by root.
    QTest::newRow("below a regular file") << true;
}

void tst_Command::systemDefault()
{
    QFETCH(bool, underAFile);

    // Written for both rows, though the second alone puts its configuration directory below it.
    const QString plainFile = scratch() + QStringLiteral("/plain");
    QVERIFY(writeFile(plainFile, "not a directory\n"));
    // In the second row this is "plain/xdg" in the scratch directory. Creating it fails because
    // "plain" is a file, and that holds where a test based on permissions would not, as when run
    // by root.
    const QString configDirs = underAFile ? plainFile + QStringLiteral("/xdg") : systemConfigDirectory();
    const QString systemFile = configDirs + QStringLiteral("/Cadrel/Ambrix.conf");
    const QProcessEnvironment env = environment(configDirs);

    const Result result = ambrix({ QStringLiteral("disable"), QStringLiteral("--system") }, env);
    if (underAFile) {
        QCOMPARE(result.exitCode, 2);
        // The message may name a directory further down, so the comparison ends with the
        // configuration directory.
        QVERIFY2(result.err.startsWith("ambrix disable: cannot create the directory " + QFile::encodeName(configDirs)),
                 result.err);
        QVERIFY(result.err.contains("system-wide default"));
        // The obstacle must survive: the command may not replace the file to make room for its
        // directory.
        QCOMPARE(fileContents(plainFile), QByteArray("not a directory\n"));
        // Nothing was stored in this row, so the checks below do not apply.
        return;
    }

    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("The system-wide default is now off (" + QFile::encodeName(systemFile) + ")"),
             result.out);
    // The user's own store is left alone: the default decides for the user.
    QVERIFY(!QFile::exists(SettingsStore::globalFileName(QSettings::UserScope)));

    // Takes the same environment as the disable above, because the system-wide file is found
    // through XDG_CONFIG_DIRS.
    const QJsonObject status = jsonObjectOf(ambrix({ QStringLiteral("status"), QStringLiteral("--json") }, env).out);
    QCOMPARE(status.value(QLatin1String("enabled")), QJsonValue(false));
    QCOMPARE(status.value(QLatin1String("enabledSetIn")), QJsonValue(QStringLiteral("system")));
    QCOMPARE(status.value(QLatin1String("switchFile")), QJsonValue(systemFile));

    const Result running = run(QStringLiteral(AMBRIX_COMMAND_FIXTURE),
                               { organization, QStringLiteral("viewer"), viewerProduct,
                                 QStringLiteral("BasicSystemInformation"), QStringLiteral("--watch-switch") },
                               env);
    // run() closes the standard input at once, so the fixture gives its first answer and ends;
    // hence exactly one line. It shows that an application obeys the system-wide default as well,
    // not just the status command.
    QCOMPARE(running.out, QByteArray("enabled false\n"));

    // The user's own choice then wins over the default.
    QCOMPARE(ambrix({ QStringLiteral("enable") }, env).exitCode, 0);
    // The system-wide file still says off, so "user" here shows the order of precedence: the
    // user's choice, then the system, then the built-in default that statusJson() sees.
    const QJsonObject overridden = jsonObjectOf(ambrix({ QStringLiteral("status"), QStringLiteral("--json") }, env).out);
    QCOMPARE(overridden.value(QLatin1String("enabled")), QJsonValue(true));
    QCOMPARE(overridden.value(QLatin1String("enabledSetIn")), QJsonValue(QStringLiteral("user")));
}

void tst_Command::auditShowsWhatWasSent()
{
    const Result latest = ambrix({ QStringLiteral("audit"), QStringLiteral("show"), toolProduct, QStringLiteral("latest") });
    QCOMPARE(latest.exitCode, 0);
    // Compared byte for byte: the command may not reformat the JSON or add a newline, or the
    // output would no longer be what left the machine.
    QCOMPARE(latest.out, m_sent);
    QVERIFY(latest.err.isEmpty());

    // By default the latest, and by the name the list gives.
    QCOMPARE(ambrix({ QStringLiteral("audit"), QStringLiteral("show"), toolProduct }).out, m_sent);
    // Parsed here and not with jsonObjectOf(), because the list is an array with one entry for
    // each product.
    const QJsonArray listed = QJsonDocument::fromJson(
        ambrix({ QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--json"), toolProduct }).out).array();
    // Follows the first product to its first record and takes its name. Asking for one product
    // that has one record makes index 0 right in both places. The name is then passed back to
    // "audit show" unchanged.
    const QString record = listed.at(0).toObject().value(QLatin1String("records")).toArray().at(0).toObject()
                               .value(QLatin1String("record")).toString();
    QCOMPARE(ambrix({ QStringLiteral("audit"), QStringLiteral("show"), toolProduct, record }).out, m_sent);
    // And by its organisation when the identifier alone would not do.
    QCOMPARE(ambrix({ QStringLiteral("audit"), QStringLiteral("show"), organization + QLatin1Char('/') + toolProduct }).out,
             m_sent);

    // The whole record: each source's data with its mode and description.
    const QJsonObject full = jsonObjectOf(
        ambrix({ QStringLiteral("audit"), QStringLiteral("show"), QStringLiteral("--full"), toolProduct }).out);
    const QJsonObject sent = jsonObjectOf(m_sent);
    // QJsonObject keeps its keys sorted, so this compares the two sets of sources whatever their
    // order in the text. None may be missing from the record and none may be added.
    QCOMPARE(full.keys(), sent.keys());
    for (const QString &id : sent.keys()) {
        const QJsonObject entry = full.value(id).toObject();
        // The record wraps each source in an object, and what was sent for it sits under "data".
        // Equality here means that the audit tells the same values as the submission.
        QCOMPARE(entry.value(QLatin1String("data")), sent.value(id));
        QVERIFY(!entry.value(QLatin1String("description")).toString().isEmpty());
    }
    QCOMPARE(full.value(QLatin1String("panels")).toObject().value(QLatin1String("telemetryMode")),
             QJsonValue(QStringLiteral("DetailedUsageStatistics")));
}

void tst_Command::auditList()
{
    const Result all = ambrix({ QStringLiteral("audit"), QStringLiteral("list") });
    QCOMPARE(all.exitCode, 0);
    const QStringList text = lines(all.out);
    QCOMPARE(text.at(0), QStringLiteral("org.example.tool (Example): 1 record in ")
                             + AuditLog::directoryFor(organization, QStringLiteral("tool")));
    // The heading above has already shown that there is a record; constFirst() must not be called
    // on an empty list. The time is read through the library, so the expected line needs no fixed
    // date.
    const QDateTime key = AuditLog::keys(AuditLog::directoryFor(organization, QStringLiteral("tool"))).constFirst();
    QCOMPARE(text.at(1), QStringLiteral("  ") + AuditLog::recordName(key) + QStringLiteral("  ")
                             + key.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The heading, one record and the empty element after the last newline. A heading for the
    // viewer, which has no records, would make it longer.
    QCOMPARE(text.size(), 3);
    // The unparsable store is named, the others listed all the same.
    QVERIFY2(all.err.startsWith("ambrix audit list: skipped "), all.err);
}

// Without --data the command prints the parsed expression as a tree, with it the verdict and the
// value behind each comparison. The exit code is 0 when the expression parses or the target holds,
// 1 when the target does not hold, and 2 for an error. Arguments such as @payload are placeholders
// that target() replaces with paths.
void tst_Command::target_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // Each level is indented by two more spaces and repeats the text of its part. The parentheses
    // have to survive in the root's text: && binds tighter than ||, so without them the expression
    // would mean something else.
    QTest::newRow("tree") << QStringList{ QStringLiteral("startCount.value >= 5 && (screens[0].dpi == 96 || "
                                                         "os[\"x\"].name != \"a\\\"b\")") }
                          << 0
                          << QByteArray("And: startCount.value >= 5 && (screens[0].dpi == 96 || os[\"x\"].name != \"a\\\"b\")\n"
                                        "  GreaterOrEqual: startCount.value >= 5\n"
                                        "    SourceField: startCount.value\n"
                                        "    Literal: 5 (integer)\n"
                                        "  Or: screens[0].dpi == 96 || os[\"x\"].name != \"a\\\"b\"\n"
                                        "    Equal: screens[0].dpi == 96\n"
                                        "      ListItemField: screens[0].dpi\n"
                                        "      Literal: 96 (integer)\n"
                                        "    NotEqual: os[\"x\"].name != \"a\\\"b\"\n"
                                        "      MapItemField: os[\"x\"].name\n"
                                        "      Literal: \"a\\\"b\" (string)\n")
                          << QByteArray();
    // Lines and columns count from 1. In "a.x == 1 # note" the # is at column 10; it is reported
    // and skipped, and parsing goes on to "note" at column 12, which cannot follow a finished
    // comparison. The source is printed with two spaces in front, so the caret for column 10 has
    // eleven spaces before it.
    QTest::newRow("skipped character, then a syntax error")
        << QStringList{ QStringLiteral("a.x == 1 # note") } << 2 << QByteArray()
        << QByteArray("ambrix target: 1:10: unexpected character: #\n"
                      "  a.x == 1 # note\n"
                      "           ^\n"
                      "ambrix target: 1:12: syntax error\n"
                      "  a.x == 1 # note\n"
                      "             ^\n");
    // The input ends after "  b.y", which fills columns 1 to 5, so the error is at column 6. The
    // line shown is the one with the error, not the whole expression.
    QTest::newRow("on the second line") << QStringList{ QStringLiteral("a.x == 1 &&\n  b.y") } << 2 << QByteArray()
                                        << QByteArray("ambrix target: 2:6: syntax error\n"
                                                      "    b.y\n"
                                                      "       ^\n");
    // Two blanks and then the end, so the error is at column 3. The line shown consists of the
    // indentation and those two blanks.
    QTest::newRow("blank") << QStringList{ QStringLiteral("  ") } << 2 << QByteArray()
                           << QByteArray("ambrix target: 1:3: syntax error\n"
                                         "    \n"
                                         "    ^\n");
    // The values are lined up behind the longest comparison: the second has 28 characters and the
    // first 21, so the first gets seven more spaces before its value.
    QTest::newRow("holds for the payload")
        << QStringList{ QStringLiteral("--data"), QStringLiteral("@payload"),
                        QStringLiteral("startCount.value >= 1 && layout.value == \"two-column\"") }
        << 0
        << QByteArray("The target holds: startCount.value >= 1 && layout.value == \"two-column\"\n"
                      "  true   startCount.value >= 1          startCount.value = 1\n"
                      "  true   layout.value == \"two-column\"   layout.value = \"two-column\"\n")
        << QByteArray();
    // The "--" ends the options, or the leading -1 would be taken for one. The first comparison is
    // -1 > 2.5 and false, the second has no value to compare and is false, the third is true and
    // carries the whole. Each is listed with its own outcome, and the added parentheses show that
    // || groups from the left.
    QTest::newRow("every comparison explained")
        << QStringList{ QStringLiteral("--data"), QStringLiteral("@payload"), QStringLiteral("--"),
                        QStringLiteral("-1 > panels[1].docked || nosuch.value == 1 || panels.size == 2") }
        << 0
        << QByteArray("The target holds: (-1 > panels[1].docked || nosuch.value == 1) || panels.size == 2\n"
                      "  false  -1 > panels[1].docked   panels[1].docked = 2.5\n"
                      "  false  nosuch.value == 1       nosuch.value = no value\n"
                      "  true   panels.size == 2        panels.size = 2\n")
        << QByteArray();
    // An answer and not an error, so the explanation goes to standard output even though the exit
    // code is 1.
    QTest::newRow("fails for the payload")
        << QStringList{ QStringLiteral("--data"), QStringLiteral("@payload"), QStringLiteral("panels[0].docked == false") }
        << 1
        << QByteArray("The target does not hold: panels[0].docked == false\n"
                      "  false  panels[0].docked == false   panels[0].docked = true\n")
        << QByteArray();
    // The file holds valid JSON, an array, so this is about its shape and not about parsing.
    QTest::newRow("payload that is no object")
        << QStringList{ QStringLiteral("--data"), QStringLiteral("@array"), QStringLiteral("a.b == 1") } << 2
        << QByteArray() << QByteArray("ambrix target: @array holds no JSON object; a payload has one member per data source\n");
    QTest::newRow("payload that is missing")
        << QStringList{ QStringLiteral("--data"), QStringLiteral("@missing"), QStringLiteral("a.b == 1") } << 2
        << QByteArray() << QByteArray("ambrix target: cannot read @missing: No such file or directory\n");
}

void tst_Command::target()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    const QString arrayFile = scratch() + QStringLiteral("/array.json");
    QVERIFY(writeFile(arrayFile, "[1, 2]"));
    // Never written, so that opening it fails.
    const QString missingFile = scratch() + QStringLiteral("/missing.json");
    const QList<std::pair<QString, QString>> files{ { QStringLiteral("@payload"), m_payloadFile },
                                                    { QStringLiteral("@array"), arrayFile },
                                                    { QStringLiteral("@missing"), missingFile } };
    for (const auto &[placeholder, file] : files) {
        // The paths are known only at run time. The arguments and the expected errors are local
        // copies made by QFETCH, so replacing in them leaves the table alone. The expected output
        // needs no replacing, as no row has a path there.
        arguments.replaceInStrings(placeholder, file);
        err.replace(placeholder.toUtf8(), file.toUtf8());
    }

    const Result result = ambrix(QStringList(QStringLiteral("target")) + arguments);
    QCOMPARE(result.exitCode, exitCode);
    // Nothing of the parser's own output slips through.
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
}

void tst_Command::manifest()
{
#ifndef AMBRIX_CONSOLE_EXAMPLE
    // The build defines the macro with the path of the example; without it there is no program to
    // ask.
    QSKIP("the examples are not built");
#else
    const Result first = run(QStringLiteral(AMBRIX_CONSOLE_EXAMPLE), { QStringLiteral("--manifest") });
    QCOMPARE(first.exitCode, 0);
    // Stable: the same application gives the same bytes, to diff between releases.
    QCOMPARE(run(QStringLiteral(AMBRIX_CONSOLE_EXAMPLE), { QStringLiteral("--manifest") }).out, first.out);

    const QJsonObject manifest = jsonObjectOf(first.out);
    QCOMPARE(manifest.value(QLatin1String("manifestVersion")), QJsonValue(1));
    QCOMPARE(manifest.value(QLatin1String("productIdentifier")), QJsonValue(QStringLiteral("org.example.console")));

    // Two views of the same sources: the list keeps the order of the manifest for the comparison
    // below, the hash gives access by identifier.
    QStringList ids;
    const QStringList modeNames{ QStringLiteral("BasicSystemInformation"), QStringLiteral("BasicUsageStatistics"),
                                 QStringLiteral("DetailedSystemInformation"), QStringLiteral("DetailedUsageStatistics") };
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &value : manifest.value(QLatin1String("sources")).toArray()) {
        const QJsonObject source = value.toObject();
        ids.append(source.value(QLatin1String("id")).toString());
        byId.insert(ids.last(), source);
        QVERIFY(!source.value(QLatin1String("description")).toString().isEmpty());
        QVERIFY2(modeNames.contains(source.value(QLatin1String("telemetryMode")).toString()), qPrintable(ids.last()));
    }
    // Compares order as well as content, so a source that is added, removed or moved in the
    // example has to be entered here too.
    QCOMPARE(ids, (QStringList{ QStringLiteral("applicationVersion"), QStringLiteral("compiler"), QStringLiteral("cpu"),
                                QStringLiteral("locale"), QStringLiteral("platform"), QStringLiteral("qpa"),
                                QStringLiteral("qtVersion"), QStringLiteral("screens"), QStringLiteral("opengl"),
                                QStringLiteral("startCount"), QStringLiteral("usageTime"), QStringLiteral("zoomMode"),
                                QStringLiteral("tool"), QStringLiteral("layout") }));
    // The whole object is compared, so a member added to the manifest's entries is noticed here,
    // not just a changed value.
    QCOMPARE(byId.value(QStringLiteral("startCount")),
             (QJsonObject{ { QLatin1String("id"), QStringLiteral("startCount") },
                           { QLatin1String("name"), QStringLiteral("Launches count") },
                           { QLatin1String("description"), QStringLiteral("How often the application has been started.") },
                           { QLatin1String("telemetryMode"), QStringLiteral("BasicUsageStatistics") },
                           { QLatin1String("fields"), QJsonArray{ QStringLiteral("value") } } }));
    QCOMPARE(byId.value(QStringLiteral("screens")).value(QLatin1String("fields")),
             QJsonValue(QJsonArray{ QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("dpi"),
                                    QStringLiteral("devicePixelRatio") }));
    QCOMPARE(byId.value(QStringLiteral("layout")).value(QLatin1String("telemetryMode")),
             QJsonValue(QStringLiteral("DetailedUsageStatistics")));
    // A source that declares no fields has none listed.
    QVERIFY(!byId.value(QStringLiteral("zoomMode")).contains(QLatin1String("fields")));
#endif
}

// The order of the rows matters: the first two must leave the record in place, and the third
// deletes it.
void tst_Command::auditClear_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("without --yes and no terminal") << QStringLiteral("pipe");
    QTest::newRow("answered no on a terminal") << QStringLiteral("terminal");
    QTest::newRow("with --yes") << QStringLiteral("yes");
}

void tst_Command::auditClear()
{
    QFETCH(QString, how);

    const QString directory = AuditLog::directoryFor(organization, QStringLiteral("tool"));
    QStringList arguments{ QStringLiteral("audit"), QStringLiteral("clear"), toolProduct };
    if (how == QLatin1String("pipe")) {
        // run() connects a pipe and closes it, so there is nobody to ask. The command must refuse
        // with 2 and not take the silence for consent, and the record must still be there.
        const Result result = ambrix(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("standard input is not a terminal; add --yes"), result.err);
        QCOMPARE(AuditLog::keys(directory).size(), 1);
        return;
    }
    if (how == QLatin1String("terminal")) {
        // A pseudo-terminal as standard input, with the answer already typed.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        // This is the controlling side of the pair. grantpt() and unlockpt() have to come before
        // the other side, the one ptsname() names, can be opened.
        QVERIFY(terminal >= 0);
        QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
        // Written before the command starts: the terminal keeps the line until the command reads
        // its answer.
        QVERIFY(::write(terminal, "n\n", 2) == 2);
        // run() can offer only a pipe, so the process is set up here, with the same environment.
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QString::fromLocal8Bit(::ptsname(terminal)));
        process.start(prefix() + QStringLiteral("/bin/ambrix"), arguments);
        // The result is kept and checked after the descriptor is closed, because a failing QVERIFY
        // returns at once and would leave it open. Closing it any earlier would hang up the
        // terminal while the command is still using it.
        const bool finished = process.waitForFinished(20000);
        ::close(terminal);
        QVERIFY(finished);
        // Declining gives 1, unlike the 2 for a command that could not ask.
        QCOMPARE(process.exitCode(), 1);
        // The question goes to standard error, so standard output carries just the outcome.
        QVERIFY(process.readAllStandardError().startsWith("Delete the 1 audit record of org.example.tool in "));
        QCOMPARE(process.readAllStandardOutput(), QByteArray("Nothing deleted.\n"));
        QCOMPARE(AuditLog::keys(directory).size(), 1);
        return;
    }

    arguments.append(QStringLiteral("--yes"));
    const Result result = ambrix(arguments);
    QCOMPARE(result.exitCode, 0);
    // The whole output is compared, including the singular "record" for a count of one.
    QCOMPARE(result.out, "Deleted the 1 audit record of org.example.tool in " + QFile::encodeName(directory) + ".\n");
    QVERIFY(AuditLog::keys(directory).isEmpty());
    // The product still has its settings, so it is known, but there is no longer a record to show.
    QCOMPARE(ambrix({ QStringLiteral("audit"), QStringLiteral("show"), toolProduct }).exitCode, 1);
    // Nothing left is nothing found.
    QCOMPARE(ambrix(arguments).exitCode, 1);
}

// Creates a QCoreApplication, so the test runs without a display, and calls initMain() before
// that.
QTEST_GUILESS_MAIN(tst_Command)
#include "tst_command.moc"
