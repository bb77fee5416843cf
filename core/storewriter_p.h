// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_STOREWRITER_P_H
#define AMBRIX_STOREWRITER_P_H

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Ambrix {

// The one writer of the library's files, on a thread of its own, which owns
// every store file that the process writes.
//
// Qt shares one in-memory file, its mutex and its lock between every QSettings
// of a path, whatever thread they live on: a QSettings opened while another
// holds unsynced changes flushes them itself. So the thread that hands work
// over keeps each store's values in memory and hands the writer values, never
// QSettings objects. A store is read from its file only while the writer
// holds nothing of it (no change of this turn, none on its way); otherwise the
// copy in memory, which holds every write of the process, answers. The
// changes and other work (an audit record) of one turn go to the writer
// thread together, in order, when the event loop regains control; changes not
// yet taken up by the writer absorb later ones. drain() returns once
// everything is on disk.
//
// Used from any other thread than the one that first used the writer, or
// without an application object, every use is written at once instead.
class StoreWriter
{
public:
    using Opener = std::function<std::unique_ptr<QSettings>()>;

    static StoreWriter *instance();

    // Calls \a use with the values of \a storeId (a name of the caller's
    // choice, one per file, opened with \a open) in a QSettings that lives
    // in memory only; what \a use changes there goes to the file.
    void withStore(const QString &storeId, const Opener &open, const std::function<void(QSettings *)> &use);

    // Writes one value, without a QSettings.
    void setValue(const QString &storeId, const Opener &open, const QString &key, const QVariant &value);

    // Drops the changes of \a storeId made in this turn, which the writer has
    // not taken up; returns the values they set.
    QVariantMap discard(const QString &storeId);

    // Whether a change of \a storeId has not reached its file yet.
    bool holds(const QString &storeId) const;

    // Runs \a job on the writer thread after everything used or queued before.
    void enqueue(std::function<void()> job);

    // Returns once every change and job is on disk.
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
