#include "check/TlsConnection.h"

#include "check/HttpResponse.h"
#include "platform/LibraryNames.h"
#include "platform/RootCertificates.h"
#include "platform/SharedLibrary.h"
#include "platform/Socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace briefwart::check {

const char* const TlsConnection::LibraryName = platform::kTlsLibraryName;
const char* const TlsConnection::CryptoLibraryName = platform::kCryptoLibraryName;

namespace {

// The TLS library and its crypto library with every entry point this file calls, bound by name. The types
// come from the libraries' own declarations, so a binding with a wrong signature does not compile.
// Functions that the headers define as macros are bound through the function they expand to (SSL_CTX_ctrl,
// SSL_ctrl, BIO_ctrl).
struct TlsLibrary
{
    // From the TLS library.
    decltype(&::TLS_client_method) clientMethod = nullptr;
    decltype(&::SSL_CTX_new) ctxNew = nullptr;
    decltype(&::SSL_CTX_free) ctxFree = nullptr;
    decltype(&::SSL_CTX_ctrl) ctxCtrl = nullptr;
    decltype(&::SSL_CTX_set_default_verify_paths) ctxSetDefaultVerifyPaths = nullptr;
    decltype(&::SSL_CTX_set_verify) ctxSetVerify = nullptr;
    decltype(&::SSL_CTX_set_options) ctxSetOptions = nullptr;
    decltype(&::SSL_new) sslNew = nullptr;
    decltype(&::SSL_free) sslFree = nullptr;
    decltype(&::SSL_ctrl) sslCtrl = nullptr;
    decltype(&::SSL_set_bio) setBio = nullptr;
    decltype(&::SSL_set_connect_state) setConnectState = nullptr;
    decltype(&::SSL_get0_param) get0Param = nullptr;
    decltype(&::SSL_set_hostflags) setHostflags = nullptr;
    decltype(&::SSL_set1_host) set1Host = nullptr;
    decltype(&::SSL_connect) connect = nullptr;
    decltype(&::SSL_get_error) getError = nullptr;
    decltype(&::SSL_get_verify_result) getVerifyResult = nullptr;
    decltype(&::SSL_write_ex) writeEx = nullptr;
    decltype(&::SSL_read_ex) readEx = nullptr;
    decltype(&::SSL_get_shutdown) getShutdown = nullptr;
    decltype(&::SSL_has_pending) hasPending = nullptr;
    decltype(&::SSL_CTX_get_cert_store) ctxGetCertStore = nullptr;
    // From the crypto library.
    decltype(&::BIO_s_mem) bioSMem = nullptr;
    decltype(&::BIO_new) bioNew = nullptr;
    decltype(&::BIO_free) bioFree = nullptr;
    decltype(&::BIO_read) bioRead = nullptr;
    decltype(&::BIO_write) bioWrite = nullptr;
    decltype(&::BIO_ctrl) bioCtrl = nullptr;
    decltype(&::ERR_get_error) errGetError = nullptr;
    decltype(&::ERR_clear_error) errClearError = nullptr;
    decltype(&::ERR_reason_error_string) errReasonErrorString = nullptr;
    decltype(&::X509_VERIFY_PARAM_set1_ip_asc) verifyParamSet1IpAsc = nullptr;
    decltype(&::X509_verify_cert_error_string) verifyCertErrorString = nullptr;
    decltype(&::d2i_X509) d2iX509 = nullptr;
    decltype(&::X509_free) x509Free = nullptr;
    decltype(&::X509_STORE_add_cert) storeAddCert = nullptr;
};

// Binds one entry point of one library: the crypto library's entry points are looked up in that library
// itself, since not every system's loader finds them through the TLS library that depends on it.
template <typename F>
void bindEntry(const platform::SharedLibrary& handle, F& entry, const char* name, const std::string& library)
{
    if (!handle.bind(entry, name))
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + std::string(name) + " fehlt in " + library);
}

std::mutex libraryNameMutex;
std::string libraryName = platform::kTlsLibraryName;

