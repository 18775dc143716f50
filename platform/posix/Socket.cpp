#include "platform/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace briefwart::platform {

namespace {

struct ErrnoCode
{
    int err;
    int code;
};

// The first match is taken, and different errno values may share a code: EPIPE and ECONNRESET both
// give 10054.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},         {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},        {EMFILE, 10024},       {EAGAIN, 10035},
    {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},
    {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {EPIPE, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},       {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061}, {ELOOP, 10062},
    {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
};

[[noreturn]] void throwErrno(int err) { throw SocketError(socketErrorCode(err)); }

// What is left of a wait, rounded up to whole milliseconds so that a wait never ends just short of its end.
int millisecondsUntil(Deadline::Clock::time_point end)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Deadline::Clock::now()).count();
    // A moment already past gives 0, so poll only looks; a span beyond the int range is cut, and
    // waitFor polls again for the rest.
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

sockaddr_storage socketAddress(const IpAddress& address, std::uint16_t port, socklen_t& length)
{
    sockaddr_storage storage{};
    if (address.family == IpAddress::Family::V4) {
        auto& sa = reinterpret_cast<sockaddr_in&>(storage);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        std::memcpy(&sa.sin_addr, address.bytes.data(), 4);
        length = sizeof sa;
    } else {
        auto& sa = reinterpret_cast<sockaddr_in6&>(storage);
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        std::memcpy(&sa.sin6_addr, address.bytes.data(), 16);
        length = sizeof sa;
    }
    return storage;
}

} // namespace

int socketErrorCode(int errnoValue) noexcept
{
    if (errnoValue == 0)
        return 0;
    for (const auto& e : kErrnoCodes)
        if (e.err == errnoValue)
            return e.code;
    return errnoValue;
}

AbortSignal::AbortSignal()
{
    int fds[2];
    // Both ends must be non-blocking: raise() may then meet a full pipe without hanging, and the
    // read loop in clear() ends once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throwErrno(errno);
    m_read = fds[0];
    m_write = fds[1];
}

AbortSignal::~AbortSignal()
{
    ::close(m_read);
    ::close(m_write);
}

// The pipe stays readable from the first raise until clear() drains it: that is what makes raising
// sticky and free of races with a wait that is just about to start.
void AbortSignal::raise() noexcept
{
    const char byte = 1;
    // A full pipe is readable already; nothing more to do then.
    [[maybe_unused]] const ssize_t n = ::write(m_write, &byte, 1);
}

void AbortSignal::clear() noexcept
{
    char buffer[64];
    while (::read(m_read, buffer, sizeof buffer) > 0) {
    }
}

bool AbortSignal::raised() const noexcept
{
    pollfd p{m_read, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool waitFor(int handle, Readiness readiness, int timeoutMs, WaitBounds bounds)
{
    // Past the deadline nothing more is waited for, even when data happens to be there already: a
    // server that always has the next byte ready must not outlast it.
    if (bounds.deadline && bounds.deadline->passed())
        throw SocketError(kTimedOutCode);
    const auto now = Deadline::Clock::now();
    const auto waitEnd =
        timeoutMs < 0 ? Deadline::Clock::time_point::max() : now + std::chrono::milliseconds(timeoutMs);
    const auto deadline = bounds.deadline ? bounds.deadline->at() : Deadline::Clock::time_point::max();
    const auto end = std::min(waitEnd, deadline);
    // poll skips a negative descriptor and leaves its revents 0, so without an abort signal the
    // second entry never fires.
    pollfd fds[2] = {{handle, static_cast<short>(readiness == Readiness::Readable ? POLLIN : POLLOUT), 0},
                     {bounds.abort ? bounds.abort->handle() : -1, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, end == Deadline::Clock::time_point::max() ? -1 : millisecondsUntil(end));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        if (fds[1].revents != 0)
            throw SocketError(kAbortedCode);
        // POLLERR and POLLHUP count as ready as well; the caller's next socket call then brings
        // out the error.
        if (fds[0].revents != 0)
            return true;
        if (Deadline::Clock::now() < end)
            continue;
        // Whichever limit comes first decides the outcome: with 2000 ms left to the deadline, a
        // timeoutMs of 5000 ends in a throw, one of 1000 returns false. A tie counts as the
        // deadline.
        if (deadline <= waitEnd)
            throw SocketError(kTimedOutCode);
        return false;
    }
}

void TcpSocket::close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TcpSocket::connect(const IpAddress& address, std::uint16_t port, int timeoutMs)
{
    // The old connection goes first, so it is gone even when a check below throws.
    close();
    // A connect that succeeds at once never reaches waitFor, so the bounds are checked here too.
    if (m_bounds.abort && m_bounds.abort->raised())
        throw SocketError(kAbortedCode);
    if (m_bounds.deadline && m_bounds.deadline->passed())
        throw SocketError(kTimedOutCode);
    socklen_t length = 0;
    const sockaddr_storage sa = socketAddress(address, port, length);
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throwErrno(errno);
    // Stored before the try block, so that close() in the handler releases the descriptor.
    m_fd = fd;
    try {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0)
            return;
        if (errno != EINPROGRESS)
            throwErrno(errno);
        if (!waitFor(fd, Readiness::Writable, timeoutMs, m_bounds))
            throw SocketError(kTimedOutCode);
        // Writable only means that the attempt has ended; SO_ERROR tells how. A refused connection
        // arrives here with ECONNREFUSED and is thrown as 10061.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0)
            throwErrno(err);
    } catch (...) {
        close();
        throw;
    }
}

void TcpSocket::sendAll(const char* data, std::size_t size)
{
    if (m_fd < 0)
        throw SocketError(10057);
    while (size > 0) {
        // A send that the kernel takes at once does not wait, so the bounds are looked at here as well.
        if (m_bounds.abort && m_bounds.abort->raised())
            throw SocketError(kAbortedCode);
        // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE, where SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Without a timeout of its own this wait either returns true or throws, so its result
            // needs no look.
            waitFor(m_fd, Readiness::Writable, -1, m_bounds);
        } else if (n < 0 && errno != EINTR) {
            throwErrno(errno);
        }
    }
}

// For a non-zero size, returns the byte count, 0 when the peer has ended its stream, or -1 when
// nothing came in time.
long TcpSocket::receive(char* buffer, std::size_t size, int timeoutMs)
{
    if (m_fd < 0)
        throw SocketError(10057);
    if (!waitFor(m_fd, Readiness::Readable, timeoutMs, m_bounds))
        return -1;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, size, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EAGAIN)
            return -1;
        if (errno != EINTR)
            throwErrno(errno);
    }
}

bool TcpSocket::isIdle() const noexcept
{
    if (m_fd < 0)
        return false;
    // Readable means a byte, the peer's close or an error; each ends the connection's use. A failed poll
    // says nothing good about it either.
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

} // namespace briefwart::platform
