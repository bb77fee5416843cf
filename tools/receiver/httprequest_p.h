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
    QByteArray host; // from an absolute-form target, else the Host header
    QList<HttpHeader> headers; // in order of arrival, names as sent
    QByteArray body;

    // The value of the first header named \a name (case-insensitive), or a null array.
    QByteArray header(const QByteArray &name) const;
    QByteArray path() const;
    QByteArray query() const;
    // Whether the client keeps the connection open after the answer.
    bool keepAlive() const;
    bool expectsContinue() const;
};

// One answer, written out by the connection that knows how it goes on.
struct HttpResponse
{
    int status = 200;
    QList<HttpHeader> headers;
    QByteArray body;

    // The answer on the wire; \a headOnly leaves the body out but keeps its length.
    QByteArray toBytes(bool keepAlive = false, bool headOnly = false,
                       const QByteArray &date = QByteArray()) const;
};

// A small, strict request reader: request line, header fields and a body of
// Content-Length bytes. Anything it does not understand ends the read with a
// 4xx or 5xx status.
class HttpRequestParser
{
public:
    enum State { Incomplete, Complete, Failed };

    static constexpr qsizetype DefaultMaxBodySize = 1024 * 1024;

    explicit HttpRequestParser(qsizetype maxBodySize = DefaultMaxBodySize);

    // Takes the next bytes of the connection. Bytes after a complete request,
    // also those fed while it is complete, are kept unread for next().
    State feed(const QByteArray &data);

    // Starts on the next request of the connection with the bytes kept after this one.
    State next();

    State state() const { return m_state; }
    // True once the header fields of the request are read, before its body.
    bool headDone() const { return m_headDone; }
    // True once a byte of a request has arrived.
    bool started() const { return m_started || m_headDone; }
    const HttpRequest &request() const { return m_request; }
    // Bytes kept unread after the complete request.
    qsizetype buffered() const { return m_buffer.size(); }
    int errorStatus() const { return m_errorStatus; }
    QByteArray errorText() const { return m_errorText; }

private:
    State fail(int status, const char *text);
    State parseHead(QByteArrayView head);

    qsizetype m_maxBodySize;
    State m_state = Incomplete;
    bool m_headDone = false;
    bool m_started = false; // a byte of the request line has arrived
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

// The current time as an HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDateNow();

} // namespace Ambrix

#endif
