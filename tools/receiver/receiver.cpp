// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "receiver.h"

#include "displaytext.h"
#include "logging_p.h"
#include "submissionprotocol_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QSemaphore>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace Ambrix {

namespace {

// After the last answer of a connection the client may still be sending;
// reading on until it pauses (within a bound) lets it see the answer
// instead of a reset connection.
constexpr int lingerQuietMs = 100;
constexpr int lingerMaxMs = 2000;
constexpr qint64 lingerMaxBytes = 2 * 1024 * 1024;
// The least time an answer gets to reach its client, even one given just
// before the deadline.
constexpr int answerGraceMs = lingerMaxMs + 500;
// Connections turned away with 503 that may drain at once; past these they
// are simply closed.
constexpr int maxTurnedAway = 512;
constexpr qsizetype readChunk = 64 * 1024;

HttpResponse errorAnswer(int status, const QByteArray &text, QList<HttpHeader> headers = {})
{
    headers.prepend({ "Content-Type", "application/json" });
    const QJsonObject error{ { QStringLiteral("error"), QString::fromUtf8(text) } };
    return { status, headers, QJsonDocument(error).toJson(QJsonDocument::Compact) };
}

HttpResponse jsonAnswer(int status, const QByteArray &body)
{
    return { status, { { "Content-Type", "application/json" } }, body };
}

void note(const QString &text)
{
    QTextStream(stderr) << "ambrix-receiver: " << text << Qt::endl;
}

qint64 monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 threadCpuNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Where a request's time goes on the threads that answer, said once when
// the receiver stops.
struct RequestStatistics
{
    qint64 requests = 0;
    qint64 cpuNs = 0;     // of the threads, the kernel's included
    qint64 wakeups = 0;   // times a thread slept and was woken
    qint64 answered = 0;  // submissions answered after their commit
    qint64 toWireNs = 0;  // from its durable commit to the answer's last byte sent
    qint64 turns = 0;     // answers followed by another request
    qint64 clientNs = 0;  // from an answer sent to the next request's first byte read
    qint64 queued = 0;    // submissions handed to the writer
    qint64 toQueueNs = 0; // from a submission's last byte read to its hand-over

    void add(const RequestStatistics &other)
    {
        requests += other.requests;
        cpuNs += other.cpuNs;
        wakeups += other.wakeups;
        answered += other.answered;
        toWireNs += other.toWireNs;
        turns += other.turns;
        clientNs += other.clientNs;
        queued += other.queued;
        toQueueNs += other.toQueueNs;
    }

    QString summary(int threads) const
    {
        const auto each = [](qint64 total, qint64 count) { return count > 0 ? double(total) / double(count) : 0.0; };
        return QStringLiteral("the workers answered %1 requests on %2 threads, %3 us of CPU and %4 wake-ups a request; "
                              "a submission was handed to the writer %5 ms after its last byte, its answer was sent "
                              "%6 ms after it was durable, and the client's next request came %7 ms after an answer")
            .arg(requests)
            .arg(threads)
            .arg(each(cpuNs, requests) / 1e3, 0, 'f', 1)
            .arg(each(wakeups, requests), 0, 'f', 2)
            .arg(each(toQueueNs, queued) / 1e6, 0, 'f', 3)
            .arg(each(toWireNs, answered) / 1e6, 0, 'f', 3)
            .arg(each(clientNs, turns) / 1e6, 0, 'f', 3);
    }
};

QHostAddress clientAddress(const sockaddr_storage &storage)
{
    QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    // A dual-stack listener sees IPv4 clients as mapped IPv6 addresses.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

} // namespace

// Accepts and answers connections on one thread. Sockets are plain
// descriptors: a client that half-closes after its request still gets the
// answer, and an answer leaves in one write.
class ReceiverWorker : public QObject
{
public:
    ReceiverWorker(Receiver *receiver, int listener)
        : m_receiver(receiver)
        , m_acceptor(listener, QSocketNotifier::Read)
        , m_cpuAtStart(threadCpuNs())
        , m_wakeupsAtStart(wakeups())
    {
        // Accepting starts once every worker is there to take connections.
        m_acceptor.setEnabled(false);
        connect(&m_acceptor, &QSocketNotifier::activated, this, &ReceiverWorker::acceptConnections);
    }

    ~ReceiverWorker() override
    {
        for (auto &entry : m_connections) {
            ::close(entry.second->fd);
            if (!entry.second->released)
                m_receiver->release(entry.second->address, entry.second->counted);
        }
    }

    // Answers the request that connection \a id handed on, unless it is
    // gone; \a committedNs is when it became durable, 0 for other answers.
    void complete(quint64 id, const HttpResponse &response, qint64 committedNs = 0);
    // What this thread spent so far; on its thread.
    RequestStatistics statistics() const
    {
        RequestStatistics result = m_statistics;
        result.cpuNs = threadCpuNs() - m_cpuAtStart;
        result.wakeups = wakeups() - m_wakeupsAtStart;
        return result;
    }
    // Connections open on this worker, read by the others.
    int load() const { return m_load.load(std::memory_order_relaxed); }
    void setAccepting(bool accepting)
    {
        m_accepting = accepting;
        m_acceptor.setEnabled(accepting);
    }

private:
    struct Connection
    {
        Connection(int descriptor, qsizetype maxBodySize)
            : fd(descriptor)
            , parser(maxBodySize)
            , reader(descriptor, QSocketNotifier::Read)
            , writer(descriptor, QSocketNotifier::Write)
        {
            deadline.setSingleShot(true);
            writer.setEnabled(false);
        }

        quint64 id = 0;
        int fd;
        QHostAddress address;
        bool counted = true; // against the limits, else turned away
        HttpRequestParser parser;
        QSocketNotifier reader;
        QSocketNotifier writer;
        QTimer deadline;
        QByteArray out;
        qsizetype written = 0;
        int requests = 0;
        bool busy = false;      // its request waits for a commit or the dashboard
        bool keepAlive = false; // of the request being answered
        bool headOnly = false;
        bool continued = false; // 100 Continue sent for this request
        bool readClosed = false; // the client has half-closed
        bool closing = false;   // no more requests: shut down once the answer is out
        bool lingering = false; // shut down; reading what the client still sends
        bool released = false;  // its slot is free again
        bool draining = false;  // requests wait until the last answer is out
        QDeadlineTimer lingerEnd;
        QDeadlineTimer due;   // the timer fires no later; moved later, it is not started again
        QDeadlineTimer fires; // when the running timer fires
        qint64 drained = 0;
        qint64 committedNs = 0; // of the answer being sent
        qint64 answeredNs = 0;  // when the last answer was out, until the next request comes
    };

