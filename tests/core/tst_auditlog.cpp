// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "provider_p.h"
#include "storewriter_p.h"

#include "loopbackhttpserver.h"
#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using namespace Ambrix;
using AmbrixTest::auditDirectory;

namespace {

class TestSource : public AbstractDataSource
{
public:
    TestSource(const QString &id, Provider::TelemetryMode mode, const QVariant &value,
               const QString &description)
        : AbstractDataSource(id, mode)
        , m_value(value)
        , m_description(description)
    {
    }

    QString description() const override { return m_description; }
    QVariant data() override { return m_value; }

    QVariant m_value;

private:
    QString m_description;
};

// One source of a row: id, mode, value, description, active.
struct SourceSetup
{
    QString id;
    Provider::TelemetryMode mode;
    QVariant value;
    QString description;
    bool active;
};

QJsonObject entry(const QJsonValue &data, const QString &mode, const QString &description)
{
    return QJsonObject{ { QStringLiteral("data"), data },
                        { QStringLiteral("telemetryMode"), mode },
                        { QStringLiteral("description"), description } };
}

const QDateTime someTime(QDate(2025, 3, 3), QTime(14, 5, 9));

} // namespace

Q_DECLARE_METATYPE(QList<SourceSetup>)

class tst_AuditLog : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();

    void fileName_data();
    void fileName();
    void record_data();
    void record();
    void sameSecondKeepsBoth();
    void unwritableDirectory_data();
    void unwritableDirectory();
    void unwritableDirectoryStillCountsTheSubmission();

private:
    std::unique_ptr<Provider> newProvider(Provider::TelemetryMode mode);
    int m_product = 0;
};

void tst_AuditLog::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_auditlog"));
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
}

void tst_AuditLog::init()
{
    QDir(auditDirectory()).removeRecursively();
    // A file left in the way of the directory by a test.
    QFile::remove(auditDirectory());
    QFile::setPermissions(QFileInfo(auditDirectory()).path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::unique_ptr<Provider> tst_AuditLog::newProvider(Provider::TelemetryMode mode)
{
    auto provider = std::make_unique<Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.audit%1").arg(++m_product));
    provider->setTelemetryMode(mode);
    return provider;
}

void tst_AuditLog::fileName_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("name");

    QTest::newRow("afternoon") << someTime << QStringLiteral("20250303-140509.log");
    QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)) << QStringLiteral("20260101-000000.log");
    QTest::newRow("end of year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))
                                 << QStringLiteral("20241231-235959.log");
}

void tst_AuditLog::fileName()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, name);

    auto provider = newProvider(Provider::BasicSystemInformation);
    ProviderPrivate::get(provider.get())->recordAudit(time);
    QTRY_COMPARE(QDir(auditDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList{ name });
}

