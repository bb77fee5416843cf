// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "httprequest_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QVarLengthArray>

#include <charconv>

namespace Ambrix {

namespace {

// Turns a byte stream into HTTP/1.0 and HTTP/1.1 requests, one at a time, and writes responses as
// bytes. feed() gathers input in m_buffer until the blank line that ends the head, lets
// parseHead() check and split it, then waits for the body length that was announced. Bytes past
// the body stay in m_buffer until next() resets the parser and reads them as the following
// request. A broken rule ends in fail(), which keeps a status and text and stops the parser for
// good. The small predicates decide which bytes may stand in a method, target, host or field
// value.
constexpr qsizetype maxRequestLine = 8 * 1024;
// Counts the request line, the header fields and the closing blank line together, so it also
// bounds what feed() buffers while the head is unfinished.
constexpr qsizetype maxHead = 64 * 1024;
constexpr int maxHeaderFields = 100;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// An empty text is no token, so an empty method is refused here without a separate check.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isTargetChar(char c)
{
    // Visible ASCII, without the fragment mark a client never sends.
    return c > 0x20 && c < 0x7f && c != '#';
}

// The cast matters where char is signed: a byte such as 0xE9 would be negative and fail the
// comparison with 0x20. Bytes from 0x80 up are accepted; control characters other than tab are
// not.
bool isFieldValueChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

// Strips spaces and tabs alone. QByteArray::trimmed() would also drop other white space, such as a
// form feed, which must stay so that isFieldValueChar() can refuse it. For a value of blanks,
// begin meets end and the result is empty.
QByteArrayView trimmedOws(QByteArrayView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && (value.at(begin) == ' ' || value.at(begin) == '\t'))
        ++begin;
    while (end > begin && (value.at(end - 1) == ' ' || value.at(end - 1) == '\t'))
        --end;
    return value.sliced(begin, end - begin);
}

// Only text is folded to lower case, so lowerPrefix must already be lower case or its capitals
// never match.
bool startsWithNoCase(QByteArrayView text, QByteArrayView lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (qsizetype i = 0; i < lowerPrefix.size(); ++i) {
        char c = text.at(i);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerPrefix.at(i))
            return false;
    }
    return true;
}

bool isDigits(QByteArrayView text);

// uri-host [ ":" port ]: a registered name, an IPv4 address or an IP literal.
bool isHostValue(const QByteArray &value)
{
    // For "[::1]:8080" the bracket closes at 4, "::1" is checked as the literal and ":8080" is
    // left as the port. A port may be empty after its colon. An empty value passes, so a caller
    // that needs a name must test for that itself, as the absolute form in parseHead() does.
    QByteArray host = value;
    if (host.startsWith('[')) {
        const qsizetype end = host.indexOf(']');
        if (end < 0)
            return false;
        for (char c : host.mid(1, end - 1)) {
            if (!isTokenChar(c) && c != ':' && c != '.')
                return false;
        }
        host = host.mid(end + 1);
        return host.isEmpty() || (host.startsWith(':') && (host.size() == 1 || isDigits(host.mid(1))));
    }
    // The first colon starts the port, so an IPv6 address without brackets fails: in "a:b:c" the
    // port would be "b:c", which is not digits.
    const qsizetype colon = host.indexOf(':');
    if (colon >= 0) {
        const QByteArray port = host.mid(colon + 1);
        if (!port.isEmpty() && !isDigits(port))
            return false;
        host.truncate(colon);
    }
    for (char c : std::as_const(host)) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        const bool subDelim = c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')'
            || c == '*' || c == '+' || c == ',' || c == ';' || c == '=';
        if (!unreserved && !subDelim && c != '%')
            return false;
    }
    return true;
}