    static qint64 wakeups()
    {
        rusage usage = {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    void acceptConnections();
    void pauseAccepting();
    void adopt(int fd, const QHostAddress &address, bool counted);
    void readable(Connection *connection);
    bool process(Connection *connection);
    void respond(Connection *connection, const HttpResponse &response, bool close);
    bool flush(Connection *connection);
    void setDeadline(Connection *connection, qint64 ms);
    void onTimer(Connection *connection);
    void onDeadline(Connection *connection);
    void startLinger(Connection *connection);
    void closeNow(Connection *connection);

    Receiver *m_receiver;
    QSocketNotifier m_acceptor;
    bool m_accepting = false;
    bool m_outOfResources = false;
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_closed;
    quint64 m_nextId = 1;
    std::atomic<int> m_load{ 0 };
    RequestStatistics m_statistics;
    qint64 m_cpuAtStart;
    qint64 m_wakeupsAtStart;
    qint64 m_readNs = 0; // when the bytes being processed were read, 0 outside readable()
};

// One connection per wakeup: every idle worker is woken for it, and a burst
// of connections spreads over them instead of piling onto the first.
void ReceiverWorker::acceptConnections()
{
    sockaddr_storage peer = {};
    socklen_t length = sizeof(peer);
    const int fd = ::accept4(m_acceptor.socket(), reinterpret_cast<sockaddr *>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pauseAccepting();
        return; // or another worker took it
    }
    m_outOfResources = false;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const QHostAddress address = clientAddress(peer);
    const Receiver::Admission admission = m_receiver->admit(address);
    if (admission == Receiver::Admission::Closed) {
        ::close(fd);
        return;
    }
    // The worker that woke first may be the busiest: the connection goes to
    // the one with the fewest.
    ReceiverWorker *target = this;
    for (ReceiverWorker *worker : m_receiver->m_workers) {
        if (worker->load() < target->load())
            target = worker;
    }
    const bool counted = admission == Receiver::Admission::Served;
    ++target->m_load;
    if (target == this)
        adopt(fd, address, counted);
    else
        QMetaObject::invokeMethod(target, [target, fd, address, counted] { target->adopt(fd, address, counted); });
}

// The pending connection stays pending while no descriptor is free, so the
// listener stays readable: waiting a little instead of asking again at once
// keeps the thread from spinning until a connection closes.
void ReceiverWorker::pauseAccepting()
{
    constexpr int pauseMs = 100;
    if (!m_outOfResources)
        note(QStringLiteral("cannot accept a connection: %1; trying again every %2 ms")
                 .arg(QString::fromLocal8Bit(std::strerror(errno)))
                 .arg(pauseMs));
    m_outOfResources = true;
    m_acceptor.setEnabled(false);
    QTimer::singleShot(pauseMs, this, [this] { m_acceptor.setEnabled(m_accepting); });
}

void ReceiverWorker::adopt(int fd, const QHostAddress &address, bool counted)
{
    auto owned = std::make_unique<Connection>(fd, m_receiver->m_options.maxBodySize);
    Connection *connection = owned.get();
    connection->id = m_nextId++;
    connection->address = address;
    connection->counted = counted;
    m_connections.emplace(connection->id, std::move(owned));
    connect(&connection->reader, &QSocketNotifier::activated, this, [this, connection] { readable(connection); });
    connect(&connection->writer, &QSocketNotifier::activated, this, [this, connection] { flush(connection); });
    connect(&connection->deadline, &QTimer::timeout, this, [this, connection] { onTimer(connection); });
    if (!counted) {
        // The request is read and dropped, so closing sends no reset.
        respond(connection, errorAnswer(503, "Too many connections", { { "Retry-After", "1" } }), true);
        return;
    }
    setDeadline(connection, m_receiver->m_options.timeoutMs);
}

void ReceiverWorker::readable(Connection *connection)
{
    char buffer[readChunk];
    const ssize_t received = ::recv(connection->fd, buffer, sizeof(buffer), 0);
    if (received < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeNow(connection);
        return;
    }
    if (received == 0) {
        // A half-close: the client still waits for what it asked.
        connection->readClosed = true;
        connection->reader.setEnabled(false);
        if (connection->lingering || (!connection->busy && connection->out.isEmpty()))
            closeNow(connection);
        return;
    }
    if (connection->lingering) {
        connection->drained += received;
        if (connection->lingerEnd.hasExpired() || connection->drained > lingerMaxBytes)
            closeNow(connection);
        else
            setDeadline(connection, lingerQuietMs);
        return;
    }
    if (connection->closing)
        return; // answered for good; what follows is dropped
    if (connection->busy) {
        // Read on while the request waits, so the notifier need not be
        // switched off and on for every request; a client that sends ahead
        // is left in the kernel's buffer past a bound.
        connection->parser.feed(QByteArray::fromRawData(buffer, qsizetype(received)));
        if (connection->parser.buffered() >= readChunk)
            connection->reader.setEnabled(false);
        return;
    }
    m_readNs = monotonicNs();
    if (connection->answeredNs > 0) {
        ++m_statistics.turns;
        m_statistics.clientNs += m_readNs - connection->answeredNs;
        connection->answeredNs = 0;
    }
    connection->parser.feed(QByteArray::fromRawData(buffer, qsizetype(received)));
    process(connection);
    m_readNs = 0;
}

// Answers every complete request in the buffer; returns false once the connection is gone.
bool ReceiverWorker::process(Connection *connection)
{
    const ReceiverOptions &options = m_receiver->m_options;
    while (!connection->busy && !connection->closing) {
        // One answer waits for the client at a time: a client that sends
        // requests without reading their answers cannot make them pile up.
        if (!connection->out.isEmpty()) {
            connection->reader.setEnabled(false);
            connection->draining = true;
            return true;
        }
        HttpRequestParser &parser = connection->parser;
        switch (parser.state()) {
        case HttpRequestParser::Incomplete:
            if (connection->readClosed) {
                // Half-closed: everything it sent is answered, and nothing more comes.
                closeNow(connection);
                return false;
            }
            if (parser.headDone() && !connection->continued && parser.request().expectsContinue()) {
                connection->continued = true;
                if (const auto refusal = m_receiver->refusalBeforeBody(parser.request())) {
                    respond(connection, *refusal, true);
                    return m_connections.count(connection->id) != 0;
                }
                connection->out += "HTTP/1.1 100 Continue\r\n\r\n";
                return flush(connection);
            }
            return true;
        case HttpRequestParser::Failed:
            respond(connection, errorAnswer(parser.errorStatus(), parser.errorText()), true);
            return m_connections.count(connection->id) != 0;
        case HttpRequestParser::Complete:
            break;
        }

        const HttpRequest &request = parser.request();
        ++connection->requests;
        ++m_statistics.requests;
        connection->continued = false;
        connection->headOnly = request.method == "HEAD";
        // A half-closed client's requests already read are all answered.
        connection->keepAlive = request.keepAlive() && (!connection->readClosed || parser.buffered() > 0)
            && connection->requests < options.maxRequestsPerConnection;
        Receiver::Routed routed = m_receiver->route(request);
        switch (routed.kind) {
        case Receiver::Routed::Answer:
            respond(connection, routed.response, !connection->keepAlive);
            if (m_connections.count(connection->id) == 0)
                return false;
            parser.next();
            continue;
        case Receiver::Routed::Submission:
            connection->busy = true;
            m_receiver->enqueue({ this, connection->id, std::move(routed.submission) });
            if (m_readNs > 0) {
                ++m_statistics.queued;
                m_statistics.toQueueNs += monotonicNs() - m_readNs;
            }
            return true;
        case Receiver::Routed::Dashboard:
            connection->busy = true;
            m_receiver->answerDashboard(this, connection->id, request);
            return true;
        }
    }
    return true;
}

void ReceiverWorker::complete(quint64 id, const HttpResponse &response, qint64 committedNs)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection *connection = it->second.get();
    connection->busy = false;
    connection->committedNs = committedNs;
    connection->parser.next();
    // What the client sent after this request is taken once the answer is out.
    connection->draining = true;
    respond(connection, response, !connection->keepAlive);
}

void ReceiverWorker::respond(Connection *connection, const HttpResponse &response, bool close)
{
    if (close)
        connection->closing = true;
    connection->out += response.toBytes(!close, connection->headOnly, httpDateNow());
    connection->headOnly = false;
    setDeadline(connection, qMax<qint64>(connection->due.remainingTime(), answerGraceMs));
    flush(connection);
}

// Writes what is waiting; returns false once the connection is gone.
bool ReceiverWorker::flush(Connection *connection)
{
    while (connection->written < connection->out.size()) {
        const ssize_t sent = ::send(connection->fd, connection->out.constData() + connection->written,
                                    size_t(connection->out.size() - connection->written), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                connection->writer.setEnabled(true);
                return true;
            }
            closeNow(connection);
            return false;
        }
        connection->written += sent;
    }
    connection->out.clear();
    connection->written = 0;
    connection->writer.setEnabled(false);
    connection->answeredNs = monotonicNs();
    if (connection->committedNs > 0) {
        ++m_statistics.answered;
        m_statistics.toWireNs += connection->answeredNs - connection->committedNs;
        connection->committedNs = 0;
    }
    if (connection->closing) {
        if (connection->readClosed) {
            closeNow(connection);
            return false;
        }
        startLinger(connection);
        return true;
    }
    // Kept alive: the next request has the whole timeout again.
    setDeadline(connection, m_receiver->m_options.timeoutMs);
    if (connection->draining) {
        connection->draining = false;
        connection->reader.setEnabled(!connection->readClosed);
        return process(connection);
    }
    return true;
}

void ReceiverWorker::startLinger(Connection *connection)
{
    ::shutdown(connection->fd, SHUT_WR);
    // Answered for good: the slot is free for the client's next connection.
    m_receiver->release(connection->address, connection->counted);
    connection->released = true;
    connection->lingering = true;
    connection->reader.setEnabled(true);
    connection->lingerEnd.setRemainingTime(lingerMaxMs);
    setDeadline(connection, lingerQuietMs);
}

// A deadline moves with every request; restarting the timer each time
// would have the event loop drop and register a timer per request, so the
// timer runs on and is started again only for an earlier deadline.
void ReceiverWorker::setDeadline(Connection *connection, qint64 ms)
{
    connection->due.setRemainingTime(ms, Qt::PreciseTimer);
    if (!connection->deadline.isActive() || connection->due < connection->fires) {
        connection->fires = connection->due;
        connection->deadline.start(int(ms));
    }
}

void ReceiverWorker::onTimer(Connection *connection)
{
    const qint64 remaining = connection->due.remainingTime();
    if (remaining > 0) {
        connection->fires = connection->due;
        connection->deadline.start(int(remaining));
    } else {
        onDeadline(connection);
    }
}

void ReceiverWorker::onDeadline(Connection *connection)
{
    if (connection->lingering) {
        closeNow(connection);
        return;
    }
    if (connection->busy && connection->out.isEmpty()) {
        setDeadline(connection, lingerQuietMs); // its commit is still running
        return;
    }
    if (!connection->out.isEmpty()) {
        // The client did not take its answer in time.
        closeNow(connection);
        return;
    }
    if (connection->parser.started()) {
        respond(connection, errorAnswer(408, "The request did not arrive in time"), true);
        return;
    }
    closeNow(connection); // idle between requests
}

void ReceiverWorker::closeNow(Connection *connection)
{
    connection->reader.setEnabled(false);
    connection->writer.setEnabled(false);
    connection->deadline.stop();
    ::close(connection->fd);
    if (!connection->released)
        m_receiver->release(connection->address, connection->counted);
    // Deleted on the next pass: one of its notifiers or its timer may be the caller.
    const auto it = m_connections.find(connection->id);
    if (m_closed.empty())
        QTimer::singleShot(0, this, [this] { m_closed.clear(); });
    m_closed.push_back(std::move(it->second));
    m_connections.erase(it);
    --m_load;
}

Receiver::Receiver(SubmissionStore *store, const ReceiverOptions &options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_options(options)
    , m_submitPrefix(options.basePath + '/' + QByteArray(SubmissionProtocol::submitPath.data()))
{
    if (options.haveSurveys)
        setSurveys(options.surveys);
    else
        m_successBody = "{}";
}

Receiver::~Receiver()
{
    // The writer and the dashboard hand answers to the workers: they stop first.
    if (!m_writers.empty()) {
        {
            QMutexLocker locker(&m_queueLock);
            m_stopping = true;
            for (QWaitCondition *idle : m_idleWriters)
                idle->wakeOne();
        }
        for (const auto &writer : m_writers)
            writer->wait();
    }
    if (m_dashboardContext) {
        QMetaObject::invokeMethod(m_dashboardContext, [this] {
            m_dashboard.reset();
            m_dashboardStore.reset();
        }, Qt::BlockingQueuedConnection);
        m_dashboardThread.quit();
        m_dashboardThread.wait();
    }
    // None may hand a connection to one that is gone.
    for (ReceiverWorker *worker : m_workers)
        QMetaObject::invokeMethod(worker, [worker] { worker->setAccepting(false); }, Qt::BlockingQueuedConnection);
    RequestStatistics statistics;
    for (ReceiverWorker *worker : m_workers) {
        QMetaObject::invokeMethod(worker, [worker, &statistics] {
            statistics.add(worker->statistics());
            delete worker;
        }, Qt::BlockingQueuedConnection);
    }
    if (statistics.queued > 0)
        note(statistics.summary(int(m_workers.size())));
    for (const auto &thread : m_threads) {
        thread->quit();
        thread->wait();
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

bool Receiver::listen(const QHostAddress &address, quint16 port)
{
    // The writers and the dashboard each open a connection of their own on their thread.
    // PostgreSQL commits from several connections at once and flushes them together;
    // SQLite has one writer at a time.
    const int writers = m_store->backend() == SubmissionStore::SQLite ? 1 : m_options.writers > 0 ? m_options.writers : 2;
    QSemaphore opened;
    for (int i = 0; i < writers; ++i) {
        m_writers.emplace_back(QThread::create([this, &opened, i] {
            SubmissionStore writerStore;
            const bool ready = writerStore.openSame(*m_store) && writerStore.checkpointInBackground();
            {
                QMutexLocker locker(&m_queueLock);
                if (!ready) {
                    ++m_writersFailed;
                    m_error = writerStore.errorString();
                }
            }
            opened.release();
            if (ready)
                writerLoop(&writerStore, i == 0);
        }));
        m_writers.back()->start();
    }
    opened.acquire(writers);
    {
        QMutexLocker locker(&m_queueLock);
        if (m_writersFailed > 0)
            return false;
    }

    m_dashboardContext = new QObject;
    m_dashboardContext->moveToThread(&m_dashboardThread);
    connect(&m_dashboardThread, &QThread::finished, m_dashboardContext, &QObject::deleteLater);
    m_dashboardThread.start();
    bool dashboardOpened = false;
    QMetaObject::invokeMethod(m_dashboardContext, [this, &dashboardOpened] {
        m_dashboardStore = std::make_unique<SubmissionStore>();
        dashboardOpened = m_dashboardStore->openSame(*m_store, SubmissionStore::ReadOnly);
        if (!dashboardOpened) {
            m_error = m_dashboardStore->errorString();
            return;
        }
        m_dashboard = std::make_unique<Dashboard>(m_dashboardStore->database(), m_options.dashboard);
    }, Qt::BlockingQueuedConnection);
    if (!dashboardOpened)
        return false;

    sockaddr_storage storage = {};
    socklen_t length = 0;
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (ipv6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (m_listener < 0 || ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0
        || (m_options.reusePort && ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one)) != 0)
        || ::bind(m_listener, reinterpret_cast<sockaddr *>(&storage), length) != 0
        || ::listen(m_listener, 1024) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    length = sizeof(storage);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&storage), &length);
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                        : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);

    int threads = m_options.threads;
    // Half the cores: the writer, its checkpoints and the kernel's side of
    // every connection need the others, and each thread more wakes once
    // more per commit for fewer answers.
    if (threads <= 0)
        threads = qBound(1, QThread::idealThreadCount() / 2, 4);
    for (int i = 0; i < threads; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("receiver-%1").arg(i));
        thread->start();
        ReceiverWorker *worker = nullptr;
        // Made on its thread, so its notifiers and timers belong there.
        auto *context = new QObject;
        context->moveToThread(thread.get());
        QMetaObject::invokeMethod(context, [this, &worker] { worker = new ReceiverWorker(this, m_listener); },
                                  Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        m_workers.push_back(worker);
        m_threads.push_back(std::move(thread));
    }
    for (ReceiverWorker *worker : m_workers)
        QMetaObject::invokeMethod(worker, [worker] { worker->setAccepting(true); }, Qt::BlockingQueuedConnection);
    return true;
}

/*!
    Announces \a surveys, already checked, in every answer from now on.
*/
void Receiver::setSurveys(const QJsonArray &surveys)
{
    QJsonObject reply;
    reply.insert(SubmissionProtocol::surveysMember, surveys);
    const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    QMutexLocker locker(&m_surveysLock);
    m_options.haveSurveys = true;
    m_surveys = surveys;
    m_successBody = body;
}

QByteArray Receiver::successBody() const
{
    QMutexLocker locker(&m_surveysLock);
    return m_successBody;
}

Receiver::Admission Receiver::admit(const QHostAddress &address)
{
    // A client that holds connections already may not take the last few
    // slots: they stay free for someone else.
    const int reserved = qMax(1, m_options.maxConnections / 8);
    QMutexLocker locker(&m_limitsLock);
    const int held = m_perAddress.value(address);
    if (m_served >= m_options.maxConnections || held >= m_options.maxConnectionsPerAddress
        || (held > 0 && m_served >= m_options.maxConnections - reserved)) {
        if (m_turnedAway >= maxTurnedAway)
            return Admission::Closed;
        ++m_turnedAway;
        return Admission::TurnedAway;
    }
    ++m_served;
    ++m_perAddress[address];
    return Admission::Served;
}

void Receiver::release(const QHostAddress &address, bool counted)
{
    QMutexLocker locker(&m_limitsLock);
    if (!counted) {
        --m_turnedAway;
        return;
    }
    --m_served;
    const auto held = m_perAddress.find(address);
    if (held != m_perAddress.end() && --held.value() <= 0)
        m_perAddress.erase(held);
}

void Receiver::enqueue(Pending pending)
{
    QMutexLocker locker(&m_queueLock);
    m_queue.append(std::move(pending));
    if (!m_idleWriters.empty()) {
        m_idleWriters.back()->wakeOne();
        m_idleWriters.pop_back();
    }
}

namespace {

// How the writer's batches formed and what their commits cost, said once
// when it stops.
struct WriterStatistics
{
    qint64 commits = 0;
    qint64 submissions = 0;
    qint64 committingNs = 0;
    qint64 committingCpuNs = 0; // of the writer's thread, the kernel's included
    qint64 checkpointingNs = 0;
    qint64 foldingNs = 0;
    qint64 syncs = 0; // of unsynced commits
    qint64 syncingNs = 0;
    qint64 commitsSynced = 0;

