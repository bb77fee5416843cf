// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "auditlog_p.h"
#include "settingsstore_p.h"
#include "storewriter_p.h"

#include "loopbackhttpserver.h"
#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using namespace Ambrix;
using AmbrixTest::auditDirectory;

namespace {

// Returns whatever it was given, so a row can feed the audit log any id, description or value
// type, including ones it has to refuse.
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

    // Public so that sameSecondKeepsBoth() can change the value between submissions.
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

// Builds the expected record of one source. The byte comparison in record() allows exactly these
// three members.
QJsonObject entry(const QJsonValue &data, const QString &mode, const QString &description)
{
    return QJsonObject{ { QStringLiteral("data"), data },
                        { QStringLiteral("telemetryMode"), mode },
                        { QStringLiteral("description"), description } };
}

const QDateTime someTime(QDate(2025, 3, 3), QTime(14, 5, 9));

} // namespace

// Lets a QtTest data column carry the list. It has to stand at global scope, outside the unnamed
// namespace, because the macro specialises a Qt template.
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
    void directoryInTheProductStore();
    void unwritableDirectory_data();
    void unwritableDirectory();

private:
    std::unique_ptr<Provider> newProvider(Provider::TelemetryMode mode);
    // Submits once to \a server and waits for the end of the attempt.
    static bool submit(Provider *provider, AmbrixTest::LoopbackHttpServer &server);
    static QDateTime lastSubmissionOnDisk(Provider *provider);
    // Numbers the product identifiers, "org.example.audit1", then "org.example.audit2" and so on,
    // so that each provider gets a product store of its own. The audit directory is shared and is
    // emptied by init() instead.
    int m_product = 0;
};

void tst_AuditLog::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_auditlog"));
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
}

// Runs before each test function and row. The directory may be left as a directory or as a plain
// file, and each of the two removals handles one of these cases and does nothing in the other.
void tst_AuditLog::init()
{
    QDir(auditDirectory()).removeRecursively();
    // A file left in the way of the directory by a test.
    QFile::remove(auditDirectory());
    // Creating or removing the audit directory needs write and search permission on its parent, so
    // the owner gets both back here.
    QFile::setPermissions(QFileInfo(auditDirectory()).path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::unique_ptr<Provider> tst_AuditLog::newProvider(Provider::TelemetryMode mode)
{
    auto provider = std::make_unique<Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.audit%1").arg(++m_product));
    provider->setTelemetryMode(mode);
    // Takes surveys, so that NoTelemetry submits too.
    provider->setSurveyInterval(0);
    return provider;
}

bool tst_AuditLog::submit(Provider *provider, AmbrixTest::LoopbackHttpServer &server)
{
    provider->setFeedbackServer(server.url());
    // The spy has to exist before submit() is called, or an early signal would go unrecorded.
    // wait() runs the event loop and counts only signals that arrive while it waits. A timeout
    // after ten seconds and a submission reported as failed both give false.
    QSignalSpy finished(provider, &Provider::submissionFinished);
    provider->submit();
    return finished.wait(10000) && finished.first().first().toBool();
}

QDateTime tst_AuditLog::lastSubmissionOnDisk(Provider *provider)
{
    // Store writes are queued for the writer's thread, so without draining it the file could still
    // hold the previous submission's time. If the key is missing, the result is an invalid
    // QDateTime.
    StoreWriter::instance()->drain();
    return SettingsStore::openProduct(provider->productIdentifier())
        ->value(QStringLiteral("Ambrix/LastSubmission"))
        .toDateTime();
}

void tst_AuditLog::fileName_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("name");

    QTest::newRow("afternoon") << someTime << QStringLiteral("20250303-140509.log");
    // Zeros must be padded: without them the name would not have its fixed length of eight and six
    // digits.
    QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)) << QStringLiteral("20260101-000000.log");
    // Milliseconds are cut off, not rounded: 23:59:59.999 stays in second 59 and does not become
    // midnight of the next year.
    QTest::newRow("end of year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))
                                 << QStringLiteral("20241231-235959.log");
}

