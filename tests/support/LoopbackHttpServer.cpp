/*
 * Answers HTTP requests, plain or over TLS, from one thread that starts in the constructor and
 * serves connections one after another. Bytes read from a connection gather until an empty line
 * completes a request, which is recorded and passed to the handler, whose reply decides how the
 * connection goes on. The records are shared with the test's threads under m_mutex, and readers
 * get copies. sendUnasked leaves its bytes for the server's thread and wakes it, so that thread
 * alone uses the connection. Destruction wakes the thread out of its waits, then joins it.
 */
#include "LoopbackHttpServer.h"

#include <chrono>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <stdexcept>

struct LoopbackHttpServer::TlsContext
{
    explicit TlsContext(const TlsIdentity& identity)
        : ctx(SSL_CTX_new(TLS_server_method()))
    {
        // The BIOs read straight from the identity's strings without copying, so they are used and
        // freed within this constructor.
        BIO* certBio =
            BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
        BIO* keyBio = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        const bool ok = ctx != nullptr && cert != nullptr && key != nullptr &&
                        SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
        // The context holds its own references to the certificate and key once they are set, so
        // these are released whether or not it worked.
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(certBio);
        BIO_free(keyBio);
        if (!ok) {
            // The destructor does not run for a constructor that throws, so the context is freed
            // here.
            SSL_CTX_free(ctx);
            throw std::runtime_error("loopback server: TLS identity");
        }
    }
    ~TlsContext() { SSL_CTX_free(ctx); }
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* ctx;
};