    QString summary(qint64 walPages) const
    {
        const double perCommit = double(commits);
        QString text = QStringLiteral("the writer stored %1 submissions in %2 commits, %3 a commit; a commit took "
                                      "%4 ms, %5 ms of it on the CPU, and checkpoints between them %6 ms and folds "
                                      "%7 ms a commit")
                           .arg(submissions)
                           .arg(commits)
                           .arg(double(submissions) / perCommit, 0, 'f', 1)
                           .arg(double(committingNs) / 1e6 / perCommit, 0, 'f', 3)
                           .arg(double(committingCpuNs) / 1e6 / perCommit, 0, 'f', 3)
                           .arg(double(checkpointingNs) / 1e6 / perCommit, 0, 'f', 3)
                           .arg(double(foldingNs) / 1e6 / perCommit, 0, 'f', 3);
        if (walPages > 0)
            text += QStringLiteral("; %1 WAL pages a commit").arg(double(walPages) / perCommit, 0, 'f', 1);
        if (syncs > 0)
            text += QStringLiteral("; %1 syncs of %2 ms, %3 commits each")
                        .arg(syncs)
                        .arg(double(syncingNs) / 1e6 / double(syncs), 0, 'f', 3)
                        .arg(double(commitsSynced) / double(syncs), 0, 'f', 1);
        return text;
    }
};

// The answers of a batch, one wakeup per worker thread, not one per
// connection. The submissions go along and are freed there, on the thread
// that made them, instead of on the writer's.
template<typename Pending>
void answerBatch(QList<Pending> *batch, QList<SubmissionStore::NewSubmission> *submissions,
                 const HttpResponse &answer)
{
    struct Answered
    {
        QList<quint64> connections;
        QList<SubmissionStore::NewSubmission> spent;
    };
    std::unordered_map<ReceiverWorker *, Answered> answered;
    for (qsizetype i = 0; i < batch->size(); ++i) {
        Answered &entry = answered[batch->at(i).worker];
        entry.connections.append(batch->at(i).connection);
        entry.spent.append(std::move((*submissions)[i]));
    }
    // Durable from now on: the workers count the time to the wire from here.
    const qint64 committedNs = monotonicNs();
    for (auto &entry : answered) {
        ReceiverWorker *worker = entry.first;
        QMetaObject::invokeMethod(worker, [worker, done = std::move(entry.second), answer, committedNs] {
            for (const quint64 id : done.connections)
                worker->complete(id, answer, committedNs);
        });
    }
}

} // namespace

void Receiver::writerLoop(SubmissionStore *store, bool removes)
{
    WriterStatistics statistics;
    const auto said = qScopeGuard([&] {
        if (statistics.commits > 0)
            note(statistics.summary(store->walPagesWritten()));
    });
    constexpr qint64 retentionIntervalMs = 60 * 60 * 1000;
    QDeadlineTimer retention = removes && m_options.keepDays > 0 ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever);
    QWaitCondition woken;
    const HttpResponse failed = errorAnswer(500, "The submission could not be stored");

