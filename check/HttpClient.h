// Blocking HTTP/1.1 client for the check requests: one kept connection, in-memory cookies.
#pragma once

#include "check/Connection.h"
#include "check/CookieJar.h"
#include "check/HttpLimits.h"
#include "check/HttpResponse.h"
#include "platform/Resolver.h"
#include "platform/Socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace briefwart::check {

// An address split for a request. Nothing in it is escaped or decoded.
struct RequestAddress
{
    // The scheme is https: the request travels inside TLS.
    bool https = false;
    std::string host;
    // 80 for http and 443 for https unless the address names one.
    std::uint16_t port = 80;
    // "/" and everything after the authority, the query cut before its first "#".
    std::string target;
    // The target up to the query: what cookies are matched against.
    std::string path;
};

// Splits an address: backslashes become slashes; the scheme before "://" must be http or https (in any
// case); the authority runs to the next "/" (a user part up to "@" is dropped, a port follows ":",
// otherwise the scheme's own). Throws HttpError for another scheme, a missing scheme, host or path, or a
// bad port.
RequestAddress splitAddress(std::string_view address);

// The request bytes for a GET. The "Host" value carries the port when it is not the scheme's own. Through
// a proxy an http target is written in absolute form with the port; an https request goes through a
// tunnel and keeps the origin form. Throws HttpError when the target or the host holds a control
// character (0x00 to 0x1F or 0x7F), or the cookies one other than a tab: such a byte would end a line
// early or smuggle a line of its own into the request.
std::string buildGetRequest(const RequestAddress& address, bool viaProxy, std::string_view cookieHeader);
// The request that asks a proxy for a tunnel to the address's host and port.
std::string buildConnectRequest(const RequestAddress& address);

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // An empty server means a direct connection.
    void setProxy(std::string server, int port);
    void clearProxy() { setProxy({}, 0); }
    const std::string& proxyServer() const noexcept { return m_proxyServer; }
    int proxyPort() const noexcept { return m_proxyPort; }

    // Each connection attempt.
    void setConnectTimeout(int ms) noexcept { m_connectTimeoutMs = ms; }
    // The whole request, from the name look-up to the last byte of the body.
    void setRequestTimeout(int ms) noexcept { m_requestTimeoutMs = ms; }
    void setReadTimeout(int ms) noexcept { m_limits.readTimeoutMs = ms; }
    void setRefusedBodyTimeout(int ms) noexcept { m_limits.refusedBodyTimeoutMs = ms; }
    // The name look-up; the system's resolver unless replaced.
    void setLookup(platform::Lookup lookup) { m_lookup = std::move(lookup); }

    // Ends a get() that waits on another thread at once, in whatever step it is (look-up, connect, send,
    // receive): it fails with platform::SocketError 10004. Callable from any thread. It is sticky: every
    // later get() fails the same way without a byte sent, until resume(), called while no get() runs (the
    // round's owner calls it before it hands out the next round).
    void abort() noexcept { m_abort.raise(); }
    void resume() noexcept { m_abort.clear(); }
    bool aborted() const noexcept { return m_abort.raised(); }

    // Sends a GET for the address and returns the body of a 2xx answer, bytes as received. Throws
    // HttpError (with the status line for a refused answer) or platform::SocketError.
    std::string get(std::string_view address);

    CookieJar& cookies() noexcept { return m_cookies; }
    bool connected() const noexcept { return m_connection != nullptr; }
    void disconnect() noexcept { m_connection.reset(); }

private:
    // Resolves the peer (the proxy or the host) and connects to the first of its addresses that answers;
    // for https it then opens the proxy's tunnel and runs the TLS handshake: the one place where the kind
    // of connection is chosen.
    std::unique_ptr<Connection> openConnection(const RequestAddress& address, const std::string& peerHost,
                                               std::uint16_t peerPort);
    // Asks the proxy on the connection for a tunnel to the address's host and port.
    void openTunnel(Connection& proxy, const RequestAddress& address);
    // The kept connection leads to the same peer, by the same scheme, and for https to the same service.
    bool keptConnectionFits(const RequestAddress& address, const std::string& peerHost,
                            std::uint16_t peerPort) const;
    platform::WaitBounds bounds() const noexcept { return {&m_deadline, &m_abort}; }
    // Sends the request and reads the answer. retryable is set when it failed before any byte of an
    // answer arrived and not by a time-out.
    HttpResponse exchange(const std::string& request, bool& retryable);

    std::unique_ptr<Connection> m_connection;
    std::string m_connectedHost;
    std::uint16_t m_connectedPort = 0;
    // For TLS: the service ("host:port") the session was made with, behind the proxy's tunnel or the
    // peer itself; empty for a plain connection.
    std::string m_connectedService;
    std::string m_proxyServer;
    int m_proxyPort = 0;
    int m_connectTimeoutMs = kHttpConnectTimeoutMs;
    int m_requestTimeoutMs = kRequestDeadlineMs;
    ResponseLimits m_limits;
    CookieJar m_cookies;
    platform::Lookup m_lookup = platform::systemLookup;
    // The deadline of the request under way; the connection's waits read it.
    platform::Deadline m_deadline;
    platform::AbortSignal m_abort;
};

} // namespace briefwart::check