// One accepted connection, plain or TLS.
class LoopbackHttpServer::Connection
{
public:
    // Takes over both the socket and the TLS session; ssl is null for plain http.
    Connection(int fd, SSL* ssl)
        : m_fd(fd)
        , m_ssl(ssl)
    {
    }
    ~Connection()
    {
        // SSL_free accepts null and leaves the socket open, because SSL_set_fd does not hand over
        // ownership; hence the separate close.
        SSL_free(m_ssl);
        testnet::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return m_fd; }
    // Bytes already decrypted and waiting: no need to wait on the socket for them.
    bool pending() const { return m_ssl != nullptr && SSL_pending(m_ssl) > 0; }
    // > 0 bytes, 0 at the end of the connection, -1 when a TLS record is still incomplete.
    long receive(char* buffer, std::size_t size)
    {
        if (m_ssl == nullptr) {
            const long n = testnet::receive(m_fd, buffer, size);
            // A failed read that is not just "nothing there yet" counts as the end, so a reset by
            // the client ends serve() like a close.
            return n >= 0 ? n : (testnet::wouldBlock() ? -1 : 0);
        }
        std::size_t got = 0;
        if (SSL_read_ex(m_ssl, buffer, size, &got) == 1)
            return static_cast<long>(got);
        return SSL_get_error(m_ssl, 0) == SSL_ERROR_WANT_READ ? -1 : 0;
    }
    void send(const std::string& bytes)
    {
        if (m_ssl == nullptr) {
            testnet::send(m_fd, bytes);
            return;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            std::size_t written = 0;
            if (SSL_write_ex(m_ssl, bytes.data() + done, bytes.size() - done, &written) == 1) {
                done += written;
                continue;
            }
            // Only a full send buffer is worth another try; after any other error the rest of the
            // bytes is dropped. The retry passes the same pointer and length, as OpenSSL expects,
            // since done has not moved.
            if (SSL_get_error(m_ssl, 0) != SSL_ERROR_WANT_WRITE)
                return;
            testnet::Watch w{m_fd, testnet::kWritable};
            testnet::wait(&w, 1, 2000);
        }
    }
    // Ends a TLS session with its closing alert.
    void shutdown()
    {
        if (m_ssl != nullptr)
            SSL_shutdown(m_ssl);
    }

private:
    int m_fd;
    SSL* m_ssl;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : LoopbackHttpServer(std::move(handler), nullptr, "127.0.0.1")
{
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const std::string& address)
    : LoopbackHttpServer(std::move(handler), nullptr, address)
{
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TlsIdentity& identity)
    : LoopbackHttpServer(std::move(handler), std::make_unique<TlsContext>(identity), "127.0.0.1")
{
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, std::unique_ptr<TlsContext> tls,
                                       const std::string& address)
    : m_handler(std::move(handler))
    , m_tls(std::move(tls))
    , m_listener(16, address)
{
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // wake() ends the waits for a connection, a handshake step or client bytes; the join then
    // keeps the members alive until the thread has finished with them.
    m_listener.wake();
    m_thread.join();
}

std::string LoopbackHttpServer::base() const
{
    return m_tls ? "https://localhost:" + std::to_string(port()) : m_listener.base();
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<int> LoopbackHttpServer::connectionOfRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_requestConnections;
}

int LoopbackHttpServer::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

int LoopbackHttpServer::handshakes() const
{
    std::lock_guard lock(m_mutex);
    return m_handshakes;
}

std::vector<std::string> LoopbackHttpServer::serverNames() const
{
    std::lock_guard lock(m_mutex);
    return m_serverNames;
}

std::string LoopbackHttpServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool LoopbackHttpServer::sendUnasked(const std::string& bytes)
{
    std::unique_lock lock(m_mutex);
    if (!m_serving)
        return false;
    // The count taken before posting tells the two ways the wait can end apart: from 2 to 3 means
    // sent, still 2 with m_serving false means the connection ended first. The wait releases the
    // mutex, which the server's thread needs to fetch the bytes.
    const int sendsBefore = m_unaskedSends;
    m_unasked = bytes;
    m_unaskedWaker.wake();
    // Bounds the test only: the server's thread sends at once unless it has stopped.
    m_unaskedSent.wait_for(lock, std::chrono::seconds(30),
                           [&] { return m_unaskedSends != sendsBefore || !m_serving; });
    return m_unaskedSends != sendsBefore;
}

std::string LoopbackHttpServer::ok(const std::string& body, const std::string& extraHeaders)
{
    // With no extra headers the two line ends meet and form the empty line before the body.
    // Content-Length counts bytes: "abc" gives 3.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "\r\n" + body;
}

std::string LoopbackHttpServer::statusDocument(const std::string& count)
{
    return "<response><status>" + count + "</status></response>";
}

void LoopbackHttpServer::run()
{
    for (;;) {
        const int fd = m_listener.accept();
        if (fd < 0)
            return;
        int connection;
        {
            std::lock_guard lock(m_mutex);
            connection = ++m_connections;
            m_serving = true;
        }
        serve(fd, connection);
        {
            // Bytes not sent by now are dropped so that they cannot reach the next client. The
            // flag falls before the notify, so a waiting sendUnasked sees it and returns.
            std::lock_guard lock(m_mutex);
            m_serving = false;
            m_unasked.reset();
        }
        m_unaskedSent.notify_all();
    }
}

bool LoopbackHttpServer::waitForClient(Connection& conn)
{
    for (;;) {
        testnet::Watch watches[3] = {{conn.fd(), testnet::kReadable},
                                     {m_listener.wakeFd(), testnet::kReadable},
                                     {m_unaskedWaker.fd(), testnet::kReadable}};
        if (testnet::wait(watches, 3, -1) < 0)
            continue;
        // Looked at first, so stopping wins over client data that is also waiting.
        if (watches[1].found != 0)
            return false;
        if (watches[2].found != 0) {
            // Drained before the bytes are taken: a post that comes in between leaves the waker
            // set, and costs one extra round that finds nothing. The other order could swallow the
            // wake-up for bytes still waiting.
            m_unaskedWaker.drain();
            std::optional<std::string> bytes;
            {
                std::lock_guard lock(m_mutex);
                bytes.swap(m_unasked);
            }
            if (bytes) {
                // Sent without the mutex, so a slow client does not block tests reading the
                // records; the count rises only afterwards, as sendUnasked returns on it.
                conn.send(*bytes);
                {
                    std::lock_guard lock(m_mutex);
                    ++m_unaskedSends;
                }
                m_unaskedSent.notify_all();
            }
        }
        if (watches[0].found != 0)
            return true;
    }
}

// One connection at a time: the client under test keeps at most one open.
void LoopbackHttpServer::serve(int fd, int connection)
{
    SSL* ssl = nullptr;
    if (m_tls) {
        // Non-blocking, so that a client that stops half-way never holds the server's thread.
        testnet::setNonBlocking(fd);
        // The session tickets sent after the handshake would hold back the first answer until the client
        // acknowledges them.
        testnet::setNoDelay(fd);
        ssl = SSL_new(m_tls->ctx);
        SSL_set_fd(ssl, fd);
    }
    // From here on every return frees the session and closes the socket.
    Connection conn(fd, ssl);
    if (ssl != nullptr) {
        for (;;) {
            // On a non-blocking socket this returns before the handshake is done, and the error
            // tells which direction to wait for.
            const int r = SSL_accept(ssl);
            if (r == 1)
                break;
            const int error = SSL_get_error(ssl, r);
            // OpenSSL's error queue belongs to the thread, so an entry left by this client could
            // be taken for a failure of a later call. SSL_get_error reads the queue, so it comes
            // first.
            ERR_clear_error();
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !m_listener.waitFor(fd,
                                    error == SSL_ERROR_WANT_READ ? testnet::kReadable : testnet::kWritable))
                return;
        }
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard lock(m_mutex);
        ++m_handshakes;
        // A client that sends no name still adds an entry, which keeps the list in step with the
        // handshake count.
        m_serverNames.push_back(name != nullptr ? name : "");
    }

