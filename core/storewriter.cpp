// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "storewriter_p.h"

#include "settingsstore_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define AMBRIX_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AMBRIX_THREAD_SANITIZER
#endif
#endif
#ifdef AMBRIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace Ambrix {

namespace {

// Work crosses to the writer thread and back through Qt's event queue, whose
// locks ThreadSanitizer cannot see unless Qt itself is built for it: these
// tell it where one thread hands memory to the other.
#ifdef AMBRIX_THREAD_SANITIZER
char handOverChannel;

void handOver()
{
    __tsan_release(&handOverChannel);
}

void takeOver()
{
    __tsan_acquire(&handOverChannel);
}
#else
void handOver() {}
void takeOver() {}
#endif

// A job for the writer thread, an event of its own so that the hand-over is
// marked once all of it is built.
class JobEvent : public QEvent
{
public:
    explicit JobEvent(std::function<void()> job)
        : QEvent(eventType())
        , job(std::move(job))
    {
    }

    static Type eventType()
    {
        static const Type type = Type(registerEventType());
        return type;
    }

    std::function<void()> job;
};

// Where drain() waits for the writer to run out of jobs: a lock and a
// condition the sanitizer sees, and which orders nothing the other way.
struct Idle
{
    std::mutex mutex;
    std::condition_variable reached;
};

class Worker : public QObject
{
public:
    Worker(std::atomic<int> *inFlight, Idle *idle)
        : m_inFlight(inFlight)
        , m_idle(idle)
    {
    }

    bool event(QEvent *event) override
    {
        takeOver();
        if (event->type() != JobEvent::eventType()) {
            const bool handled = QObject::event(event);
            handOver();
            return handled;
        }
        static_cast<JobEvent *>(event)->job();
        if (m_inFlight->fetch_sub(1, std::memory_order_release) == 1) {
            { const std::lock_guard<std::mutex> locker(m_idle->mutex); }
            m_idle->reached.notify_all();
        }
        handOver();
        return true;
    }

private:
    std::atomic<int> *m_inFlight;
    Idle *m_idle;
};

} // namespace

namespace {

// Changes of one store: values set and keys removed, in the order made.
struct Change
{
    QVariantMap set;
    QSet<QString> removed;

    bool isEmpty() const { return set.isEmpty() && removed.isEmpty(); }

    void setValue(const QString &key, const QVariant &value)
    {
        set.insert(key, value);
        removed.remove(key);
    }

    void remove(const QString &key)
    {
        set.remove(key);
        removed.insert(key);
    }

    void absorb(const Change &later)
    {
        for (const QString &key : later.removed)
            remove(key);
        for (auto it = later.set.cbegin(); it != later.set.cend(); ++it)
            setValue(it.key(), it.value());
    }
};

// A change posted to the writer thread; later changes of the same store join
// it until the writer takes it up.
struct Posted
{
    StoreWriter::Opener open;
    Change change;
    quint64 number = 0;
    bool taken = false;
};

QVariantMap valuesOf(const QSettings &settings)
{
    QVariantMap values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    return values;
}

// Qt never writes to a resource path, so this QSettings lives in memory alone
// and makes no system call, whatever is set in it or whenever it is deleted.
// It belongs to no thread: Qt's request to write it, posted at its first
// change, then wakes no event loop.
std::shared_ptr<QSettings> inMemory()
{
    static std::atomic<quint64> serial { 0 };
    auto settings = std::make_shared<QSettings>(QStringLiteral(":/ambrix/memory-%1.ini").arg(++serial),
                                                QSettings::IniFormat);
    settings->moveToThread(nullptr);
    return settings;
}

// What \a settings holds that \a before does not: one look at each key,
// without a copy of the values.
Change changeFrom(const QVariantMap &before, const QSettings &settings)
{
    Change change;
    const QStringList keys = settings.allKeys();
    qsizetype kept = 0;
    for (const QString &key : keys) {
        const QVariant value = settings.value(key);
        const auto old = before.constFind(key);
        if (old == before.cend()) {
            change.setValue(key, value);
            continue;
        }
        ++kept;
        if (old.value() != value)
            change.setValue(key, value);
    }
    if (kept < before.size()) {
        const QSet<QString> present(keys.cbegin(), keys.cend());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!present.contains(it.key()))
                change.remove(it.key());
        }
    }
    return change;
}

