/*
 * Turns the byte stream of a ByteSource into HttpResponse objects through one buffer and a read
 * position that the line and body readers share. Control runs from the status line through the
 * header lines to the body, whose end is found by chunk sizes, by a declared length or by the
 * close of the connection. An answer that is not accepted is drained leniently: a time-out, an
 * early close or an oversized body cuts it short and marks it truncated, where an accepted answer
 * would throw. The truncation mark also decides whether the connection may serve another request.
 */
#include "check/HttpResponse.h"

#include "config/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace briefwart::check {

namespace {

// True when the comma-separated list names token (without regard to case).
bool listHas(std::string_view list, std::string_view token)
{
    // For "keep-alive, close" the first pass compares "keep-alive", the second "close" after its
    // blank is trimmed. Without a comma, find gives npos, so substr takes the whole rest and the
    // loop stops after it.
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (config::equalsNoCase(config::trimBlanks(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

[[noreturn]] void fail(const char* message) { throw HttpError(message); }

} // namespace

// A Location header makes even a 200 count as refused, which gives its body the shorter handling
// in read() and rules out reuse of the connection.
bool HttpResponse::accepted() const { return status >= 200 && status <= 299 && !has("Location"); }

std::vector<std::string> HttpResponse::values(std::string_view name) const
{
    std::vector<std::string> result;
    for (const auto& [key, value] : headers)
        if (config::equalsNoCase(key, name))
            result.push_back(value);
    return result;
}

bool HttpResponse::has(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return config::equalsNoCase(h.first, name); });
}

ResponseReader::ResponseReader(ByteSource& source, const ResponseLimits& limits)
    : m_source(source)
    , m_limits(limits)
{
}

// False means the end of the connection, or a time-out when that is tolerated. The erase shifts
// the buffered bytes, so positions and views taken before a call are void after it, and callers
// must start again from m_pos.
bool ResponseReader::fill(int timeoutMs, bool tolerateTimeout)
{
    // Drop what has been read, so that the buffer never holds more than one unfinished line or piece
    // beside the bytes of this read, however much the server sends.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    char chunk[16384];
    const long n = m_source.read(chunk, sizeof chunk, timeoutMs);
    if (n < 0) {
        if (tolerateTimeout)
            return false;
        // Set before the throw, so that the caller can tell a time-out from other HttpErrors,
        // which share the type.
        m_timedOut = true;
        fail("Zeitüberschreitung beim Lesen der Antwort");
    }
    if (n == 0)
        return false;
    m_receivedAny = true;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string ResponseReader::readLine()
{
    for (;;) {
        const auto nl = m_buffer.find('\n', m_pos);
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(m_pos, nl - m_pos);
            m_pos = nl + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > m_limits.maxLineLength)
                fail("Zeile der Antwort zu lang");
            return line;
        }
        // The line end may still be on its way: allow the carriage return beyond the limit.
        if (m_buffer.size() - m_pos > m_limits.maxLineLength + 1)
            fail("Zeile der Antwort zu lang");
        if (!fill(m_limits.readTimeoutMs))
            fail("Verbindung vom Server geschlossen");
    }
}

// The counters run on from the head into the trailer of a chunked body; readHead() is what sets
// them back to zero.
void ResponseReader::countHeaderLine(std::size_t length)
{
    ++m_headerLines;
    m_headerBytes += length;
    if (m_headerLines > m_limits.maxHeaderLines || m_headerBytes > m_limits.maxHeaderBytes)
        fail("Zu viele Kopfzeilen in der Antwort");
}

void ResponseReader::readHeaders(HttpResponse& response)
{
    for (;;) {
        std::string line = readLine();
        if (line.empty())
            return;
        countHeaderLine(line.size());
        if ((line.front() == ' ' || line.front() == '\t') && !response.headers.empty()) {
            // A folded continuation of the previous header line.
            auto& value = response.headers.back().second;
            value += ' ';
            value += config::trimBlanks(line);
            // Each folded line passes the length check in readLine() alone, but many of them could
            // add up, so the joined value is held to the same limit.
            if (value.size() > m_limits.maxLineLength)
                fail("Zeile der Antwort zu lang");
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            fail("Ungültige Kopfzeile in der Antwort");
        response.headers.emplace_back(
            std::string(config::trimBlanks(std::string_view(line).substr(0, colon))),
            std::string(config::trimBlanks(std::string_view(line).substr(colon + 1))));
    }
}

HttpResponse ResponseReader::readHead()
{
    m_headerLines = 0;
    m_headerBytes = 0;
    for (int interim = 0;; ++interim) {
        // With a limit of 2, two interim answers are skipped and a third answer is still read; if
        // that is interim too, the next pass fails.
        if (interim > m_limits.maxInterimAnswers)
            fail("Zu viele Zwischenantworten vom Server");
        HttpResponse response;
        response.statusLine = readLine();
        std::string_view line = response.statusLine;
        // "HTTP/x.y" then a three-digit status, then an optional reason.
        if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || line[8] != ' ')
            fail("Ungültige Statuszeile in der Antwort");
        const std::string_view code = line.substr(9, 3);
        if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            (line.size() > 12 && line[12] != ' '))
            fail("Ungültige Statuszeile in der Antwort");
        response.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        readHeaders(response);
        // Status 101 is returned as final, since after it the connection no longer carries HTTP
        // answers.
        if (response.status >= 100 && response.status <= 199 && response.status != 101)
            continue;
        return response;
    }
}

