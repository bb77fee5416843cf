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

// Puts the key into the payload as it is, so it must need no JSON escaping. The default time is
// taken anew at each call, and the idempotency key is unique only together with the product set
// here.
SubmissionStore::NewSubmission keyed(const QByteArray &key, const QDateTime &received = QDateTime::currentDateTimeUtc())
{
    SubmissionStore::NewSubmission submission;
    submission.productId = QStringLiteral("org.example.app");
    submission.received = received;
    submission.payload = "{\"key\":\"" + key + "\"}";
    submission.idempotencyKey = key;
    return submission;
}

// Starts from keyed() and replaces product and payload. An empty key makes a submission that is
// never a duplicate: the tests store several of these for one product and expect each to get a
// row.
SubmissionStore::NewSubmission withPayload(const QByteArray &key, const QByteArray &payload,
                                          const QString &product = QStringLiteral("org.example.app"))
{
    SubmissionStore::NewSubmission submission = keyed(key);
    submission.productId = product;
    submission.payload = payload;
    return submission;
}

// Submissions of two products whose counts differ from one to the next.
QList<SubmissionStore::NewSubmission> varied(int count, const QDateTime &received, int seed)
{
    QList<SubmissionStore::NewSubmission> batch;
    for (int i = 0; i < count; ++i) {
        SubmissionStore::NewSubmission submission;
        // Seeds 31 apart keep batches of up to 31 from sharing an n. For seed 2 and i 1, n is 63:
        // the other product, os3, version 0, received 63 ms after the given time, key 2-1.
        const int n = seed * 31 + i;
        submission.productId = n % 3 == 0 ? QStringLiteral("org.example.other") : QStringLiteral("org.example.app");
        submission.received = received.addMSecs(n);
        submission.payload = R"({"platform":{"os":"os)" + QByteArray::number(n % 4) + R"(","version":")"
            + QByteArray::number(n % 3) + R"("}})";
        // The seed is part of the key, so batches of different seeds never hold each other's keys,
        // while the same seed gives the same keys again.
        submission.idempotencyKey = QByteArray::number(seed) + '-' + QByteArray::number(i);
        batch.append(submission);
    }
    return batch;
}

} // namespace

// The store's idempotency keys, which the SQLite writer looks up in memory,
// and the totals and counts its commits append and fold.
class tst_SubmissionStore : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the user directories are
    // already redirected when any test code asks for one.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row, not just each function, so every row
    // begins with an empty directory.
    void init();
    void cleanup();

    void storesEachKeyOnce_data();
    void storesEachKeyOnce();
    void upgradeKeepsTheKeys();
    void countsFollowTheStoredRows_data();
    void countsFollowTheStoredRows();
    void foldsKeepTheAppendedCountsSmall();
    void countsEqualTheRows_data();
    void countsEqualTheRows();

private:
    qint64 rows(SubmissionStore &store, const QString &condition = QString());
    QString countsDisagreeWithRows(SubmissionStore &store);
    // Started for the first test that needs it, kept for the rest.
    bool startPostgreSql();

    std::unique_ptr<QTemporaryDir> m_directory;
    QString m_file;
    // Unlike the directory, the server outlives single tests, and so does what is stored in its
    // databases. A test that counts rows there needs a database no other test has written to.
    std::unique_ptr<AmbrixTest::PostgreSqlServer> m_postgresql;
    // Holds the result of the one attempt to start, so a failed start is reported to later tests
    // without being tried again.
    bool m_postgreSqlStarted = false;
};

void tst_SubmissionStore::init()
{
    m_directory = std::make_unique<QTemporaryDir>();
    m_file = m_directory->filePath(QStringLiteral("s.sqlite"));
}

void tst_SubmissionStore::cleanup()
{
    // Removes the database and whatever SQLite put beside it. The stores are local to the test
    // functions, so they have closed by now.
    m_directory.reset();
}

