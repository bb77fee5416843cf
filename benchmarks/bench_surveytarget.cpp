// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Parses and evaluates a typical survey target, against the floor of parsing
// a JSON text of the same length in the same run. The result goes to stderr.

#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"
#include "target/surveytargetparser_p.h"

#include "benchmarkharness.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdio>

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

} // namespace

int main()
{
    // All three comparisons are evaluated: the first two do not decide.
    const QString target = QStringLiteral("(startCount.value >= 10 && usageTime.value >= 36000) || platform.os == \"freebsd\"");
    QByteArray json("{\"startCount\":{\"value\":10},\"usageTime\":{\"value\":3600},\"platform\":{\"os\":\"bsd\"}}");
    while (json.size() < target.toUtf8().size())
        json.insert(1, ' ');

    BenchDataProvider provider;
    int holds = 0;
    qsizetype members = 0;
    AmbrixTest::Comparison result;
    result = AmbrixTest::compare(41, 4000,
        [&] {
            Ambrix::SurveyTargetParser parser;
            if (!parser.parse(target))
                return;
            Ambrix::SurveyTargetEvaluator evaluator;
            evaluator.setDataProvider(&provider);
            holds += evaluator.evaluate(parser.expression());
        },
        [&] { members += QJsonDocument::fromJson(json).object().size(); });

    std::fprintf(stderr, "target of %d bytes, JSON text of %d bytes\n", int(target.toUtf8().size()), int(json.size()));
    AmbrixTest::report("parse and evaluate a survey target", result, 1.5);
    return holds > 0 && members > 0 ? 0 : 1;
}
