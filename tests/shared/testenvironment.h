// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_TESTENVIRONMENT_H
#define AMBRIX_TESTENVIRONMENT_H

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>

#include <cstdlib>

namespace AmbrixTest {

// Gives the test process a home, configuration, data and system configuration
// directory of its own, so no test reads or writes a real user's or the
// machine's settings. Call from initMain(),
// before the application object exists; the directory goes at exit.
inline QString isolateUserDirectories()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/ambrix-test-XXXXXX"));
    if (!root.isValid())
        qFatal("cannot create a temporary home for the test");
    const QByteArray home = QFile::encodeName(root.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_STATE_HOME", home + "/state");
    // A default an administrator set on the machine must not reach a test.
    qputenv("XDG_CONFIG_DIRS", home + "/xdg");
    QDir().mkpath(root.path() + QStringLiteral("/config"));
    QDir().mkpath(root.path() + QStringLiteral("/data"));
    return root.path();
}

} // namespace AmbrixTest

#endif
