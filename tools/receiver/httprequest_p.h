// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_HTTPREQUEST_P_H
#define AMBRIX_HTTPREQUEST_P_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>

namespace Ambrix {

using HttpHeader = QPair<QByteArray, QByteArray>;

// One HTTP/1.x request as read from the wire.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // origin form: path and query, still percent-encoded
    QByteArray version;
    QList<HttpHeader> headers; // in order of arrival, names as sent
    QByteArray body;

    // The value of the first header named \a name (case-insensitive), or a null array.
    QByteArray header(const QByteArray &name) const;
    QByteArray path() const;
    QByteArray query() const;
};

// A small, strict request reader for a server that answers one request per
// connection: request line, header fields and a body of Content-Length bytes.
// Anything it does not understand ends the read with a 4xx or 5xx status.
class HttpRequestParser
{
public:
    enum State { Incomplete, Complete, Failed };

    static constexpr qsizetype DefaultMaxBodySize = 1024 * 1024;

    explicit HttpRequestParser(qsizetype maxBodySize = DefaultMaxBodySize);

    // Takes the next bytes of the connection. Bytes after a complete request are kept unread.
    State feed(const QByteArray &data);

    State state() const { return m_state; }
    const HttpRequest &request() const { return m_request; }
    int errorStatus() const { return m_errorStatus; }
    QByteArray errorText() const { return m_errorText; }

private:
    State fail(int status, const char *text);
    State parseHead(const QByteArray &head);

    qsizetype m_maxBodySize;
    State m_state = Incomplete;
    bool m_headDone = false;
    qsizetype m_bodyLength = 0;
    QByteArray m_buffer;
    HttpRequest m_request;
    int m_errorStatus = 0;
    QByteArray m_errorText;
};

// The standard reason phrase of \a status ("Not Found"), or "Unknown".
QByteArray httpReasonPhrase(int status);

// A complete HTTP/1.1 answer that closes the connection after it.
QByteArray httpResponse(int status, const QList<HttpHeader> &headers = {},
                        const QByteArray &body = QByteArray());

} // namespace Ambrix

#endif
