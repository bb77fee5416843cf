// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Submissions per second of one ambrix-receiver, on SQLite and on PostgreSQL,
// against nginx serving a small static file to the same client (ab) in the
// same run. Everything runs on loopback, in bounded rounds.
//
//   bench_receiver [--receiver PATH] [--legacy]
//
// --legacy measures a receiver without PostgreSQL or connection options.

#include "benchmarkharness.h"
#include "postgresqlserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int rounds = 5;
constexpr int nginxRequests = 20000;
constexpr int receiverRequests = 4000;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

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

// A real nginx, one worker like the receiver's one thread, in a scratch
// directory; under root its worker runs as nobody, so the files are readable.
class Nginx
{
public:
    bool start(const QString &body)
    {
        m_port = freePort();
        const QString dir = m_directory.path();
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QDir(dir).mkpath(QStringLiteral("www"));
        QDir(dir).mkpath(QStringLiteral("temp"));
        QFile::setPermissions(dir + QStringLiteral("/www"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                  | QFile::ExeOther);
        if (!writeFile(dir + QStringLiteral("/www/small.json"), body.toUtf8()))
            return false;
        const QString config = QStringLiteral(
            "worker_processes 1;\n"
            "pid %1/nginx.pid;\n"
            "error_log %1/error.log;\n"
            "events { worker_connections 1024; }\n"
            "http {\n"
            "  access_log off;\n"
            "  client_body_temp_path %1/temp/body;\n"
            "  proxy_temp_path %1/temp/proxy;\n"
            "  fastcgi_temp_path %1/temp/fastcgi;\n"
            "  uwsgi_temp_path %1/temp/uwsgi;\n"
            "  scgi_temp_path %1/temp/scgi;\n"
            "  default_type application/json;\n"
            "  server { listen 127.0.0.1:%2; root %1/www; }\n"
            "}\n").arg(dir).arg(m_port);
        if (!writeFile(dir + QStringLiteral("/nginx.conf"), config.toUtf8()))
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("nginx"),
                        { QStringLiteral("-p"), dir, QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"),
                          QStringLiteral("-e"), dir + QStringLiteral("/error.log"), QStringLiteral("-g"),
                          QStringLiteral("daemon off;") });
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready once it answers.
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
    ~Nginx()
    {
        stop(m_process);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/small.json").arg(m_port); }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
};

class Receiver
{
public:
    bool start(const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(AmbrixTest::PostgreSqlServer::password));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, QStringList{ QStringLiteral("--port"), QStringLiteral("0") } + arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    ~Receiver()
    {
        stop(m_process);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/receiver/submit/org.example.bench").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Requests per second that ab reports, or 0.
double ab(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ab"), QStringList{ QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("30") }
                                            + arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        say(QStringLiteral("ab failed: ") + QString::fromLocal8Bit(process.readAll()));
        return 0;
    }
    const QString report = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!report.contains(QLatin1String("Non-2xx")) && !report.contains(QRegularExpression(QStringLiteral("Failed requests:\\s+[1-9]")))) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Requests per second:\\s+([0-9.]+)")).match(report);
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    say(QStringLiteral("ab reported failures:\n") + report);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString program = QStringLiteral(AMBRIX_RECEIVER_PATH);
    const QStringList arguments = app.arguments();
    const qsizetype receiverArgument = arguments.indexOf(QStringLiteral("--receiver"));
    if (receiverArgument > 0 && receiverArgument + 1 < arguments.size())
        program = arguments.at(receiverArgument + 1);
    const bool legacy = arguments.contains(QStringLiteral("--legacy"));

    QByteArray payload = "{\"applicationVersion\":{\"value\":\"1.4.2\"},\"platform\":{\"os\":\"linux\",\"version\":\"12\"},"
                         "\"qtVersion\":{\"value\":\"6.4.2\"},\"qpa\":{\"name\":\"xcb\"},\"locale\":{\"value\":\"de_DE\"},"
                         "\"screens\":[{\"width\":2560,\"height\":1440,\"dpi\":109.0}],\"startCount\":{\"value\":42},"
                         "\"usageTime\":{\"value\":86400}}";
    QTemporaryDir scratch;
    const QString payloadFile = scratch.filePath(QStringLiteral("payload.json"));
    if (!writeFile(payloadFile, payload))
        return 1;

    Nginx nginx;
    if (!nginx.start(QString::fromUtf8(payload))) {
        say(QStringLiteral("cannot start nginx"));
        return 1;
    }
    AmbrixTest::PostgreSqlServer postgresql;
    if (!legacy && !postgresql.start()) {
        say(postgresql.errorString());
        return 1;
    }

    struct Setup
    {
        QString name;
        QStringList arguments;
        int concurrency;
    };
    QList<Setup> setups;
    for (int concurrency : { 1, 8, 32 }) {
        if (legacy && concurrency > 8)
            continue;
        QStringList limits;
        if (!legacy)
            limits = { QStringLiteral("--max-connections-per-address"), QStringLiteral("64") };
        setups.append({ QStringLiteral("SQLite"),
                        QStringList{ QStringLiteral("--db"),
                                     scratch.filePath(QStringLiteral("bench-%1.sqlite").arg(concurrency)) } + limits,
                        concurrency });
        if (!legacy)
            setups.append({ QStringLiteral("PostgreSQL"),
                            QStringList{ QStringLiteral("--db"), postgresql.address(QStringLiteral("postgres")) } + limits,
                            concurrency });
    }

    for (const Setup &setup : std::as_const(setups)) {
        Receiver receiver;
        if (!receiver.start(program, setup.arguments)) {
            say(QStringLiteral("cannot start the receiver on ") + setup.name);
            return 1;
        }
        const QString concurrency = QString::number(setup.concurrency);
        QList<double> receiverRates;
        QList<double> nginxRates;
        for (int round = 0; round < rounds; ++round) {
            nginxRates.append(ab({ QStringLiteral("-n"), QString::number(nginxRequests), QStringLiteral("-c"),
                                   concurrency, nginx.url() }));
            receiverRates.append(ab({ QStringLiteral("-n"), QString::number(receiverRequests), QStringLiteral("-c"),
                                      concurrency, QStringLiteral("-p"), payloadFile, QStringLiteral("-T"),
                                      QStringLiteral("application/json"), receiver.url() }));
        }
        const double rate = AmbrixTest::median(receiverRates);
        const double floor = AmbrixTest::median(nginxRates);
        std::fprintf(stderr,
                     "receiver on %s, %d clients: %.0f submissions/s against nginx's %.0f static answers/s, "
                     "ratio %.3f (target >= 0.5)\n",
                     qPrintable(setup.name), setup.concurrency, rate, floor, floor > 0 ? rate / floor : 0.0);
    }
    return 0;
}
