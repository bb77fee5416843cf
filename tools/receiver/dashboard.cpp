// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "dashboard.h"

#include "displaytext.h"
#include "submissionstore.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>
#include <QtNetwork/QHostAddress>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <limits>

namespace Ambrix {

namespace {

constexpr int defaultPageSize = 25;
constexpr int maxPageSize = 200;
constexpr qsizetype maxPageBytes = 4 * 1024 * 1024;
const QByteArray sessionCookie = "ambrix-dashboard";

// Sent with every dashboard answer: the page runs only its own files and
// talks only to this server, whatever a payload holds.
QList<HttpHeader> protectiveHeaders()
{
    return {
        { "Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
          "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'" },
        { "X-Content-Type-Options", "nosniff" },
        { "Referrer-Policy", "no-referrer" },
        { "Cache-Control", "no-store" },
    };
}

HttpResponse answerWith(int status, const QByteArray &contentType, const QByteArray &body,
                        const QList<HttpHeader> &extraHeaders = {})
{
    QList<HttpHeader> headers{ { "Content-Type", contentType } };
    headers += protectiveHeaders();
    headers += extraHeaders;
    return { status, headers, body };
}

HttpResponse jsonAnswer(const QJsonObject &object)
{
    return answerWith(200, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpResponse jsonError(int status, const QString &text, const QList<HttpHeader> &extraHeaders = {})
{
    const QJsonObject error{ { QStringLiteral("error"), text } };
    return answerWith(status, "application/json", QJsonDocument(error).toJson(QJsonDocument::Compact),
                      extraHeaders);
}

// Compares without an early exit, so the time taken does not tell how much of a guess was right.
bool sameSecret(const QByteArray &given, const QByteArray &expected)
{
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

QString utf8(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    *ok = !decoder.hasError();
    return text;
}

// The query's parameters, percent-decoded; false when one is repeated.
bool parseQuery(const QByteArray &query, QHash<QByteArray, QByteArray> *parameters)
{
    for (const QByteArray &item : query.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(equals < 0 ? item : item.left(equals));
        const QByteArray value = equals < 0 ? QByteArray("") : QByteArray::fromPercentEncoding(item.mid(equals + 1));
        if (parameters->contains(name))
            return false;
        parameters->insert(name, value);
    }
    return true;
}

// A whole number from \a minimum to \a maximum written in plain digits.
bool readNumber(const QByteArray &text, qint64 minimum, qint64 maximum, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return *value >= minimum && *value <= maximum;
}

// A query on the store's table, its names filled in from the store's schema.
QString onStore(const char *text)
{
    using namespace SubmissionSchema;
    QString sql = QString::fromLatin1(text);
    sql.replace(QLatin1String("{table}"), QLatin1String(table));
    sql.replace(QLatin1String("{id}"), QLatin1String(idColumn));
    sql.replace(QLatin1String("{product}"), QLatin1String(productColumn));
    sql.replace(QLatin1String("{received}"), QLatin1String(receivedColumn));
    sql.replace(QLatin1String("{payload}"), QLatin1String(payloadColumn));
    sql.replace(QLatin1String("{totals}"), QLatin1String(totalsTable));
    sql.replace(QLatin1String("{counts}"), QLatin1String(countsTable));
    return sql;
}

// Whether \a host (a Host header: name or address, maybe with a port) names
// this machine's loopback interface.
bool isLoopbackHost(const QByteArray &host)
{
    QByteArray name = host.trimmed();
    if (name.startsWith('[')) {
        const qsizetype end = name.indexOf(']');
        if (end < 0)
            return false;
        name = name.mid(1, end - 1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        name = name.left(colon);
    }
    if (name.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(QString::fromLatin1(name)) && address.isLoopback();
}

QDateTime receivedTime(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/ambrix-dashboard/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray content = file.readAll();
    // One list of the characters shown as escapes, for the page and --list.
    QByteArray characters = hiddenCharacterClass();
    characters.replace("\\", "\\\\");
    return content.replace("@HIDDEN_CHARACTERS@", characters);
}

struct Asset
{
    const char *path;
    const char *file;
    const char *contentType;
};

const Asset assets[] = {
    { "/", "index.html", "text/html; charset=utf-8" },
    { "/assets/dashboard.css", "dashboard.css", "text/css; charset=utf-8" },
    { "/assets/dashboard.js", "dashboard.js", "text/javascript; charset=utf-8" },
    { "/assets/chart.min.js", "chart.min.js", "text/javascript; charset=utf-8" },
};

} // namespace

/*!
    \class Ambrix::Dashboard
    \brief Answers the receiver's read-only dashboard page and its JSON API.

    The API reads the database for every request; summaries are kept per
    product, and only the submissions stored since the last request are read
    for them. Every answer carries a strict Content-Security-Policy.
*/

/*!
    Creates the dashboard over \a database, which must stay open for as long
    as the dashboard answers, with the access rules in \a options.
*/
Dashboard::Dashboard(const QSqlDatabase &database, const DashboardOptions &options)
    : m_database(database)
    , m_options(options)
{
    // Derived from the token, so every receiver behind one proxy takes the
    // same cookie, and the browser never holds the token itself.
    if (!m_options.token.isEmpty()) {
        m_session = QMessageAuthenticationCode::hash("ambrix-dashboard-session", m_options.token,
                                                     QCryptographicHash::Sha256)
                        .toHex();
    }
}

/*!
    Destroys the dashboard; the database connection stays open.
*/
Dashboard::~Dashboard() = default;

/*!
    Returns whether \a path (still percent-encoded) is one of the dashboard's:
    the page at "/", its files under "/assets/" and the API under "/api/".
*/
bool Dashboard::handles(const QByteArray &path)
{
    return path == "/" || path.startsWith("/assets/") || path.startsWith("/api/");
}

/*!
    Returns the complete HTTP answer to \a request, a request for one of the
    paths that handles() accepts; \a surveys is what the receiver announces now.
    Refused requests get a 4xx status and a JSON object whose "error" member
    says why.
*/
HttpResponse Dashboard::answer(const HttpRequest &request, const QJsonArray &surveys)
{
    if (!m_options.enabled) {
        return jsonError(403, QStringLiteral("The dashboard answers only on a loopback address "
                                             "unless the receiver was given a dashboard token"));
    }

    // Without a token a web page elsewhere could reach a loopback dashboard
    // through a name of its own that resolves to 127.0.0.1; such requests
    // name that other host.
    if (m_options.token.isEmpty() && !isLoopbackHost(request.host)) {
        return jsonError(403, QStringLiteral("Without a dashboard token the dashboard answers only "
                                             "requests for a loopback address"));
    }

    QHash<QByteArray, QByteArray> query;
    const bool queryParsed = parseQuery(request.query(), &query);
    const Credential credential = credentialOf(request, query.value("token"));
    if (credential == Credential::None || credential == Credential::Invalid) {
        return jsonError(401, QStringLiteral("A valid dashboard token is required"),
                         { { "WWW-Authenticate", "Bearer realm=\"ambrix-receiver\"" } });
    }
    if (request.method != "GET")
        return jsonError(405, QStringLiteral("The dashboard answers only GET"), { { "Allow", "GET" } });

    const QByteArray path = request.path();
    for (const Asset &asset : assets) {
        if (path != asset.path)
            continue;
        QList<HttpHeader> headers;
        // Opened with the token, the page's own requests carry this cookie
        // instead, so the token can leave the address bar.
        if (credential == Credential::Token && !m_options.token.isEmpty() && path == "/") {
            QByteArray cookie = sessionCookie + '=' + m_session + "; Path=/; HttpOnly; SameSite=Strict";
            // Behind a TLS proxy the browser must never send it in the clear.
            if (m_options.secureCookie
                || request.header("X-Forwarded-Proto").trimmed().compare("https", Qt::CaseInsensitive) == 0)
                cookie += "; Secure";
            headers.append({ "Set-Cookie", cookie });
        }
        return answerWith(200, asset.contentType, resource(QLatin1String(asset.file)), headers);
    }
    if (!path.startsWith("/api/"))
        return jsonError(404, QStringLiteral("No such dashboard address"));

    if (!queryParsed)
        return jsonError(400, QStringLiteral("A query parameter is given twice"));
    const QList<QByteArray> segments = path.mid(5).split('/');
    const QByteArray resourceName = segments.size() == 3 ? segments.at(2) : QByteArray();
    const QSet<QByteArray> known = resourceName == "submissions"
        ? QSet<QByteArray>{ "token", "limit", "before" }
        : QSet<QByteArray>{ "token" };
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (!known.contains(it.key()))
            return jsonError(400, QStringLiteral("Unknown query parameter"));
    }

    if (segments == QList<QByteArray>{ "products" })
        return answerProducts();
    if (segments == QList<QByteArray>{ "surveys" })
        return jsonAnswer(QJsonObject{ { QStringLiteral("surveys"), surveys } });
    if (segments.size() != 3 || segments.at(0) != "products" || segments.at(1).isEmpty()
        || (resourceName != "submissions" && resourceName != "summary")) {
        return jsonError(404, QStringLiteral("No such dashboard address"));
    }
    bool ok = false;
    const QString productId = utf8(QByteArray::fromPercentEncoding(segments.at(1)), &ok);
    if (!ok)
        return jsonError(400, QStringLiteral("The product identifier is not UTF-8"));
    if (resourceName == "submissions")
        return answerSubmissions(productId, query);
    return answerSummary(productId);
}

Dashboard::Credential Dashboard::credentialOf(const HttpRequest &request, const QByteArray &queryToken) const
{
    if (m_options.token.isEmpty())
        return Credential::Token;

    const QByteArray authorization = request.header("Authorization").trimmed();
    if (!authorization.isNull()) {
        const qsizetype space = authorization.indexOf(' ');
        if (space < 0 || authorization.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
            return Credential::Invalid;
        return sameSecret(authorization.mid(space + 1).trimmed(), m_options.token) ? Credential::Token
                                                                                   : Credential::Invalid;
    }
    if (!queryToken.isNull())
        return sameSecret(queryToken, m_options.token) ? Credential::Token : Credential::Invalid;

    for (const HttpHeader &field : request.headers) {
        if (field.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : field.second.split(';')) {
            const QByteArray cookie = pair.trimmed();
            if (cookie.startsWith(sessionCookie + '='))
                return sameSecret(cookie.mid(sessionCookie.size() + 1), m_session) ? Credential::Session
                                                                                  : Credential::Invalid;
        }
    }
    return Credential::None;
}

HttpResponse Dashboard::answerProducts()
{
    // From the totals every commit keeps, so a poll costs one row per product.
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(onStore("SELECT {product}, submissions, latest, last_received FROM {totals}")))
        return databaseFailure(query.lastError().text());
    // Sorted here, not by the database's collation, so both backends agree.
    QMap<QString, QJsonObject> sorted;
    while (query.next()) {
        if (query.value(1).toLongLong() < m_options.minimumCount)
            continue;
        sorted.insert(query.value(0).toString(), QJsonObject{
            { QStringLiteral("id"), query.value(0).toString() },
            { QStringLiteral("submissions"), query.value(1).toLongLong() },
            { QStringLiteral("latest"), query.value(2).toLongLong() },
            { QStringLiteral("lastReceived"), timeText(receivedTime(query.value(3))) },
        });
    }
    QJsonArray products;
    for (const QJsonObject &product : std::as_const(sorted))
        products.append(product);
    return jsonAnswer(QJsonObject{ { QStringLiteral("products"), products } });
}

HttpResponse Dashboard::answerSubmissions(const QString &productId, const QHash<QByteArray, QByteArray> &parameters)
{
    qint64 limit = defaultPageSize;
    if (parameters.contains("limit") && !readNumber(parameters.value("limit"), 1, maxPageSize, &limit))
        return jsonError(400, QStringLiteral("limit must be a whole number from 1 to %1").arg(maxPageSize));
    qint64 before = 0;
    if (parameters.contains("before")
        && !readNumber(parameters.value("before"), 1, std::numeric_limits<qint64>::max(), &before))
        return jsonError(400, QStringLiteral("before must be the id of a submission, a whole number above 0"));

    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    query.prepare(before > 0 ? onStore("SELECT {id}, {received}, {payload} FROM {table} "
                                       "WHERE {product} = ? AND {id} < ? ORDER BY {id} DESC LIMIT ?")
                             : onStore("SELECT {id}, {received}, {payload} FROM {table} "
                                       "WHERE {product} = ? ORDER BY {id} DESC LIMIT ?"));
    query.addBindValue(productId);
    if (before > 0)
        query.addBindValue(before);
    query.addBindValue(limit + 1); // one more tells whether there is a next page
    if (!query.exec())
        return databaseFailure(query.lastError().text());

    // Written by hand: each payload goes out as the bytes that were sent,
    // once as JSON and once as text to show, and a page stops at a bound of
    // bytes, so a few large payloads cannot make an answer of any size.
    QByteArray submissions;
    qsizetype rows = 0;
    qint64 lastId = 0;
    QByteArray next = "null";
    while (query.next()) {
        if (rows == limit || (rows > 0 && submissions.size() > maxPageBytes)) {
            next = QByteArray::number(lastId);
            break;
        }
        lastId = query.value(0).toLongLong();
        const QByteArray payload = query.value(2).toByteArray();
        const QJsonObject head{
            { QStringLiteral("id"), lastId },
            { QStringLiteral("received"), timeText(receivedTime(query.value(1))) },
            { QStringLiteral("mode"), DashboardSummary::modeReached(QJsonDocument::fromJson(payload).object()) },
            { QStringLiteral("text"), QString::fromUtf8(payload) },
        };
        QByteArray entry = QJsonDocument(head).toJson(QJsonDocument::Compact);
        entry.chop(1);
        submissions += (rows ? "," : "") + entry + ",\"payload\":" + payload + '}';
        ++rows;
    }
    if (rows == 0) {
        // An empty page past the oldest submission, or a product never seen?
        QSqlQuery exists(m_database);
        exists.prepare(onStore("SELECT 1 FROM {table} WHERE {product} = ? LIMIT 1"));
        exists.addBindValue(productId);
        if (!exists.exec())
            return databaseFailure(exists.lastError().text());
        if (!exists.next())
            return jsonError(404, QStringLiteral("No submissions of this product"));
    }
    QByteArray product = QJsonDocument(QJsonObject{ { QStringLiteral("product"), productId } }).toJson(QJsonDocument::Compact);
    product.chop(1);
    return answerWith(200, "application/json",
                      product + ",\"submissions\":[" + submissions + "],\"next\":" + next + '}');
}

HttpResponse Dashboard::answerSummary(const QString &productId)
{
    // The counts are kept by every commit of every receiver on the database,
    // so this reads a few rows however many submissions there are.
    QSqlQuery totals(m_database);
    totals.prepare(onStore("SELECT submissions, first_received, last_received FROM {totals} WHERE {product} = ?"));
    totals.addBindValue(productId);
    if (!totals.exec())
        return databaseFailure(totals.lastError().text());
    if (!totals.next() || totals.value(0).toLongLong() < m_options.minimumCount)
        return jsonError(404, QStringLiteral("No submissions of this product"));
    DashboardSummary summary;
    summary.setTotals(totals.value(0).toLongLong(), receivedTime(totals.value(1)), receivedTime(totals.value(2)));
    totals.finish();

    QSqlQuery counts(m_database);
    counts.setForwardOnly(true);
    counts.prepare(onStore("SELECT facet, value, occurrences FROM {counts} WHERE {product} = ?"));
    counts.addBindValue(productId);
    if (!counts.exec())
        return databaseFailure(counts.lastError().text());
    while (counts.next())
        summary.addCount(counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toLongLong());
    QJsonObject answer = summary.toJson(m_options.minimumCount);
    answer.insert(QStringLiteral("product"), productId);
    return jsonAnswer(answer);
}

HttpResponse Dashboard::databaseFailure(const QString &what)
{
    QTextStream(stderr) << "ambrix-receiver: the dashboard cannot read the database: " << what << Qt::endl;
    return jsonError(500, QStringLiteral("The database cannot be read"));
}

} // namespace Ambrix
