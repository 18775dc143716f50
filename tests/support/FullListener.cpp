#include "FullListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

FullListener::FullListener(const std::string& address, std::uint16_t wantedPort)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(wantedPort);
    socklen_t len = sizeof sa;
    if (m_fd < 0 || ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(m_fd, 0) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("full listener: socket");
    }
    port = ntohs(sa.sin_port);
    // A backlog of 0 still queues a connection or two; these take the places.
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        [[maybe_unused]] const int r = ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        m_fillers.push_back(c);
    }
}

FullListener::~FullListener()
{
    for (int c : m_fillers)
        ::close(c);
    ::close(m_fd);
}
