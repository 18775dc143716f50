// A web server on 127.0.0.1 that misbehaves on purpose: after the request it runs a script that sends
// bytes, pauses or resets, for as long as the client stays.
#pragma once

#include "LoopbackListener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

class HostileHttpServer
{
public:
    class Peer
    {
    public:
        // Sends the bytes; false once the client has gone or the server is stopping.
        bool send(std::string_view bytes);
        // Waits; false when the server is stopping.
        bool pause(int ms);
        // Ends the connection with a reset instead of an orderly close.
        void reset();

    private:
        friend class HostileHttpServer;
        Peer(HostileHttpServer& server, int fd)
            : m_server(server)
            , m_fd(fd)
        {
        }
        HostileHttpServer& m_server;
        int m_fd;
        bool m_reset = false;
    };
    using Script = std::function<void(Peer&)>;

    // With readRequest false the server never reads: the client's sending backs up.
    explicit HostileHttpServer(Script script, bool readRequest = true);
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    // "http://127.0.0.1:<port>"
    std::string base() const { return m_listener.base(); }
    int connections() const { return m_connections; }
    std::size_t bytesSent() const { return m_bytesSent; }

private:
    void run();
    bool readRequest(int fd);

    Script m_script;
    bool m_readRequest;
    LoopbackListener m_listener{4};
    std::atomic<int> m_connections{0};
    std::atomic<std::size_t> m_bytesSent{0};
    std::thread m_thread;
};
