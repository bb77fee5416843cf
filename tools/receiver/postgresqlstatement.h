// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_POSTGRESQLSTATEMENT_H
#define AMBRIX_RECEIVER_POSTGRESQLSTATEMENT_H

#include <QtCore/QBitArray>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtSql/QSqlDatabase>

#include <vector>

typedef struct pg_conn PGconn;

namespace Ambrix {

// One statement, prepared once on a libpq connection and run with array
// parameters in PostgreSQL's binary form: a single round trip for each run,
// and no value is ever formatted into the statement's text.
class PostgreSqlStatement
{
public:
    // An array parameter, built element by element.
    class Array
    {
    public:
        enum Type { Text, Bytea, BigInt, VarBit };
        explicit Array(Type type) : m_type(type) {}
        void append(const QByteArray &value); // Text (UTF-8) or Bytea; a null array is NULL
        void append(qint64 value);            // BigInt
        void append(const QBitArray &bits);   // VarBit
        QByteArray data() const;

    private:
        Type m_type;
        qsizetype m_count = 0;
        bool m_hasNull = false;
        QByteArray m_elements;
    };

    PostgreSqlStatement(const QByteArray &name, const QString &sql);

    // The libpq connection under an open QPSQL connection, or null.
    static PGconn *connection(const QSqlDatabase &db);
    // False when the server has closed \a connection, as a restart does. Reads
    // only what has arrived, so it costs no round trip.
    static bool isOpen(PGconn *connection);

    // Runs the statement on \a connection, preparing it there first when this
    // object has not; the rows of the result, each column as text, go to \a rows.
    bool run(PGconn *connection, const std::vector<Array> &parameters, QList<QList<QByteArray>> *rows);
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &text);

    QByteArray m_name;
    QByteArray m_sql;
    PGconn *m_preparedOn = nullptr;
    QString m_error;
};

} // namespace Ambrix

#endif
