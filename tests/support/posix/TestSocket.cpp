/*
 * Opens, waits on and moves bytes over IPv4 TCP sockets held as plain int descriptors, which the
 * caller must close. A listener that cannot be set up throws, while a failed accept, receive or
 * send returns -1 with the reason in errno, where wouldBlock looks for it. Waker makes a pipe that
 * wait can watch like a socket: wake puts a byte in and drain empties it.
 */
#include "TestSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testnet {

// As with poll, a negative ms waits without limit and 0 only looks; the result is the number of
// ready entries, 0 on timeout or -1 on failure.
int wait(Watch* watches, std::size_t count, int ms)
{
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i)
        fds[i] = {watches[i].fd,
                  static_cast<short>(((watches[i].events & kReadable) != 0 ? POLLIN : 0) |
                                     ((watches[i].events & kWritable) != 0 ? POLLOUT : 0)),
                  0};
    const int n = ::poll(fds.data(), fds.size(), ms);
    for (std::size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // poll reports errors and hang-ups unasked, so kClosed can appear whatever events held,
        // and together with kReadable while unread bytes remain.
        watches[i].found =
            static_cast<short>(((r & POLLIN) != 0 ? kReadable : 0) | ((r & POLLOUT) != 0 ? kWritable : 0) |
                               ((r & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? kClosed : 0));
    }
    return n;
}

int listenOn(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    socklen_t len = sizeof sa;
    // The chain stops at the first failure, so one branch cleans up for every step. getsockname
    // comes last because port 0 lets the system choose at bind; sa then holds the chosen port.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on " + address);
    }
    bound = ntohs(sa.sin_port);
    return fd;
}

int listenOnLoopback(int backlog, std::uint16_t& bound) { return listenOn("127.0.0.1", 0, backlog, bound); }

int accept(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

int connectTo(const std::string& address, std::uint16_t port, bool nonBlocking)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Takes a numeric address, not a host name; tested before the socket exists, so there is
    // nothing to close here.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    // In non-blocking mode the descriptor may be returned while the connection is still being
    // made.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ||
        (nonBlocking && errno == EINPROGRESS))
        return fd;
    ::close(fd);
    return -1;
}

int connectLoopback(std::uint16_t port, bool nonBlocking)
{
    return connectTo("127.0.0.1", port, nonBlocking);
}

void close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

long receive(int fd, char* buffer, std::size_t size)
{
    return static_cast<long>(::recv(fd, buffer, size, 0));
}

long send(int fd, const char* bytes, std::size_t size)
{
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    return static_cast<long>(::send(fd, bytes, size, MSG_NOSIGNAL));
}

long send(int fd, const std::string& bytes) { return send(fd, bytes.data(), bytes.size()); }

// Ask directly after the failed call, before another one changes errno.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void setNoDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void resetOnClose(int fd)
{
    // Lingering for zero seconds makes close drop unsent data and reset the connection instead of
    // ending it in order.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

Waker::Waker()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    m_read = ends[0];
    m_write = ends[1];
}

Waker::~Waker()
{
    ::close(m_read);
    ::close(m_write);
}

void Waker::wake()
{
    const char c = 'x';
    [[maybe_unused]] const auto n = ::write(m_write, &c, 1);
}

void Waker::drain()
{
    Watch w{m_read, kReadable};
    char buffer[64];
    // The pipe blocks when empty, so each read is first cleared by a wait of 0 ms. With 100 bytes
    // waiting, the reads take 64 and 36, and the next wait ends the loop.
    while (wait(&w, 1, 0) > 0 && (w.found & kReadable) != 0 && ::read(m_read, buffer, sizeof buffer) > 0) {
    }
}

} // namespace testnet