void tst_AuditLog::record_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QList<SourceSetup>>("sources");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QStringList>("warnings");

    const QString describes = QStringLiteral("Says what it reports");
    const QVariantMap map{ { QStringLiteral("value"), 3 } };
    const QJsonObject mapJson{ { QStringLiteral("value"), 3 } };
    const SourceSetup detailedSystem{ QStringLiteral("screens"), Provider::DetailedSystemInformation, map,
                                     describes, true };

    QTest::newRow("NoTelemetry") << Provider::NoTelemetry
                                 << QList<SourceSetup>{ detailedSystem,
                                                       { QStringLiteral("a"), Provider::BasicSystemInformation, map, describes, true } }
                                 << QJsonObject() << QStringList();
    const QList<QPair<Provider::TelemetryMode, bool>> modes = {
        { Provider::BasicSystemInformation, false },
        { Provider::BasicUsageStatistics, false },
        { Provider::DetailedSystemInformation, true },
        { Provider::DetailedUsageStatistics, true },
    };
    for (const auto &mode : modes) {
        const QByteArray name = "detailed source in "
            + QByteArray(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode.first));
        QJsonObject expected;
        if (mode.second)
            expected.insert(QStringLiteral("screens"), entry(mapJson, QStringLiteral("DetailedSystemInformation"), describes));
        QTest::newRow(name.constData()) << mode.first << QList<SourceSetup>{ detailedSystem } << expected << QStringList();
    }
    QTest::newRow("inactive") << Provider::DetailedUsageStatistics
                              << QList<SourceSetup>{ { QStringLiteral("off"), Provider::BasicSystemInformation, map, describes, false } }
                              << QJsonObject() << QStringList();
    QTest::newRow("empty id") << Provider::DetailedUsageStatistics
                              << QList<SourceSetup>{ { QString(), Provider::BasicSystemInformation, map, describes, true } }
                              << QJsonObject() << QStringList{ QStringLiteral("Skipping data source with empty name!") };
    QTest::newRow("empty description") << Provider::DetailedUsageStatistics
                                       << QList<SourceSetup>{ { QStringLiteral("mute"), Provider::BasicSystemInformation, map, QString(), true } }
                                       << QJsonObject()
                                       << QStringList{ QStringLiteral("Source \"mute\" has no description, ignoring!") };
    QTest::newRow("empty map") << Provider::BasicSystemInformation
                               << QList<SourceSetup>{ { QStringLiteral("nothing"), Provider::BasicSystemInformation, QVariantMap(), describes, true } }
                               << QJsonObject{ { QStringLiteral("nothing"), entry(QJsonObject(), QStringLiteral("BasicSystemInformation"), describes) } }
                               << QStringList();
    QTest::newRow("integer, silently left out") << Provider::DetailedUsageStatistics
                                                << QList<SourceSetup>{ { QStringLiteral("number"), Provider::BasicSystemInformation, 42, describes, true } }
                                                << QJsonObject() << QStringList();
    QTest::newRow("string, not a list") << Provider::DetailedUsageStatistics
                                        << QList<SourceSetup>{ { QStringLiteral("text"), Provider::BasicSystemInformation, QStringLiteral("abc"), describes, true } }
                                        << QJsonObject() << QStringList();
    QTest::newRow("string list") << Provider::BasicUsageStatistics
                                 << QList<SourceSetup>{ { QStringLiteral("list"), Provider::BasicUsageStatistics,
                                                         QStringList{ QStringLiteral("x"), QStringLiteral("y") }, describes, true } }
                                 << QJsonObject{ { QStringLiteral("list"), entry(QJsonArray{ QStringLiteral("x"), QStringLiteral("y") },
                                                                                 QStringLiteral("BasicUsageStatistics"), describes) } }
                                 << QStringList();
    QTest::newRow("same id twice: the later wins")
        << Provider::DetailedUsageStatistics
        << QList<SourceSetup>{ { QStringLiteral("twin"), Provider::BasicSystemInformation, map, QStringLiteral("first"), true },
                              { QStringLiteral("twin"), Provider::DetailedUsageStatistics, QVariantList{ 1 }, QStringLiteral("second"), true } }
        << QJsonObject{ { QStringLiteral("twin"), entry(QJsonArray{ 1 }, QStringLiteral("DetailedUsageStatistics"), QStringLiteral("second")) } }
        << QStringList();
    QTest::newRow("members sorted") << Provider::DetailedUsageStatistics
                                    << QList<SourceSetup>{ { QStringLiteral("zeta"), Provider::BasicSystemInformation, map, describes, true },
                                                          { QStringLiteral("alpha"), Provider::BasicUsageStatistics, map, describes, true } }
                                    << QJsonObject{ { QStringLiteral("alpha"), entry(mapJson, QStringLiteral("BasicUsageStatistics"), describes) },
                                                    { QStringLiteral("zeta"), entry(mapJson, QStringLiteral("BasicSystemInformation"), describes) } }
                                    << QStringList();
}

