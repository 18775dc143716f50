#include "HostileHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

bool HostileHttpServer::Peer::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_server.m_listener.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0)
            return false;
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        m_server.m_bytesSent += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool HostileHttpServer::Peer::pause(int ms) { return m_server.m_listener.pause(ms); }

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
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_listener.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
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
        Peer peer(*this, fd);
        if (!m_readRequest || readRequest(fd))
            m_script(peer);
        if (peer.m_reset) {
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
    }
}
