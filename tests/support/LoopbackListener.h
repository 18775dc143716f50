// A listening socket on 127.0.0.1 at a port of the system's choice, and a pipe that wakes the server
// thread waiting on it when the server goes.
#pragma once

#include <cstdint>
#include <string>

class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int fd() const { return m_fd; }
    // Readable from wake() on, for polling beside a connection.
    int wakeFd() const { return m_wakePipe[0]; }

    // Waits for the next connection; -1 once woken.
    int accept();
    // Waits up to ms (-1: without limit); false once woken.
    bool pause(int ms) const;
    void wake();

private:
    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
};