void tst_AuditLog::fileName()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, name);

    // init() has removed the directory, so write() has to create it as well.
    const QString written = AuditLog::write(auditDirectory(), time, AuditLog::serialize({}));
    QCOMPARE(written, auditDirectory() + QLatin1Char('/') + name);
    // Hidden files are listed too, so a temporary file left beside the record would fail the
    // comparison.
    QCOMPARE(QDir(auditDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList{ name });
}

void tst_AuditLog::record_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<QList<SourceSetup>>("sources");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QStringList>("warnings");
    // The payload's own, given once by the POST: the record adds none.
    QTest::addColumn<QStringList>("payloadWarnings");

    const QString describes = QStringLiteral("Says what it reports");
    const QVariantMap map{ { QStringLiteral("value"), 3 } };
    const QJsonObject mapJson{ { QStringLiteral("value"), 3 } };
    // Shared by the NoTelemetry row and the loop over the modes below. It is active and has a
    // valid value and description, so only the provider's mode decides whether it is recorded.
    const SourceSetup detailedSystem{ QStringLiteral("screens"), Provider::DetailedSystemInformation, map,
                                     describes, true };

    QTest::newRow("NoTelemetry") << Provider::NoTelemetry
                                 << QList<SourceSetup>{ detailedSystem,
                                                       { QStringLiteral("a"), Provider::BasicSystemInformation, map, describes, true } }
                                 << QJsonObject() << QStringList() << QStringList();
    // The flag says whether a DetailedSystemInformation source belongs in the record at that
    // provider mode. The levels are cumulative: BasicUsageStatistics still leaves the source out,
    // while DetailedUsageStatistics, one level above it, includes it.
    const QList<QPair<Provider::TelemetryMode, bool>> modes = {
        { Provider::BasicSystemInformation, false },
        { Provider::BasicUsageStatistics, false },
        { Provider::DetailedSystemInformation, true },
        { Provider::DetailedUsageStatistics, true },
    };
    for (const auto &mode : modes) {
        // The enum key gives each row a distinct name, such as "detailed source in
        // BasicUsageStatistics".
        const QByteArray name = "detailed source in "
            + QByteArray(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode.first));
        QJsonObject expected;
        if (mode.second)
            expected.insert(QStringLiteral("screens"), entry(mapJson, QStringLiteral("DetailedSystemInformation"), describes));
        QTest::newRow(name.constData()) << mode.first << QList<SourceSetup>{ detailedSystem } << expected << QStringList() << QStringList();
    }
    // The mode and the value would both allow a record here, so the missing entry is due to the
    // inactive flag alone.
    QTest::newRow("inactive") << Provider::DetailedUsageStatistics
                              << QList<SourceSetup>{ { QStringLiteral("off"), Provider::BasicSystemInformation, map, describes, false } }
                              << QJsonObject() << QStringList() << QStringList();
    // A source is recorded under its id, so one without an id has no place in the record. It is
    // skipped with a warning, and the submission still succeeds with an empty record.
    QTest::newRow("empty id") << Provider::DetailedUsageStatistics
                              << QList<SourceSetup>{ { QString(), Provider::BasicSystemInformation, map, describes, true } }
                              << QJsonObject() << QStringList{ QStringLiteral("Skipping data source with empty name!") } << QStringList();
    QTest::newRow("empty description") << Provider::DetailedUsageStatistics
                                       << QList<SourceSetup>{ { QStringLiteral("mute"), Provider::BasicSystemInformation, map, QString(), true } }
                                       << QJsonObject()
                                       << QStringList{ QStringLiteral("Source \"mute\" has no description, ignoring!") } << QStringList();
    // An empty map is still valid data: the source gets an entry whose data is {}. This differs
    // from a value of the wrong type, which gets no entry at all.
    QTest::newRow("empty map") << Provider::BasicSystemInformation
                               << QList<SourceSetup>{ { QStringLiteral("nothing"), Provider::BasicSystemInformation, QVariantMap(), describes, true } }
                               << QJsonObject{ { QStringLiteral("nothing"), entry(QJsonObject(), QStringLiteral("BasicSystemInformation"), describes) } }
                               << QStringList() << QStringList();
    QTest::newRow("integer, silently left out") << Provider::DetailedUsageStatistics
                                                << QList<SourceSetup>{ { QStringLiteral("number"), Provider::BasicSystemInformation, 42, describes, true } }
                                                << QJsonObject() << QStringList()
                                                << QStringList{ QStringLiteral(R"(wrong type for "number" QVariant(int, 42))") };
    // A QString variant can be converted to a QStringList, so a check based on convertibility
    // would accept it. The row demands that "abc" is left out rather than recorded as ["abc"].
    QTest::newRow("string, not a list") << Provider::DetailedUsageStatistics
                                        << QList<SourceSetup>{ { QStringLiteral("text"), Provider::BasicSystemInformation, QStringLiteral("abc"), describes, true } }
                                        << QJsonObject() << QStringList()
                                        << QStringList{ QStringLiteral(R"(wrong type for "text" QVariant(QString, "abc"))") };
    // The source's mode equals the provider's, which is enough for it to be included. A string
    // list counts as a list and becomes a JSON array.
    QTest::newRow("string list") << Provider::BasicUsageStatistics
                                 << QList<SourceSetup>{ { QStringLiteral("list"), Provider::BasicUsageStatistics,
                                                         QStringList{ QStringLiteral("x"), QStringLiteral("y") }, describes, true } }
                                 << QJsonObject{ { QStringLiteral("list"), entry(QJsonArray{ QStringLiteral("x"), QStringLiteral("y") },
                                                                                 QStringLiteral("BasicUsageStatistics"), describes) } }
                                 << QStringList() << QStringList();
    // The second entry replaces the first as a whole: data, mode and description all come from the
    // later source, and nothing is merged.
    QTest::newRow("same id twice: the later wins")
        << Provider::DetailedUsageStatistics
        << QList<SourceSetup>{ { QStringLiteral("twin"), Provider::BasicSystemInformation, map, QStringLiteral("first"), true },
                              { QStringLiteral("twin"), Provider::DetailedUsageStatistics, QVariantList{ 1 }, QStringLiteral("second"), true } }
        << QJsonObject{ { QStringLiteral("twin"), entry(QJsonArray{ 1 }, QStringLiteral("DetailedUsageStatistics"), QStringLiteral("second")) } }
        << QStringList() << QStringList();
    // The sources are added as zeta, then alpha, but QJsonObject keeps its keys sorted, so alpha
    // comes first in the file.
    QTest::newRow("members sorted") << Provider::DetailedUsageStatistics
                                    << QList<SourceSetup>{ { QStringLiteral("zeta"), Provider::BasicSystemInformation, map, describes, true },
                                                          { QStringLiteral("alpha"), Provider::BasicUsageStatistics, map, describes, true } }
                                    << QJsonObject{ { QStringLiteral("alpha"), entry(mapJson, QStringLiteral("BasicUsageStatistics"), describes) },
                                                    { QStringLiteral("zeta"), entry(mapJson, QStringLiteral("BasicSystemInformation"), describes) } }
                                    << QStringList() << QStringList();
}