    // On SQLite a sync costs as much as committing a dozen submissions, and
    // a writer that waits for it idles the disk and the CPU in turn: commits
    // are written unsynced, and a thread of their own syncs the WAL for all
    // those written so far and answers them, while the next one is written.
    struct Written
    {
        QList<Pending> batch;
        QList<SubmissionStore::NewSubmission> submissions;
    };
    QMutex syncLock;
    QWaitCondition syncWanted;
    QList<Written> unsynced;
    int syncsRunning = 0;
    bool syncersStopping = false;
    // Syncs the WAL for \a written, then answers it.
    const auto syncAndAnswer = [&](QList<Written> *written) {
        QElapsedTimer timer;
        timer.start();
        const bool synced = store->syncCommits();
        const qint64 syncNs = timer.nsecsElapsed();
        if (!synced)
            note(QStringLiteral("cannot sync %1 commits to the disk").arg(written->size()));
        // One wakeup per worker thread for all of them.
        Written all = std::move(written->first());
        for (qsizetype i = 1; i < written->size(); ++i) {
            all.batch.append(std::move((*written)[i].batch));
            all.submissions.append(std::move((*written)[i].submissions));
        }
        answerBatch(&all.batch, &all.submissions, synced ? jsonAnswer(200, successBody()) : failed);
        return syncNs;
    };
    // A commit that comes while a sync runs need not wait for its end: a
    // second one starts at once, and the disk serves both together.
    constexpr int syncThreads = 2;
    std::vector<std::unique_ptr<QThread>> syncers;
    if (store->backend() == SubmissionStore::SQLite && !store->deferSyncs()) {
        note(QStringLiteral("cannot sync commits apart, syncing each: %1").arg(store->errorString()));
    } else if (store->backend() == SubmissionStore::SQLite) {
        for (int i = 0; i < syncThreads; ++i) {
            syncers.emplace_back(QThread::create([&] {
                QMutexLocker locker(&syncLock);
                for (;;) {
                    while (unsynced.isEmpty() && !syncersStopping)
                        syncWanted.wait(&syncLock);
                    if (unsynced.isEmpty())
                        return;
                    QList<Written> written;
                    written.swap(unsynced);
                    ++syncsRunning;
                    locker.unlock();
                    const qint64 syncNs = syncAndAnswer(&written);
                    locker.relock();
                    --syncsRunning;
                    ++statistics.syncs;
                    statistics.syncingNs += syncNs;
                    statistics.commitsSynced += written.size();
                }
            }));
            syncers.back()->setObjectName(QStringLiteral("sync"));
            syncers.back()->start();
        }
    }
    const auto stopSyncers = qScopeGuard([&] {
        {
            QMutexLocker locker(&syncLock);
            syncersStopping = true;
        }
        syncWanted.wakeAll();
        for (const auto &syncer : syncers)
            syncer->wait();
    });

