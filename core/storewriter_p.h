// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_STOREWRITER_P_H
#define AMBRIX_STOREWRITER_P_H

#include <QtCore/QString>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Ambrix {

// The one writer of the library's files, on a thread of its own so that no
// flush to disk holds up the thread that owns a provider.
//
// A settings store is used through the session of the current turn of the
// event loop: the first use in a turn opens it (reading it, synchronously),
// later uses in the same turn share that object, so their writes coalesce;
// when the event loop regains control the session goes to the writer thread,
// which flushes it. Other work (an audit record) is queued in the same
// order. drain() returns once everything is on disk: it writes itself when
// the writer thread is idle, and otherwise hands everything over and waits.
//
// Used from any other thread than the one that first used the writer, or
// without an application object, every use is written at once instead.
class StoreWriter
{
public:
    using Opener = std::function<std::unique_ptr<QSettings>()>;

    static StoreWriter *instance();

    // Calls \a use with the session of \a storeId (a name of the caller's
    // choice, one per file), opened with \a open if this turn has none.
    void withStore(const QString &storeId, const Opener &open, const std::function<void(QSettings *)> &use);

    // Runs \a job on the writer thread after everything used or queued before.
    void enqueue(std::function<void()> job);

    // Returns once every session and job is on disk.
    void drain();

    // Whether the calling thread hands work to the writer thread.
    bool isAsynchronous() const;

    // Drains and ends the writer thread; everything later is written at once.
    void stop();

    ~StoreWriter();

private:
    StoreWriter();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Ambrix

#endif
