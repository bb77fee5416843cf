// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "dashboardsummary.h"
#include "postgresqlserver.h"
#include "submissionstore.h"
#include "testenvironment.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <map>
#include <memory>

using namespace Ambrix;

namespace {

SubmissionStore::NewSubmission keyed(const QByteArray &key, const QDateTime &received = QDateTime::currentDateTimeUtc())
{
    SubmissionStore::NewSubmission submission;
    submission.productId = QStringLiteral("org.example.app");
    submission.received = received;
    submission.payload = "{\"key\":\"" + key + "\"}";
    submission.idempotencyKey = key;
    return submission;
}

SubmissionStore::NewSubmission withPayload(const QByteArray &key, const QByteArray &payload,
                                          const QString &product = QStringLiteral("org.example.app"))
{
    SubmissionStore::NewSubmission submission = keyed(key);
    submission.productId = product;
    submission.payload = payload;
    return submission;
}

using Counts = std::map<std::tuple<QString, QString, QString>, qint64>;

// The counts the stored rows add up to, each row read again.
Counts countsOfTheRows(SubmissionStore &store)
{
    Counts counts;
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT product, received, payload FROM submissions")))
        return counts;
    while (query.next()) {
        const QDateTime received = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
        const QJsonObject payload = QJsonDocument::fromJson(query.value(2).toByteArray()).object();
        for (const DashboardSummary::Contribution &contribution : DashboardSummary::contributions(received, payload))
            ++counts[{ query.value(0).toString(), contribution.first, contribution.second }];
    }
    return counts;
}

Counts keptCounts(SubmissionStore &store)
{
    Counts counts;
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT product, facet, value, occurrences FROM summary_counts")))
        return counts;
    while (query.next())
        counts[{ query.value(0).toString(), query.value(1).toString(), query.value(2).toString() }] = query.value(3).toLongLong();
    return counts;
}

} // namespace

// The store's idempotency keys, which the SQLite writer looks up in memory,
// and the counts that a commit adds to.
class tst_SubmissionStore : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void init();
    void cleanup();

    void storesEachKeyOnce_data();
    void storesEachKeyOnce();
    void upgradeKeepsTheKeys();
    void countsFollowTheStoredRows_data();
    void countsFollowTheStoredRows();
    void foldsKeepTheAppendedCountsSmall();

private:
    qint64 rows(SubmissionStore &store, const QString &condition = QString());
    // Started for the first test that needs it, kept for the rest.
    bool startPostgreSql();

    std::unique_ptr<QTemporaryDir> m_directory;
    QString m_file;
    std::unique_ptr<AmbrixTest::PostgreSqlServer> m_postgresql;
    bool m_postgreSqlStarted = false;
};

void tst_SubmissionStore::init()
{
    m_directory = std::make_unique<QTemporaryDir>();
    m_file = m_directory->filePath(QStringLiteral("s.sqlite"));
}

void tst_SubmissionStore::cleanup()
{
    m_directory.reset();
}

