// A TLS client session over one of our connected sockets: TLS 1.2 or later, the server's certificate
// checked against the system's trust store and the host name.
#pragma once

#include "platform/Socket.h"

#include <cstddef>
#include <memory>
#include <string>

struct ssl_st;
struct bio_st;

namespace briefwart::check {

class TlsSession
{
public:
    // Prepares a session for the host the socket is connected to (directly or through a tunnel); the
    // socket must outlive the session. Nothing is sent before handshake().
    TlsSession(platform::TcpSocket& socket, const std::string& host);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake within timeoutMs (< 0: without limit). Throws HttpError when the handshake fails
    // or the certificate does not verify, platform::SocketError(10060) when the time runs out.
    void handshake(int timeoutMs);
    // Encrypts and sends all bytes.
    void sendAll(const char* data, std::size_t size);
    // Waits at most timeoutMs (< 0: without limit) for plain bytes. Returns their number (> 0), 0 when the
    // server has closed the session, -1 when the wait ran out. Throws HttpError or platform::SocketError.
    long read(char* buffer, std::size_t size, int timeoutMs);
    // True when the server has ended the session or closed the connection while it was idle.
    bool peerHasClosed() const noexcept;

private:
    struct SslFree
    {
        void operator()(ssl_st* ssl) const noexcept;
    };

    // Sends what the TLS engine has written. Moves received bytes to the engine; false when the wait ran
    // out.
    void flush();
    bool feed(int timeoutMs);

    platform::TcpSocket& m_socket;
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    // Owned by m_ssl.
    bio_st* m_in = nullptr;
    bio_st* m_out = nullptr;
};

} // namespace briefwart::check
