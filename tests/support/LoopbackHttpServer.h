// A web server on 127.0.0.1 for tests: records the raw bytes of every request and answers from a script.
#pragma once

#include "LoopbackListener.h"

#include <cstdint>
#include <functional>
#include <mutex>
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
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    // "http://127.0.0.1:<port>"
    std::string base() const { return m_listener.base(); }

    std::vector<std::string> requests() const;
    // For each request, the number (from 1) of the connection it came on.
    std::vector<int> connectionOfRequests() const;
    int connections() const;

    // A 200 answer with a Content-Length body and optional extra header lines (each ending in CRLF).
    static std::string ok(const std::string& body, const std::string& extraHeaders = {});
    // A status reply document holding the given count text.
    static std::string statusDocument(const std::string& count);

private:
    void run();
    void serve(int fd, int connection);

    Handler m_handler;
    LoopbackListener m_listener{16};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_requestConnections;
    int m_connections = 0;
    std::thread m_thread;
};