    for (;;) {
        // Everything that arrived while the last commit ran goes into this
        // one, and each is answered only once it is durable.
        QList<Pending> batch;
        {
            QMutexLocker locker(&m_queueLock);
            while (m_queue.isEmpty() && !m_stopping && !retention.hasExpired()) {
                m_idleWriters.push_back(&woken);
                woken.wait(&m_queueLock, retention);
                // Still there when the wait timed out.
                const auto self = std::find(m_idleWriters.begin(), m_idleWriters.end(), &woken);
                if (self != m_idleWriters.end())
                    m_idleWriters.erase(self);
            }
            if (m_queue.isEmpty() && m_stopping)
                return;
            batch.swap(m_queue);
        }
        if (batch.isEmpty()) {
            // Submissions wait for one transaction of the removal at most.
            qint64 removed = 0;
            const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-m_options.keepDays);
            if (!store->removeOlderThan(cutoff, &removed))
                note(QStringLiteral("cannot remove old submissions: %1").arg(store->errorString()));
            else if (removed > 0)
                note(QStringLiteral("removed %1 submissions older than %2 days").arg(removed).arg(m_options.keepDays));
            retention = QDeadlineTimer(retentionIntervalMs);
            continue;
        }
        QList<SubmissionStore::NewSubmission> submissions;
        submissions.reserve(batch.size());
        for (Pending &pending : batch)
            submissions.append(std::move(pending.submission));
        QElapsedTimer committing;
        committing.start();
        const qint64 cpuBefore = threadCpuNs();
        const bool stored = store->addAll(&submissions);
        statistics.committingNs += committing.nsecsElapsed();
        statistics.committingCpuNs += threadCpuNs() - cpuBefore;
        ++statistics.commits;
        statistics.submissions += stored ? submissions.size() : 0;
        if (!stored)
            note(QStringLiteral("cannot store %1 submissions: %2").arg(submissions.size()).arg(store->errorString()));
        for (const SubmissionStore::NewSubmission &submission : std::as_const(submissions)) {
            if (stored)
                qCDebug(lcAmbrix) << "stored submission" << submission.id << submission.productId
                                  << submission.payload.size() << "bytes";
        }
        if (stored && !syncers.empty()) {
            QList<Written> written{ { std::move(batch), std::move(submissions) } };
            bool handedOver = true;
            {
                QMutexLocker queueLocker(&m_queueLock);
                QMutexLocker locker(&syncLock);
                // Nobody waits for the writer nor for a sync: a hand-over
                // would only add a thread's wakeup to this answer.
                handedOver = !m_queue.isEmpty() || syncsRunning > 0 || !unsynced.isEmpty();
                if (handedOver)
                    unsynced.append(std::move(written.first()));
                else
                    ++syncsRunning;
            }
            if (handedOver) {
                syncWanted.wakeOne();
            } else {
                const qint64 syncNs = syncAndAnswer(&written);
                QMutexLocker locker(&syncLock);
                --syncsRunning;
                ++statistics.syncs;
                statistics.syncingNs += syncNs;
                ++statistics.commitsSynced;
            }
        } else {
            answerBatch(&batch, &submissions, stored ? jsonAnswer(200, successBody()) : failed);
        }
        QElapsedTimer between;
        between.start();
        store->keepWalBounded();
        statistics.checkpointingNs += between.nsecsElapsed();
        between.start();
        store->foldBetweenCommits();
        statistics.foldingNs += between.nsecsElapsed();
    }
}