HttpResponse ResponseReader::read()
{
    m_bodyTruncated = false;
    HttpResponse response = readHead();
    const bool http10 = std::string_view(response.statusLine).substr(0, 8) == "HTTP/1.0";
    const bool refused = !response.accepted();
    readBody(response, refused);

    bool close = false;
    for (const auto& v : response.values("Connection"))
        close = close || listHas(v, "close");
    bool keepAlive = false;
    for (const auto& v : response.values("Connection"))
        keepAlive = keepAlive || listHas(v, "keep-alive");
    // An HTTP/1.0 server keeps the connection only when it says so.
    response.reusable = !refused && !close && !m_bodyTruncated && (!http10 || keepAlive);
    return response;
}

void ResponseReader::readBody(HttpResponse& response, bool refused)
{
    const int timeoutMs = refused ? m_limits.refusedBodyTimeoutMs : m_limits.readTimeoutMs;
    // These answers have no body whatever their headers say; waiting for one would block until the
    // time-out.
    if (response.status == 204 || response.status == 304 || response.status == 101)
        return;
    // Chunked coding is looked for before Content-Length and wins when both are present.
    for (const auto& v : response.values("Transfer-Encoding")) {
        if (listHas(v, "chunked")) {
            readChunked(response, timeoutMs, refused);
            return;
        }
    }
    const auto lengths = response.values("Content-Length");
    if (!lengths.empty()) {
        std::size_t length = 0;
        for (const auto& text : lengths) {
            std::size_t value = 0;
            const auto t = config::trimBlanks(text);
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
            // The whole text must be a number that fits: "12x", "-1", an empty value and an
            // overflowing one all fail, for refused answers too.
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                fail("Ungültige Längenangabe in der Antwort");
            // Repeated headers must agree: 5 and 5 pass, 5 and 6 fail. The first has nothing to be
            // compared with and is recognised by its address.
            if (&text != &lengths.front() && value != length)
                fail("Ungültige Längenangabe in der Antwort");
            length = value;
        }
        readCounted(response, length, timeoutMs, refused);
        return;
    }
    readToClose(response, timeoutMs, refused);
    // A body ended by the close leaves no connection to reuse; the mark makes read() report that,
    // even if the body is complete.
    m_bodyTruncated = true;
}