/*
    A crash between creating a store's lock file and writing its owner into
    it leaves an empty one behind, which QLockFile takes for stale only after
    30 seconds. Its creator writes into it at once, so an empty lock that
    stays empty for a moment belongs to nobody.
*/
void clearAbandonedLock(const QString &fileName)
{
    constexpr qint64 abandonedAfterMs = 20;
    const QString lockName = fileName + QLatin1String(".lock");
    QFileInfo lock(lockName);
    if (!lock.exists() || lock.size() > 0)
        return;
    const qint64 age = lock.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age >= 0 && age < abandonedAfterMs) {
        QThread::msleep(quint64(abandonedAfterMs - age));
        lock.refresh();
        if (!lock.exists() || lock.size() > 0)
            return;
    }
    QFile::remove(lockName);
}

// Tells a file rewritten since a look from the same file: a store is
// replaced whole by each write, so a new file has a new inode and time.
struct FileStamp
{
    bool valid = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    static FileStamp of(const QString &fileName)
    {
        FileStamp stamp;
#ifdef Q_OS_UNIX
        struct stat info;
        if (::stat(QFile::encodeName(fileName).constData(), &info) == 0) {
            stamp.valid = true;
            stamp.inode = quint64(info.st_ino);
            stamp.size = qint64(info.st_size);
            stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
#else
        Q_UNUSED(fileName);
#endif
        return stamp;
    }

    bool operator==(const FileStamp &other) const
    {
        return valid && other.valid && inode == other.inode && size == other.size && modified == other.modified;
    }
};

// What a store's file holds after the writer's last write to it.
struct Written
{
    QString fileName;
    FileStamp stamp;
    QVariantMap values;
};

Written write(const StoreWriter::Opener &open, const Change &change)
{
    const std::unique_ptr<QSettings> settings = open();
    clearAbandonedLock(settings->fileName());
    for (const QString &key : change.removed)
        settings->remove(key);
    for (auto it = change.set.cbegin(); it != change.set.cend(); ++it)
        settings->setValue(it.key(), it.value());
    if (!SettingsStore::finishWriting(settings.get()))
        return {};
    // With what the sync merged in from other processes.
    return { settings->fileName(), FileStamp::of(settings->fileName()), valuesOf(*settings) };
}

} // namespace

struct StoreWriter::Private
{
    // What the thread that hands work over knows of one store.
    struct Store
    {
        QVariantMap values;
        // The same values, as users of the store get them.
        std::shared_ptr<QSettings> memory;
        bool inUse = false;
        Change change; // of this turn
        Opener open;
    };

    // In the order of first change in a turn: a store's change, or a job.
    struct Item
    {
        QString storeId;
        std::function<void()> job;
    };

    void startThread();
    void handOff();
    void post(std::function<void()> job);
    std::function<void()> changeJob(const QString &storeId, const Opener &open, Change change);
    void handOffAtTurnEnd();
    Store &store(const QString &storeId, const Opener &open);
    void adopt(Store &store, const QVariantMap &values);
    void record(const QString &storeId, const Change &change, bool inMemoryAlready, QVariantMap *values = nullptr);
    bool holds(const QString &storeId) const;

    QThread thread;
    // Jobs posted to the writer thread and not finished yet.
    std::atomic<int> inFlight { 0 };
    Idle idle;
    QObject *worker = nullptr; // lives in the writer thread while it runs
    // Lives in the thread that hands work over; fires at the end of a turn
    // with changes, and wakes nothing as a posted call would.
    QTimer *front = nullptr;
    bool running = false;
    bool stopped = false;
    // Only the front's thread touches these.
    QList<Item> pending;
    QHash<QString, Store> stores;

    // Shared with the writer thread.
    mutable QMutex mutex;
    QHash<QString, std::shared_ptr<Posted>> joinable;
    QHash<QString, int> unwritten; // changes posted per store, not on disk yet
    QHash<QString, Written> written;
    quint64 posts = 0;
    quint64 lastJob = 0;
};

namespace {

// With the application object goes the writer thread; what comes later is
// written synchronously.
void stopAtExit()
{
    StoreWriter::instance()->stop();
}

} // namespace

StoreWriter::StoreWriter()
    : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("Ambrix store writer"));
}

StoreWriter::~StoreWriter()
{
    stop();
    delete d->front;
}

void StoreWriter::stop()
{
    if (!d->running)
        return;
    const bool front = d->front && d->front->thread() == QThread::currentThread();
    if (front)
        drain();
    d->thread.quit();
    d->thread.wait();
    takeOver();
    delete d->worker;
    d->worker = nullptr;
    d->running = false;
    d->stopped = true;
    // Everything later is written at once; the copies go while Qt is still there.
    if (front)
        d->stores.clear();
}

