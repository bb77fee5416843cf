// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "submissionstore.h"

#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

namespace Ambrix {

namespace {

int nextConnection = 0;

} // namespace

SubmissionStore::SubmissionStore()
    : m_connectionName(QStringLiteral("ambrix-receiver-%1").arg(nextConnection++))
{
}

SubmissionStore::~SubmissionStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

bool SubmissionStore::open(const QString &fileName, OpenMode mode)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        m_error = QStringLiteral("The SQLite driver of Qt SQL is not installed");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(fileName);
    // A listing may run beside a receiver that is writing.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (mode == ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    if (mode == ReadOnly)
        return true;

    QSqlQuery query(db);
    const char *const statements[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        "CREATE TABLE IF NOT EXISTS submissions ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " product TEXT NOT NULL,"
        " received TEXT NOT NULL,"
        " payload BLOB NOT NULL)",
    };
    for (const char *statement : statements) {
        if (!query.exec(QLatin1String(statement))) {
            m_error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool SubmissionStore::add(const QString &productId, const QDateTime &received,
                          const QByteArray &payload, qint64 *id)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral(
        "INSERT INTO submissions (product, received, payload) VALUES (?, ?, ?)"));
    query.addBindValue(productId);
    query.addBindValue(received.toUTC().toString(Qt::ISODateWithMs));
    query.addBindValue(payload);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    if (id)
        *id = query.lastInsertId().toLongLong();
    return true;
}

QSqlDatabase SubmissionStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool SubmissionStore::submissions(QList<StoredSubmission> *result)
{
    result->clear();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral(
            "SELECT id, product, received, payload FROM submissions ORDER BY id DESC"))) {
        m_error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        StoredSubmission submission;
        submission.id = query.value(0).toLongLong();
        submission.productId = query.value(1).toString();
        submission.received = QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs);
        submission.payload = query.value(3).toByteArray();
        result->append(submission);
    }
    return true;
}

} // namespace Ambrix
