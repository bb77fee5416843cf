// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "postgresqlstatement.h"

#include <QtCore/QVariant>
#include <QtCore/QtEndian>
#include <QtSql/QSqlDriver>

#include <libpq-fe.h>

#include <memory>

#include <poll.h>

namespace Ambrix {

namespace {

// The element types' object ids, fixed in PostgreSQL's catalogue.
constexpr quint32 textOid = 25;
constexpr quint32 byteaOid = 17;
constexpr quint32 bigIntOid = 20;
constexpr quint32 varBitOid = 1562;

void appendInt32(QByteArray *data, qint32 value)
{
    const qint32 big = qToBigEndian(value);
    data->append(reinterpret_cast<const char *>(&big), sizeof big);
}

struct ResultDeleter
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

} // namespace

/*!
    \class Ambrix::PostgreSqlStatement::Array
    An array parameter in PostgreSQL's binary form: one dimension, elements of
    one type, NULL elements allowed.
*/

/*!
    Appends \a value, UTF-8 text or bytes; a null \a value appends NULL.
*/
void PostgreSqlStatement::Array::append(const QByteArray &value)
{
    ++m_count;
    if (value.isNull()) {
        m_hasNull = true;
        appendInt32(&m_elements, -1);
        return;
    }
    appendInt32(&m_elements, qint32(value.size()));
    m_elements.append(value);
}

/*!
    Appends the 64-bit integer \a value.
*/
void PostgreSqlStatement::Array::append(qint64 value)
{
    ++m_count;
    appendInt32(&m_elements, sizeof value);
    const qint64 big = qToBigEndian(value);
    m_elements.append(reinterpret_cast<const char *>(&big), sizeof big);
}

/*!
    Appends the bit string \a bits, its first bit the leftmost.
*/
void PostgreSqlStatement::Array::append(const QBitArray &bits)
{
    ++m_count;
    const qsizetype bytes = (bits.size() + 7) / 8;
    appendInt32(&m_elements, qint32(4 + bytes));
    appendInt32(&m_elements, qint32(bits.size()));
    const qsizetype at = m_elements.size();
    m_elements.append(bytes, '\0');
    for (qsizetype i = 0; i < bits.size(); ++i) {
        if (bits.testBit(i))
            m_elements[at + i / 8] = char(uchar(m_elements.at(at + i / 8)) | (0x80 >> (i % 8)));
    }
}

/*!
    Returns the array as the server reads a binary parameter.
*/
QByteArray PostgreSqlStatement::Array::data() const
{
    QByteArray data;
    data.reserve(20 + m_elements.size());
    appendInt32(&data, m_count > 0 ? 1 : 0);
    appendInt32(&data, m_hasNull ? 1 : 0);
    const quint32 oids[] = { textOid, byteaOid, bigIntOid, varBitOid };
    appendInt32(&data, qint32(oids[m_type]));
    if (m_count > 0) {
        appendInt32(&data, qint32(m_count));
        appendInt32(&data, 1); // the lower bound
    }
    return data + m_elements;
}

/*!
    \class Ambrix::PostgreSqlStatement
    A statement named \a name with the text \a sql, prepared once on each
    connection it runs on. Used on one thread.
*/
PostgreSqlStatement::PostgreSqlStatement(const QByteArray &name, const QString &sql)
    : m_name(name)
    , m_sql(sql.toUtf8())
{
}

/*!
    Returns the libpq connection that the QPSQL connection \a db holds, or
    null when it is not open or not PostgreSQL's.
*/
PGconn *PostgreSqlStatement::connection(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type after the struct that libpq's typedef stands for.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

/*!
    Returns false when \a connection is broken or the server has closed it
    since it was last used. Nothing is sent, so a false answer means that no
    statement was lost.
*/
bool PostgreSqlStatement::isOpen(PGconn *connection)
{
    // A server that stops sends an idle connection its reason, then closes
    // it: libpq sees the close only once the reason is read and parsed.
    for (;;) {
        if (!connection || PQstatus(connection) != CONNECTION_OK)
            return false;
        pollfd socket = { PQsocket(connection), POLLIN, 0 };
        if (::poll(&socket, 1, 0) <= 0)
            return true;
        if (!PQconsumeInput(connection))
            return false;
        PQisBusy(connection);
    }
}

bool PostgreSqlStatement::fail(const QString &text)
{
    m_error = text.trimmed();
    return false;
}

/*!
    Runs the statement with \a parameters on \a connection, preparing it first
    when it was not prepared there, and fills \a rows with its result. Returns
    false with errorString() set when the server refuses it or the connection
    fails; a statement that fails is not committed.
*/
bool PostgreSqlStatement::run(PGconn *connection, const std::vector<Array> &parameters,
                              QList<QList<QByteArray>> *rows)
{
    if (m_preparedOn != connection) {
        const Result prepared(PQprepare(connection, m_name.constData(), m_sql.constData(), int(parameters.size()), nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            return fail(QString::fromUtf8(PQerrorMessage(connection)));
        m_preparedOn = connection;
    }
    std::vector<QByteArray> data;
    std::vector<const char *> values;
    std::vector<int> lengths;
    const std::vector<int> formats(parameters.size(), 1);
    data.reserve(parameters.size());
    for (const Array &array : parameters) {
        data.push_back(array.data());
        values.push_back(data.back().constData());
        lengths.push_back(int(data.back().size()));
    }
    const Result result(PQexecPrepared(connection, m_name.constData(), int(parameters.size()), values.data(),
                                       lengths.data(), formats.data(), 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        return fail(QString::fromUtf8(PQerrorMessage(connection)));
    rows->clear();
    const int columns = PQnfields(result.get());
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        QList<QByteArray> values;
        for (int column = 0; column < columns; ++column)
            values.append(PQgetisnull(result.get(), row, column)
                              ? QByteArray()
                              : QByteArray(PQgetvalue(result.get(), row, column),
                                           PQgetlength(result.get(), row, column)));
        rows->append(values);
    }
    return true;
}

} // namespace Ambrix
