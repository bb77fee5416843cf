// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// The floor of the start benchmarks: the settings work a provider's start
// needs, made by hand with QSettings.

#ifndef AMBRIX_HANDMADESTART_H
#define AMBRIX_HANDMADESTART_H

#include <QtCore/QSettings>
#include <QtCore/QString>

namespace AmbrixBenchmark {

// The application's own product, set after the default one of "benchmark".
inline const QString ownProduct = QStringLiteral("org.example.editor");

inline void readProduct(QSettings &store)
{
    store.beginGroup(QStringLiteral("Ambrix"));
    for (const char *key : { "LastSubmission", "StatisticsCollectionMode", "SurveyInterval", "LastSurvey",
                             "CompletedSurveys", "ApplicationStartCount", "ApplicationTime", "LastEncouragement" })
        store.value(QLatin1String(key));
    store.endGroup();
}

inline void readGlobal(QSettings &store)
{
    store.value(QStringLiteral("Ambrix/Enabled"));
    store.value(QStringLiteral("Ambrix/LastSurvey"));
    store.value(QStringLiteral("Ambrix/LastEncouragement"));
}

inline void countStart(QSettings &store, bool write)
{
    if (!write)
        return;
    store.setValue(QStringLiteral("Ambrix/ApplicationStartCount"),
                   store.value(QStringLiteral("Ambrix/ApplicationStartCount")).toInt() + 1);
    store.sync();
}

// Both products' reads, the global reads, ten sources' flags, and the start
// counts when \a write.
inline void handMadeStart(bool write)
{
    QSettings global(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
    {
        QSettings defaultProduct(QStringLiteral("Example"), QStringLiteral("Ambrix.org.example.benchmark"));
        readProduct(defaultProduct);
        readGlobal(global);
        countStart(defaultProduct, write);
    }
    QSettings product(QStringLiteral("Example"), QStringLiteral("Ambrix.") + ownProduct);
    readProduct(product);
    readGlobal(global);
    countStart(product, write);
    for (int i = 0; i < 10; ++i) {
        product.beginGroup(QStringLiteral("Source-source%1").arg(i));
        product.value(QStringLiteral("dataSourceCommonSettings/activeState"), true);
        product.endGroup();
    }
}

} // namespace AmbrixBenchmark

#endif
