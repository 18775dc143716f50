// A web server on 127.0.0.1 (or another loopback address) for tests: records the raw bytes of every request
// and answers from a script. With a TLS identity it speaks TLS, and records the bytes as decrypted.
#pragma once

#include "LoopbackListener.h"
#include "TestAuthority.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Reply
    {
        enum class After {
            KeepOpen, // wait for the next request on the same connection
            Close,    // close the connection after the bytes
            Reset,    // send the bytes, then reset the connection
            Silent,   // send the bytes, then say nothing more until the client goes away
        };
        std::string bytes;
        After after = After::KeepOpen;
    };
    // Called on the server's thread for each request (its raw bytes up to the empty line).
    using Handler = std::function<Reply(const std::string& request)>;

    explicit LoopbackHttpServer(Handler handler);
    // Plain http on another address of the loopback network, such as "127.1.0.1".
    LoopbackHttpServer(Handler handler, const std::string& address);
    LoopbackHttpServer(Handler handler, const TlsIdentity& identity);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    // "http://127.0.0.1:<port>" (or the address given), or with TLS "https://localhost:<port>"
    std::string base() const;

    std::vector<std::string> requests() const;
    // For each request, the number (from 1) of the connection it came on.
    std::vector<int> connectionOfRequests() const;
    int connections() const;
    // With TLS: the handshakes completed, and the server name the client sent in each ("" for none).
    int handshakes() const;
    std::vector<std::string> serverNames() const;
    // Every byte received on every connection, after decryption with TLS.
    std::string received() const;

    // Sends the bytes on the connection being served, between requests, as a server that speaks unasked
    // (with TLS in records of their own). Returns once the server's thread has sent them; false when no
    // connection is open or it closes first.
    bool sendUnasked(const std::string& bytes);

    // A 200 answer with a Content-Length body and optional extra header lines (each ending in CRLF).
    static std::string ok(const std::string& body, const std::string& extraHeaders = {});
    // A status reply document holding the given count text.
    static std::string statusDocument(const std::string& count);
    // The value between "user=" and the next "&" or blank of a request line.
    static std::string userOf(const std::string& request);

private:
    struct TlsContext;
    class Connection;

    LoopbackHttpServer(Handler handler, std::unique_ptr<TlsContext> tls, const std::string& address);
    void run();
    void serve(int fd, int connection);
    // Waits until the client sends or closes, sending unasked bytes meanwhile; false once the server stops.
    bool waitForClient(Connection& conn);

    Handler m_handler;
    std::unique_ptr<TlsContext> m_tls;
    LoopbackListener m_listener;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_requestConnections;
    int m_connections = 0;
    int m_handshakes = 0;
    std::vector<std::string> m_serverNames;
    std::string m_received;
    // Unasked bytes for the server's thread, what wakes it for them, and how many it has sent.
    testnet::Waker m_unaskedWaker;
    bool m_serving = false;
    std::optional<std::string> m_unasked;
    int m_unaskedSends = 0;
    std::condition_variable m_unaskedSent;
    std::thread m_thread;
};