StoreWriter *StoreWriter::instance()
{
    static StoreWriter writer;
    return &writer;
}

bool StoreWriter::isAsynchronous() const
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown() || d->stopped)
        return false;
    // The first user's thread is the one whose turns the changes follow.
    return !d->front || d->front->thread() == QThread::currentThread();
}

void StoreWriter::Private::startThread()
{
    if (running)
        return;
    if (!front) {
        front = new QTimer;
        front->setSingleShot(true);
        front->setInterval(0);
        QObject::connect(front, &QTimer::timeout, front, [this] { handOff(); });
    }
    worker = new Worker(&inFlight, &idle);
    worker->moveToThread(&thread);
    thread.start();
#ifdef Q_OS_LINUX
    // Durable writes are background work: where the two threads share a
    // processor, the thread that hands work over runs first.
    post([] { ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + 5); });
#endif
    running = true;
    qAddPostRoutine(stopAtExit);
}

void StoreWriter::Private::post(std::function<void()> job)
{
    inFlight.fetch_add(1, std::memory_order_relaxed);
    auto *event = new JobEvent(std::move(job));
    handOver();
    QCoreApplication::postEvent(worker, event);
}

// The job that writes \a change, or none when it joins one on its way.
std::function<void()> StoreWriter::Private::changeJob(const QString &storeId, const Opener &open, Change change)
{
    QMutexLocker locker(&mutex);
    const std::shared_ptr<Posted> waiting = joinable.value(storeId);
    // Joining a change posted before a job would write it ahead of that job.
    if (waiting && !waiting->taken && waiting->number > lastJob) {
        waiting->change.absorb(change);
        return {};
    }
    auto posted = std::make_shared<Posted>();
    posted->open = open;
    posted->change = std::move(change);
    posted->number = ++posts;
    joinable.insert(storeId, posted);
    ++unwritten[storeId];
    locker.unlock();

    return [this, storeId, posted] {
        QMutexLocker locker(&mutex);
        posted->taken = true;
        const Change change = std::exchange(posted->change, {});
        if (joinable.value(storeId) == posted)
            joinable.remove(storeId);
        locker.unlock();
        Written result = write(posted->open, change);
        locker.relock();
        written.insert(storeId, std::move(result));
        if (--unwritten[storeId] == 0)
            unwritten.remove(storeId);
    };
}

void StoreWriter::Private::handOff()
{
    front->stop();
    const QList<Item> items = std::exchange(pending, {});
    // One event for the whole turn: one wake-up of the writer thread.
    QList<std::function<void()>> jobs;
    for (const Item &item : items) {
        if (item.storeId.isEmpty()) {
            {
                const QMutexLocker locker(&mutex);
                lastJob = ++posts;
            }
            jobs.append(item.job);
            continue;
        }
        Store &changed = stores[item.storeId];
        if (changed.change.isEmpty())
            continue;
        if (std::function<void()> job = changeJob(item.storeId, changed.open, std::exchange(changed.change, {})))
            jobs.append(std::move(job));
    }
    if (jobs.size() == 1)
        post(std::move(jobs.first()));
    else if (!jobs.isEmpty())
        post([jobs] {
            for (const std::function<void()> &job : jobs)
                job();
        });
}

void StoreWriter::Private::handOffAtTurnEnd()
{
    if (!front->isActive())
        front->start();
}

bool StoreWriter::Private::holds(const QString &storeId) const
{
    if (front && front->thread() == QThread::currentThread()) {
        const auto known = stores.constFind(storeId);
        if (known != stores.cend() && !known->change.isEmpty())
            return true;
    }
    const QMutexLocker locker(&mutex);
    return unwritten.contains(storeId);
}

StoreWriter::Private::Store &StoreWriter::Private::store(const QString &storeId, const Opener &open)
{
    const bool held = holds(storeId);
    Store &known = stores[storeId];
    // One store id opens one file.
    if (!known.open)
        known.open = open;
    if (held || known.inUse)
        return known;
    // Nothing of it on its way: the file is free, and may hold another
    // process's changes; unless it is still as the writer left it.
    Written last;
    {
        const QMutexLocker locker(&mutex);
        last = written.value(storeId);
    }
    if (last.stamp.valid && FileStamp::of(last.fileName) == last.stamp)
        adopt(known, last.values);
    else
        adopt(known, valuesOf(*open()));
    return known;
}

