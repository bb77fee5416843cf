// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_DASHBOARD_H
#define AMBRIX_RECEIVER_DASHBOARD_H

#include "dashboardsummary.h"
#include "httprequest_p.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtSql/QSqlDatabase>

namespace Ambrix {

struct DashboardOptions
{
    bool enabled = false; // on a loopback address, or with a token
    QByteArray token;     // when set, every request must carry it
    bool secureCookie = false; // the page is reached through TLS
    qint64 minimumCount = 1;   // counts below it are not shown
};

// The read-only dashboard: its page and the JSON API the page reads.
class Dashboard
{
public:
    Dashboard(const QSqlDatabase &database, const DashboardOptions &options);
    ~Dashboard();
    Dashboard(const Dashboard &) = delete;
    Dashboard &operator=(const Dashboard &) = delete;

    static bool handles(const QByteArray &path);
    HttpResponse answer(const HttpRequest &request, const QJsonArray &surveys);

private:
    enum class Credential { None, Token, Session, Invalid };
    Credential credentialOf(const HttpRequest &request, const QByteArray &queryToken) const;

    HttpResponse answerProducts();
    HttpResponse answerSubmissions(const QString &productId, const QHash<QByteArray, QByteArray> &query);
    HttpResponse answerSummary(const QString &productId);
    HttpResponse databaseFailure(const QString &what);

    QSqlDatabase m_database;
    DashboardOptions m_options;
    QByteArray m_session; // the cookie that stands for the token once the page is open
};

} // namespace Ambrix

#endif
