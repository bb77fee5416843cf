// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// How long a server's answer full of surveys holds the event loop: the longest
// pause between two turns while the provider submits and looks at an answer of
// 100,000 surveys, against the longest pause while the same answer is fetched
// with a bare QNetworkAccessManager and parsed once with QJsonDocument, and
// how much the process grows meanwhile.

#include <AmbrixCore/Provider>

#include "hostilehttpserver.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>

namespace {

// Records the longest time between two runs of a zero timer while it lives.
class PauseMeter
{
public:
    PauseMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start(0);
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixBenchmarks"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_surveyanswer"));
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.warning=false\norg.cadrel.Ambrix.info=false"));

    QByteArray body = "{\"surveys\": [{}";
    for (int i = 1; i < 100000; ++i)
        body += ",{}";
    body += "]}";
    AmbrixTest::HostileHttpServer server(AmbrixTest::HostileHttpServer::FixedBody, "POST");
    server.body = body;
    const qint64 residentBefore = residentBytes();

    qint64 floorPause = 0;
    {
        QNetworkAccessManager manager;
        QEventLoop loop;
        PauseMeter meter;
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = manager.post(request, QByteArray("{}"));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            QJsonDocument::fromJson(reply->readAll());
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
        });
        loop.exec();
        floorPause = meter.longest();
        delete reply;
    }

    qint64 providerPause = 0;
    bool success = false;
    {
        Ambrix::Provider provider;
        provider.setProductIdentifier(QStringLiteral("org.example.surveys"));
        provider.setSurveyInterval(0);
        provider.setFeedbackServer(server.url());
        QEventLoop loop;
        QObject::connect(&provider, &Ambrix::Provider::submissionFinished, &loop, [&](bool ok) {
            success = ok;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
        });
        PauseMeter meter;
        provider.submit();
        loop.exec();
        providerPause = meter.longest();
    }
    const qint64 growth = residentBytes() - residentBefore;
    if (!success) {
        std::fprintf(stderr, "bench_surveyanswer: the submission failed\n");
        return 1;
    }
    std::fprintf(stderr, "answer of %d bytes with 100000 surveys: longest event-loop pause %lld ms against %lld ms "
                         "for a bare fetch and parse, ratio %.2f; peak resident size grew by %lld KiB\n",
                 int(body.size()), static_cast<long long>(providerPause), static_cast<long long>(floorPause),
                 double(std::max<qint64>(providerPause, 1)) / double(std::max<qint64>(floorPause, 1)),
                 static_cast<long long>(growth / 1024));
    return 0;
}
