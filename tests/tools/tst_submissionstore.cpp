// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "submissionstore.h"
#include "testenvironment.h"

#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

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

} // namespace

// The SQLite store's idempotency keys, which its writer looks up in memory.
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

private:
    qint64 rows(SubmissionStore &store, const QString &condition = QString());

    std::unique_ptr<QTemporaryDir> m_directory;
    QString m_file;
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
        for (const char *statement : { "DROP VIEW product_totals", "DROP VIEW summary_counts",
                                       "DROP TABLE product_totals_added", "DROP TABLE summary_counts_added",
                                       "ALTER TABLE product_totals_folded RENAME TO product_totals",
                                       "ALTER TABLE summary_counts_folded RENAME TO summary_counts" })
            QVERIFY2(query.exec(QLatin1String(statement)), qPrintable(query.lastError().text()));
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

QTEST_GUILESS_MAIN(tst_SubmissionStore)
#include "tst_submissionstore.moc"