// The condition is appended to the statement as it stands, so it has to bring its own leading
// space and WHERE. A failed query gives -1, which no expected count equals.
qint64 tst_SubmissionStore::rows(SubmissionStore &store, const QString &condition)
{
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM submissions") + condition) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool tst_SubmissionStore::startPostgreSql()
{
    // The pointer is set even when the start fails, so callers can still ask the server object for
    // its error text.
    if (!m_postgresql) {
        m_postgresql = std::make_unique<AmbrixTest::PostgreSqlServer>();
        m_postgreSqlStarted = m_postgresql->start();
    }
    return m_postgreSqlStarted;
}

// Each row names the way k1 and k2 get into the database; the checks after that are the same for
// all four.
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
    // This commit also puts the key "first" into the database, which the last batch sends again to
    // see that older keys are still known.
    QVERIFY2(writer->addAll(&first), qPrintable(writer->errorString()));

    QList<SubmissionStore::NewSubmission> batch{ keyed("k1"), keyed("k2") };
    if (before == QLatin1String("same")) {
        QVERIFY(writer->addAll(&batch));
    } else if (before == QLatin1String("other")) {
        SubmissionStore other;
        // The second writer commits k1 and k2 without the first one taking part, so the first must
        // notice the foreign commit before it judges these keys in its own next batch.
        QVERIFY2(other.openSame(*writer), qPrintable(other.errorString()));
        QVERIFY2(other.addAll(&batch), qPrintable(other.errorString()));
    } else if (before == QLatin1String("restart")) {
        QVERIFY(writer->addAll(&batch));
        // The assignment destroys the old store before open() runs on the new one, so the new one
        // can know the keys only from the file.
        writer = std::make_unique<SubmissionStore>();
        QVERIFY2(writer->open(m_file, SubmissionStore::ReadWrite), qPrintable(writer->errorString()));
    } else {
        // A commit fails after its first keys went in; another writer then
        // stores them in the other order, under the ids given back.
        QSqlQuery trigger(writer->database());
        // The trigger lets k1 and k2 in and refuses "boom", so the commit fails after the first
        // two have been given ids.
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON submissions "
                                            "WHEN NEW.idempotency_key = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QList<SubmissionStore::NewSubmission> failing{ keyed("k1"), keyed("k2"), keyed("boom") };
        QVERIFY(!writer->addAll(&failing));
        QVERIFY(trigger.exec(QStringLiteral("DROP TRIGGER refuse")));
        SubmissionStore other;
        QVERIFY2(other.openSame(*writer), qPrintable(other.errorString()));
        QList<SubmissionStore::NewSubmission> reversed{ keyed("k2"), keyed("k1") };
        QVERIFY2(other.addAll(&reversed), qPrintable(other.errorString()));
        // Shows that the ids were used again with the keys swapped. If k1 and k2 had been given 2
        // and 3 in the failed commit, k2 now has 2 and k1 has 3. A key remembered from the failed
        // commit would lead to the other key's row.
        QCOMPARE(reversed.at(1).id, failing.at(0).id + 1);
    }

    // Within one commit too: a key twice, a stored one and a new one.
    QList<SubmissionStore::NewSubmission> again{ keyed("k1"), keyed("k3"), keyed("k3"), keyed("k2"), keyed("first") };
    QVERIFY2(writer->addAll(&again), qPrintable(writer->errorString()));
    QList<bool> duplicates;
    for (const SubmissionStore::NewSubmission &submission : std::as_const(again))
        duplicates.append(submission.duplicate);
    // Only the first k3 is new. The second one is a duplicate of a submission in the same batch,
    // which has no committed row yet to be found by.
    QCOMPARE(duplicates, (QList<bool>{ true, false, true, true, true }));
    // The flags alone would not show a key that was stored twice, so the rows are counted as well.
    for (const char *key : { "first", "k1", "k2", "k3" })
        QCOMPARE(rows(*writer, QStringLiteral(" WHERE idempotency_key = '%1'").arg(QLatin1String(key))), 1);
    // The same key of another product is another submission.
    QList<SubmissionStore::NewSubmission> elsewhere{ keyed("k1") };
    elsewhere.first().productId = QStringLiteral("org.example.other");
    QVERIFY(writer->addAll(&elsewhere));
    QVERIFY(!elsewhere.first().duplicate);
}

