/*
 * Serves clients one after another on its own thread: accept, optionally read the request's head,
 * run the script with a Peer for that connection, close. The waits for connections, requests and
 * sends, like the script's pauses, also end on the listener's wake-up, so the destructor's wake()
 * lets join() return. The counters are atomic because callers may read them while the thread runs.
 */
#include "HostileHttpServer.h"

#include <stdexcept>

bool HostileHttpServer::Peer::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        testnet::Watch watches[2] = {{m_fd, testnet::kWritable},
                                     {m_server.m_listener.wakeFd(), testnet::kReadable}};
        if (testnet::wait(watches, 2, -1) < 0) {
            if (testnet::wouldBlock())
                continue;
            return false;
        }
        // Checked before sending, so a stop or a departed client ends the script even when the
        // socket could still take bytes.
        if (watches[1].found != 0 || (watches[0].found & testnet::kClosed) != 0)
            return false;
        const long n = testnet::send(m_fd, bytes.data(), bytes.size());
        if (n < 0 && testnet::wouldBlock())
            continue;
        if (n <= 0)
            return false;
        // Counts what the system took, not what the client has read.
        m_server.m_bytesSent += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool HostileHttpServer::Peer::pause(int ms) { return m_server.m_listener.pause(ms); }

// Only marks the connection: run() applies it after the script returns, so later sends still go
// out.
void HostileHttpServer::Peer::reset() { m_reset = true; }

HostileHttpServer::HostileHttpServer(Script script, bool readRequest)
    : m_script(std::move(script))
    , m_readRequest(readRequest)
{
    m_thread = std::thread([this] { run(); });
}

HostileHttpServer::~HostileHttpServer()
{
    m_listener.wake();
    m_thread.join();
}

// Reads up to the empty line that ends the request; false when the client went away or the server stops.
bool HostileHttpServer::readRequest(int fd)
{
    std::string request;
    // A request that reaches 65536 bytes without an empty line counts as read, and the script
    // runs.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        testnet::Watch watches[2] = {{fd, testnet::kReadable}, {m_listener.wakeFd(), testnet::kReadable}};
        if (testnet::wait(watches, 2, -1) < 0 || watches[1].found != 0)
            return false;
        char buffer[4096];
        const long n = testnet::receive(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void HostileHttpServer::run()
{
    for (int fd = m_listener.accept(); fd >= 0; fd = m_listener.accept()) {
        ++m_connections;
        // Sends take what fits and never wait outside the wait that the wake-up ends.
        testnet::setNonBlocking(fd);
        Peer peer(*this, fd);
        if (!m_readRequest || readRequest(fd))
            m_script(peer);
        if (peer.m_reset)
            testnet::resetOnClose(fd);
        testnet::close(fd);
    }
}
