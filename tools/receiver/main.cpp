// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// ambrix-receiver: a local feedback server for developers who integrate Ambrix.

#include "displaytext.h"
#include "receiver.h"
#include "submissionstore.h"
#include "surveycatalog.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QSocketNotifier>
#include <QtCore/QUrl>

#include <csignal>
#include <limits>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Ambrix;

namespace {

// Runs the receiver program: it reads the command line, picks one mode and returns that mode's
// exit code. Checking a surveys file, listing and exporting are one-shot modes that finish before
// a socket is opened. Otherwise main fills ReceiverOptions, opens the submission store, lets a
// Receiver listen on it and stays in the event loop until a signal ends it. Signal handlers reach
// that loop through two socket pairs kept in globals. In server mode standard output carries just
// the port number, and messages for people go to standard error.
constexpr quint16 defaultPort = 8080;

// Returns exit code 2 for a bad command line, where failure() returns 1 for trouble met while
// working, so scripts can tell the two apart. The code is the return value, which lets callers
// report and leave in one statement.
int usageError(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
    return 2;
}

// Reports an operation that could not be done although the command line was acceptable, such as an
// unreadable file or a port that cannot be bound.
int failure(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
    return 1;
}

// Must run while the store that failed still exists, since the reason comes from its
// errorString(). The address goes through displayName() rather than being printed as typed.
int cannotRead(const QString &database, const SubmissionStore &store)
{
    return failure(QStringLiteral("cannot read %1: %2").arg(SubmissionStore::displayName(database), store.errorString()));
}

// Accepts a whole number within both bounds, ends included: with 0 to 65535, "65535" passes while
// "65536", "80x" and an empty text do not. The target is written before the check, so after a
// false result it holds the rejected number, or 0 for text that is no number. Callers therefore
// have to stop on false and not go on with their former default.
bool readInt(const QString &text, int minimum, int maximum, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= minimum && *value <= maximum;
}

// Prints submissions as the store hands them over, one at a time, so the whole database is not
// gathered here first. An SQLite file that does not exist counts as having nothing to list and
// gives exit code 0.
int listSubmissions(const QString &database, const QString &password, const QString &productId,
                    qint64 limit)
{
    // A server address is no path in the file system, so the existence test applies to files
    // alone.
    if (!SubmissionStore::isServerAddress(database) && !QFileInfo::exists(database)) {
        QTextStream(stderr) << "No submissions stored in " << database << Qt::endl;
        return 0;
    }
    SubmissionStore store;
    if (!store.open(database, SubmissionStore::ReadOnly, password))
        return cannotRead(database, store);
    QTextStream out(stdout);
    const bool read = store.forEach(productId, limit, [&out](const StoredSubmission &submission) {
        // The payload is decoded for people to read here; exportSubmissions() is the one that
        // passes on the stored bytes.
        QString payload = QString::fromUtf8(submission.payload);
        // Trailing line breaks go, so that the two written after the payload leave exactly one
        // blank line between entries, however the client ended its JSON.
        while (payload.endsWith(QLatin1Char('\n')))
            payload.chop(1);
        out << '#' << submission.id << ' ' << submission.received.toString(Qt::ISODateWithMs) << ' '
            << displayText(submission.productId, false) << '\n'
            << displayText(payload, true) << "\n\n";
        // Tells the store whether the output still takes text, so a failed write is signalled from
        // within the walk.
        return out.status() == QTextStream::Ok;
    });
    // Flushed before a possible error message, so what was read appears ahead of the reason the
    // reading stopped.
    out.flush();
    if (!read)
        return cannotRead(database, store);
    return 0;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
QByteArray csvField(const QByteArray &value)
{
    // A value without any of these four characters goes out unchanged. A payload with at least one
    // key always holds quotes and so is always quoted, while {} is not.
    if (!value.contains(',') && !value.contains('"') && !value.contains('\n') && !value.contains('\r'))
        return value;
    QByteArray quoted = value;
    // Quotes inside the field are doubled before the outer pair is added; the other order would
    // double the outer ones too. For example, say "hi" becomes "say ""hi""".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// Writes the stored submissions in one of two formats. The caller has already checked the format:
// anything but csv is treated as ndjson here.
int exportSubmissions(const QString &database, const QString &password, const QString &productId,
                      const QString &format)
{
    SubmissionStore store;
    if (!store.open(database, SubmissionStore::ReadOnly, password))
        return cannotRead(database, store);
    QFile out;
    // Works on bytes through QFile rather than QTextStream, so no text encoding step can alter the
    // payloads.
    if (!out.open(stdout, QIODevice::WriteOnly))
        return failure(QStringLiteral("cannot write to standard output"));
    const bool csv = format == QLatin1String("csv");
    // The header is written before the first submission is read, so an export with no matches
    // still yields a valid table with its column names.
    if (csv)
        out.write("id,product,received,payload\r\n");
    // Payloads go out as the bytes that were sent: each is a checked JSON object.
    const bool read = store.forEachOldestFirst(productId, [&](const StoredSubmission &submission) {
        // An ISO date holds ASCII characters alone, so Latin-1 loses nothing here or when it is
        // turned back into a string below.
        const QByteArray received = submission.received.toString(Qt::ISODateWithMs).toLatin1();
        // Whitespace around the object means nothing in JSON, and a final line break left in would
        // end up inside the CSV field.
        QByteArray payload = submission.payload.trimmed();
        if (csv) {
            // The id and the time cannot contain a separator or a quote and go out bare. The
            // product and the payload come from clients and pass through csvField(), which keeps
            // line breaks inside the payload within the quotes.
            out.write(QByteArray::number(submission.id) + ',' + csvField(submission.productId.toUtf8()) + ','
                      + received + ',' + csvField(payload) + "\r\n");
        } else {
            // Whitespace between tokens may hold line breaks; one line per submission.
            payload.replace('\n', ' ').replace('\r', ' ');
            // Built with QJsonObject so that the product identifier gets correct JSON escaping.
            // The payload is left out because parsing and writing it again could change number
            // formats or the order of keys.
            const QJsonObject head{ { QStringLiteral("id"), submission.id },
                                    { QStringLiteral("product"), submission.productId },
                                    { QStringLiteral("received"), QString::fromLatin1(received) } };
            QByteArray line = QJsonDocument(head).toJson(QJsonDocument::Compact);
            // Drops the closing brace so the payload can be joined on as raw text.
            // {"id":7,"product":"a","received":"T"} loses its last character, then gains
            // ,"payload":{...} and a new closing brace. The compact format matters here: the
            // indented one ends in a line break, and that would be chopped instead.
            line.chop(1);
            out.write(line + ",\"payload\":" + payload + "}\n");
        }
        // Once a write has failed, this reports it to the store from within the walk.
        return out.error() == QFileDevice::NoError;
    });
    out.flush();
    if (!read)
        return cannotRead(database, store);
    return 0;
}

// Loads the file with the same SurveyCatalog::load() the server uses at start and on SIGHUP.
// Without a sample it prints a summary; with one it prints what describeFor() says about that
// payload. It needs no database and no port.
int checkSurveys(const QString &fileName, const QString &sampleFile)
{
    SurveyCatalog catalog;
    if (!catalog.load(fileName))
        return failure(catalog.errorString());
    QTextStream out(stdout);
    if (sampleFile.isEmpty()) {
        out << fileName << ": " << catalog.surveys().size() << " surveys, all sound" << Qt::endl;
        return 0;
    }
    QFile file(sampleFile);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(sampleFile, file.errorString()));
    QJsonParseError error;
    const QJsonDocument sample = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON is not enough: an array such as [] parses without error but is refused, because
    // describeFor() is given an object.
    if (error.error != QJsonParseError::NoError || !sample.isObject())
        return failure(QStringLiteral("%1 must hold a payload, a JSON object").arg(sampleFile));
    for (const QString &line : catalog.describeFor(sample.object()))
        out << line << '\n';
    out.flush();
    return 0;
}

// A connected socket pair: the handler writes to end 0 and a notifier in the event loop reads end
// 1. It is global because a signal handler receives no context of its own. Both ends stay -1 until
// main creates the pair, which has to happen before the handler is installed.
int hangupPipe[2] = { -1, -1 };

// Runs in the middle of whatever the signal interrupted, where allocating, locking or calling into
// Qt could deadlock. It therefore makes one write(), which is allowed there. The byte's value
// carries no meaning; its arrival does.
void onHangup(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(hangupPipe[0], &byte, 1);
}

// The same arrangement as hangupPipe, kept separate so that the reading side knows from the socket
// alone that it should stop, not reload.
int stopPipe[2] = { -1, -1 };

// Shared by SIGTERM and SIGINT, which are meant to have the same effect, so the signal number is
// not looked at.
void onStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[0], &byte, 1);
}