// Takes a current database back to the older schema by hand, fills it, and opens it again so that
// the upgrade has to carry the existing keys over.
void tst_SubmissionStore::upgradeKeepsTheKeys()
{
    {
        // A database as the receiver wrote it before the keys had a table of
        // their own, one of them removed since by age.
        SubmissionStore old;
        QVERIFY(old.open(m_file, SubmissionStore::ReadWrite));
        // Declared after the store, so it is destroyed first and no statement is left on the
        // connection when the store closes.
        QSqlQuery query(old.database());
        // The order matters: the views hold the names product_totals and summary_counts, so they
        // must go before the folded tables can be renamed to them.
        for (const char *statement : { "DROP VIEW product_totals", "DROP VIEW summary_counts",
                                       "DROP TABLE product_totals_added", "DROP TABLE summary_counts_added",
                                       "ALTER TABLE product_totals_folded RENAME TO product_totals",
                                       "ALTER TABLE summary_counts_folded RENAME TO summary_counts" })
            QVERIFY2(query.exec(QLatin1String(statement)), qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("DROP TABLE submission_keys")));
        QVERIFY(query.exec(QStringLiteral("CREATE UNIQUE INDEX submissions_idempotency_key ON submissions (product, idempotency_key)")));
        // With the entries from 5 on gone, the next open() finds an older version and runs the
        // later upgrade steps again.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM schema_version WHERE version >= 5")));
        for (const char *key : { "old", "older", "removed" }) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO submissions (product, received, payload, idempotency_key) "
                                                 "VALUES ('org.example.app', ?, '{}', ?)")));
            query.addBindValue(QString::fromLatin1(qstrcmp(key, "removed") == 0 ? "2020-01-01T00:00:00.000Z"
                                                                                 : "2026-01-01T00:00:00.000Z"));
            query.addBindValue(QString::fromLatin1(key));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // A row without a key: the column stays NULL, which the unique index accepts any number of
        // times. The upgrade must keep this row though it has no key to carry over.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO submissions (product, received, payload) "
                                          "VALUES ('org.example.app', '2026-01-02T00:00:00.000Z', '{}')")));
    }
    SubmissionStore store;
    QVERIFY2(store.open(m_file, SubmissionStore::ReadWrite), qPrintable(store.errorString()));
    // Three rows with keys and the one without.
    QCOMPARE(rows(store), 4);
    qint64 removed = 0;
    // The row with the key "removed" is from 2020 and thus before the limit, but it was stored
    // third, behind two rows from 2026.
    QVERIFY(store.removeOlderThan(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), &removed));
    QCOMPARE(removed, 0); // rows go in the order stored: the first is recent enough
    QList<SubmissionStore::NewSubmission> again{ keyed("old"), keyed("older"), keyed("new") };
    QVERIFY2(store.addAll(&again), qPrintable(store.errorString()));
    QCOMPARE(again.at(0).duplicate, true);
    QCOMPARE(again.at(1).duplicate, true);
    QCOMPARE(again.at(2).duplicate, false);
    // The four rows from before plus "new"; the two repeated keys added none.
    QCOMPARE(rows(store), 5);
}

// Where the totals and counts the dashboard reads differ from what the
// stored rows give; empty when they agree.
QString tst_SubmissionStore::countsDisagreeWithRows(SubmissionStore &store)
{
    using Totals = std::tuple<qint64, qint64, QString, QString>;
    std::map<QString, Totals> totals;
    std::map<std::tuple<QString, QString, QString>, qint64> counts;
    const bool read = store.forEachOldestFirst(QString(), [&](const StoredSubmission &row) {
        // Text in UTC with milliseconds has a fixed width, so qMin and qMax on the strings order
        // them by time, and the result can be compared directly with the text kept in the totals.
        const QString received = row.received.toUTC().toString(Qt::ISODateWithMs);
        // For a product's first row this sets both ends of the time range to that row; for later
        // rows it changes nothing and just finds the entry.
        auto [it, added] = totals.try_emplace(row.productId, 0, 0, received, received);
        auto &[submissions, latest, first, last] = it->second;
        ++submissions;
        latest = qMax(latest, row.id);
        first = qMin(first, received);
        last = qMax(last, received);
        for (const auto &[facet, value] : DashboardSummary::contributions(row.received, QJsonDocument::fromJson(row.payload).object()))
            ++counts[{ row.productId, facet, value }];
        return true;
    });
    if (!read)
        return store.errorString();
    std::map<QString, Totals> keptTotals;
    std::map<std::tuple<QString, QString, QString>, qint64> keptCounts;
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT product, submissions, latest, first_received, last_received FROM product_totals")))
        return query.lastError().text();
    // Assigns rather than adds, so the view itself has to sum the folded and appended parts. Two
    // lines for one product would leave just the last one here.
    while (query.next())
        keptTotals[query.value(0).toString()] = { query.value(1).toLongLong(), query.value(2).toLongLong(),
                                                  query.value(3).toString(), query.value(4).toString() };
    if (!query.exec(QStringLiteral("SELECT product, facet, value, occurrences FROM summary_counts")))
        return query.lastError().text();
    while (query.next())
        keptCounts[{ query.value(0).toString(), query.value(1).toString(), query.value(2).toString() }] = query.value(3).toLongLong();
    QString differences;
    // The maps must match entry by entry, so a count that has dropped to 0 counts as a difference
    // if the view still lists it.
    if (keptTotals != totals)
        differences += QStringLiteral("the totals differ from the rows' ");
    // The two numbers are how many entries each side has, so they can be equal when only the
    // occurrences differ.
    if (keptCounts != counts)
        differences += QStringLiteral("%1 counts kept, %2 from the rows").arg(keptCounts.size()).arg(counts.size());
    return differences;
}