// The tokens of a comma-separated field value such as Connection's, lowered.
QList<QByteArray> fieldTokens(const QByteArray &value)
{
    // "Keep-Alive, Upgrade" gives "keep-alive" and "upgrade", so callers compare with lower-case
    // names.
    QList<QByteArray> tokens;
    for (const QByteArray &part : value.split(','))
        tokens.append(part.trimmed().toLower());
    return tokens;
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

const char *reasonText(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

} // namespace

// The name matches in any case, and the first matching field wins. A null result means that the
// field is absent.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const HttpHeader &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

// Cuts at the first question mark: "/a?b=1" gives "/a" here and "b=1" from query(). Neither
// decodes percent escapes.
QByteArray HttpRequest::path() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// Without a Connection field the version decides: HTTP/1.1 stays open, HTTP/1.0 closes. With one,
// "close" wins even beside "keep-alive", and HTTP/1.0 stays open only when it asks to.
bool HttpRequest::keepAlive() const
{
    const QByteArray connection = header("Connection");
    if (connection.isNull())
        return version == "HTTP/1.1";
    const QList<QByteArray> tokens = fieldTokens(connection);
    if (tokens.contains("close"))
        return false;
    return version == "HTTP/1.1" || tokens.contains("keep-alive");
}

bool HttpRequest::expectsContinue() const
{
    // An HTTP/1.0 client cannot know the interim answer.
    return version == "HTTP/1.1" && header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

// Date, Content-Length and Connection are written here, so the same names in headers would appear
// twice. An empty date leaves its line out.
QByteArray HttpResponse::toBytes(bool keepAlive, bool headOnly, const QByteArray &date) const
{
    // Built in place: every answer passes here.
    QByteArray response;
    response.reserve(160 + body.size());
    char digits[24];
    response.append("HTTP/1.1 ");
    // to_chars() writes no terminating zero, so the length comes from the end pointer it returns.
    // The 24 bytes also hold the longest 64-bit number, which the body size below needs.
    response.append(digits, std::to_chars(digits, digits + sizeof(digits), status).ptr - digits);
    response.append(' ');
    response.append(reasonText(status));
    response.append("\r\n");
    if (!date.isEmpty()) {
        response.append("Date: ");
        response.append(date);
        response.append("\r\n");
    }
    for (const HttpHeader &field : headers) {
        response.append(field.first);
        response.append(": ");
        response.append(field.second);
        response.append("\r\n");
    }
    // The length is that of the full body even when headOnly drops it, because a HEAD answer
    // announces what GET would send.
    response.append("Content-Length: ");
    response.append(digits, std::to_chars(digits, digits + sizeof(digits), body.size()).ptr - digits);
    response.append(keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
    if (!headOnly)
        response.append(body);
    return response;
}

HttpRequestParser::HttpRequestParser(qsizetype maxBodySize)
    : m_maxBodySize(maxBodySize)
{
}

// Failed is final: feed() ignores further data and next() does nothing, since after a framing
// error nobody can tell where the next request begins. Clearing m_buffer leaves the views
// parseHead() holds dangling, so it must return at once after calling this.
HttpRequestParser::State HttpRequestParser::fail(int status, const char *text)
{
    m_state = Failed;
    m_errorStatus = status;
    m_errorText = text;
    m_buffer.clear();
    return m_state;
}

// May be called with pieces of any size, even an empty one. Each call resumes from m_headDone and
// m_started, and the result is Incomplete until the whole body has arrived.
HttpRequestParser::State HttpRequestParser::feed(const QByteArray &data)
{
    if (m_state == Complete) {
        m_buffer += data; // the next request's, taken by next()
        return m_state;
    }
    if (m_state == Failed)
        return m_state;
    m_buffer += data;

    // A lone CR is left waiting because its LF may come with the next piece. m_started is set once
    // other bytes remain, so this step does not run again for the same request.
    if (!m_headDone && !m_started) {
        // One empty line before a request is allowed, as a client may end
        // its previous body with a line break.
        if (m_buffer.startsWith("\r\n"))
            m_buffer.remove(0, 2);
        else if (m_buffer == "\r")
            return m_state;
        if (m_buffer.startsWith("\r\n"))
            return fail(400, "Malformed request line");
        m_started = !m_buffer.isEmpty();
    }

    if (!m_headDone) {
        // The search stops after the last line's CR LF, as the body may hold any bytes. Two bare
        // LFs mean a client that ends its lines without CR; the blank line awaited here would not
        // come from it, so it is refused now. Single ones are left to parseHead().
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // Only the head can hold a bare line end; the body is not searched.
        const qsizetype bareLf = QByteArrayView(m_buffer).first(end < 0 ? m_buffer.size() : end + 2).indexOf("\n\n");
        if (bareLf >= 0)
            return fail(400, "Lines must end with CR LF");
        if (end < 0) {
            // The limits are tested before the head is complete, or a client that sends no line
            // end could make m_buffer grow without bound.
            const qsizetype firstLine = m_buffer.indexOf("\r\n");
            if ((firstLine < 0 && m_buffer.size() > maxRequestLine) || firstLine > maxRequestLine)
                return fail(414, "Request line too long");
            if (m_buffer.size() > maxHead)
                return fail(431, "Request header too large");
            return m_state;
        }
        if (end + 4 > maxHead)
            return fail(431, "Request header too large");
        if (parseHead(QByteArrayView(m_buffer).first(end)) == Failed)
            return m_state;
        // The head may go only after parseHead() has returned, since its views point into
        // m_buffer. What remains starts with the body, and m_headDone keeps later calls from
        // searching it for a head.
        m_buffer.remove(0, end + 4);
        m_headDone = true;
    }

    if (m_buffer.size() < m_bodyLength)
        return m_state;
    if (m_buffer.size() == m_bodyLength) {
        // The usual case, nothing pipelined after the body: no copy.
        m_request.body = std::move(m_buffer);
        // A moved-from array has no promised content, and next() relies on m_buffer holding just
        // the bytes that follow the body.
        m_buffer = QByteArray();
    } else {
        m_request.body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
    }
    m_state = Complete;
    return m_state;
}

// Take the finished request first, as it is discarded here. Before Complete the call changes
// nothing. m_bodyLength must be reset because a request without Content-Length does not set it and
// would inherit the old one. Feeding no data parses what is already buffered, so a pipelined
// request can be Complete at once.
HttpRequestParser::State HttpRequestParser::next()
{
    if (m_state != Complete)
        return m_state;
    m_state = Incomplete;
    m_headDone = false;
    m_started = false;
    m_bodyLength = 0;
    m_request = HttpRequest();
    return feed(QByteArray());
}

// Takes the head without its closing blank line and fills m_request and m_bodyLength. Incomplete
// means the head is accepted and feed() may go on to the body.
HttpRequestParser::State HttpRequestParser::parseHead(QByteArrayView head)
{
    // Views into the head: only what the request keeps is copied.
    QVarLengthArray<QByteArrayView, 16> fields;
    qsizetype start = 0;
    // With "<=" even an empty head gives one line, so fields.front() exists. For "GET / HTTP/1.1"
    // and "Host: a", 23 bytes in all, the lines start at 0 and 16; start then becomes 25 and the
    // loop ends.
    while (start <= head.size()) {
        qsizetype next = head.indexOf("\r\n", start);
        if (next < 0)
            next = head.size();
        const QByteArrayView line = head.sliced(start, next - start);
        // A stray CR or LF inside a line is a framing error.
        if (line.contains('\r') || line.contains('\n'))
            return fail(400, "Lines must end with CR LF");
        fields.append(line);
        start = next + 2;
    }

    const QByteArrayView requestLine = fields.front();
    if (requestLine.size() > maxRequestLine)
        return fail(414, "Request line too long");
    // Exactly two spaces are allowed. In "GET /a HTTP/1.1" they stand at 3 and 6, so the target is
    // the two bytes from 4.
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0)
        return fail(400, "Malformed request line");
    m_request.method = requestLine.first(firstSpace).toByteArray();
    m_request.target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1).toByteArray();
    m_request.version = requestLine.sliced(secondSpace + 1).toByteArray();
    if (!isToken(m_request.method))
        return fail(400, "Malformed method");
    for (char c : std::as_const(m_request.target)) {
        if (!isTargetChar(c))
            return fail(400, "Malformed request target");
    }
    bool absoluteForm = false;
    if (startsWithNoCase(m_request.target, "http://") || startsWithNoCase(m_request.target, "https://")) {
        // A proxy's form: the authority stands for the Host header.
        const qsizetype authority = m_request.target.indexOf("//") + 2;
        qsizetype pathStart = m_request.target.indexOf('/', authority);
        const qsizetype queryStart = m_request.target.indexOf('?', authority);
        if (queryStart >= 0 && (pathStart < 0 || queryStart < pathStart))
            pathStart = queryStart;
        if (pathStart < 0)
            pathStart = m_request.target.size();
        m_request.host = m_request.target.mid(authority, pathStart - authority);
        if (m_request.host.isEmpty() || m_request.host.contains('@') || !isHostValue(m_request.host))
            return fail(400, "Malformed request target");
        m_request.target = m_request.target.mid(pathStart);
        if (!m_request.target.startsWith('/'))
            m_request.target.prepend('/');
        absoluteForm = true;
    } else if (!m_request.target.startsWith('/')) {
        return fail(400, "Request target must be an absolute path");
    }
    // The length is tested before at(6) and the slices, which need all eight bytes. "HTTP/2" is
    // malformed and gets 400, while "HTTP/2.0" is well formed and gets 505 below.
    if (!m_request.version.startsWith("HTTP/") || m_request.version.size() != 8
        || m_request.version.at(6) != '.' || !isDigits(QByteArrayView(m_request.version).sliced(5, 1))
        || !isDigits(QByteArrayView(m_request.version).sliced(7, 1)))
        return fail(400, "Malformed HTTP version");
    if (m_request.version != "HTTP/1.1" && m_request.version != "HTTP/1.0")
        return fail(505, "Only HTTP/1.0 and HTTP/1.1 are supported");

    // The request line is the first entry and does not count as a field.
    if (fields.size() - 1 > maxHeaderFields)
        return fail(431, "Too many header fields");
    m_request.headers.reserve(fields.size() - 1);
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArrayView field = fields.at(i);
        if (field.startsWith(' ') || field.startsWith('\t'))
            return fail(400, "Folded header lines are not accepted");
        // -1 means no colon and 0 an empty name. A space before the colon, as in "Host : a", fails
        // the token test that follows.
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0)
            return fail(400, "Malformed header field");
        const QByteArrayView name = field.first(colon);
        if (!isToken(name))
            return fail(400, "Malformed header field name");
        const QByteArrayView value = trimmedOws(field.sliced(colon + 1));
        for (char c : value) {
            if (!isFieldValueChar(c))
                return fail(400, "Malformed header field value");
        }
        m_request.headers.append({ name.toByteArray(), value.toByteArray() });
    }

    // Framing and host are judged after the fields have been split. In absolute form the Host
    // field is still checked and counted, but the target's authority stays in m_request.host.
    int hosts = 0;
    QByteArray contentLength;
    bool haveLength = false;
    for (const HttpHeader &field : std::as_const(m_request.headers)) {
        if (field.first.compare("Host", Qt::CaseInsensitive) == 0) {
            ++hosts;
            if (!isHostValue(field.second))
                return fail(400, "Malformed Host header");
            if (!absoluteForm)
                m_request.host = field.second;
        } else if (field.first.compare("Expect", Qt::CaseInsensitive) == 0) {
            if (field.second.compare("100-continue", Qt::CaseInsensitive) != 0)
                return fail(417, "Only 100-continue is understood in Expect");
        } else if (field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            return fail(501, "Transfer-Encoding is not supported; send Content-Length");
        } else if (field.first.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // A repeated length must agree, or the framing is ambiguous.
            if (haveLength && field.second != contentLength)
                return fail(400, "Conflicting Content-Length");
            // Repeats are compared as text, so "5" twice is accepted while "5" and "05" conflict.
            contentLength = field.second;
            haveLength = true;
        }
    }
    // HTTP/1.1 needs one Host field, even beside an absolute target. HTTP/1.0 may leave it out but
    // not repeat it.
    if (m_request.version == "HTTP/1.1" && hosts != 1)
        return fail(400, "Exactly one Host header is required");
    if (hosts > 1)
        return fail(400, "Exactly one Host header is required");

    if (haveLength) {
        // Eighteen digits stay below the 64-bit limit of about 9.2e18, so toLongLong() cannot
        // overflow. The size limit is applied before any body is awaited, and as it is a
        // qsizetype, the cast below loses nothing.
        if (!isDigits(contentLength) || contentLength.size() > 18)
            return fail(400, "Malformed Content-Length");
        const qint64 length = contentLength.toLongLong();
        if (length > m_maxBodySize)
            return fail(413, "Request body too large");
        // Other methods without a length keep m_bodyLength at 0 and complete with an empty body.
        m_bodyLength = qsizetype(length);
    } else if (m_request.method == "POST" || m_request.method == "PUT"
               || m_request.method == "PATCH") {
        return fail(411, "Content-Length is required");
    }
    return Incomplete;
}

QByteArray httpReasonPhrase(int status)
{
    return reasonText(status);
}

QByteArray httpResponse(int status, const QList<HttpHeader> &headers, const QByteArray &body)
{
    return HttpResponse{ status, headers, body }.toBytes();
}

QByteArray httpDateNow()
{
    // Formatted once a second per thread: every answer carries it.
    thread_local qint64 second = -1;
    // The cached text is reused until the second changes; -1 matches no current time, so the first
    // call formats it. The C locale keeps day and month names English whatever the system's
    // language, and the quoted GMT is literal text that holds because the time is taken in UTC.
    thread_local QByteArray text;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (now.toSecsSinceEpoch() != second) {
        second = now.toSecsSinceEpoch();
        text = QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
    }
    return text;
}

} // namespace Ambrix