void Receiver::answerDashboard(ReceiverWorker *worker, quint64 connection, const HttpRequest &request)
{
    QJsonArray surveys;
    {
        QMutexLocker locker(&m_surveysLock);
        surveys = m_surveys;
    }
    QMetaObject::invokeMethod(m_dashboardContext, [this, worker, connection, request, surveys] {
        // A database server restarted since the last answer: a failure here
        // shows in the answer, whose query fails too.
        m_dashboardStore->reconnectIfClosed();
        const HttpResponse answer = m_dashboard->answer(request, surveys);
        QMetaObject::invokeMethod(worker, [worker, connection, answer] { worker->complete(connection, answer); });
    });
}

/*!
    Returns why \a productId is refused, or a null array when it is acceptable.
    Identifiers end up in paths, terminals, web pages and indexes, so nothing
    that can move a cursor, reverse text or climb a directory is taken, and
    nothing longer than an index holds.
*/
QByteArray Receiver::productIdProblem(const QString &productId)
{
    if (productId == QLatin1String(".") || productId == QLatin1String(".."))
        return "The product identifier must not be . or ..";
    if (productId.toUtf8().size() > maxProductIdBytes)
        return "The product identifier is longer than " + QByteArray::number(maxProductIdBytes) + " bytes";
    for (const char32_t c : productId.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control)
            return "The product identifier holds control characters";
        if (isBidiControl(c))
            return "The product identifier holds bidirectional formatting characters";
        if (c == U'/' || c == U'\\')
            return "The product identifier holds a slash or a backslash";
    }
    return QByteArray();
}

namespace {

// Deeper payloads are counted as QJsonDocument reads them: well below its own limit.
constexpr int maxPayloadDepth = 64;
const char invalidPayload[] = "The body is not valid JSON (RFC 8259, UTF-8)";
const char payloadNotObject[] = "The body must be a JSON object";
// A connection thread keeps its simdjson parser for payloads up to this
// size; a larger one gets a parser of its own, so no thread holds on to
// the memory of the largest payload it ever read.
constexpr qsizetype keptParserCapacity = 64 * 1024;

// QJsonDocument keeps a string's leading U+FEFF where the string holds an
// escape and drops it where not; a reading of the decoded text cannot tell.
bool startsWithBom(std::string_view text)
{
    return text.size() >= 3 && text.compare(0, 3, "\xef\xbb\xbf") == 0;
}

// Checks a payload as PayloadReader does, several times faster, and works
// out its contributions to the counts from simdjson's reading of it. It
// declines integers beyond 64 bits and numbers beyond double's range,
// which JSON allows, and payloads nested deeper than maxPayloadDepth:
// those are PayloadReader's.
class SimdPayloadReader
{
public:
    enum Verdict { Valid, Invalid, NotObject, Declined };

