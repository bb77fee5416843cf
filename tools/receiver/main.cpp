// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// ambrix-receiver: a local feedback server for developers who integrate Ambrix.

#include "receiver.h"
#include "submissionstore.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>

#include <limits>

using namespace Ambrix;

namespace {

constexpr quint16 defaultPort = 8080;

int usageError(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
    return 2;
}

int failure(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
    return 1;
}

bool readInt(const QString &text, int minimum, int maximum, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= minimum && *value <= maximum;
}

int listSubmissions(const QString &databaseFile)
{
    QTextStream out(stdout);
    if (!QFileInfo::exists(databaseFile)) {
        QTextStream(stderr) << "No submissions stored in " << databaseFile << Qt::endl;
        return 0;
    }
    SubmissionStore store;
    QList<StoredSubmission> submissions;
    if (!store.open(databaseFile, SubmissionStore::ReadOnly) || !store.submissions(&submissions))
        return failure(QStringLiteral("cannot read %1: %2").arg(databaseFile, store.errorString()));
    for (const StoredSubmission &submission : std::as_const(submissions)) {
        QByteArray payload = submission.payload;
        while (payload.endsWith('\n'))
            payload.chop(1);
        out << '#' << submission.id << ' ' << submission.received.toString(Qt::ISODateWithMs) << ' '
            << submission.productId << '\n'
            << payload << "\n\n";
    }
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-receiver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMBRIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local feedback server for developing with Ambrix. Answers the probe and the\n"
        "submission at <base path>/receiver/submit/<product identifier> and stores every\n"
        "accepted submission in an SQLite database."));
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
        QStringLiteral("SQLite database of the submissions (default in the user's data directory)."),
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
    const QCommandLineOption listOption(
        QStringLiteral("list"), QStringLiteral("Print the stored submissions, newest first, and exit."));
    parser.addOptions({ portOption, bindOption, basePathOption, dbOption, surveysOption, failOption,
                        retryAfterOption, redirectsOption, dashboardTokenOption,
                        dashboardTokenFileOption, listOption });
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    QString databaseFile = parser.value(dbOption);
    if (databaseFile.isEmpty()) {
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        databaseFile = dataDir + QStringLiteral("/submissions.sqlite");
    }
    if (parser.isSet(listOption))
        return listSubmissions(databaseFile);

    ReceiverOptions options;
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

    if (parser.isSet(dashboardTokenOption) && parser.isSet(dashboardTokenFileOption))
        return usageError(QStringLiteral("give either --dashboard-token or --dashboard-token-file"));
    if (parser.isSet(dashboardTokenOption))
        options.dashboard.token = parser.value(dashboardTokenOption).toUtf8();
    if (parser.isSet(dashboardTokenFileOption)) {
        QFile file(parser.value(dashboardTokenFileOption));
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        options.dashboard.token = file.readLine().trimmed();
    }
    if ((parser.isSet(dashboardTokenOption) || parser.isSet(dashboardTokenFileOption))
        && options.dashboard.token.isEmpty())
        return usageError(QStringLiteral("the dashboard token is empty"));
    options.dashboard.enabled = !options.dashboard.token.isEmpty() || address.isLoopback();

    QString basePath = parser.value(basePathOption);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    if (!basePath.isEmpty() && !basePath.startsWith(QLatin1Char('/')))
        basePath.prepend(QLatin1Char('/'));
    options.basePath = QUrl::toPercentEncoding(basePath, "/");

    if (parser.isSet(surveysOption)) {
        QFile file(parser.value(surveysOption));
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return failure(QStringLiteral("%1 is not JSON: %2").arg(file.fileName(), error.errorString()));
        if (!document.isArray())
            return failure(QStringLiteral("%1 must hold an array of survey objects").arg(file.fileName()));
        options.haveSurveys = true;
        options.surveys = document.array();
    }

    QDir().mkpath(QFileInfo(databaseFile).absolutePath());
    SubmissionStore store;
    if (!store.open(databaseFile, SubmissionStore::ReadWrite))
        return failure(QStringLiteral("cannot open %1: %2").arg(databaseFile, store.errorString()));

    Receiver receiver(&store, options);
    if (!receiver.listen(address, quint16(port)))
        return failure(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(address.toString())
                           .arg(port)
                           .arg(receiver.errorString()));

    QTextStream(stdout) << receiver.serverPort() << Qt::endl;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(receiver.serverPort());
    url.setPath(basePath.isEmpty() ? QStringLiteral("/") : basePath);
    QTextStream(stderr) << "ambrix-receiver: feedback server " << url.toString() << ", storing into "
                        << databaseFile << Qt::endl;
    url.setPath(QStringLiteral("/"));
    if (options.dashboard.enabled)
        QTextStream(stderr) << "ambrix-receiver: dashboard " << url.toString() << Qt::endl;
    else
        QTextStream(stderr) << "ambrix-receiver: no dashboard on a public address without "
                               "--dashboard-token" << Qt::endl;
    return app.exec();
}
