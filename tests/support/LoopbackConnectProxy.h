// A proxy on 127.0.0.1 for tests that serves CONNECT only: it records each request up to its empty line,
// then relays bytes between the client and the named loopback port, or refuses with a scripted answer.
#pragma once

#include "LoopbackListener.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackConnectProxy
{
public:
    // With a refusal every request gets those bytes and its connection is closed.
    explicit LoopbackConnectProxy(std::string refusal = {});
    ~LoopbackConnectProxy();
    LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
    LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    std::vector<std::string> requests() const;

private:
    void run();
    void serve(int client);
    // Opens a connection to the loopback port the request names; -1 for any other target.
    static int connectTarget(const std::string& request);

    std::string m_refusal;
    LoopbackListener m_listener{16};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
