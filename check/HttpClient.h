// Blocking HTTP/1.1 client for the check requests: one kept connection, in-memory cookies.
#pragma once

#include "check/CookieJar.h"
#include "check/HttpResponse.h"
#include "check/TlsSession.h"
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
// tunnel and keeps the origin form.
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

    void setConnectTimeout(int ms) noexcept { m_connectTimeoutMs = ms; }
    void setReadTimeout(int ms) noexcept { m_limits.readTimeoutMs = ms; }
    void setRefusedBodyTimeout(int ms) noexcept { m_limits.refusedBodyTimeoutMs = ms; }
    int connectTimeout() const noexcept { return m_connectTimeoutMs; }
    int readTimeout() const noexcept { return m_limits.readTimeoutMs; }

    // Sends a GET for the address and returns the body of a 2xx answer, bytes as received. Throws
    // HttpError (with the status line for a refused answer) or platform::SocketError.
    std::string get(std::string_view address);

    CookieJar& cookies() noexcept { return m_cookies; }
    bool connected() const noexcept { return m_socket.isOpen(); }
    void disconnect() noexcept;

private:
    // Opens the connection for the address: to the proxy or the host, then through the tunnel and the
    // TLS handshake for https.
    void open(const RequestAddress& address, const std::string& peerHost, std::uint16_t peerPort);
    void openTunnel(const RequestAddress& address);
    bool keptConnectionFits(const RequestAddress& address, const std::string& peerHost,
                            std::uint16_t peerPort) const;
    // Sends the request and reads the answer. retryable is set when it failed before any byte of an
    // answer arrived and not by a time-out.
    HttpResponse exchange(const std::string& request, bool& retryable);

    platform::TcpSocket m_socket;
    // Set while the connection carries TLS.
    std::unique_ptr<TlsSession> m_tls;
    std::string m_connectedHost;
    std::uint16_t m_connectedPort = 0;
    // For TLS: the service the session was made with (behind the proxy's tunnel, or the peer itself).
    std::string m_tlsHost;
    std::uint16_t m_tlsPort = 0;
    std::string m_proxyServer;
    int m_proxyPort = 0;
    int m_connectTimeoutMs = 10000;
    ResponseLimits m_limits;
    CookieJar m_cookies;
};

} // namespace briefwart::check