qint64 tst_SubmissionStore::rows(SubmissionStore &store, const QString &condition)
{
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM submissions") + condition) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool tst_SubmissionStore::startPostgreSql()
{
    if (!m_postgresql) {
        m_postgresql = std::make_unique<AmbrixTest::PostgreSqlServer>();
        m_postgreSqlStarted = m_postgresql->start();
    }
    return m_postgreSqlStarted;
}

void tst_SubmissionStore::storesEachKeyOnce_data()
{
    // How the key was stored before it comes again.
    QTest::addColumn<QString>("before");
    QTest::newRow("by the same writer") << QStringLiteral("same");
    QTest::newRow("by a writer on the same file, after this one's last commit") << QStringLiteral("other");
    QTest::newRow("before a restart") << QStringLiteral("restart");
    QTest::newRow("by another writer, after a commit of this one failed") << QStringLiteral("failed");
}

void tst_SubmissionStore::storesEachKeyOnce()
{
    QFETCH(QString, before);
    auto writer = std::make_unique<SubmissionStore>();
    QVERIFY2(writer->open(m_file, SubmissionStore::ReadWrite), qPrintable(writer->errorString()));
    // The writer has read the keys there were before the other one stores.
    QList<SubmissionStore::NewSubmission> first{ keyed("first") };
    QVERIFY2(writer->addAll(&first), qPrintable(writer->errorString()));

    QList<SubmissionStore::NewSubmission> batch{ keyed("k1"), keyed("k2") };
    if (before == QLatin1String("same")) {
        QVERIFY(writer->addAll(&batch));
    } else if (before == QLatin1String("other")) {
        SubmissionStore other;
        QVERIFY2(other.openSame(*writer), qPrintable(other.errorString()));
        QVERIFY2(other.addAll(&batch), qPrintable(other.errorString()));
    } else if (before == QLatin1String("restart")) {
        QVERIFY(writer->addAll(&batch));
        writer = std::make_unique<SubmissionStore>();
        QVERIFY2(writer->open(m_file, SubmissionStore::ReadWrite), qPrintable(writer->errorString()));
    } else {
        // A commit fails after its first keys went in; another writer then
        // stores them in the other order, under the ids given back.
        QSqlQuery trigger(writer->database());
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON submissions "
                                            "WHEN NEW.idempotency_key = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QList<SubmissionStore::NewSubmission> failing{ keyed("k1"), keyed("k2"), keyed("boom") };
        QVERIFY(!writer->addAll(&failing));
        QVERIFY(trigger.exec(QStringLiteral("DROP TRIGGER refuse")));
        SubmissionStore other;
        QVERIFY2(other.openSame(*writer), qPrintable(other.errorString()));
        QList<SubmissionStore::NewSubmission> reversed{ keyed("k2"), keyed("k1") };
        QVERIFY2(other.addAll(&reversed), qPrintable(other.errorString()));
        QCOMPARE(reversed.at(1).id, failing.at(0).id + 1);
    }

    // Within one commit too: a key twice, a stored one and a new one.
    QList<SubmissionStore::NewSubmission> again{ keyed("k1"), keyed("k3"), keyed("k3"), keyed("k2"), keyed("first") };
    QVERIFY2(writer->addAll(&again), qPrintable(writer->errorString()));
    QList<bool> duplicates;
    for (const SubmissionStore::NewSubmission &submission : std::as_const(again))
        duplicates.append(submission.duplicate);
    QCOMPARE(duplicates, (QList<bool>{ true, false, true, true, true }));
    for (const char *key : { "first", "k1", "k2", "k3" })
        QCOMPARE(rows(*writer, QStringLiteral(" WHERE idempotency_key = '%1'").arg(QLatin1String(key))), 1);
    // The same key of another product is another submission.
    QList<SubmissionStore::NewSubmission> elsewhere{ keyed("k1") };
    elsewhere.first().productId = QStringLiteral("org.example.other");
    QVERIFY(writer->addAll(&elsewhere));
    QVERIFY(!elsewhere.first().duplicate);
}

void tst_SubmissionStore::upgradeKeepsTheKeys()
{
    {
        // A database as the receiver wrote it before the keys had a table of
        // their own, one of them removed since by age.
        SubmissionStore old;
        QVERIFY(old.open(m_file, SubmissionStore::ReadWrite));
        QSqlQuery query(old.database());
        QVERIFY(query.exec(QStringLiteral("DROP TABLE submission_keys")));
        QVERIFY(query.exec(QStringLiteral("CREATE UNIQUE INDEX submissions_idempotency_key ON submissions (product, idempotency_key)")));
        QVERIFY(query.exec(QStringLiteral("DELETE FROM schema_version WHERE version >= 5")));
        for (const char *key : { "old", "older", "removed" }) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO submissions (product, received, payload, idempotency_key) "
                                                 "VALUES ('org.example.app', ?, '{}', ?)")));
            query.addBindValue(QString::fromLatin1(qstrcmp(key, "removed") == 0 ? "2020-01-01T00:00:00.000Z"
                                                                                 : "2026-01-01T00:00:00.000Z"));
            query.addBindValue(QString::fromLatin1(key));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("INSERT INTO submissions (product, received, payload) "
                                          "VALUES ('org.example.app', '2026-01-02T00:00:00.000Z', '{}')")));
    }
    SubmissionStore store;
    QVERIFY2(store.open(m_file, SubmissionStore::ReadWrite), qPrintable(store.errorString()));
    QCOMPARE(rows(store), 4);
    qint64 removed = 0;
    QVERIFY(store.removeOlderThan(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), &removed));
    QCOMPARE(removed, 0); // rows go in the order stored: the first is recent enough
    QList<SubmissionStore::NewSubmission> again{ keyed("old"), keyed("older"), keyed("new") };
    QVERIFY2(store.addAll(&again), qPrintable(store.errorString()));
    QCOMPARE(again.at(0).duplicate, true);
    QCOMPARE(again.at(1).duplicate, true);
    QCOMPARE(again.at(2).duplicate, false);
    QCOMPARE(rows(store), 5);
}

