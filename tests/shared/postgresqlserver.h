// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_POSTGRESQLSERVER_H
#define AMBRIX_POSTGRESQLSERVER_H

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace AmbrixTest {

// A PostgreSQL 15 server of its own for one test process: a scratch cluster on
// a free loopback port and a private socket directory, with password
// authentication, stopped and removed when the object goes. PostgreSQL refuses
// to run as root, so a root process runs it as the "postgres" user.
// The server is this process's own child, not a daemon of pg_ctl's, and shuts
// down when this process dies: a test killed at its timeout leaves no server.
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
        if (m_server.state() == QProcess::NotRunning)
            return;
        // SIGINT is PostgreSQL's fast shutdown: clients are cut off, the data is checkpointed.
        ::kill(pid_t(m_server.processId()), SIGINT);
        if (!m_server.waitForFinished(90000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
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
        m_server.setProgram(QStringLiteral("/usr/lib/postgresql/15/bin/postgres"));
        m_server.setArguments({ QStringLiteral("-D"), dataDirectory(), QStringLiteral("-p"),
                                QString::number(m_port), QStringLiteral("-k"), m_directory.path(),
                                QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                                QStringLiteral("-c"), QStringLiteral("max_connections=200") });
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_directory.filePath(QStringLiteral("server.log")), QIODevice::Append);
        const bool asPostgres = ::geteuid() == 0;
        const uid_t uid = postgresUid();
        const gid_t gid = postgresGid();
        m_server.setChildProcessModifier([asPostgres, uid, gid] {
            if (asPostgres && (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            // After the change of user: a change of credentials clears the death signal.
            // SIGQUIT is the immediate shutdown, which also ends the server's own children.
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        });
        m_server.start();
        if (!m_server.waitForStarted())
            return fail(QStringLiteral("postgres did not start: ") + m_server.errorString());
        const QDeadlineTimer deadline(60000);
        while (!isReady()) {
            if (m_server.waitForFinished(10) || m_server.state() == QProcess::NotRunning)
                return fail(QStringLiteral("postgres stopped while starting: ") + serverLog());
            if (deadline.hasExpired()) {
                stop();
                return fail(QStringLiteral("postgres was not ready within 60 s: ") + serverLog());
            }
        }
        return true;
    }

    // The postmaster writes its state into the eighth line of its pid file.
    bool isReady() const
    {
        QFile pidFile(dataDirectory() + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = pidFile.readAll().split('\n');
        return lines.size() > 7 && lines.at(7).trimmed() == "ready";
    }

    QString serverLog() const
    {
        QFile log(m_directory.filePath(QStringLiteral("server.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    static uid_t postgresUid()
    {
        const passwd *entry = ::getpwnam("postgres");
        return entry ? entry->pw_uid : uid_t(-1);
    }

    static gid_t postgresGid()
    {
        const passwd *entry = ::getpwnam("postgres");
        return entry ? entry->pw_gid : gid_t(-1);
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
    QProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace AmbrixTest

#endif