    Verdict read(const QByteArray &json, const QDateTime &received, QList<DashboardSummary::Contribution> *contributions)
    {
        // A byte order mark may be ignored (RFC 8259, 8.1), and always was.
        if (json.startsWith("\xef\xbb\xbf"))
            return Declined;
        thread_local simdjson::dom::parser threadParser(keptParserCapacity);
        std::unique_ptr<simdjson::dom::parser> own;
        simdjson::dom::parser *parser = &threadParser;
        if (json.size() > keptParserCapacity) {
            own = std::make_unique<simdjson::dom::parser>(size_t(json.size()));
            parser = own.get();
        }
        if ((parser->capacity() < size_t(json.size()) || parser->max_depth() != size_t(maxPayloadDepth))
            && parser->allocate(size_t(json.size()), maxPayloadDepth) != simdjson::SUCCESS)
            return Declined;
        simdjson::dom::element document;
        switch (parser->parse(json.constData(), size_t(json.size())).get(document)) {
        case simdjson::SUCCESS:
            break;
        case simdjson::NUMBER_ERROR: // also a valid number simdjson does not hold
        case simdjson::DEPTH_ERROR:
        case simdjson::CAPACITY:
        case simdjson::MEMALLOC:
            return Declined;
        default:
            return Invalid;
        }
        if (!document.is_object())
            return NotObject;
        if (contributions) {
            *contributions = readsAlike(document)
                ? DashboardSummary::contributions(received, document)
                : DashboardSummary::contributions(received, QJsonDocument::fromJson(json).object());
        }
        return Valid;
    }

private:
    // QJsonDocument may read a number that is not a normal double, or a
    // string that starts with U+FEFF, otherwise.
    static bool readsAlike(simdjson::dom::element element)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::OBJECT: {
            simdjson::dom::object object;
            if (element.get_object().get(object) != simdjson::SUCCESS)
                return false;
            for (const simdjson::dom::key_value_pair member : object) {
                if (startsWithBom(member.key) || !readsAlike(member.value))
                    return false;
            }
            return true;
        }
        case simdjson::dom::element_type::ARRAY: {
            simdjson::dom::array array;
            if (element.get_array().get(array) != simdjson::SUCCESS)
                return false;
            for (const simdjson::dom::element item : array) {
                if (!readsAlike(item))
                    return false;
            }
            return true;
        }
        case simdjson::dom::element_type::DOUBLE:
            return std::isnormal(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return !startsWithBom(element.get_string().value_unsafe());
        default:
            return true;
        }
    }
};

// Checks a payload by RFC 8259 in one pass and keeps the members the
// dashboard's counts read, as QJsonDocument reads them; any other member
// stands in as one null member, so the copy is empty when the payload is.
// What QJsonDocument might read otherwise (numbers out of its range, deep
// nesting) makes the payload be read by it after all. Slower than
// SimdPayloadReader, but takes integers of any length.
class PayloadReader
{
public:
    using json = nlohmann::json;

    QJsonObject counted;
    bool isObject = false;
    bool readWhole = false;

