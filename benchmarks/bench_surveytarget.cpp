// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Parses and evaluates a typical survey target, against the floor of parsing
// a JSON text of the same length in the same run. The result goes to stderr.

#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"
#include "target/surveytargetparser_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#define NULL_DEVICE "NUL"
#else
#include <fcntl.h>
#include <unistd.h>
#define NULL_DEVICE "/dev/null"
#endif

namespace {

class BenchDataProvider : public Ambrix::SurveyTargetExpressionDataProvider
{
public:
    BenchDataProvider()
    {
        m_sources.insert(QStringLiteral("startCount"), QVariantMap{{QStringLiteral("value"), 12}});
        m_sources.insert(QStringLiteral("usageTime"), QVariantMap{{QStringLiteral("value"), 7200}});
        m_sources.insert(QStringLiteral("platform"),
                         QVariantMap{{QStringLiteral("os"), QStringLiteral("freebsd")}, {QStringLiteral("version"), QStringLiteral("14")}});
    }

    QVariant dataForSource(const QString &sourceId) override
    {
        return m_sources.value(sourceId);
    }

private:
    QHash<QString, QVariant> m_sources;
};

// "TERM " goes to standard output on every parse.
class StdoutSilencer
{
public:
    StdoutSilencer()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open(NULL_DEVICE, O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~StdoutSilencer()
    {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

template<typename F>
double nanosecondsPerIteration(int iterations, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        f();
    return double(timer.nsecsElapsed()) / iterations;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    // All three comparisons are evaluated: the first two do not decide.
    const QString target = QStringLiteral("(startCount.value >= 10 && usageTime.value >= 36000) || platform.os == \"freebsd\"");
    QByteArray json("{\"startCount\":{\"value\":10},\"usageTime\":{\"value\":3600},\"platform\":{\"os\":\"bsd\"}}");
    while (json.size() < target.toUtf8().size())
        json.insert(1, ' ');

    BenchDataProvider provider;
    const int iterations = 4000;
    const int rounds = 41;
    std::vector<double> targetTimes;
    std::vector<double> jsonTimes;
    std::vector<double> ratios;
    int holds = 0;
    qsizetype jsonMembers = 0;

    {
        StdoutSilencer silencer;
        auto parseAndEvaluate = [&] {
            Ambrix::SurveyTargetParser parser;
            if (!parser.parse(target))
                return;
            Ambrix::SurveyTargetEvaluator evaluator;
            evaluator.setDataProvider(&provider);
            holds += evaluator.evaluate(parser.expression());
        };
        auto parseJson = [&] { jsonMembers += QJsonDocument::fromJson(json).object().size(); };

        // Warm up, then alternate the two so that drift hits both alike.
        nanosecondsPerIteration(iterations, parseAndEvaluate);
        nanosecondsPerIteration(iterations, parseJson);
        for (int round = 0; round < rounds; ++round) {
            targetTimes.push_back(nanosecondsPerIteration(iterations, parseAndEvaluate));
            jsonTimes.push_back(nanosecondsPerIteration(iterations, parseJson));
            ratios.push_back(targetTimes.back() / jsonTimes.back());
        }
    }

    const double targetTime = median(targetTimes);
    const double jsonTime = median(jsonTimes);
    std::fprintf(stderr, "target: %d bytes, JSON: %d bytes (%s)\n", int(target.toUtf8().size()), int(json.size()),
                 holds > 0 && jsonMembers > 0 ? "checked" : "NOT CHECKED");
    std::fprintf(stderr, "parse and evaluate target: %.0f ns\n", targetTime);
    std::fprintf(stderr, "QJsonDocument::fromJson:   %.0f ns\n", jsonTime);
    // Back-to-back rounds share the machine's state of the moment (clock,
    // other load), so their ratio is steadier than that of the two medians.
    std::fprintf(stderr, "ratio: %.2f (median of %d rounds; target 1.5 or less)\n", median(ratios), rounds);
    return 0;
}
