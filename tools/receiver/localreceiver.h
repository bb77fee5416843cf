// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Not public API: starts the development receiver for the examples and tools.

#ifndef AMBRIX_LOCALRECEIVER_H
#define AMBRIX_LOCALRECEIVER_H

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace AmbrixTools {

// ambrix-receiver on a free loopback port, stopped when this goes.
class LocalReceiver
{
public:
    LocalReceiver() = default;
    LocalReceiver(const LocalReceiver &) = delete;
    LocalReceiver &operator=(const LocalReceiver &) = delete;
    ~LocalReceiver() { stop(); }

    // The receiver of this build (\a buildPath), one beside the program, or
    // one on the PATH.
    static QString findProgram(const QString &buildPath)
    {
        for (const QString &candidate : { buildPath, QCoreApplication::applicationDirPath() + QStringLiteral("/ambrix-receiver") }) {
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        }
        return QStandardPaths::findExecutable(QStringLiteral("ambrix-receiver"));
    }

    // Starts \a program with \a arguments added to its own; returns the
    // receiver's address, or an empty URL when it did not come up.
    QUrl start(const QString &program, const QStringList &arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The receiver goes with its program, even one that crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, QStringList{ QStringLiteral("--port"), QStringLiteral("0") } + arguments);
        if (!m_process.waitForStarted(10000))
            return QUrl();
        // The port is always the first line it prints.
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        bool ok = false;
        const uint port = m_process.readLine().trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            stop();
            return QUrl();
        }
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

    QString errorString() const { return m_process.errorString(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

} // namespace AmbrixTools

#endif
