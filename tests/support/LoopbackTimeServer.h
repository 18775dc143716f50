// A Time-protocol server on 127.0.0.1 for tests: plays one script of sends and pauses to every client.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~LoopbackTimeServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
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
                ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
        }
        if (m_then == Then::Close)
            return;
        char buf[64];
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            serve(fd);
            ::close(fd);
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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}