    bool null() { return value(QJsonValue::Null); }
    bool boolean(bool b) { return value(b); }
    bool number_integer(json::number_integer_t n) { return value(qint64(n)); }
    bool number_unsigned(json::number_unsigned_t n)
    {
        return n <= json::number_unsigned_t(std::numeric_limits<qint64>::max()) ? value(qint64(n)) : value(double(n));
    }
    bool number_float(json::number_float_t n, const json::string_t &text)
    {
        // An integer beyond 64 bits is QJsonDocument's to round.
        if (!std::isnormal(n) || text.find_first_of(".eE") == std::string::npos)
            readWhole = true;
        return value(n);
    }
    bool string(json::string_t &text)
    {
        if (startsWithBom(text))
            readWhole = true;
        return !keeping() || value(utf16(text));
    }
    bool binary(json::binary_t &) { return false; }
    bool start_object(std::size_t) { return start(true); }
    bool start_array(std::size_t) { return start(false); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool key(json::string_t &text)
    {
        if (startsWithBom(text))
            readWhole = true;
        if (m_depth == 1) {
            m_keep = DashboardSummary::readsMember(QUtf8StringView(text.data(), qsizetype(text.size())));
            if (m_keep) {
                m_member = utf16(text);
            } else if (!m_other) {
                m_other = true;
                counted.insert(utf16(text), QJsonValue::Null);
            }
        } else if (!m_open.empty()) {
            m_open.back().key = utf16(text);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct Open
    {
        bool isObject;
        QJsonObject object;
        QJsonArray array;
        QString key;
    };

    static QString utf16(const json::string_t &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

    bool keeping() const { return (m_depth == 1 && m_keep) || !m_open.empty(); }

    bool value(const QJsonValue &v)
    {
        if (m_depth == 1 && m_keep)
            counted.insert(m_member, v);
        else if (!m_open.empty())
            add(v);
        return true;
    }

    void add(const QJsonValue &v)
    {
        Open &open = m_open.back();
        if (open.isObject)
            open.object.insert(open.key, v);
        else
            open.array.append(v);
    }

    bool start(bool object)
    {
        if (m_depth == 0)
            isObject = object;
        else if (keeping())
            m_open.push_back({ object, {}, {}, {} });
        if (++m_depth > maxPayloadDepth)
            readWhole = true;
        return true;
    }

    bool end()
    {
        --m_depth;
        if (m_open.empty())
            return true;
        Open open = std::move(m_open.back());
        m_open.pop_back();
        const QJsonValue done = open.isObject ? QJsonValue(open.object) : QJsonValue(open.array);
        if (m_open.empty())
            counted.insert(m_member, done);
        else
            add(done);
        return true;
    }

    int m_depth = 0;
    QString m_member; // the member of the payload being read
    bool m_keep = false;
    bool m_other = false;
    std::vector<Open> m_open; // the kept arrays and objects not closed yet
};

} // namespace

/*!
    Returns why \a json is refused, or a null array when it is a JSON object
    by RFC 8259: valid UTF-8, no raw control character in a string, nothing
    after the object. When \a counted is given, it receives what the
    dashboard's counts read of the payload (see DashboardSummary::contributions()),
    from the same pass. This is the reader that takes every number JSON
    allows, the one the other payloadProblem() falls back on.
*/
QByteArray Receiver::payloadProblem(const QByteArray &json, QJsonObject *counted)
{
    // nlohmann's reader ends the text at a NUL byte, which JSON never holds
    // raw: whatever followed it would be taken unread.
    if (json.contains('\0'))
        return invalidPayload;
    PayloadReader reader;
    const char *begin = json.constData();
    if (!nlohmann::json::sax_parse(begin, begin + json.size(), &reader))
        return invalidPayload;
    if (!reader.isObject)
        return payloadNotObject;
    if (counted)
        *counted = reader.readWhole ? QJsonDocument::fromJson(json).object() : std::move(reader.counted);
    return QByteArray();
}

/*!
    Returns why \a json is refused, as the other payloadProblem() does. When
    \a contributions is given, it receives what a submission of \a json
    received at \a received adds to the counts. \a reading chooses the
    reader: both give the same verdict and the same contributions.
*/
QByteArray Receiver::payloadProblem(const QByteArray &json, const QDateTime &received,
                                    QList<DashboardSummary::Contribution> *contributions, PayloadReading reading)
{
    if (reading == PayloadReading::Fast) {
        switch (SimdPayloadReader().read(json, received, contributions)) {
        case SimdPayloadReader::Valid:
            return QByteArray();
        case SimdPayloadReader::Invalid:
            return invalidPayload;
        case SimdPayloadReader::NotObject:
            return payloadNotObject;
        case SimdPayloadReader::Declined:
            break;
        }
    }
    QJsonObject counted;
    const QByteArray problem = payloadProblem(json, contributions ? &counted : nullptr);
    if (problem.isNull() && contributions)
        *contributions = DashboardSummary::contributions(received, counted);
    return problem;
}

// Where a request for the submission address goes: an answer, or the
// product it is for. A request for another address gives no answer and an
// empty product.
std::optional<HttpResponse> Receiver::submissionTarget(const HttpRequest &request, QString *productId) const
{
    if (m_options.failWith > 0) {
        QList<HttpHeader> headers;
        if (m_options.retryAfter >= 0)
            headers.append({ "Retry-After", QByteArray::number(m_options.retryAfter) });
        return errorAnswer(m_options.failWith, "Failing as asked (--fail-with)", headers);
    }

    const QByteArray path = request.path();
    const QByteArray &prefix = m_submitPrefix;
    if (!path.startsWith(prefix)) {
        if (Dashboard::handles(path))
            return std::nullopt;
        return errorAnswer(404, "Not a submission address");
    }
    const QByteArray encodedId = path.mid(prefix.size());
    if (encodedId.isEmpty() || encodedId.contains('/'))
        return errorAnswer(404, "Not a submission address");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *productId = decoder(QByteArray::fromPercentEncoding(encodedId));
    if (decoder.hasError())
        return errorAnswer(400, "The product identifier is not UTF-8");
    const QByteArray problem = productIdProblem(*productId);
    if (!problem.isNull())
        return errorAnswer(400, problem);

    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST")
        return errorAnswer(405, "Only GET, HEAD and POST are answered", { { "Allow", "GET, HEAD, POST" } });

    if (m_options.redirects > 0) {
        // The hop travels in the query, so the chain needs no state here; each
        // method runs through its own chain.
        const QString hopValue = QUrlQuery(QString::fromLatin1(request.query()))
                                     .queryItemValue(QStringLiteral("redirect"));
        const QString methodPrefix = QString::fromLatin1(request.method) + QLatin1Char('-');
        int hop = 0;
        if (hopValue.startsWith(methodPrefix))
            hop = qBound(0, QStringView(hopValue).mid(methodPrefix.size()).toInt(), m_options.redirects);
        if (hop < m_options.redirects) {
            const QByteArray location = path + "?redirect=" + request.method + '-'
                + QByteArray::number(hop + 1);
            return HttpResponse{ 307, { { "Location", location } }, QByteArray() };
        }
    }

    if (request.method != "POST")
        return jsonAnswer(200, "{}");

    const QByteArray contentType = request.header("Content-Type");
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArray mediaType =
        (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
    if (mediaType != "application/json")
        return errorAnswer(415, "The body must be application/json");
    const QByteArray key = request.header(SubmissionProtocol::idempotencyKeyHeader);
    if (!key.isNull()) {
        if (key.isEmpty() || key.size() > maxIdempotencyKeyBytes)
            return errorAnswer(400, "The Idempotency-Key must hold 1 to " + QByteArray::number(maxIdempotencyKeyBytes) + " characters");
        for (char c : key) {
            if (c <= 0x20 || c >= 0x7f)
                return errorAnswer(400, "The Idempotency-Key must be visible ASCII");
        }
    }
    return std::nullopt;
}

/*!
    Returns the answer to a request whose body has not arrived yet when it is
    refused whatever the body holds, so a client that waits for 100 Continue
    need not send it.
*/
std::optional<HttpResponse> Receiver::refusalBeforeBody(const HttpRequest &head) const
{
    QString productId;
    return submissionTarget(head, &productId);
}

/*!
    Routes one complete request: the submission address answers at once or
    hands on an accepted submission, which is answered once its commit is
    done; the dashboard's addresses go to the dashboard; every other path is
    unknown.
*/
Receiver::Routed Receiver::route(const HttpRequest &request) const
{
    Routed routed;
    QString productId;
    if (auto answer = submissionTarget(request, &productId)) {
        routed.response = std::move(*answer);
        return routed;
    }
    if (productId.isNull()) {
        routed.kind = Routed::Dashboard;
        return routed;
    }
    const QDateTime received = QDateTime::currentDateTimeUtc();
    // Worked out here, on the thread of the connection, rather than in the commit.
    QList<DashboardSummary::Contribution> contributions;
    const QByteArray problem = payloadProblem(request.body, received, &contributions);
    if (!problem.isNull()) {
        routed.response = errorAnswer(400, problem);
        return routed;
    }
    routed.kind = Routed::Submission;
    routed.submission.productId = productId;
    routed.submission.received = received;
    routed.submission.payload = request.body;
    routed.submission.idempotencyKey = request.header(SubmissionProtocol::idempotencyKeyHeader);
    routed.submission.contributions = std::move(contributions);
    return routed;
}

} // namespace Ambrix
