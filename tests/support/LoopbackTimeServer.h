// A Time-protocol server on 127.0.0.1 for tests: plays one script of sends and pauses to every client.
#pragma once

#include "TestSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackTimeServer
{
public:
    struct Step
    {
        int pauseMs = 0;   // wait before sending
        std::string bytes; // then send these (nothing when empty)
    };
    enum class Then {
        Close,         // close the connection after the script
        WaitForClient, // keep it open until the client closes it
    };

    explicit LoopbackTimeServer(std::vector<Step> script, Then then = Then::Close)
        : m_script(std::move(script))
        , m_then(then)
    {
        m_listen = testnet::listenOnLoopback(8, m_port);
        m_thread = std::thread([this] { run(); });
    }

    ~LoopbackTimeServer()
    {
        m_stop = true;
        m_thread.join();
        testnet::close(m_listen);
    }

    LoopbackTimeServer(const LoopbackTimeServer&) = delete;
    LoopbackTimeServer& operator=(const LoopbackTimeServer&) = delete;

    std::uint16_t port() const { return m_port; }
    int connections() const { return m_connections; }
    // Connections that the client closed while the server still held them open.
    int closedByClient() const { return m_closedByClient; }

    // Waits up to timeoutMs for the server to have seen `count` connections closed by the client.
    bool waitForClientClose(int count, int timeoutMs = 2000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_closedByClient < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_closedByClient >= count;
    }

private:
    // Sleeps in small slices so that the destructor is not held up by a long pause.
    bool pause(int ms) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !m_stop;
    }

    void serve(int fd)
    {
        for (const Step& step : m_script) {
            if (!pause(step.pauseMs))
                return;
            if (!step.bytes.empty())
                testnet::send(fd, step.bytes);
        }
        if (m_then == Then::Close)
            return;
        char buf[64];
        while (!m_stop) {
            testnet::Watch w{fd, testnet::kReadable};
            if (testnet::wait(&w, 1, 20) > 0) {
                const long n = testnet::receive(fd, buf, sizeof buf);
                if (n <= 0) {
                    ++m_closedByClient;
                    return;
                }
            }
        }
    }

    void run()
    {
        while (!m_stop) {
            testnet::Watch w{m_listen, testnet::kReadable};
            if (testnet::wait(&w, 1, 20) <= 0)
                continue;
            const int fd = testnet::accept(m_listen);
            if (fd < 0)
                continue;
            ++m_connections;
            serve(fd);
            testnet::close(fd);
        }
    }

    std::vector<Step> m_script;
    Then m_then;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_closedByClient{0};
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens: bound once by the system's choice, then released.
inline std::uint16_t closedLoopbackPort()
{
    std::uint16_t port = 0;
    testnet::close(testnet::listenOnLoopback(1, port));
    return port;
}
