// Reading one HTTP/1.1 response from a byte source: status line, header lines and body.
#pragma once

#include "check/HttpLimits.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace briefwart::check {

// A failed request: the address, the connection or the answer. what() is the German message.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where response bytes come from: a socket in the program, a buffer in the fuzz target.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Waits at most timeoutMs for data. Returns the number of bytes read (> 0), 0 when the peer has
    // closed, -1 when the wait ran out. Throws on a broken connection.
    virtual long read(char* buffer, std::size_t size, int timeoutMs) = 0;
};

// The figures and why they are what they are: check/HttpLimits.h.
struct ResponseLimits
{
    int readTimeoutMs = kHttpReadTimeoutMs;
    // Wait per piece while the body of a refused answer is drained.
    int refusedBodyTimeoutMs = kRefusedBodyWaitMs;
    // Status, header, chunk-size and trailer lines, each.
    std::size_t maxLineLength = kMaxLineLength;
    // Header lines of one response together: interim answers, the final one and the trailer.
    std::size_t maxHeaderLines = kMaxHeaderLines;
    std::size_t maxHeaderBytes = kMaxHeaderBytes;
    int maxInterimAnswers = kMaxInterimAnswers;
    std::size_t maxBodySize = kMaxBodySize;
};

struct HttpResponse
{
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The connection may carry the next request: the server keeps it open and sent nothing after the
    // answer.
    bool reusable = false;

    // An answer the caller may use: a 2xx status without a "Location" header.
    bool accepted() const;
    // Every value of a header, the name compared without regard to case.
    std::vector<std::string> values(std::string_view name) const;
    bool has(std::string_view name) const;
};

// Reads responses from one source. After an exception the source is in an unknown state.
class ResponseReader
{
public:
    ResponseReader(ByteSource& source, const ResponseLimits& limits);

    // Reads one complete response; interim 1xx answers are skipped. Throws HttpError for a response that
    // cannot be read (time-out, oversized line or body, malformed framing, early end of the connection).
    HttpResponse read();
    // Reads the status line and header lines of one answer, interim answers skipped, and nothing after
    // them: the answer to CONNECT, after which the connection carries the tunnel.
    HttpResponse readHead();
    // True when bytes beyond what was read are waiting in the reader's buffer.
    bool hasUnreadBytes() const noexcept { return m_pos < m_buffer.size(); }

    // True once any byte has arrived from the source.
    bool receivedAny() const noexcept { return m_receivedAny; }
    // True when read() failed because a wait ran out.
    bool timedOut() const noexcept { return m_timedOut; }

private:
    // Appends more bytes to the buffer; false at the end of the connection. Throws on time-out unless
    // tolerateTimeout, in which case a time-out also gives false.
    bool fill(int timeoutMs, bool tolerateTimeout = false);
    std::string readLine();
    // Counts one header or trailer line against the caps of the response.
    void countHeaderLine(std::size_t length);
    void readHeaders(HttpResponse& response);
    void readBody(HttpResponse& response, bool refused);
    void readChunked(HttpResponse& response, int timeoutMs, bool refused);
    void readCounted(HttpResponse& response, std::size_t length, int timeoutMs, bool refused);
    void readToClose(HttpResponse& response, int timeoutMs, bool refused);
    void appendBody(HttpResponse& response, std::string_view bytes, bool refused);

    ByteSource& m_source;
    ResponseLimits m_limits;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_headerLines = 0;
    std::size_t m_headerBytes = 0;
    bool m_receivedAny = false;
    bool m_bodyTruncated = false;
    bool m_timedOut = false;
};

} // namespace briefwart::check