    std::string pending;
    bool silent = false;
    for (;;) {
        // Bytes OpenSSL has already decrypted no longer make the socket readable, so waiting for
        // them could last forever.
        if (!conn.pending() && !waitForClient(conn))
            break;
        char buf[4096];
        const long n = conn.receive(buf, sizeof buf);
        if (n < 0)
            continue;
        if (n == 0)
            break;
        {
            std::lock_guard lock(m_mutex);
            m_received.append(buf, static_cast<std::size_t>(n));
        }
        // After a silent reply, bytes still go into received(), but are no longer cut into
        // requests; reading on is how the client's close is noticed.
        if (silent)
            continue;
        pending.append(buf, static_cast<std::size_t>(n));
        const auto end = pending.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        // Four more than the position takes in the empty line: "GET / HTTP/1.1" is 14 characters,
        // so its request is 18. What follows stays in pending for the next one.
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            m_requestConnections.push_back(connection);
        }
        // Runs without the mutex and after the recording, so a handler may call requests() and
        // find its own request there. It must not call sendUnasked, which would wait for this very
        // thread.
        const Reply reply = m_handler(request);
        if (!reply.bytes.empty())
            conn.send(reply.bytes);
        if (reply.after == Reply::After::Close) {
            conn.shutdown();
            break;
        }
        if (reply.after == Reply::After::Reset) {
            // Only marks the socket: the reset goes out when conn closes it, and with TLS no
            // closing alert precedes it.
            testnet::resetOnClose(fd);
            break;
        }
        if (reply.after == Reply::After::Silent)
            silent = true;
    }
}

std::string LoopbackHttpServer::userOf(const std::string& request)
{
    const auto start = request.find("user=");
    if (start == std::string::npos)
        return {};
    const auto end = request.find_first_of("& ", start + 5);
    // In "GET /s?user=ab&x=1" start is 7 and end 14, so 2 characters from 12 give "ab". Without an
    // end mark, end is npos and the length stays huge, so substr takes all the rest.
    return request.substr(start + 5, end - start - 5);
}