std::unique_ptr<TlsLibrary> loadLibrary()
{
    std::string name;
    {
        const std::lock_guard lock(libraryNameMutex);
        name = libraryName;
    }
    platform::SharedLibrary handle(name);
    if (!handle.isOpen())
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + name + " nicht ladbar");
    const std::string cryptoName = TlsConnection::CryptoLibraryName;
    platform::SharedLibrary crypto(cryptoName);
    if (!crypto.isOpen())
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + cryptoName + " nicht ladbar");
    auto library = std::make_unique<TlsLibrary>();
    TlsLibrary& l = *library;
    const platform::SharedLibrary& h = handle;
    bindEntry(h, l.clientMethod, "TLS_client_method", name);
    bindEntry(h, l.ctxNew, "SSL_CTX_new", name);
    bindEntry(h, l.ctxFree, "SSL_CTX_free", name);
    bindEntry(h, l.ctxCtrl, "SSL_CTX_ctrl", name);
    bindEntry(h, l.ctxSetDefaultVerifyPaths, "SSL_CTX_set_default_verify_paths", name);
    bindEntry(h, l.ctxSetVerify, "SSL_CTX_set_verify", name);
    bindEntry(h, l.ctxSetOptions, "SSL_CTX_set_options", name);
    bindEntry(h, l.sslNew, "SSL_new", name);
    bindEntry(h, l.sslFree, "SSL_free", name);
    bindEntry(h, l.sslCtrl, "SSL_ctrl", name);
    bindEntry(h, l.setBio, "SSL_set_bio", name);
    bindEntry(h, l.setConnectState, "SSL_set_connect_state", name);
    bindEntry(h, l.get0Param, "SSL_get0_param", name);
    bindEntry(h, l.setHostflags, "SSL_set_hostflags", name);
    bindEntry(h, l.set1Host, "SSL_set1_host", name);
    bindEntry(h, l.connect, "SSL_connect", name);
    bindEntry(h, l.getError, "SSL_get_error", name);
    bindEntry(h, l.getVerifyResult, "SSL_get_verify_result", name);
    bindEntry(h, l.writeEx, "SSL_write_ex", name);
    bindEntry(h, l.readEx, "SSL_read_ex", name);
    bindEntry(h, l.getShutdown, "SSL_get_shutdown", name);
    bindEntry(h, l.hasPending, "SSL_has_pending", name);
    bindEntry(h, l.ctxGetCertStore, "SSL_CTX_get_cert_store", name);
    const platform::SharedLibrary& c = crypto;
    bindEntry(c, l.bioSMem, "BIO_s_mem", cryptoName);
    bindEntry(c, l.bioNew, "BIO_new", cryptoName);
    bindEntry(c, l.bioFree, "BIO_free", cryptoName);
    bindEntry(c, l.bioRead, "BIO_read", cryptoName);
    bindEntry(c, l.bioWrite, "BIO_write", cryptoName);
    bindEntry(c, l.bioCtrl, "BIO_ctrl", cryptoName);
    bindEntry(c, l.errGetError, "ERR_get_error", cryptoName);
    bindEntry(c, l.errClearError, "ERR_clear_error", cryptoName);
    bindEntry(c, l.errReasonErrorString, "ERR_reason_error_string", cryptoName);
    bindEntry(c, l.verifyParamSet1IpAsc, "X509_VERIFY_PARAM_set1_ip_asc", cryptoName);
    bindEntry(c, l.verifyCertErrorString, "X509_verify_cert_error_string", cryptoName);
    bindEntry(c, l.d2iX509, "d2i_X509", cryptoName);
    bindEntry(c, l.x509Free, "X509_free", cryptoName);
    bindEntry(c, l.storeAddCert, "X509_STORE_add_cert", cryptoName);
    crypto.keep();
    // The libraries stay loaded for the life of the process: contexts and sessions outlive any caller.
    handle.keep();
    return library;
}

// The library, opened at the first https request rather than at start: most starts never need it. A
// failed load throws and leaves the flag unset, so the next request tries again.
const TlsLibrary& tls()
{
    static std::once_flag once;
    // Never freed, like the library itself: the client context, a static too, still needs it at exit.
    static const TlsLibrary* library = nullptr;
    std::call_once(once, [] { library = loadLibrary().release(); });
    return *library;
}

using Clock = std::chrono::steady_clock;

// Adds the system's root certificates where the TLS library does not read the system's store itself. A
// certificate the library cannot read, or one already there, is left out.
void addSystemRoots(SSL_CTX* ctx)
{
    X509_STORE* store = tls().ctxGetCertStore(ctx);
    for (const std::string& der : platform::systemRootCertificates()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = tls().d2iX509(nullptr, &bytes, static_cast<long>(der.size()));
        if (certificate == nullptr)
            continue;
        tls().storeAddCert(store, certificate);
        tls().x509Free(certificate);
    }
    tls().errClearError();
}

