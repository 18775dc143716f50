#include "platform/Socket.h"

#include "platform/windows/Win32.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <winsock2.h>
#include <ws2tcpip.h>

// Sockets and events are kernel handles. Windows keeps handle values below 2^31 so that 32-bit and 64-bit
// processes can share them, which lets the neutral interface carry them as int, as it carries descriptors
// elsewhere. A wait that has to be woken waits on the socket's network events and the abort event at once.

namespace briefwart::platform {

namespace {

struct ErrnoCode
{
    int err;
    int code;
};

// The C runtime's errno values; the Winsock numbers are Windows numbers already.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},       {EAGAIN, 10035},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},     {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},     {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
    {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
};

SOCKET asSocket(int handle) noexcept { return static_cast<SOCKET>(static_cast<std::intptr_t>(handle)); }
HANDLE asHandle(int handle) noexcept { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
int asInt(SOCKET socket) noexcept { return static_cast<int>(static_cast<std::intptr_t>(socket)); }

[[noreturn]] void throwLastSocketError() { throw SocketError(::WSAGetLastError()); }

// What is left of a wait, rounded up to whole milliseconds so that a wait never ends just short of its end.
DWORD millisecondsUntil(Deadline::Clock::time_point end)
{
    if (end == Deadline::Clock::time_point::max())
        return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Deadline::Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// An event for a socket's network events, closed with its owner.
class NetworkEvent
{
public:
    NetworkEvent()
        : m_event(::WSACreateEvent())
    {
        if (m_event == WSA_INVALID_EVENT)
            throwLastSocketError();
    }
    ~NetworkEvent() { ::WSACloseEvent(m_event); }
    NetworkEvent(const NetworkEvent&) = delete;
    NetworkEvent& operator=(const NetworkEvent&) = delete;

    WSAEVENT get() const noexcept { return m_event; }

private:
    WSAEVENT m_event;
};

// Ties a socket's network events to an event for the life of the object. The socket stays non-blocking.
class EventSelection
{
public:
    EventSelection(SOCKET socket, long events)
        : m_socket(socket)
    {
        if (::WSAEventSelect(m_socket, m_event.get(), events) != 0)
            throwLastSocketError();
    }
    ~EventSelection() { ::WSAEventSelect(m_socket, nullptr, 0); }
    EventSelection(const EventSelection&) = delete;
    EventSelection& operator=(const EventSelection&) = delete;

    WSAEVENT event() const noexcept { return m_event.get(); }
    // The events that came since the last call; resets the event.
    WSANETWORKEVENTS take() const
    {
        WSANETWORKEVENTS seen{};
        if (::WSAEnumNetworkEvents(m_socket, m_event.get(), &seen) != 0)
            throwLastSocketError();
        return seen;
    }

private:
    SOCKET m_socket;
    NetworkEvent m_event;
};

bool isSocket(int handle)
{
    int type = 0;
    int length = sizeof type;
    return ::getsockopt(asSocket(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

// Whether the socket is ready now, without waiting: select reports what the events only report once (data
// that is still there, room to send), and a failed connect among the exceptions.
bool readyNow(SOCKET socket, Readiness readiness)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval now{};
    const int r = readiness == Readiness::Readable ? ::select(0, &ready, nullptr, &failed, &now)
                                                   : ::select(0, nullptr, &ready, &failed, &now);
    if (r == SOCKET_ERROR)
        throwLastSocketError();
    return r > 0;
}

// The end of one wait: the sooner of its time-out and the deadline.
struct WaitEnd
{
    Deadline::Clock::time_point waitEnd;
    Deadline::Clock::time_point deadline;
    Deadline::Clock::time_point end() const { return std::min(waitEnd, deadline); }

    WaitEnd(int timeoutMs, WaitBounds bounds)
        : waitEnd(timeoutMs < 0 ? Deadline::Clock::time_point::max()
                                : Deadline::Clock::now() + std::chrono::milliseconds(timeoutMs))
        , deadline(bounds.deadline ? bounds.deadline->at() : Deadline::Clock::time_point::max())
    {
    }

    // False when the wait's own time ran out; throws when the deadline came first.
    bool over() const
    {
        if (Deadline::Clock::now() < end())
            return false;
        if (deadline <= waitEnd)
            throw SocketError(kTimedOutCode);
        return true;
    }
};

// Waits for one of the socket's events, the abort event beside it. True when an event came, false when
// the wait's own time ran out.
bool waitForEvents(const EventSelection& selection, const WaitEnd& end, WaitBounds bounds)
{
    HANDLE events[2] = {selection.event(), bounds.abort ? asHandle(bounds.abort->handle()) : nullptr};
    const DWORD count = bounds.abort ? 2 : 1;
    for (;;) {
        const DWORD r = ::WSAWaitForMultipleEvents(count, events, FALSE, millisecondsUntil(end.end()), FALSE);
        if (r == WSA_WAIT_FAILED)
            throwLastSocketError();
        if (r == WSA_WAIT_EVENT_0 + 1)
            throw SocketError(kAbortedCode);
        if (r == WSA_WAIT_EVENT_0)
            return true;
        if (end.over())
            return false;
    }
}

sockaddr_storage socketAddress(const IpAddress& address, std::uint16_t port, int& length)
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

namespace win {

bool startWinsock() noexcept
{
    // Started once and never cleaned up: the process end releases it, after every socket is gone.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace win

int socketErrorCode(int errnoValue) noexcept
{
    if (errnoValue == 0)
        return 0;
    for (const auto& e : kErrnoCodes)
        if (e.err == errnoValue)
            return e.code;
    return errnoValue;
}

// A manual-reset event: it stays signalled from the first raise until clear(), which is what makes raising
// sticky and free of races with a wait that is just about to start.
AbortSignal::AbortSignal()
{
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        throw SocketError(10055);
    m_read = static_cast<int>(reinterpret_cast<std::intptr_t>(event));
}

AbortSignal::~AbortSignal() { ::CloseHandle(asHandle(m_read)); }

void AbortSignal::raise() noexcept { ::SetEvent(asHandle(m_read)); }

void AbortSignal::clear() noexcept { ::ResetEvent(asHandle(m_read)); }

bool AbortSignal::raised() const noexcept
{
    return ::WaitForSingleObject(asHandle(m_read), 0) == WAIT_OBJECT_0;
}

// The handle is a socket, or an event such as another AbortSignal's, which counts as readable once set.
bool waitFor(int handle, Readiness readiness, int timeoutMs, WaitBounds bounds)
{
    // Past the deadline nothing more is waited for, even when data happens to be there already: a
    // server that always has the next byte ready must not outlast it.
    if (bounds.deadline && bounds.deadline->passed())
        throw SocketError(kTimedOutCode);
    if (bounds.abort && bounds.abort->raised())
        throw SocketError(kAbortedCode);
    const WaitEnd end(timeoutMs, bounds);

    if (!isSocket(handle)) {
        HANDLE handles[2] = {asHandle(handle), bounds.abort ? asHandle(bounds.abort->handle()) : nullptr};
        for (;;) {
            const DWORD r =
                ::WaitForMultipleObjects(bounds.abort ? 2 : 1, handles, FALSE, millisecondsUntil(end.end()));
            if (r == WAIT_OBJECT_0 + 1)
                throw SocketError(kAbortedCode);
            if (r == WAIT_OBJECT_0)
                return true;
            if (r == WAIT_FAILED)
                throw SocketError(10009);
            if (end.over())
                return false;
        }
    }

    const SOCKET socket = asSocket(handle);
    const long wanted =
        readiness == Readiness::Readable ? FD_READ | FD_ACCEPT | FD_CLOSE : FD_WRITE | FD_CONNECT | FD_CLOSE;
    // Selected before the first look, so that a change after the look sets the event.
    const EventSelection selection(socket, wanted);
    for (;;) {
        if (readyNow(socket, readiness))
            return true;
        if (!waitForEvents(selection, end, bounds))
            return false;
        if ((selection.take().lNetworkEvents & wanted) != 0)
            return true;
    }
}

void TcpSocket::close() noexcept
{
    if (m_fd >= 0)
        ::closesocket(asSocket(m_fd));
    m_fd = -1;
}

void TcpSocket::connect(const IpAddress& address, std::uint16_t port, int timeoutMs)
{
    close();
    if (!win::startWinsock())
        throw SocketError(10050);
    if (m_bounds.abort && m_bounds.abort->raised())
        throw SocketError(kAbortedCode);
    if (m_bounds.deadline && m_bounds.deadline->passed())
        throw SocketError(kTimedOutCode);
    int length = 0;
    const sockaddr_storage sa = socketAddress(address, port, length);
    // Not inherited by programs this process starts.
    const SOCKET socket = ::WSASocketW(sa.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        throwLastSocketError();
    m_fd = asInt(socket);
    try {
        const WaitEnd end(timeoutMs, m_bounds);
        // Selecting the connect's event before connecting makes the socket non-blocking and catches the
        // outcome however soon it comes. The outcome comes with the event: a wait on readiness alone would
        // not see a refused connection on every Windows version.
        const EventSelection selection(socket, FD_CONNECT);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), length) == 0)
            return;
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            throwLastSocketError();
        for (;;) {
            if (!waitForEvents(selection, end, m_bounds))
                throw SocketError(kTimedOutCode);
            const WSANETWORKEVENTS seen = selection.take();
            if ((seen.lNetworkEvents & FD_CONNECT) == 0)
                continue;
            if (seen.iErrorCode[FD_CONNECT_BIT] != 0)
                throw SocketError(seen.iErrorCode[FD_CONNECT_BIT]);
            return;
        }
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
        // A send that the system takes at once does not wait, so the bounds are looked at here as well.
        if (m_bounds.abort && m_bounds.abort->raised())
            throw SocketError(kAbortedCode);
        const int chunk = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
        const int n = ::send(asSocket(m_fd), data, chunk, 0);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            waitFor(m_fd, Readiness::Writable, -1, m_bounds);
        } else if (n == SOCKET_ERROR) {
            throwLastSocketError();
        }
    }
}

long TcpSocket::receive(char* buffer, std::size_t size, int timeoutMs)
{
    if (m_fd < 0)
        throw SocketError(10057);
    if (!waitFor(m_fd, Readiness::Readable, timeoutMs, m_bounds))
        return -1;
    const int chunk = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    const int n = ::recv(asSocket(m_fd), buffer, chunk, 0);
    if (n >= 0)
        return n;
    if (::WSAGetLastError() == WSAEWOULDBLOCK)
        return -1;
    throwLastSocketError();
}

bool TcpSocket::isIdle() const noexcept
{
    if (m_fd < 0)
        return false;
    // Readable means a byte, the peer's close or an error; each ends the connection's use. A failed look
    // says nothing good about it either.
    try {
        return !readyNow(asSocket(m_fd), Readiness::Readable);
    } catch (const SocketError&) {
        return false;
    }
}

} // namespace briefwart::platform
