// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Start-up cost of a provider: construction, the application's own product
// identifier and ten sources, against the settings work those steps need.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "benchmarkharness.h"
#include "handmadestart.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>

namespace {

class Source : public Ambrix::AbstractDataSource
{
public:
    explicit Source(int n)
        : AbstractDataSource(QStringLiteral("source%1").arg(n), Ambrix::Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("A benchmark source."); }
    QVariant data() override { return QVariantMap(); }
};

} // namespace

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("benchmark"));

    const auto result = AmbrixTest::compare(15, 40,
        [] {
            Ambrix::Provider provider;
            provider.setProductIdentifier(AmbrixBenchmark::ownProduct);
            for (int i = 0; i < 10; ++i)
                provider.addDataSource(new Source(i));
        },
        [] { AmbrixBenchmark::handMadeStart(true); });
    AmbrixTest::report("start-up", result, 1.5);
    return 0;
}