// One client context for the whole process: the trust store is read once, on the first https request.
// SSL_CTX_set_default_verify_paths honours SSL_CERT_FILE and SSL_CERT_DIR.
class ClientContext
{
public:
    ClientContext()
        : m_ctx(tls().ctxNew(tls().clientMethod()))
    {
        if (m_ctx == nullptr ||
            tls().ctxCtrl(m_ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1 ||
            tls().ctxSetDefaultVerifyPaths(m_ctx) != 1) {
            tls().ctxFree(m_ctx);
            throw HttpError("TLS-Verbindung fehlgeschlagen: keine Zertifikate des Systems");
        }
        addSystemRoots(m_ctx);
        tls().ctxSetVerify(m_ctx, SSL_VERIFY_PEER, nullptr);
        // No renegotiation and no compression; sessions are kept alive per connection instead of resumed.
        tls().ctxSetOptions(m_ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_NO_TICKET);
    }
    ~ClientContext() { tls().ctxFree(m_ctx); }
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
    platform::IpAddress address;
    return platform::IpAddress::parse(host, address);
}

// The reason of the first queued OpenSSL error; the queue is emptied.
std::string takeErrorReason()
{
    const unsigned long code = tls().errGetError();
    tls().errClearError();
    const char* reason = code != 0 ? tls().errReasonErrorString(code) : nullptr;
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

void TlsConnection::setLibraryName(std::string name)
{
    const std::lock_guard lock(libraryNameMutex);
    libraryName = std::move(name);
}

void TlsConnection::SslFree::operator()(ssl_st* ssl) const noexcept { tls().sslFree(ssl); }

TlsConnection::TlsConnection(std::unique_ptr<Connection> transport, const std::string& host)
    : m_transport(std::move(transport))
{
    tls().errClearError();
    m_ssl.reset(tls().sslNew(clientContext()));
    m_in = tls().bioNew(tls().bioSMem());
    m_out = tls().bioNew(tls().bioSMem());
    if (!m_ssl || m_in == nullptr || m_out == nullptr) {
        tls().bioFree(m_in);
        tls().bioFree(m_out);
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    }
    // The engine talks to two memory buffers; this class moves the bytes over the transport, whose waits
    // are bounded.
    tls().setBio(m_ssl.get(), m_in, m_out);
    tls().setConnectState(m_ssl.get());

    bool ok = true;
    if (isIpLiteral(host)) {
        // An address is checked against the certificate's IP entries and is never sent as a server name.
        ok = tls().verifyParamSet1IpAsc(tls().get0Param(m_ssl.get()), host.c_str()) == 1;
    } else {
        tls().setHostflags(m_ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = tls().set1Host(m_ssl.get(), host.c_str()) == 1 &&
             tls().sslCtrl(m_ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                           const_cast<char*>(host.c_str())) == 1;
    }
    if (!ok)
        throw HttpError("TLS-Verbindung fehlgeschlagen: ungültiger Hostname " + host);
}

TlsConnection::~TlsConnection() = default;

void TlsConnection::flush()
{
    char buffer[16384];
    for (;;) {
        const int n = tls().bioRead(m_out, buffer, sizeof buffer);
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
        tls().bioCtrl(m_in, BIO_C_SET_BUF_MEM_EOF_RETURN, 0, nullptr);
        return true;
    }
    if (tls().bioWrite(m_in, buffer, static_cast<int>(n)) != n)
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    return true;
}

void TlsConnection::handshake(int timeoutMs)
{
    const auto deadline = deadlineAfter(timeoutMs);
    tls().errClearError();
    for (;;) {
        const int r = tls().connect(m_ssl.get());
        const int error = tls().getError(m_ssl.get(), r);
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
        const long verify = tls().getVerifyResult(m_ssl.get());
        if (verify != X509_V_OK) {
            tls().errClearError();
            throw HttpError(std::string("Zertifikat des Servers ungültig: ") +
                            tls().verifyCertErrorString(verify));
        }
        throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
    }
}

void TlsConnection::send(std::string_view bytes)
{
    tls().errClearError();
    while (!bytes.empty()) {
        std::size_t written = 0;
        // Writing into the memory buffer cannot wait; flush() does the waiting on the transport.
        if (tls().writeEx(m_ssl.get(), bytes.data(), bytes.size(), &written) != 1)
            throw HttpError("TLS-Verbindung fehlgeschlagen: " + takeErrorReason());
        bytes.remove_prefix(written);
        flush();
    }
}

long TlsConnection::read(char* buffer, std::size_t size, int timeoutMs)
{
    const auto deadline = deadlineAfter(timeoutMs);
    tls().errClearError();
    for (;;) {
        std::size_t got = 0;
        const int r = tls().readEx(m_ssl.get(), buffer, size, &got);
        const int error = tls().getError(m_ssl.get(), r);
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

bool TlsConnection::isIdle() const noexcept
{
    return (tls().getShutdown(m_ssl.get()) & SSL_RECEIVED_SHUTDOWN) == 0 &&
           tls().hasPending(m_ssl.get()) == 0 && tls().bioCtrl(m_in, BIO_CTRL_PENDING, 0, nullptr) == 0 &&
           m_transport->isIdle();
}

} // namespace briefwart::check
