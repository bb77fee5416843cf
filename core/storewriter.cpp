// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "storewriter_p.h"

#include "settingsstore_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <atomic>

namespace Ambrix {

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
    worker = new QObject;
    worker->moveToThread(&thread);
    thread.start();
    running = true;
    qAddPostRoutine(stopAtExit);
}

void StoreWriter::Private::post(std::function<void()> job)
{
    inFlight.fetch_add(1, std::memory_order_relaxed);
    QMetaObject::invokeMethod(worker, [this, job = std::move(job)] {
        job();
        inFlight.fetch_sub(1, std::memory_order_release);
    }, Qt::QueuedConnection);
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
}

} // namespace Ambrix
