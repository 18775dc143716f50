#include "check/TlsConnection.h"

#include "check/HttpResponse.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace briefwart::check {

namespace {

using Clock = std::chrono::steady_clock;

// One client context for the whole process: the trust store is read once, on the first https request.
// SSL_CTX_set_default_verify_paths honours SSL_CERT_FILE and SSL_CERT_DIR.
class ClientContext
{
public:
    ClientContext()
        : m_ctx(SSL_CTX_new(TLS_client_method()))
    {
        if (m_ctx == nullptr || SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(m_ctx) != 1) {
            SSL_CTX_free(m_ctx);
            throw HttpError("TLS-Verbindung fehlgeschlagen: keine Zertifikate des Systems");
        }
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        // No renegotiation and no compression; sessions are kept alive per connection instead of resumed.
        SSL_CTX_set_options(m_ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_NO_TICKET);
    }
    ~ClientContext() { SSL_CTX_free(m_ctx); }
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    SSL_CTX* get() const noexcept { return m_ctx; }

private:
    SSL_CTX* m_ctx;
};

SSL_CTX* clientContext()
{
    // A constructor that throws leaves the static uninitialised: the next request tries again.
    static const ClientContext context;
    return context.get();
}

bool isIpLiteral(const std::string& host)
{
    in_addr a4{};
    in6_addr a6{};
    return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// The reason of the first queued OpenSSL error; the queue is emptied.
std::string takeErrorReason()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? reason : "connection closed";
}

int remainingMs(Clock::time_point deadline, bool unlimited)
{
    if (unlimited)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

Clock::time_point deadlineAfter(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

} // namespace

void TlsConnection::SslFree::operator()(ssl_st* ssl) const noexcept { SSL_free(ssl); }

TlsConnection::TlsConnection(std::unique_ptr<Connection> transport, const std::string& host)
    : m_transport(std::move(transport))
{
    ERR_clear_error();
    m_ssl.reset(SSL_new(clientContext()));
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    if (!m_ssl || m_in == nullptr || m_out == nullptr) {
        BIO_free(m_in);
        BIO_free(m_out);
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    }
    // The engine talks to two memory buffers; this class moves the bytes over the transport, whose waits
    // are bounded.
    SSL_set_bio(m_ssl.get(), m_in, m_out);
    SSL_set_connect_state(m_ssl.get());

    bool ok = true;
    if (isIpLiteral(host)) {
        // An address is checked against the certificate's IP entries and is never sent as a server name.
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl.get()), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(m_ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = SSL_set1_host(m_ssl.get(), host.c_str()) == 1 &&
             SSL_set_tlsext_host_name(m_ssl.get(), host.c_str()) == 1;
    }
    if (!ok)
        throw HttpError("TLS-Verbindung fehlgeschlagen: ungültiger Hostname " + host);
}

TlsConnection::~TlsConnection() = default;

void TlsConnection::flush()
{
    char buffer[16384];
    for (;;) {
        const int n = BIO_read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_transport->send(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool TlsConnection::feed(int timeoutMs)
{
    char buffer[16384];
    const long n = m_transport->read(buffer, sizeof buffer, timeoutMs);
    if (n < 0)
        return false;
    if (n == 0) {
        // The engine sees the end of the connection once the buffered bytes are used up.
        BIO_set_mem_eof_return(m_in, 0);
        return true;
    }
    if (BIO_write(m_in, buffer, static_cast<int>(n)) != n)
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    return true;
}

void TlsConnection::handshake(int timeoutMs)
{
    const auto deadline = deadlineAfter(timeoutMs);
    ERR_clear_error();
    for (;;) {
        const int r = SSL_connect(m_ssl.get());
        const int error = SSL_get_error(m_ssl.get(), r);
        // The last handshake message waits and goes out in one segment with the first request: sent alone,
        // the request would wait behind it for the server's delayed acknowledgement.
        if (r == 1)
            return;
        const bool failed = error != SSL_ERROR_WANT_READ;
        // Also the alert that ends a refused handshake goes out, so the server learns why; the failure
        // itself is what the caller hears about.
        try {
            flush();
        } catch (const platform::SocketError&) {
            if (!failed)
                throw;
        }
        if (error == SSL_ERROR_WANT_READ) {
            if (!feed(remainingMs(deadline, timeoutMs < 0)))
                throw platform::SocketError(platform::kTimedOutCode);
            continue;
        }
        const long verify = SSL_get_verify_result(m_ssl.get());
        if (verify != X509_V_OK) {
            ERR_clear_error();
            throw HttpError(std::string("Zertifikat des Servers ungültig: ") +
                            X509_verify_cert_error_string(verify));
        }
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    }
}

void TlsConnection::send(std::string_view bytes)
{
    ERR_clear_error();
    while (!bytes.empty()) {
        std::size_t written = 0;
        // Writing into the memory buffer cannot wait; flush() does the waiting on the transport.
        if (SSL_write_ex(m_ssl.get(), bytes.data(), bytes.size(), &written) != 1)
            throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
        bytes.remove_prefix(written);
        flush();
    }
}

long TlsConnection::read(char* buffer, std::size_t size, int timeoutMs)
{
    const auto deadline = deadlineAfter(timeoutMs);
    ERR_clear_error();
    for (;;) {
        std::size_t got = 0;
        const int r = SSL_read_ex(m_ssl.get(), buffer, size, &got);
        const int error = SSL_get_error(m_ssl.get(), r);
        flush();
        if (r == 1)
            return static_cast<long>(std::min<std::size_t>(got, LONG_MAX));
        switch (error) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
            if (!feed(remainingMs(deadline, timeoutMs < 0)))
                return -1;
            continue;
        default:
            // A connection cut without the closing alert ends here too: over TLS that may be a truncation.
            throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
        }
    }
}

bool TlsConnection::peerHasClosed() const noexcept
{
    return (SSL_get_shutdown(m_ssl.get()) & SSL_RECEIVED_SHUTDOWN) != 0 || m_transport->peerHasClosed();
}

} // namespace briefwart::check