void tst_AuditLog::record()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QList<SourceSetup>, sources);
    QFETCH(QJsonObject, expected);
    QFETCH(QStringList, warnings);

    auto provider = newProvider(mode);
    for (const SourceSetup &setup : sources) {
        auto *source = new TestSource(setup.id, setup.mode, setup.value, setup.description);
        provider->addDataSource(source);
        source->setActive(setup.active);
    }
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // Everything else, "wrong type for" included, is a fault here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    ProviderPrivate::get(provider.get())->recordAudit(someTime);
    QFile file(auditDirectory() + QStringLiteral("/20250303-140509.log"));
    QTRY_VERIFY(file.exists());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte: indented, members sorted, nothing but the three members per source.
    QCOMPARE(file.readAll(), QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

void tst_AuditLog::sameSecondKeepsBoth()
{
    auto provider = newProvider(Provider::BasicSystemInformation);
    auto *source = new TestSource(QStringLiteral("counter"), Provider::BasicSystemInformation,
                                  QVariantMap{ { QStringLiteral("value"), 1 } }, QStringLiteral("Counts"));
    provider->addDataSource(source);
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    d->recordAudit(someTime.addMSecs(500));
    source->m_value = QVariantMap{ { QStringLiteral("value"), 2 } };
    d->recordAudit(someTime.addMSecs(500));
    source->m_value = QVariantMap{ { QStringLiteral("value"), 3 } };
    d->recordAudit(someTime);

    // The first takes the second's name, the others their milliseconds or the
    // next free ones; no temporary file is left beside them.
    const QStringList names{ QStringLiteral("20250303-140509-001.log"), QStringLiteral("20250303-140509-500.log"),
                             QStringLiteral("20250303-140509.log") };
    QDir directory(auditDirectory());
    QTRY_COMPARE(directory.entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    const int values[] = { 3, 2, 1 };
    for (int i = 0; i < 3; ++i) {
        QFile file(directory.filePath(names.at(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(record.value(QLatin1String("counter")).toObject().value(QLatin1String("data")).toObject(),
                 QJsonObject({ { QStringLiteral("value"), values[i] } }));
    }
}

void tst_AuditLog::unwritableDirectory_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    QTest::newRow("a file where the directory belongs") << true;
    QTest::newRow("read-only directory") << false;
}

void tst_AuditLog::unwritableDirectory()
{
    QFETCH(bool, fileInTheWay);

    const QString directory = auditDirectory();
    if (fileInTheWay) {
        QVERIFY(QDir().mkpath(QFileInfo(directory).path()));
        QFile blocker(directory);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(directory + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("permissions do not hold for this user (root)");
        }
    }

    auto provider = newProvider(Provider::BasicSystemInformation);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Unable to open audit log file: \"%1/20250303-140509\\.log\" \".+\"$")
                                                .arg(QRegularExpression::escape(directory))));
    ProviderPrivate::get(provider.get())->recordAudit(someTime);
    StoreWriter::instance()->drain();
    QVERIFY(!QFileInfo::exists(directory + QStringLiteral("/20250303-140509.log")));
    if (!fileInTheWay)
        QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_AuditLog::unwritableDirectoryStillCountsTheSubmission()
{
    QVERIFY(QDir().mkpath(QFileInfo(auditDirectory()).path()));
    QFile blocker(auditDirectory());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AmbrixTest::LoopbackHttpServer server;
    auto provider = newProvider(Provider::BasicSystemInformation);
    ProviderPrivate *d = ProviderPrivate::get(provider.get());
    provider->setFeedbackServer(server.url());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to open audit log file: ")));
    provider->submit();
    QTRY_VERIFY(d->schedule.lastSubmission().isValid());
    QCOMPARE(SettingsStore::openProduct(d->productId)->value(QStringLiteral("Ambrix/LastSubmission")).toDateTime(), d->schedule.lastSubmission());
}

QTEST_GUILESS_MAIN(tst_AuditLog)

#include "tst_auditlog.moc"
