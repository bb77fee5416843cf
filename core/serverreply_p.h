// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SERVERREPLY_P_H
#define AMBRIX_SERVERREPLY_P_H

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>

namespace Ambrix {

// What the feedback server says in its answer to a submission: the surveys
// on offer and, for a failed attempt, when it wants to be asked again. A new
// member of the answer is read here.
class ServerReply
{
public:
    // Beyond these an answer is not the list of surveys a server announces:
    // a longer body fails the attempt, further surveys are not looked at.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;
    static constexpr qsizetype maxSurveys = 100;

    // Reads the body of a successful answer; one that is no JSON object
    // counts as an empty one. Surveys past maxSurveys are dropped with a warning.
    static ServerReply fromBody(const QByteArray &body);

    // When the server's Retry-After header (seconds or an HTTP date) allows
    // the next attempt, at most a week ahead; invalid without a usable value.
    static QDateTime retryAfter(const QByteArray &header);

    // Whether the answer has the member "surveys".
    bool hasSurveys = false;
    // Its survey objects in the server's order, at most maxSurveys.
    QJsonArray surveys;
};

} // namespace Ambrix

#endif
