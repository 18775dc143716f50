// A listening socket on 127.0.0.1 (or another loopback address) at a port of the system's choice, and a
// wake-up that ends the waits of the server thread on it when the server goes.
#pragma once

#include "TestSocket.h"

#include <cstdint>
#include <string>

class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog, const std::string& address = "127.0.0.1");
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://<address>:<port>"
    std::string base() const { return "http://" + m_address + ":" + std::to_string(m_port); }
    int fd() const { return m_fd; }
    // Readable from wake() on, for waiting beside a connection.
    int wakeFd() const { return m_waker.fd(); }

    // Waits for the next connection; -1 once woken.
    int accept();
    // Waits up to ms (-1: without limit); false once woken.
    bool pause(int ms) const;
    // Waits until fd has one of the events (testnet::kReadable, kWritable) or an error; false once woken.
    bool waitFor(int fd, short events) const;
    void wake();

private:
    testnet::Waker m_waker;
    std::string m_address;
    std::uint16_t m_port = 0;
    int m_fd = -1;
};
