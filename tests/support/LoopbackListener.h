// A listening socket on 127.0.0.1 with a port of the system's choice, and the signal that tells the
// thread serving it to stop.
#pragma once

#include <cstdint>

class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    // Waits for the next connection and returns it; -1 once stop() was called.
    int accept() const;
    // Waits until fd has one of the events; false once stop() was called.
    bool waitFor(int fd, short events) const;
    // Readable once stop() was called, for waits on more than one socket.
    int stopFd() const { return m_wakePipe[0]; }
    void stop();

private:
    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
};