void tst_SubmissionStore::countsEqualTheRows_data()
{
    // Removal happens halfway, at commit 25 of 50 or 40 of 80, so commits follow it as well as
    // precede it.
    QTest::addColumn<int>("commits");
    QTest::addColumn<bool>("twoWriters");
    QTest::addColumn<bool>("removes");
    QTest::addColumn<bool>("deferred");
    // Fewer commits than a fold waits for: the views add up what was appended.
    QTest::newRow("before a fold") << 3 << false << false << false;
    QTest::newRow("after folds") << 100 << false << false << false;
    QTest::newRow("after removals, some of it folded") << 50 << false << true << false;
    QTest::newRow("two writers on one file, folding and removing") << 80 << true << true << false;
    QTest::newRow("synced apart, two writers, folding and removing") << 80 << true << true << true;
}

// The counts are appended by each commit and folded into the sums between
// commits, in a commit that is not synced by itself; whichever of them a
// crash takes, the dashboard's figures stay those of the stored rows.
void tst_SubmissionStore::countsEqualTheRows()
{
    QFETCH(int, commits);
    QFETCH(bool, twoWriters);
    QFETCH(bool, removes);
    QFETCH(bool, deferred);
    SubmissionStore first;
    QVERIFY2(first.open(m_file, SubmissionStore::ReadWrite) && first.checkpointInBackground(), qPrintable(first.errorString()));
    SubmissionStore second;
    if (twoWriters)
        QVERIFY2(second.openSame(first) && second.checkpointInBackground(), qPrintable(second.errorString()));
    if (deferred) {
        QVERIFY2(first.deferSyncs(), qPrintable(first.errorString()));
        QVERIFY2(!twoWriters || second.deferSyncs(), qPrintable(second.errorString()));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < commits; ++i) {
        // With two writers, the even commits go to the first and the odd ones to the second, so
        // each keeps working on a file the other has just changed.
        SubmissionStore &writer = twoWriters && i % 2 ? second : first;
        // The first few are old enough to be removed.
        QList<SubmissionStore::NewSubmission> batch = varied(1 + i % 5, i < 10 ? now.addDays(-40) : now, i);
        if (i % 7 == 0)
            batch.append(batch.first()); // its key twice: stored and counted once
        QVERIFY2(writer.addAll(&batch), qPrintable(writer.errorString()));
        QVERIFY(writer.syncCommits());
        writer.keepWalBounded();
        // Offered after every commit; the check on the folded table below shows that a run of 3
        // commits folds nothing yet.
        writer.foldBetweenCommits();
        if (removes && i == commits / 2) {
            qint64 removed = 0;
            // The limit of 30 days lies between the old batches and the new ones. The first writer
            // also removes rows that the second one stored.
            QVERIFY2(first.removeOlderThan(now.addDays(-30), &removed), qPrintable(first.errorString()));
            QVERIFY(removed > 0);
        }
    }
    QSqlQuery query(first.database());
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM summary_counts_folded")) && query.next());
    // Checked in both directions: after 3 commits without removal the folded table must still be
    // empty, so that the row really tests the appended counts alone; after 100 it must not be.
    QCOMPARE(query.value(0).toLongLong() > 0, commits >= 32 || removes);
    // A fold relaxes syncing for its own commit only; commits synced apart stay relaxed.
    QVERIFY(query.exec(QStringLiteral("PRAGMA synchronous")) && query.next());
    // SQLite reports 1 for NORMAL and 2 for FULL. The setting belongs to the connection, so this
    // looks at the first writer only.
    QCOMPARE(query.value(0).toInt(), deferred ? 1 : 2);
    query.finish();
    const QString differences = countsDisagreeWithRows(first);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));

    // A fold lost to a crash, with the rows it would have folded.
    QVERIFY(query.exec(QStringLiteral("BEGIN")));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO summary_counts_added SELECT * FROM summary_counts_folded")));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO product_totals_added SELECT * FROM product_totals_folded")));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM summary_counts_folded")));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM product_totals_folded")));
    QVERIFY(query.exec(QStringLiteral("COMMIT")));
    const QString unfolded = countsDisagreeWithRows(first);
    QVERIFY2(unfolded.isEmpty(), qPrintable(unfolded));
}