// Runs one row through a real submission to a local server, then compares the file on disk with
// the expected JSON. The record is thus checked as the provider produces it, not just as AuditLog
// serialises it.
void tst_AuditLog::record()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(QList<SourceSetup>, sources);
    QFETCH(QJsonObject, expected);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, payloadWarnings);

    auto provider = newProvider(mode);
    for (const SourceSetup &setup : sources) {
        auto *source = new TestSource(setup.id, setup.mode, setup.value, setup.description);
        provider->addDataSource(source);
        // Set after the source is added, so that nothing done while adding it can switch it back
        // on: loading a source that has no stored state makes it active.
        source->setActive(setup.active);
    }
    // The messages must be announced before the submission that causes them. QtTest also fails the
    // row if an announced message never appears, so a lost warning is noticed as well as an extra
    // one.
    for (const QString &warning : warnings + payloadWarnings)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // Everything else, "wrong type for" included, is a fault here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    AmbrixTest::LoopbackHttpServer server;
    QVERIFY(submit(provider.get(), server));
    // Named after the submission's time; one record and nothing beside it.
    QDateTime submitted = lastSubmissionOnDisk(provider.get());
    QVERIFY(submitted.isValid());
    // The first record of a second is named after the start of that second, so the milliseconds
    // are taken off: 14:05:09.250 becomes 14:05:09.000.
    submitted = submitted.addMSecs(-submitted.time().msec());
    QCOMPARE(QDir(auditDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList{ AuditLog::fileName(submitted) });
    QFile file(AuditLog::filePath(auditDirectory(), submitted));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte: indented, members sorted, nothing but the three members per source.
    QCOMPARE(file.readAll(), QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

// File names carry only whole seconds by default, so quick submissions compete for the same name.
// The test makes three and checks that three records exist, that their keys are distinct moments
// in the right order, and that each holds its own value.
void tst_AuditLog::sameSecondKeepsBoth()
{
    auto provider = newProvider(Provider::BasicSystemInformation);
    auto *source = new TestSource(QStringLiteral("counter"), Provider::BasicSystemInformation,
                                  QVariantMap{ { QStringLiteral("value"), 1 } }, QStringLiteral("Counts"));
    provider->addDataSource(source);
    AmbrixTest::LoopbackHttpServer server;
    // Submissions back to back, mostly within one second: each record keeps the
    // values it was made with, though the writer may write it later.
    for (int value = 1; value <= 3; ++value) {
        // The value is positive only while its submission runs and is negated right after. If the
        // record were built late from the live source, it would hold -1 or the next value instead
        // of 1.
        source->m_value = QVariantMap{ { QStringLiteral("value"), value } };
        QVERIFY(submit(provider.get(), server));
        source->m_value = QVariantMap{ { QStringLiteral("value"), -value } };
    }
    // submit() waits for the submission to finish, not for the record to reach the disk, so the
    // files can be counted only after the writer has drained.
    StoreWriter::instance()->drain();

    // No record replaces another, none is left half-written beside them.
    QDir directory(auditDirectory());
    QCOMPARE(directory.entryList(QDir::Files | QDir::Hidden).size(), 3);
    const QList<QDateTime> keys = AuditLog::keys(auditDirectory());
    QCOMPARE(keys.size(), 3);
    // The newest is named in the second of the last submission: at its start
    // when it is the first of that second, else at the first free millisecond
    // from the submission's own, which an earlier record of the same
    // millisecond may hold.
    const QDateTime last = lastSubmissionOnDisk(provider.get());
    const QDateTime lastSecond = last.addMSecs(-last.time().msec());
    // With a last submission at 14:05:09.400, the newest key must be either 14:05:09.000 or a time
    // from 14:05:09.400 up to, but not including, 14:05:10.000. A key between .000 and .400 would
    // name a moment before the submission.
    QVERIFY2(keys.first() == lastSecond || (keys.first() >= last && keys.first() < lastSecond.addSecs(1)),
             qPrintable(keys.first().toString(Qt::ISODateWithMs) + QLatin1String(" for ") + last.toString(Qt::ISODateWithMs)));
    // Newest first.
    const int values[] = { 3, 2, 1 };
    for (int i = 0; i < 3; ++i) {
        QFile file(AuditLog::filePath(auditDirectory(), keys.at(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(record.value(QLatin1String("counter")).toObject().value(QLatin1String("data")).toObject(),
                 QJsonObject({ { QStringLiteral("value"), values[i] } }));
    }
}

void tst_AuditLog::directoryInTheProductStore()
{
    // The ambrix command finds the records through the product store.
    auto provider = newProvider(Provider::BasicSystemInformation);
    provider->addDataSource(new TestSource(QStringLiteral("counter"), Provider::BasicSystemInformation,
                                           QVariantMap{ { QStringLiteral("value"), 1 } }, QStringLiteral("Counts")));
    AmbrixTest::LoopbackHttpServer server;
    const QString fileName =
        SettingsStore::productFileName(SettingsStore::productOrganization(), provider->productIdentifier());
    // The test looks for the raw line in the file rather than asking a settings object, so it sees
    // what another program reading the store would see.
    const QByteArray line = "AuditDirectory=" + QFile::encodeName(auditDirectory()) + '\n';
    // Drains the writer before each read, so the text includes the submission just made. A file
    // that cannot be opened gives an empty array, which then fails the check for the line.
    const auto storeText = [&fileName] {
        StoreWriter::instance()->drain();
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(submit(provider.get(), server));
    QByteArray text = storeText();
    QVERIFY2(text.contains(line), text.constData());

    // Another program drops the key: the next submission names the directory again.
    text.replace(line, QByteArray());
    // The earlier drain has put the finished submission's writes on disk before the file is
    // replaced. QSaveFile swaps in the new content only on commit(), so a half-written store is
    // never visible under this name.
    QSaveFile rewritten(fileName);
    QVERIFY(rewritten.open(QIODevice::WriteOnly));
    rewritten.write(text);
    QVERIFY(rewritten.commit());
    // The second submission must notice that the key is gone from the file: remembering that it
    // was once written would not be enough to bring it back.
    QVERIFY(submit(provider.get(), server));
    text = storeText();
    QVERIFY2(text.contains(line), text.constData());
    // Restoring the key must not cost a record: two submissions leave two files, even when both
    // fall into the same second.
    QCOMPARE(QDir(auditDirectory()).entryList(QDir::Files).size(), 2);
}

void tst_AuditLog::unwritableDirectory_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    QTest::newRow("a file where the directory belongs") << true;
    QTest::newRow("read-only directory") << false;
}

// Makes the audit directory unusable in one of two ways, then checks that a failed record gives
// one warning and does not turn the submission into a failure.
void tst_AuditLog::unwritableDirectory()
{
    QFETCH(bool, fileInTheWay);

    const QString directory = auditDirectory();
    if (fileInTheWay) {
        // Only the parent is created, so that the path of the audit directory itself is free for
        // the blocking file.
        QVERIFY(QDir().mkpath(QFileInfo(directory).path()));
        QFile blocker(directory);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Root can write regardless of permission bits, and the expected failure would then not
        // happen. The probe finds this out by trying. The probe file and the permissions are put
        // right before QSKIP, because QSKIP returns from the function.
        QFile probe(directory + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("permissions do not hold for this user (root)");
        }
    }

    AmbrixTest::LoopbackHttpServer server;
    auto provider = newProvider(Provider::BasicSystemInformation);
    // The path is escaped because it may contain characters that mean something in a pattern. The
    // second quoted part is the reason for the failure, which differs between the two rows, so any
    // text that is not empty is accepted.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Unable to open audit log file: \"%1/\\d{8}-\\d{6}\\.log\" \".+\"$")
                                                .arg(QRegularExpression::escape(directory))));
    // The server took the payload: the submission counts without its record.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(submit(provider.get(), server));
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime submitted = lastSubmissionOnDisk(provider.get());
    // The lower bound holds only because the stored time keeps its milliseconds: cut to the
    // second, it could fall before the start of the submission.
    QVERIFY(submitted >= before && submitted <= after);
    // Besides the warning, the absence of the file is checked at the path that the stored
    // submission time leads to.
    QVERIFY(!QFileInfo::exists(AuditLog::filePath(directory, submitted)));
    // The directory remains until the next init(), so the owner gets write access back here.
    if (!fileInTheWay)
        QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Creates a QCoreApplication, which is enough: the tests need an event loop for the submissions
// but no windows.
QTEST_GUILESS_MAIN(tst_AuditLog)

#include "tst_auditlog.moc"
