// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "storewriter_p.h"

#include "settingsstore_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <atomic>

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

class Worker : public QObject
{
public:
    explicit Worker(std::atomic<int> *inFlight)
        : m_inFlight(inFlight)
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
        handOver();
        m_inFlight->fetch_sub(1, std::memory_order_release);
        return true;
    }

private:
    std::atomic<int> *m_inFlight;
};

} // namespace

struct StoreWriter::Private
{
    struct Item
    {
        QSettings *settings = nullptr; // a session, owned here until handed over
        std::function<void()> job;
    };

    void startThread();
    void handOff();
    void post(std::function<void()> job);

    QThread thread;
    // Jobs posted to the writer thread and not finished yet.
    std::atomic<int> inFlight { 0 };
    QObject *worker = nullptr; // lives in the writer thread while it runs
    QObject *front = nullptr;  // lives in the thread that hands work over
    bool running = false;
    bool stopped = false;
    bool handOffPosted = false;
    // In the order of first use; only the front's thread touches these.
    QList<Item> pending;
    QHash<QString, QSettings *> sessions;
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
    if (d->front && d->front->thread() == QThread::currentThread())
        drain();
    d->thread.quit();
    d->thread.wait();
    takeOver();
    delete d->worker;
    d->worker = nullptr;
    d->running = false;
    d->stopped = true;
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
    // The first user's thread is the one whose turns the sessions follow.
    return !d->front || d->front->thread() == QThread::currentThread();
}

void StoreWriter::Private::startThread()
{
    if (running)
        return;
    if (!front)
        front = new QObject;
    worker = new Worker(&inFlight);
    worker->moveToThread(&thread);
    thread.start();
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

void StoreWriter::Private::handOff()
{
    handOffPosted = false;
    sessions.clear();
    const QList<Item> items = std::exchange(pending, {});
    for (const Item &item : items) {
        if (QSettings *settings = item.settings) {
            // Its pending update request moves with it, so no flush is left for this thread.
            settings->moveToThread(&thread);
            post([settings] {
                SettingsStore::finishWriting(settings);
                delete settings;
            });
        } else {
            post(item.job);
        }
    }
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
    QSettings *settings = d->sessions.value(storeId);
    if (!settings) {
        settings = open().release();
        d->sessions.insert(storeId, settings);
        d->pending.append(Private::Item{ settings, {} });
        if (!d->handOffPosted) {
            d->handOffPosted = true;
            QMetaObject::invokeMethod(d->front, [this] { d->handOff(); }, Qt::QueuedConnection);
        }
    }
    use(settings);
    // Every use starts at the top of the store.
    while (!settings->group().isEmpty())
        settings->endGroup();
}

void StoreWriter::enqueue(std::function<void()> job)
{
    if (!isAsynchronous()) {
        job();
        return;
    }
    d->startThread();
    if (d->pending.isEmpty()) {
        d->post(std::move(job));
        return;
    }
    // Behind the sessions of this turn, which go over when it ends.
    d->pending.append(Private::Item{ nullptr, std::move(job) });
}

void StoreWriter::drain()
{
    if (!d->running || !d->front || d->front->thread() != QThread::currentThread())
        return;
    if (d->inFlight.load(std::memory_order_acquire) == 0) {
        // The caller waits either way; with nothing on its way on the writer
        // thread, writing here keeps the order and spares two thread switches.
        d->sessions.clear();
        const QList<Private::Item> items = std::exchange(d->pending, {});
        for (const Private::Item &item : items) {
            if (QSettings *settings = item.settings) {
                SettingsStore::finishWriting(settings);
                delete settings;
            } else {
                item.job();
            }
        }
        return;
    }
    d->handOff();
    if (d->inFlight.load(std::memory_order_acquire) == 0)
        return;
    QMetaObject::invokeMethod(d->worker, [] {}, Qt::BlockingQueuedConnection);
    takeOver();
}

} // namespace Ambrix