void ResponseReader::appendBody(HttpResponse& response, std::string_view bytes, bool refused)
{
    // The body never exceeds the limit, so the subtraction below cannot wrap. With a limit of 10
    // and 8 bytes held, 5 more make an accepted answer fail, while a refused one keeps 2 of them
    // and is marked truncated.
    if (response.body.size() + bytes.size() > m_limits.maxBodySize) {
        if (!refused)
            fail("Die Antwort ist zu groß");
        response.body.append(bytes.substr(0, m_limits.maxBodySize - response.body.size()));
        m_bodyTruncated = true;
        return;
    }
    response.body.append(bytes);
}

void ResponseReader::readCounted(HttpResponse& response, std::size_t length, int timeoutMs, bool refused)
{
    if (length > m_limits.maxBodySize && !refused)
        fail("Die Antwort ist zu groß");
    std::size_t left = length;
    for (;;) {
        // Buffered bytes are used before the source is asked, because a read could wait for data
        // that has already arrived. For a length of 100 with 30 buffered, 70 are left to fetch; a
        // length of 0 returns without reading.
        const std::size_t take = std::min(left, m_buffer.size() - m_pos);
        appendBody(response, std::string_view(m_buffer).substr(m_pos, take), refused);
        m_pos += take;
        left -= take;
        if (left == 0 || m_bodyTruncated)
            return;
        if (!fill(timeoutMs, refused)) {
            if (refused) {
                m_bodyTruncated = true;
                return;
            }
            fail("Verbindung vom Server geschlossen");
        }
    }
}

void ResponseReader::readChunked(HttpResponse& response, int timeoutMs, bool refused)
{
    const int lineTimeout = m_limits.readTimeoutMs;
    // readLine() takes its wait from m_limits, so the timeout for this body is put there for the
    // duration and the former value restored below, on the error path as well.
    m_limits.readTimeoutMs = timeoutMs;
    try {
        for (;;) {
            const std::string line = readLine();
            std::string_view size = line;
            // Anything after ";" is a chunk extension and is ignored. The size is hexadecimal:
            // "1A;x" gives 26.
            size = config::trimBlanks(size.substr(0, size.find(';')));
            std::size_t chunk = 0;
            const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), chunk, 16);
            if (size.empty() || ec != std::errc() || end != size.data() + size.size())
                fail("Ungültige Blockgröße in der Antwort");
            if (chunk == 0)
                break;
            if (chunk > m_limits.maxBodySize) {
                if (!refused)
                    fail("Die Antwort ist zu groß");
                m_bodyTruncated = true;
                break;
            }
            readCounted(response, chunk, timeoutMs, refused);
            if (m_bodyTruncated)
                break;
            // The data of a chunk is followed by a line end of its own. Reading it as an empty
            // line also catches a chunk longer than its stated size.
            if (!readLine().empty())
                fail("Ungültige Blockgröße in der Antwort");
        }
        if (!m_bodyTruncated) {
            // Trailer lines, up to the empty line: read and dropped, but held to the header caps.
            for (std::string line = readLine(); !line.empty(); line = readLine())
                countHeaderLine(line.size());
        }
    } catch (const HttpError&) {
        m_limits.readTimeoutMs = lineTimeout;
        if (!refused)
            throw;
        // What was collected before the error stays in the body, so the caller still gets the
        // status and headers of a refused answer.
        m_bodyTruncated = true;
        return;
    }
    m_limits.readTimeoutMs = lineTimeout;
}

void ResponseReader::readToClose(HttpResponse& response, int timeoutMs, bool refused)
{
    for (;;) {
        appendBody(response, std::string_view(m_buffer).substr(m_pos), refused);
        m_pos = m_buffer.size();
        if (m_bodyTruncated)
            return;
        // For an accepted answer a time-out throws inside fill(), so false here means the server
        // closed; for a refused one it may be either.
        if (!fill(timeoutMs, refused))
            return;
    }
}

} // namespace briefwart::check
