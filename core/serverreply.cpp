// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "serverreply_p.h"

#include "httpdate_p.h"
#include "logging_p.h"
#include "submissionprotocol_p.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace Ambrix {

namespace {

// However long a server asks us to wait, a week later it is asked again.
constexpr qint64 maxRetryAfterSeconds = 7 * 24 * 3600;

} // namespace

ServerReply ServerReply::fromBody(const QByteArray &body)
{
    ServerReply reply;
    // Malformed JSON gives a null document, whose object() is empty, so it takes the same early
    // return as an answer without surveys.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const auto surveys = answer.constFind(SubmissionProtocol::surveysMember);
    if (surveys == answer.constEnd())
        return reply;
    reply.hasSurveys = true;
    // A member that is not an array becomes an empty list here, while hasSurveys stays true.
    const QJsonArray all = surveys->toArray();
    if (all.size() <= maxSurveys) {
        reply.surveys = all;
        return reply;
    }
    for (qsizetype i = 0; i < maxSurveys; ++i)
        reply.surveys.append(all.at(i));
    qCWarning(lcAmbrix) << "The server offered" << all.size() << "surveys; only the first" << maxSurveys
                        << "are looked at";
    return reply;
}

QDateTime ServerReply::retryAfter(const QByteArray &header)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return QDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime time;
    if (std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most nine digits always fit. A longer number is not converted, because toLongLong()
        // gives 0 on overflow and the longest wait would become none. 999999999 is converted and
        // then cut to 604800 by the std::min below.
        const qint64 seconds = value.size() > 9 ? maxRetryAfterSeconds : value.toLongLong();
        time = now.addSecs(std::min(seconds, maxRetryAfterSeconds));
    } else {
        time = parseHttpDate(value);
    }
    // "0" gives exactly now, so it counts as no usable value, like a date in the past.
    if (!time.isValid() || time <= now)
        return QDateTime();
    // The seconds are already limited; this limits an HTTP date as well.
    return std::min(time, now.addSecs(maxRetryAfterSeconds));
}

} // namespace Ambrix
