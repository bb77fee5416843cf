// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_POSTGRESQLSERVER_H
#define AMBRIX_POSTGRESQLSERVER_H

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace AmbrixTest {

// A PostgreSQL 15 server of its own for one test process: a scratch cluster on
// a free loopback port and a private socket directory, with password
// authentication, stopped and removed when the object goes. PostgreSQL refuses
// to run as root, so a root process runs it as the "postgres" user.
class PostgreSqlServer
{
public:
    static constexpr const char *user = "ambrix";
    static constexpr const char *password = "secret-test-password";

    PostgreSqlServer()
        : m_directory(QDir::tempPath() + QStringLiteral("/ambrix-postgresql-XXXXXX"))
    {
    }

    ~PostgreSqlServer() { stop(); }

    bool start()
    {
        if (!m_directory.isValid())
            return fail(QStringLiteral("no scratch directory"));
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return fail(QStringLiteral("no free port"));
        m_port = probe.serverPort();
        probe.close();

        QFile passwordFile(m_directory.filePath(QStringLiteral("password")));
        if (!passwordFile.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the password file"));
        passwordFile.write(QByteArray(password) + '\n');
        passwordFile.close();
        if (::geteuid() == 0) {
            const QByteArray path = QFile::encodeName(m_directory.path());
            if (::chown(path.constData(), postgresUid(), gid_t(-1)) != 0
                || ::chown(QFile::encodeName(passwordFile.fileName()).constData(), postgresUid(),
                           gid_t(-1)) != 0)
                return fail(QStringLiteral("cannot hand the scratch directory to postgres"));
        }
        if (!run(QStringLiteral("initdb"),
                 { QStringLiteral("-D"), dataDirectory(), QStringLiteral("-U"), QLatin1String(user),
                   QStringLiteral("--pwfile=") + passwordFile.fileName(),
                   QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--no-sync"),
                   QStringLiteral("--no-instructions") }))
            return false;
        return launch();
    }

    // Stops the server and starts it again on the same data and port.
    bool restart()
    {
        stop();
        return launch();
    }

    void stop()
    {
        if (!m_started)
            return;
        m_started = false;
        run(QStringLiteral("pg_ctl"), { QStringLiteral("-D"), dataDirectory(), QStringLiteral("-m"),
                                        QStringLiteral("fast"), QStringLiteral("-w"),
                                        QStringLiteral("stop") });
    }

    quint16 port() const { return m_port; }
    // The receiver's form of the address of database \a name.
    QString address(const QString &name) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(QLatin1String(user)).arg(m_port).arg(name);
    }
    QString errorString() const { return m_error; }

private:
    bool launch()
    {
        m_started = run(QStringLiteral("pg_ctl"),
                        { QStringLiteral("-D"), dataDirectory(), QStringLiteral("-l"),
                          m_directory.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                          QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                          QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=200")
                              .arg(m_port)
                              .arg(m_directory.path()),
                          QStringLiteral("start") });
        return m_started;
    }

    static uid_t postgresUid()
    {
        const passwd *entry = ::getpwnam("postgres");
        return entry ? entry->pw_uid : uid_t(-1);
    }

    QString dataDirectory() const { return m_directory.filePath(QStringLiteral("data")); }

    bool fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    bool run(const QString &tool, const QStringList &arguments)
    {
        const QString program = QStringLiteral("/usr/lib/postgresql/15/bin/") + tool;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList{ QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                       program }
                              + arguments);
        else
            process.start(program, arguments);
        if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return fail(tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()));
        return true;
    }

    QTemporaryDir m_directory;
    quint16 m_port = 0;
    bool m_started = false;
    QString m_error;
};

} // namespace AmbrixTest

#endif
