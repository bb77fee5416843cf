// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Reloading the audit log model over a large directory against the listing it
// cannot avoid: QDir::entryList with the same filters on the same directory.

#include "auditlogentrymodel_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int fileCount = 10000;
constexpr int rounds = 15;
constexpr double target = 1.3;

qint64 median(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }
    // One submission a day, as an application submitting daily for decades would leave.
    const QDateTime first(QDate(2000, 1, 1), QTime(9, 30, 0));
    for (int i = 0; i < fileCount; ++i) {
        const QDateTime time = first.addDays(i).addSecs(i % 3600);
        QFile file(dir.filePath(time.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".log")));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    const QString path = dir.path() + QLatin1Char('/');
    Ambrix::AuditLogEntryModel model(path, nullptr);
    if (model.rowCount() != fileCount) {
        std::fprintf(stderr, "the model lists %d of %d files\n", model.rowCount(), fileCount);
        return 1;
    }

    QList<qint64> floorSamples;
    QList<qint64> reloadSamples;
    QElapsedTimer timer;
    qsizetype listed = 0;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, so that both see the same state of the file system's caches.
        timer.start();
        listed += QDir(path).entryList(QDir::Files | QDir::Readable, QDir::Unsorted).size();
        floorSamples.append(timer.nsecsElapsed());

        timer.start();
        model.reload();
        reloadSamples.append(timer.nsecsElapsed());
    }
    if (listed != qsizetype(rounds) * fileCount || model.rowCount() != fileCount)
        return 1;

    const qint64 floor = median(floorSamples);
    const qint64 reload = median(reloadSamples);
    std::printf("audit log model reload of %d files: %lld ns against a floor of %lld ns, ratio %.2f (target <= %.2f)\n",
                fileCount, static_cast<long long>(reload), static_cast<long long>(floor), double(reload) / double(floor),
                target);
    return 0;
}
