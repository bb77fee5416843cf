// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_RATIOBOOKKEEPING_P_H
#define AMBRIX_RATIOBOOKKEEPING_P_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Ambrix {

// Per-text time accounts of the ratio sources: how many whole seconds each
// text was the current one, and each text's share of the total. The sources
// only differ in how they read the current text.
class RatioBookkeeping
{
public:
    // Restarts the change timer and returns the milliseconds since its last
    // start (0 when it never ran).
    qint64 lap();

    // The recording step once the timer has been read: credits elapsedMs to
    // the text held until now, then makes text the current one. Intervals of
    // 1000 ms or less and the sub-second rest of longer ones are dropped; an
    // empty text is never credited.
    void record(QString text, qint64 elapsedMs);

    QVariantMap report() const;
    void load(QSettings *settings);
    void store(QSettings *settings);
    void reset(QSettings *settings);

    QString currentText;
    QElapsedTimer changeTimer;
    QHash<QString, int> pendingSeconds;
    QHash<QString, int> storedSeconds;
};

} // namespace Ambrix

#endif
