#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : m_handler(std::move(handler))
{
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_listener.wake();
    m_thread.join();
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<int> LoopbackHttpServer::connectionOfRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_requestConnections;
}

int LoopbackHttpServer::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::string LoopbackHttpServer::ok(const std::string& body, const std::string& extraHeaders)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "\r\n" + body;
}

std::string LoopbackHttpServer::statusDocument(const std::string& count)
{
    return "<response><status>" + count + "</status></response>";
}

void LoopbackHttpServer::run()
{
    for (int fd = m_listener.accept(); fd >= 0; fd = m_listener.accept()) {
        int connection;
        {
            std::lock_guard lock(m_mutex);
            connection = ++m_connections;
        }
        serve(fd, connection);
    }
}

// One connection at a time: the client under test keeps at most one open.
void LoopbackHttpServer::serve(int fd, int connection)
{
    std::string pending;
    bool silent = false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_listener.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        if (silent)
            continue;
        pending.append(buf, static_cast<std::size_t>(n));
        const auto end = pending.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            m_requestConnections.push_back(connection);
        }
        const Reply reply = m_handler(request);
        if (!reply.bytes.empty())
            ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (reply.after == Reply::After::Close)
            break;
        if (reply.after == Reply::After::Reset) {
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        if (reply.after == Reply::After::Silent)
            silent = true;
    }
    ::close(fd);
}
