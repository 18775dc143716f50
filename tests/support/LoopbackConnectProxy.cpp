#include "LoopbackConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

LoopbackConnectProxy::LoopbackConnectProxy(std::string refusal)
    : m_refusal(std::move(refusal))
{
    m_thread = std::thread([this] { run(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy()
{
    m_listener.wake();
    m_thread.join();
}

std::vector<std::string> LoopbackConnectProxy::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackConnectProxy::run()
{
    for (;;) {
        const int client = m_listener.accept();
        if (client < 0)
            return;
        serve(client);
        ::close(client);
    }
}

int LoopbackConnectProxy::connectTarget(const std::string& request)
{
    // "CONNECT host:port HTTP/1.1": only loopback targets, whatever their name.
    const auto space = request.find(' ');
    const auto end = request.find(' ', space + 1);
    if (request.compare(0, 8, "CONNECT ") != 0 || end == std::string::npos)
        return -1;
    const std::string authority = request.substr(space + 1, end - space - 1);
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    if (colon == std::string::npos || (host != "localhost" && host != "127.0.0.1"))
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1))));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void LoopbackConnectProxy::serve(int client)
{
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!m_listener.waitFor(client, POLLIN))
            return;
        char buf[4096];
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request.substr(0, request.find("\r\n\r\n") + 4));
    }
    if (!m_refusal.empty()) {
        ::send(client, m_refusal.data(), m_refusal.size(), MSG_NOSIGNAL);
        return;
    }
    const int target = connectTarget(request);
    if (target < 0) {
        const std::string bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        ::send(client, bad.data(), bad.size(), MSG_NOSIGNAL);
        return;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
    // Relays until either side closes.
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {target, POLLIN, 0}, {m_listener.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents != 0)
            break;
        const int from = fds[0].revents != 0 ? client : target;
        const int to = from == client ? target : client;
        char buf[16384];
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        if (n <= 0 || ::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
            break;
    }
    ::close(target);
}
