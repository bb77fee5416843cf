// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Start-up cost of a provider: construction, the application's own product
// identifier and ten sources, against the settings work those steps need.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "benchmarkharness.h"
#include "testenvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QSettings>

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

const QString ownProduct = QStringLiteral("org.example.editor");

void readProduct(QSettings &store)
{
    store.beginGroup(QStringLiteral("Ambrix"));
    for (const char *key : { "LastSubmission", "StatisticsCollectionMode", "SurveyInterval", "LastSurvey",
                             "CompletedSurveys", "ApplicationStartCount", "ApplicationTime", "LastEncouragement" })
        store.value(QLatin1String(key));
    store.endGroup();
}

void countStart(QSettings &store)
{
    store.setValue(QStringLiteral("Ambrix/ApplicationStartCount"),
                   store.value(QStringLiteral("Ambrix/ApplicationStartCount")).toInt() + 1);
    store.sync();
}

void readGlobal(QSettings &store)
{
    store.value(QStringLiteral("Ambrix/Enabled"));
    store.value(QStringLiteral("Ambrix/LastSurvey"));
    store.value(QStringLiteral("Ambrix/LastEncouragement"));
}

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
            provider.setProductIdentifier(ownProduct);
            for (int i = 0; i < 10; ++i)
                provider.addDataSource(new Source(i));
        },
        [] {
            QSettings global(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
            {
                QSettings defaultProduct(QStringLiteral("Example"), QStringLiteral("Ambrix.org.example.benchmark"));
                readProduct(defaultProduct);
                readGlobal(global);
                countStart(defaultProduct);
            }
            QSettings product(QStringLiteral("Example"), QStringLiteral("Ambrix.") + ownProduct);
            readProduct(product);
            readGlobal(global);
            countStart(product);
            for (int i = 0; i < 10; ++i) {
                product.beginGroup(QStringLiteral("Source-source%1").arg(i));
                product.value(QStringLiteral("dataSourceCommonSettings/activeState"), true);
                product.endGroup();
            }
        });
    AmbrixTest::report("start-up", result, 1.5);
    return 0;
}
