// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// ambrix: the user's own view of what the Ambrix applications share, and
// the switch for all of them.

#include "command_p.h"

#include <QtCore/QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMBRIX_VERSION));
    return AmbrixCommand::run(QCoreApplication::arguments().mid(1));
}
