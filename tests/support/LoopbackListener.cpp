/*
 * Lets a server thread wait on sockets with the waker watched alongside, so wake() from another
 * thread ends the wait. Nothing here drains the waker, so later waits report the stop too.
 */
#include "LoopbackListener.h"

// m_port is declared before m_fd; otherwise its initial 0 would overwrite the port listenOn
// stores.
LoopbackListener::LoopbackListener(int backlog, const std::string& address)
    : m_address(address)
    , m_fd(testnet::listenOn(address, 0, backlog, m_port))
{
}

LoopbackListener::~LoopbackListener() { testnet::close(m_fd); }

int LoopbackListener::accept()
{
    for (;;) {
        testnet::Watch watches[2] = {{m_fd, testnet::kReadable}, {m_waker.fd(), testnet::kReadable}};
        if (testnet::wait(watches, 2, -1) < 0)
            continue;
        if (watches[1].found != 0)
            return -1;
        const int fd = testnet::accept(m_fd);
        // A client may be gone again before it is accepted; the wait then starts over.
        if (fd >= 0)
            return fd;
    }
}

bool LoopbackListener::pause(int ms) const
{
    testnet::Watch wake{m_waker.fd(), testnet::kReadable};
    return testnet::wait(&wake, 1, ms) == 0;
}

bool LoopbackListener::waitFor(int fd, short events) const
{
    for (;;) {
        testnet::Watch watches[2] = {{fd, events}, {m_waker.fd(), testnet::kReadable}};
        if (testnet::wait(watches, 2, -1) < 0)
            continue;
        if (watches[1].found != 0)
            return false;
        if (watches[0].found != 0)
            return true;
    }
}

void LoopbackListener::wake() { m_waker.wake(); }
