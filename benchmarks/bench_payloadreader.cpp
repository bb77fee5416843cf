// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// What a receiver's connection thread spends on one submission of the
// library's payload, from the request's bytes to the answer's: reading the
// request, checking the payload and reading its counts, and writing the
// answer. The floor is simdjson's bare validation of the same payload, the
// least any strict check of it costs; the sockets, the event loop and the
// commit are not part of either.

#include "benchmarkharness.h"
#include "librarypayload.h"
#include "receiver.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>

#include <simdjson.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);

    const QByteArray payload = AmbrixBenchmark::libraryPayload();
    const QByteArray request = "POST /receiver/submit/org.example.bench HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
                               "Content-Length: " + QByteArray::number(payload.size())
        + "\r\nContent-Type: application/json\r\nIdempotency-Key: 6a3c5e10-000000000000000000000000042\r\n\r\n"
        + payload;

    Ambrix::Receiver receiver(nullptr, Ambrix::ReceiverOptions());
    Ambrix::HttpRequestParser parser;
    const Ambrix::HttpResponse stored{ 200, { { "Content-Type", "application/json" } }, "{}" };
    qsizetype sink = 0;
    bool failed = false;
    const auto answerOne = [&] {
        if (parser.feed(request) != Ambrix::HttpRequestParser::Complete) {
            failed = true;
            return;
        }
        const Ambrix::Receiver::Routed routed = receiver.route(parser.request());
        failed |= routed.kind != Ambrix::Receiver::Routed::Submission;
        sink += routed.submission.contributions ? routed.submission.contributions->size() : 0;
        sink += stored.toBytes(true, false, Ambrix::httpDateNow()).size();
        parser.next();
    };

    simdjson::dom::parser validator;
    const auto validate = [&] {
        simdjson::dom::element document;
        failed |= validator.parse(payload.constData(), size_t(payload.size())).get(document) != simdjson::SUCCESS;
        sink += document.is_object();
    };

    const auto readPayload = [&] {
        QList<Ambrix::DashboardSummary::Contribution> contributions;
        failed |= !Ambrix::Receiver::payloadProblem(payload, QDateTime::currentDateTimeUtc(), &contributions).isNull();
        sink += contributions.size();
    };

    constexpr int rounds = 31;
    constexpr int iterations = 2000;
    std::fprintf(stderr, "payload %lld bytes, request %lld bytes\n", static_cast<long long>(payload.size()),
                 static_cast<long long>(request.size()));
    const AmbrixTest::Comparison path = AmbrixTest::compare(rounds, iterations, answerOne, validate);
    AmbrixTest::report("a submission on the connection thread, against simdjson's validation of its payload", path, 10);
    std::fprintf(stderr, "  that is %.1f us per request (target < 40 us)\n", path.subject / 1000);
    const AmbrixTest::Comparison reading = AmbrixTest::compare(rounds, iterations, readPayload, validate);
    AmbrixTest::report("  of which checking the payload and working out its counts", reading, 8);
    return failed || sink == 0 ? 1 : 0;
}
