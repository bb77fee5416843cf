// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Building the payload of 1,000 sources, against building the same JSON
// document straight from the same maps.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "benchmarkharness.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// Gives one provider a thousand sources, keeps each source's id and map beside them in maps, and
// times two ways of turning them into JSON. The first calls the provider's jsonData by name; the
// second inserts the same maps into a QJsonObject and writes that indented. Both write into the
// shared sink, whose last content decides the exit code, so the work of neither goes unused.
QVariantMap sampleValue(int n)
{
    return { { QStringLiteral("value"), n },
             { QStringLiteral("name"), QStringLiteral("item %1").arg(n) },
             { QStringLiteral("ratio"), n / 7.0 } };
}

class Source : public Ambrix::AbstractDataSource
{
public:
    explicit Source(int n)
        : AbstractDataSource(QStringLiteral("source%1").arg(n), Ambrix::Provider::BasicSystemInformation)
        , value(sampleValue(n))
    {
    }
    QString description() const override { return QStringLiteral("A benchmark source."); }
    QVariant data() override { return value; }

    // The map is built once, in the constructor, so a call of data() hands out a finished value
    // and the timing holds no work of building it. It is public because main copies it for the
    // floor.
    const QVariantMap value;
};

} // namespace

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));

    constexpr int sourceCount = 1000;
    Ambrix::Provider provider;
    QList<QPair<QString, QVariantMap>> maps;
    for (int i = 0; i < sourceCount; ++i) {
        auto *source = new Source(i);
        provider.addDataSource(source);
        maps.append({ source->id(), source->value });
    }

    QByteArray sink;
    const auto result = AmbrixTest::compare(15, 20,
        [&] {
            // A direct call by name through the meta-object runs in this thread and returns once
            // sink is filled, so the whole build falls inside the timed function.
            QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection,
                                      Q_RETURN_ARG(QByteArray, sink),
                                      Q_ARG(Ambrix::Provider::TelemetryMode, Ambrix::Provider::DetailedUsageStatistics));
        },
        [&] {
            QJsonObject payload;
            for (const auto &entry : std::as_const(maps))
                payload.insert(entry.first, QJsonObject::fromVariantMap(entry.second));
            sink = QJsonDocument(payload).toJson(QJsonDocument::Indented);
        });
    AmbrixTest::report("payload of 1000 sources", result, 1.15);
    return sink.isEmpty() ? 1 : 0;
}