void tst_SubmissionStore::countsFollowTheStoredRows_data()
{
    // Both databases go through the same batches and must give the same flags and counts. The
    // PostgreSQL row uses the server's own "postgres" database, so its count of 6 rows needs that
    // database to start without submissions.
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
    // The repeats of "a" and "c" carry another payload than the stored ones, so counting or
    // replacing by a duplicate would show up in the counts.
    QVERIFY2(store.addAll(&second), qPrintable(store.errorString()));
    QList<bool> duplicates;
    for (const SubmissionStore::NewSubmission &submission : std::as_const(second))
        duplicates.append(submission.duplicate);
    QCOMPARE(duplicates, (QList<bool>{ true, false, true, false, false, true }));
    // Three from the first batch, and from the second the first "c", the one without a key, and
    // "b" for org.example.app.
    QCOMPARE(rows(store), 6);

    QSqlQuery query(store.database());
    QVERIFY(query.exec(QStringLiteral("SELECT occurrences FROM summary_counts WHERE product = 'org.example.app'"
                                      " AND facet = 'screenSize' AND value = '1920\u00d71080'")));
    QVERIFY(query.next());
    // Four stored submissions of this product hold the two equal screens: "a", "c", one without a
    // key and "b". Four times two is 8.
    QCOMPARE(query.value(0).toLongLong(), 8);
    query.finish();
    const QString differences = countsDisagreeWithRows(store);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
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
    // The database has to exist before a store can open it, so it is created over a connection to
    // another one. A database of its own keeps the sizes measured below free of other tests' rows.
    QVERIFY(query.exec(QStringLiteral("CREATE DATABASE folds")));
    const QByteArray payload = "{\"screens\":[{\"width\":1920,\"height\":1080}],\"qpa\":{\"name\":\"xcb\"},"
                               "\"platform\":{\"os\":\"debian\",\"version\":\"12\"},\"locale\":{\"language\":\"German\"}}";
    constexpr int commits = 2560;
    {
        SubmissionStore store;
        QVERIFY2(store.open(m_postgresql->address(QStringLiteral("folds")), SubmissionStore::ReadWrite, password),
                 qPrintable(store.errorString()));
        for (int i = 0; i < commits; ++i) {
            // One submission per call makes one commit each, and without a key none of the 2560 is
            // taken for a duplicate.
            QList<SubmissionStore::NewSubmission> one{ withPayload(QByteArray(), payload) };
            QVERIFY2(store.addAll(&one), qPrintable(store.errorString()));
        }
    } // folds what is left before it closes
    SubmissionStore store;
    QVERIFY2(store.open(m_postgresql->address(QStringLiteral("folds")), SubmissionStore::ReadOnly, password),
             qPrintable(store.errorString()));
    QSqlQuery sizes(store.database());
    // The row count alone would not do: PostgreSQL keeps the space of deleted rows until it is
    // vacuumed, so the size of the table in pages tells whether space was used again.
    QVERIFY(sizes.exec(QStringLiteral("SELECT (SELECT count(*) FROM summary_counts_added),"
                                      " pg_relation_size('summary_counts_added') / current_setting('block_size')::int,"
                                      " (SELECT count(*) FROM summary_counts_folded)")));
    QVERIFY(sizes.next());
    QCOMPARE(sizes.value(0).toLongLong(), 0);
    const qint64 pages = sizes.value(1).toLongLong();
    // A page holds about a hundred of them.
    const qint64 rowsAppended = commits * sizes.value(2).toLongLong();
    // Allows under a quarter of the pages that all appended rows would need. With 10 folded rows,
    // 25600 were appended, which is 256 pages, so the table must stay below 64.
    QVERIFY2(pages * 4 < rowsAppended / 100,
             qPrintable(QStringLiteral("%1 rows appended in all took %2 pages").arg(rowsAppended).arg(pages)));
    // Folding touches the counts only; every submission must still have its row.
    QCOMPARE(rows(store), commits);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SubmissionStore)
#include "tst_submissionstore.moc"