// Reads the first line alone; later lines are ignored. An empty file is no error and gives an
// empty password. On failure the error is set and the password keeps its former value.
bool readPassword(const QString &fileName, QString *password, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QByteArray line = file.readLine();
    // Strips line endings, including the \r\n of Windows editors, but no other whitespace, since a
    // password may end in a space: "abc \r\n" gives "abc ". The dashboard token is trimmed on both
    // sides instead.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return true;
}

} // namespace

// The order of the steps carries meaning: one-shot modes return before anything is created on
// disk, all options are checked before the store is opened, and the port is printed once the
// receiver listens and the stop signals are handled.
int main(int argc, char *argv[])
{
    // Every commit and request allocates and frees the same few dozen
    // kilobytes; glibc would hand them back to the kernel each time, and each
    // time stop every CPU of the process to flush its TLB.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    // Set before the data directory is asked for below, because AppDataLocation contains the
    // application name; a different name would move the default database.
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-receiver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMBRIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local feedback server for developing with Ambrix. Answers the probe and the\n"
        "submission at <base path>/receiver/submit/<product identifier> and stores every\n"
        "accepted submission in an SQLite or PostgreSQL database. A read-only dashboard\n"
        "of what was stored answers at / on the same port."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1); 0 picks a free one. The port is always "
                       "the first line on standard output.").arg(defaultPort),
        QStringLiteral("N"));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("ADDRESS"));
    const QCommandLineOption basePathOption(
        QStringLiteral("base-path"),
        QStringLiteral("Path of the feedback server address (default none)."),
        QStringLiteral("PATH"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("Database of the submissions: an SQLite file (default in the user's data "
                       "directory) or postgresql://user@host:port/dbname."),
        QStringLiteral("FILE|ADDRESS"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("db-password-file"),
        QStringLiteral("File whose first line is the PostgreSQL password (default: PGPASSWORD)."),
        QStringLiteral("FILE"));
    const QCommandLineOption surveysOption(
        QStringLiteral("surveys"),
        QStringLiteral("JSON file holding an array of survey objects to announce with every answer."),
        QStringLiteral("FILE"));
    const QCommandLineOption failOption(
        QStringLiteral("fail-with"),
        QStringLiteral("Answer every request with this error status (400-599)."),
        QStringLiteral("STATUS"));
    const QCommandLineOption retryAfterOption(
        QStringLiteral("retry-after"),
        QStringLiteral("With --fail-with: send this Retry-After, in seconds."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption redirectsOption(
        QStringLiteral("redirects"),
        QStringLiteral("Redirect every probe and every submission N times before answering."),
        QStringLiteral("N"));
    const QCommandLineOption checkSurveysOption(
        QStringLiteral("check-surveys"),
        QStringLiteral("Check a surveys file and exit: 0 when it is sound."), QStringLiteral("FILE"));
    const QCommandLineOption sampleOption(
        QStringLiteral("sample"),
        QStringLiteral("With --check-surveys: say for each survey whether its target holds for "
                       "the installation that sent this payload."),
        QStringLiteral("PAYLOAD.json"));
    // The default in the help text is read from a fresh ReceiverOptions, so it follows the struct
    // when the value there changes.
    const QCommandLineOption maxConnectionsOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once (default %1).").arg(ReceiverOptions().maxConnections),
        QStringLiteral("N"));
    const QCommandLineOption perAddressOption(
        QStringLiteral("max-connections-per-address"),
        QStringLiteral("Connections served at once for one client address (default %1).")
            .arg(ReceiverOptions().maxConnectionsPerAddress),
        QStringLiteral("N"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds a connection has for its request and its answer (default %1).")
            .arg(ReceiverOptions().timeoutMs / 1000),
        QStringLiteral("SECONDS"));
    const QCommandLineOption dashboardTokenOption(
        QStringLiteral("dashboard-token"),
        QStringLiteral("Let the dashboard at / answer on any address, to requests that carry TOKEN "
                       "(Authorization: Bearer, or ?token= when opening the page). Without it the "
                       "dashboard answers only on a loopback address."),
        QStringLiteral("TOKEN"));
    const QCommandLineOption dashboardTokenFileOption(
        QStringLiteral("dashboard-token-file"),
        QStringLiteral("As --dashboard-token, with the token read from the first line of FILE, "
                       "which keeps it out of the process list."),
        QStringLiteral("FILE"));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("Threads that accept and answer connections (default: half the cores, at least 1 "
                       "and at most 4)."),
        QStringLiteral("N"));
    const QCommandLineOption writersOption(
        QStringLiteral("writers"),
        QStringLiteral("Threads that commit submissions on PostgreSQL, each over a connection of its own "
                       "(default: 2). SQLite always has one."),
        QStringLiteral("N"));
    const QCommandLineOption reusePortOption(
        QStringLiteral("reuse-port"),
        QStringLiteral("Let other receivers started with this option listen on the same port; the "
                       "system spreads the connections over them."));
    const QCommandLineOption secureCookieOption(
        QStringLiteral("dashboard-secure-cookie"),
        QStringLiteral("The dashboard is reached through TLS: its cookie is only ever sent over it. "
                       "Set by itself for requests a proxy marks with X-Forwarded-Proto: https."));
    const QCommandLineOption keepDaysOption(
        QStringLiteral("keep-days"),
        QStringLiteral("Remove submissions older than N days, at start and every hour (default: keep all)."),
        QStringLiteral("N"));
    const QCommandLineOption minimumCountOption(
        QStringLiteral("dashboard-min-count"),
        QStringLiteral("Hide every count of the dashboard below K submissions, and the products "
                       "with fewer (default 1: show all)."),
        QStringLiteral("K"));
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("Write the stored submissions, oldest first, to standard output as ndjson "
                       "(one JSON object a line) or csv, and exit."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption listOption(
        QStringLiteral("list"), QStringLiteral("Print the stored submissions, newest first, and exit."));
    const QCommandLineOption limitOption(
        QStringLiteral("limit"), QStringLiteral("With --list: print at most N submissions."),
        QStringLiteral("N"));
    const QCommandLineOption productOption(
        QStringLiteral("product"),
        QStringLiteral("With --list: print only the submissions of this product."), QStringLiteral("ID"));
    parser.addOptions({ portOption, bindOption, basePathOption, dbOption, passwordFileOption,
                        surveysOption, checkSurveysOption, sampleOption, failOption, retryAfterOption,
                        redirectsOption, maxConnectionsOption, perAddressOption, timeoutOption,
                        dashboardTokenOption, dashboardTokenFileOption, threadsOption, writersOption, reusePortOption,
                        secureCookieOption, keepDaysOption, minimumCountOption, exportOption, listOption, limitOption, productOption });
    // Does not return for --help, --version or an option it does not know: it prints its text and
    // ends the process.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    QString databaseFile = parser.value(dbOption);
    // An absent --db and one with an empty value both lead here and select the default file.
    if (databaseFile.isEmpty()) {
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        databaseFile = dataDir + QStringLiteral("/submissions.sqlite");
    }
    // Comes first among the modes, so a surveys file can be checked without a password file or a
    // database.
    if (parser.isSet(checkSurveysOption))
        return checkSurveys(parser.value(checkSurveysOption), parser.value(sampleOption));
    // Reached only without --check-surveys, so a sample given here would have no effect and is
    // refused instead of being silently ignored.
    if (parser.isSet(sampleOption))
        return usageError(QStringLiteral("--sample goes with --check-surveys"));

    const bool onServer = SubmissionStore::isServerAddress(databaseFile);
    // The environment gives the starting value; a password file, when named, replaces it, even
    // with an empty password.
    QString password = qEnvironmentVariable("PGPASSWORD");
    if (parser.isSet(passwordFileOption)) {
        QString error;
        if (!readPassword(parser.value(passwordFileOption), &password, &error))
            return failure(error);
    }

    if (parser.isSet(listOption)) {
        // Stays -1 when --limit is absent. As --limit itself accepts 0 and up, the two cases
        // cannot be confused.
        int limit = -1;
        if (parser.isSet(limitOption)
            && !readInt(parser.value(limitOption), 0, std::numeric_limits<int>::max(), &limit))
            return usageError(QStringLiteral("--limit takes a number"));
        return listSubmissions(databaseFile, password, parser.value(productOption), limit);
    }
    if (parser.isSet(exportOption)) {
        const QString format = parser.value(exportOption);
        if (format != QLatin1String("ndjson") && format != QLatin1String("csv"))
            return usageError(QStringLiteral("--export takes ndjson or csv"));
        return exportSubmissions(databaseFile, password, parser.value(productOption), format);
    }
    // Both one-shot modes have returned by now, so these options would do nothing in a running
    // server.
    if (parser.isSet(limitOption) || parser.isSet(productOption))
        return usageError(QStringLiteral("--limit and --product go with --list or --export"));

    ReceiverOptions options;
    // An int because readInt() writes to one; the range check ensures that the later conversion to
    // quint16 keeps the number.
    int port = defaultPort;
    if (parser.isSet(portOption) && !readInt(parser.value(portOption), 0, 65535, &port))
        return usageError(QStringLiteral("--port takes a number from 0 to 65535"));
    QHostAddress address(QHostAddress::LocalHost);
    if (parser.isSet(bindOption) && !address.setAddress(parser.value(bindOption)))
        return usageError(QStringLiteral("--bind takes an IP address, not %1").arg(parser.value(bindOption)));
    if (parser.isSet(failOption) && !readInt(parser.value(failOption), 400, 599, &options.failWith))
        return usageError(QStringLiteral("--fail-with takes an error status from 400 to 599"));
    if (parser.isSet(retryAfterOption)
        && !readInt(parser.value(retryAfterOption), 0, std::numeric_limits<int>::max(), &options.retryAfter))
        return usageError(QStringLiteral("--retry-after takes a number of seconds"));
    if (parser.isSet(redirectsOption) && !readInt(parser.value(redirectsOption), 0, 1000, &options.redirects))
        return usageError(QStringLiteral("--redirects takes a number from 0 to 1000"));
    if (parser.isSet(maxConnectionsOption)
        && !readInt(parser.value(maxConnectionsOption), 2, 10000, &options.maxConnections))
        return usageError(QStringLiteral("--max-connections takes a number from 2 to 10000"));
    if (parser.isSet(perAddressOption)
        && !readInt(parser.value(perAddressOption), 1, 10000, &options.maxConnectionsPerAddress))
        return usageError(QStringLiteral("--max-connections-per-address takes a number from 1 to 10000"));
    // The option counts in seconds and the receiver in milliseconds. The upper bound of 3600
    // becomes 3,600,000, well within an int.
    int timeout = options.timeoutMs / 1000;
    if (parser.isSet(timeoutOption) && !readInt(parser.value(timeoutOption), 1, 3600, &timeout))
        return usageError(QStringLiteral("--timeout takes a number of seconds from 1 to 3600"));
    options.timeoutMs = timeout * 1000;
    if (parser.isSet(threadsOption) && !readInt(parser.value(threadsOption), 1, 64, &options.threads))
        return usageError(QStringLiteral("--threads takes a number from 1 to 64"));
    if (parser.isSet(writersOption) && !readInt(parser.value(writersOption), 1, 16, &options.writers))
        return usageError(QStringLiteral("--writers takes a number from 1 to 16"));
    options.reusePort = parser.isSet(reusePortOption);
    if (parser.isSet(keepDaysOption) && !readInt(parser.value(keepDaysOption), 1, 100000, &options.keepDays))
        return usageError(QStringLiteral("--keep-days takes a number of days from 1"));
    options.dashboard.secureCookie = parser.isSet(secureCookieOption);
    int minimumCount = 1;
    if (parser.isSet(minimumCountOption)
        && !readInt(parser.value(minimumCountOption), 1, std::numeric_limits<int>::max(), &minimumCount))
        return usageError(QStringLiteral("--dashboard-min-count takes a number from 1"));
    options.dashboard.minimumCount = minimumCount;

    if (parser.isSet(dashboardTokenOption) && parser.isSet(dashboardTokenFileOption))
        return usageError(QStringLiteral("give either --dashboard-token or --dashboard-token-file"));
    if (parser.isSet(dashboardTokenOption))
        options.dashboard.token = parser.value(dashboardTokenOption).toUtf8();
    if (parser.isSet(dashboardTokenFileOption)) {
        QFile file(parser.value(dashboardTokenFileOption));
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        // Trimming removes the line break, which would otherwise become part of the token and keep
        // requests from matching it.
        options.dashboard.token = file.readLine().trimmed();
    }
    // An empty token would look the same as no token in the next step, so someone who asked for
    // protection is told instead.
    if ((parser.isSet(dashboardTokenOption) || parser.isSet(dashboardTokenFileOption))
        && options.dashboard.token.isEmpty())
        return usageError(QStringLiteral("the dashboard token is empty"));
    options.dashboard.enabled = !options.dashboard.token.isEmpty() || address.isLoopback();

    QString basePath = parser.value(basePathOption);
    // Brings the spellings of a base path to one form: "feedback/", "/feedback" and "/feedback//"
    // all become "/feedback", and "/" becomes empty, which means no base path.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    if (!basePath.isEmpty() && !basePath.startsWith(QLatin1Char('/')))
        basePath.prepend(QLatin1Char('/'));
    // Request targets stay percent-encoded in HttpRequest, so the base path is encoded as well,
    // with its slashes kept: "/my app" becomes "/my%20app". The decoded form is still needed for
    // the address printed below.
    options.basePath = QUrl::toPercentEncoding(basePath, "/");

    // Lives in main rather than in the block below because the reload handler uses it for as long
    // as the event loop runs.
    SurveyCatalog catalog;
    const QString surveysFile = parser.value(surveysOption);
    if (parser.isSet(surveysOption)) {
        if (!catalog.load(surveysFile))
            return failure(catalog.errorString());
        options.haveSurveys = true;
        options.surveys = catalog.surveys();
    }

    // SQLite creates a missing file but not the directories above it. A server address has no
    // directory to create.
    if (!onServer)
        QDir().mkpath(QFileInfo(databaseFile).absolutePath());
    // Declared before the receiver, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the store outlives its user.
    SubmissionStore store;
    if (!store.open(databaseFile, SubmissionStore::ReadWrite, password))
        return failure(QStringLiteral("cannot open %1: %2")
                           .arg(SubmissionStore::displayName(databaseFile), store.errorString()));

    Receiver receiver(&store, options);
    if (!receiver.listen(address, quint16(port)))
        return failure(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(address.toString())
                           .arg(port)
                           .arg(receiver.errorString()));

    // Stays null without --surveys, and SIGHUP then keeps the behaviour it had. Declared outside
    // the block so that the notifier lasts until main returns.
    std::unique_ptr<QSocketNotifier> hangups;
    if (parser.isSet(surveysOption)) {
        // The signal handler only writes a byte; the reload runs in the event loop.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, hangupPipe) != 0)
            return failure(QStringLiteral("cannot prepare for SIGHUP"));
        hangups = std::make_unique<QSocketNotifier>(hangupPipe[1], QSocketNotifier::Read);
        // The captured references are to locals of main, which remain valid because the slot runs
        // inside app.exec() below.
        QObject::connect(hangups.get(), &QSocketNotifier::activated, &receiver, [&] {
            char byte;
            // Takes one byte off the socket; left unread, it would make the notifier fire again
            // and again. Signals that come in quick succession leave one byte each and lead to one
            // reload each.
            [[maybe_unused]] const auto read = ::read(hangupPipe[1], &byte, 1);
            // The receiver gets new surveys only after the file has loaded, so a mistake made
            // while editing does not disturb a running server.
            if (catalog.load(surveysFile)) {
                receiver.setSurveys(catalog.surveys());
                QTextStream(stderr) << "ambrix-receiver: reloaded " << catalog.surveys().size()
                                    << " surveys from " << surveysFile << Qt::endl;
            } else {
                QTextStream(stderr) << "ambrix-receiver: keeping the surveys announced so far: "
                                    << catalog.errorString() << Qt::endl;
            }
        });
        struct sigaction action = {};
        action.sa_handler = onHangup;
        sigemptyset(&action.sa_mask);
        // System calls that the signal interrupts are resumed where the system allows it, so a
        // reload does not surface as EINTR elsewhere in the process.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGHUP, &action, nullptr);
    }

    // SIGTERM and SIGINT stop the receiver as its end of the event loop
    // does: the commit under way is finished and the writer says what it did.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) != 0)
        return failure(QStringLiteral("cannot prepare for SIGTERM"));
    QSocketNotifier stops(stopPipe[1], QSocketNotifier::Read);
    // quit() makes app.exec() return, after which main returns and the destructors run, the
    // receiver's before the store's. The byte can stay unread because the loop is ending.
    QObject::connect(&stops, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction stopAction = {};
    stopAction.sa_handler = onStop;
    sigemptyset(&stopAction.sa_mask);
    stopAction.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &stopAction, nullptr);
    ::sigaction(SIGINT, &stopAction, nullptr);

    // Programs that start the receiver, such as LocalReceiver::start(), wait for this line and
    // parse it as a number, so nothing may be printed to standard output before it. It asks the
    // receiver for the port because --port 0 leaves the choice to the system. Qt::endl flushes,
    // without which a reader on a pipe could wait in vain.
    QTextStream(stdout) << receiver.serverPort() << Qt::endl;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(receiver.serverPort());
    // Takes the decoded path, since setPath() does its own encoding; the encoded one from the
    // options would turn %20 into %2520.
    url.setPath(basePath.isEmpty() ? QStringLiteral("/") : basePath);
    QTextStream(stderr) << "ambrix-receiver: feedback server " << url.toString() << ", storing into "
                        << SubmissionStore::displayName(databaseFile) << Qt::endl;
    // The dashboard sits at the root of the same port, whatever the base path is.
    url.setPath(QStringLiteral("/"));
    if (options.dashboard.enabled)
        QTextStream(stderr) << "ambrix-receiver: dashboard " << url.toString() << Qt::endl;
    else
        QTextStream(stderr) << "ambrix-receiver: no dashboard on a public address without "
                               "--dashboard-token" << Qt::endl;
    return app.exec();
}
