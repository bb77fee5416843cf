// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "ratiobookkeeping_p.h"

#include "settingsstore_p.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <limits>
#include <utility>

namespace Ambrix {

static int clampedSum(qint64 a, qint64 b)
{
    return int(std::min<qint64>(a + b, std::numeric_limits<int>::max()));
}

// A stored account; anything that is not a number, or is negative, counts as 0.
static int storedValue(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? std::max(0, value) : 0;
}

qint64 RatioBookkeeping::lap()
{
    if (!changeTimer.isValid()) {
        changeTimer.start();
        return 0;
    }
    return changeTimer.restart();
}

void RatioBookkeeping::record(QString text, qint64 elapsedMs)
{
    if (!currentText.isEmpty() && elapsedMs > 1000) {
        int &seconds = pendingSeconds[currentText];
        seconds = clampedSum(seconds, elapsedMs / 1000);
    }
    currentText = std::move(text);
}

QVariantMap RatioBookkeeping::report() const
{
    qint64 total = 0;
    for (auto it = pendingSeconds.cbegin(); it != pendingSeconds.cend(); ++it)
        total += qint64(it.value()) + storedSeconds.value(it.key());

    QVariantMap result;
    if (total <= 0)
        return result;
    for (auto it = pendingSeconds.cbegin(); it != pendingSeconds.cend(); ++it) {
        const qint64 seconds = qint64(it.value()) + storedSeconds.value(it.key());
        result.insert(it.key(),
                      QVariantMap{ { QStringLiteral("property"), double(seconds) / double(total) } });
    }
    return result;
}

void RatioBookkeeping::load(QSettings *settings)
{
    // allKeys, not childKeys: QSettings files a text holding a slash under a
    // subgroup, and such a text must come back as the same account.
    const QString commonPrefix = SettingsStore::commonSourceGroup() + QLatin1Char('/');
    const QStringList keys = settings->allKeys();
    for (const QString &key : keys) {
        if (key.startsWith(commonPrefix))
            continue;
        storedSeconds.insert(key, storedValue(*settings, key));
        if (!pendingSeconds.contains(key))
            pendingSeconds.insert(key, 0);
    }
}

void RatioBookkeeping::store(QSettings *settings)
{
    for (auto it = pendingSeconds.begin(); it != pendingSeconds.end(); ++it) {
        if (it.value() == 0)
            continue;
        // Another instance of the application may have added to the same account.
        const int total = clampedSum(storedValue(*settings, it.key()), it.value());
        settings->setValue(it.key(), total);
        it.value() = 0;
        storedSeconds.insert(it.key(), total);
    }
}

void RatioBookkeeping::reset(QSettings *settings)
{
    pendingSeconds.clear();
    storedSeconds.clear();
    // Everything in the source's group, the common settings included.
    settings->remove(QString());
}

} // namespace Ambrix
