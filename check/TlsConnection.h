// A TLS client connection over another connection (a socket, or a proxy's tunnel): TLS 1.2 or later, the
// server's certificate checked against the system's trust store and the host name.
#pragma once

#include "check/Connection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct ssl_st;
struct bio_st;

namespace briefwart::check {

class TlsConnection : public Connection
{
public:
    // The TLS library, opened by this name at the first https request, and the crypto library beneath it,
    // whose entry points are bound from it: the platform's names for them.
    static const char* const LibraryName;
    static const char* const CryptoLibraryName;
    // Opens another library instead (tests: a name that does not exist). Takes effect until the library
    // has been loaded once; after that the loaded one stays for the life of the process.
    static void setLibraryName(std::string name);

    // Prepares a session with the host over the transport; nothing is sent before handshake(). The
    // transport's own bounds (deadline, abort signal) hold for every wait. Throws HttpError when the TLS
    // library cannot be loaded or lacks an entry point.
    TlsConnection(std::unique_ptr<Connection> transport, const std::string& host);
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Runs the handshake within timeoutMs (< 0: without a limit of its own). Throws HttpError when the
    // handshake fails or the certificate does not verify, platform::SocketError(kTimedOutCode) when the
    // time runs out.
    void handshake(int timeoutMs);

    // Plain bytes: > 0 read, 0 when the server has ended the session, -1 when the wait ran out. A
    // connection cut without TLS's closing alert is an HttpError: over TLS it may be a truncation.
    long read(char* buffer, std::size_t size, int timeoutMs) override;
    void send(std::string_view bytes) override;
    // Records held by the engine or waiting in its input buffer count as unread, whatever they carry.
    bool isIdle() const noexcept override;

private:
    struct SslFree
    {
        void operator()(ssl_st* ssl) const noexcept;
    };

    // Sends what the TLS engine has written.
    void flush();
    // Moves received bytes to the engine; false when the wait ran out.
    bool feed(int timeoutMs);

    std::unique_ptr<Connection> m_transport;
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    // Owned by m_ssl.
    bio_st* m_in = nullptr;
    bio_st* m_out = nullptr;
};

} // namespace briefwart::check