void StoreWriter::Private::adopt(Store &store, const QVariantMap &values)
{
    // Mostly what the writer wrote from here: nothing to refill.
    if (store.memory && store.values == values)
        return;
    store.values = values;
    if (!store.memory)
        store.memory = inMemory();
    store.memory->clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.memory->setValue(it.key(), it.value());
}

// With \a values, the store's values after the change, taken over whole.
void StoreWriter::Private::record(const QString &storeId, const Change &change, bool inMemoryAlready,
                                  QVariantMap *values)
{
    if (change.isEmpty())
        return;
    Store &known = stores[storeId];
    if (known.change.isEmpty())
        pending.append(Item{ storeId, {} });
    known.change.absorb(change);
    if (values) {
        known.values = std::move(*values);
        handOffAtTurnEnd();
        return;
    }
    for (const QString &key : change.removed) {
        known.values.remove(key);
        if (known.memory && !inMemoryAlready)
            known.memory->remove(key);
    }
    for (auto it = change.set.cbegin(); it != change.set.cend(); ++it) {
        known.values.insert(it.key(), it.value());
        if (known.memory && !inMemoryAlready)
            known.memory->setValue(it.key(), it.value());
    }
    handOffAtTurnEnd();
}

void StoreWriter::withStore(const QString &storeId, const Opener &open, const std::function<void(QSettings *)> &use)
{
    if (!isAsynchronous()) {
        const std::unique_ptr<QSettings> settings = open();
        use(settings.get());
        SettingsStore::finishWriting(settings.get());
        return;
    }
    d->startThread();
    Private::Store &known = d->store(storeId, open);
    QVariantMap before = known.values;
    // A use within a use of the same store gets a copy of its own.
    const bool nested = known.inUse;
    if (!nested && !known.memory)
        d->adopt(known, known.values);
    std::shared_ptr<QSettings> settings = nested ? inMemory() : known.memory;
    if (nested) {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            settings->setValue(it.key(), it.value());
    }
    known.inUse = true;
    use(settings.get());
    // The next use starts at the top again.
    while (!settings->group().isEmpty())
        settings->endGroup();
    Private::Store &used = d->stores[storeId];
    used.inUse = nested;
    const Change change = changeFrom(before, *settings);
    // A nested use's copy is not the store's; its changes reach the store's copy one by one.
    if (nested) {
        d->record(storeId, change, false);
        return;
    }
    // Unless a nested use changed them meanwhile, the store's values are
    // still those the use started from, and take its changes in place.
    if (!used.values.isSharedWith(before)) {
        QVariantMap after = valuesOf(*settings);
        d->record(storeId, change, true, &after);
        return;
    }
    before = QVariantMap();
    d->record(storeId, change, true);
}

void StoreWriter::setValue(const QString &storeId, const Opener &open, const QString &key, const QVariant &value)
{
    if (!isAsynchronous()) {
        const std::unique_ptr<QSettings> settings = open();
        settings->setValue(key, value);
        SettingsStore::finishWriting(settings.get());
        return;
    }
    d->startThread();
    Private::Store &known = d->stores[storeId];
    if (!known.open)
        known.open = open;
    Change change;
    change.setValue(key, value);
    d->record(storeId, change, false);
}

QVariantMap StoreWriter::discard(const QString &storeId)
{
    const auto known = d->stores.find(storeId);
    if (!isAsynchronous() || known == d->stores.end())
        return {};
    // The copy in memory holds the dropped values; with nothing on its way
    // the next use reads the file again.
    return std::exchange(known->change, {}).set;
}

bool StoreWriter::holds(const QString &storeId) const
{
    return d->holds(storeId);
}

void StoreWriter::enqueue(std::function<void()> job)
{
    if (!isAsynchronous()) {
        job();
        return;
    }
    d->startThread();
    // With the changes of this turn, in order, when it ends.
    d->pending.append(Private::Item{ QString(), std::move(job) });
    d->handOffAtTurnEnd();
}

void StoreWriter::drain()
{
    if (!d->running || !d->front || d->front->thread() != QThread::currentThread())
        return;
    d->handOff();
    std::unique_lock<std::mutex> locker(d->idle.mutex);
    d->idle.reached.wait(locker, [this] { return d->inFlight.load(std::memory_order_acquire) == 0; });
    takeOver();
}

} // namespace Ambrix