void tst_SubmissionStore::countsFollowTheStoredRows_data()
{
    QTest::addColumn<bool>("postgresql");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

// A commit's counts sum only what it stores: duplicates within the batch and
// of earlier commits add nothing, and a value one payload holds twice counts
// twice.
void tst_SubmissionStore::countsFollowTheStoredRows()
{
    QFETCH(bool, postgresql);
    SubmissionStore store;
    QString password;
    QString address = m_file;
    if (postgresql) {
        QVERIFY2(startPostgreSql(), qPrintable(m_postgresql->errorString()));
        address = m_postgresql->address(QStringLiteral("postgres"));
        password = QLatin1String(AmbrixTest::PostgreSqlServer::password);
    }
    QVERIFY2(store.open(address, SubmissionStore::ReadWrite, password), qPrintable(store.errorString()));

    const QByteArray twoScreens = "{\"screens\":[{\"width\":1920,\"height\":1080},{\"width\":1920,\"height\":1080}],"
                                  "\"qpa\":{\"name\":\"xcb\"}}";
    const QByteArray oneScreen = "{\"screens\":[{\"width\":1280,\"height\":800}],\"qpa\":{\"name\":\"wayland\"}}";
    const QString other = QStringLiteral("org.example.other");
    QList<SubmissionStore::NewSubmission> first{ withPayload("a", twoScreens), withPayload(QByteArray(), oneScreen),
                                                 withPayload("b", oneScreen, other) };
    QVERIFY2(store.addAll(&first), qPrintable(store.errorString()));
    // Stored before, twice in this batch, and a key taken by another product.
    QList<SubmissionStore::NewSubmission> second{ withPayload("a", oneScreen), withPayload("c", twoScreens),
                                                  withPayload("c", oneScreen), withPayload(QByteArray(), twoScreens),
                                                  withPayload("b", twoScreens), withPayload("b", oneScreen, other) };
    QVERIFY2(store.addAll(&second), qPrintable(store.errorString()));
    QList<bool> duplicates;
    for (const SubmissionStore::NewSubmission &submission : std::as_const(second))
        duplicates.append(submission.duplicate);
    QCOMPARE(duplicates, (QList<bool>{ true, false, true, false, false, true }));
    QCOMPARE(rows(store), 6);

    const Counts counts = countsOfTheRows(store);
    QCOMPARE(counts.at({ QStringLiteral("org.example.app"), QStringLiteral("screenSize"), QStringLiteral("1920\u00d71080") }), 8);
    QCOMPARE(keptCounts(store), counts);
}

// On PostgreSQL what commits append is folded away and its space used again,
// so a busy receiver's counts tables stay the size of what comes between folds.
void tst_SubmissionStore::foldsKeepTheAppendedCountsSmall()
{
    QVERIFY2(startPostgreSql(), qPrintable(m_postgresql->errorString()));
    const QString password = QLatin1String(AmbrixTest::PostgreSqlServer::password);
    SubmissionStore admin;
    QVERIFY2(admin.open(m_postgresql->address(QStringLiteral("postgres")), SubmissionStore::ReadOnly, password),
             qPrintable(admin.errorString()));
    QSqlQuery query(admin.database());
    QVERIFY(query.exec(QStringLiteral("CREATE DATABASE folds")));
    const QByteArray payload = "{\"screens\":[{\"width\":1920,\"height\":1080}],\"qpa\":{\"name\":\"xcb\"},"
                               "\"platform\":{\"os\":\"debian\",\"version\":\"12\"},\"locale\":{\"language\":\"German\"}}";
    constexpr int commits = 2560;
    {
        SubmissionStore store;
        QVERIFY2(store.open(m_postgresql->address(QStringLiteral("folds")), SubmissionStore::ReadWrite, password),
                 qPrintable(store.errorString()));
        for (int i = 0; i < commits; ++i) {
            QList<SubmissionStore::NewSubmission> one{ withPayload(QByteArray(), payload) };
            QVERIFY2(store.addAll(&one), qPrintable(store.errorString()));
        }
    } // folds what is left before it closes
    SubmissionStore store;
    QVERIFY2(store.open(m_postgresql->address(QStringLiteral("folds")), SubmissionStore::ReadOnly, password),
             qPrintable(store.errorString()));
    QSqlQuery sizes(store.database());
    QVERIFY(sizes.exec(QStringLiteral("SELECT (SELECT count(*) FROM summary_counts_added),"
                                      " pg_relation_size('summary_counts_added') / current_setting('block_size')::int,"
                                      " (SELECT count(*) FROM summary_counts_folded)")));
    QVERIFY(sizes.next());
    QCOMPARE(sizes.value(0).toLongLong(), 0);
    const qint64 pages = sizes.value(1).toLongLong();
    // A page holds about a hundred of them.
    const qint64 rowsAppended = commits * sizes.value(2).toLongLong();
    QVERIFY2(pages * 4 < rowsAppended / 100,
             qPrintable(QStringLiteral("%1 rows appended in all took %2 pages").arg(rowsAppended).arg(pages)));
    QCOMPARE(rows(store), commits);
}

QTEST_GUILESS_MAIN(tst_SubmissionStore)
#include "tst_submissionstore.moc"
