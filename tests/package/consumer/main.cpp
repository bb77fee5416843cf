// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Run with a German system language and data directories that hold no
// catalogue: the German texts must come from the installation the library
// was loaded from, whatever prefix it was installed to.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/CpuInfoSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/provider.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("consumer"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer INSTALL_PREFIX\n");
        return 2;
    }
    const QString prefix = QDir(QFile::decodeName(argv[1])).canonicalPath() + QLatin1Char('/');

    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.consumer"));
    if (provider.productIdentifier() != QStringLiteral("org.example.consumer"))
        return 1;

    bool germanFromPrefix = false;
    const QList<QTranslator *> translators = app.findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QTranslator *translator : translators) {
        const QString path = QFileInfo(translator->filePath()).canonicalFilePath();
        std::printf("catalogue: %s\n", qPrintable(path));
        if (path.startsWith(prefix) && path.endsWith(QStringLiteral("/de/LC_MESSAGES/ambrixprovider6_qt.qm")))
            germanFromPrefix = true;
    }
    const QString name = Ambrix::CpuInfoSource().name();
    std::printf("CPU source: %s\n", qPrintable(name));
    return germanFromPrefix && name == QStringLiteral("CPU-Informationen") ? 0 : 1;
}
