/*
 * Offers IPv4 TCP sockets through Winsock as int descriptors, with -1 standing for an invalid
 * socket. Sockets are made by newSocket, which starts Winsock first, and socketOf and fdOf convert
 * at the border between the two forms. A failed listener throws, while a failed connect or accept
 * returns -1. Waker builds on these same functions: it connects a socket to itself through a
 * short-lived listener, so that wait can watch the reading end.
 */
#include "TestSocket.h"

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace testnet {

namespace {

// Winsock is started once for the test program and never ended: servers run until exit.
struct Startup
{
    Startup()
    {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("no Winsock");
    }
};

// The local static is built on the first call, once even if several threads arrive together. If
// the constructor throws, the next call tries again.
void start() { static const Startup startup; }

// Socket handles are kernel handles, whose values fit an int.
SOCKET socketOf(int fd) { return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd); }
int fdOf(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

// The handle is not inherited by child processes, which could otherwise keep a connection or port
// open after this process closes it.
SOCKET newSocket()
{
    start();
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

} // namespace

// Takes ms as WSAPoll does: negative waits without limit, 0 only looks. Returns the number of
// ready entries, 0 on timeout or -1 on failure.
int wait(Watch* watches, std::size_t count, int ms)
{
    std::vector<WSAPOLLFD> fds(count);
    for (std::size_t i = 0; i < count; ++i)
        fds[i] = {socketOf(watches[i].fd),
                  static_cast<short>(((watches[i].events & kReadable) != 0 ? POLLRDNORM : 0) |
                                     ((watches[i].events & kWritable) != 0 ? POLLWRNORM : 0)),
                  0};
    const int n = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms);
    for (std::size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // Errors and hang-ups are reported without being asked for, so kClosed may be set whatever
        // events held.
        watches[i].found = static_cast<short>(((r & (POLLRDNORM | POLLRDBAND)) != 0 ? kReadable : 0) |
                                              ((r & POLLWRNORM) != 0 ? kWritable : 0) |
                                              ((r & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? kClosed : 0));
    }
    return n;
}

int listenOn(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& bound)
{
    const SOCKET s = newSocket();
    // No SO_REUSEADDR: on Windows it lets a second socket take a port that is in use.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    int len = sizeof sa;
    // getsockname must follow bind: for port 0 it replaces the zero in sa with the port the system
    // chose.
    if (s == INVALID_SOCKET || ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(s, backlog) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        throw std::runtime_error("cannot listen on " + address);
    }
    bound = ntohs(sa.sin_port);
    return fdOf(s);
}

int listenOnLoopback(int backlog, std::uint16_t& bound) { return listenOn("127.0.0.1", 0, backlog, bound); }

int accept(int listener) { return fdOf(::accept(socketOf(listener), nullptr, nullptr)); }

int connectTo(const std::string& address, std::uint16_t port, bool nonBlocking)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return -1;
    const SOCKET s = newSocket();
    if (s == INVALID_SOCKET)
        return -1;
    // Must come before connect, which would otherwise block until the connection is made or
    // refused.
    if (nonBlocking)
        setNonBlocking(fdOf(s));
    // Winsock reports a connection still in progress as WSAEWOULDBLOCK, so that socket is returned
    // as a success.
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ||
        (nonBlocking && ::WSAGetLastError() == WSAEWOULDBLOCK))
        return fdOf(s);
    ::closesocket(s);
    return -1;
}

int connectLoopback(std::uint16_t port, bool nonBlocking)
{
    return connectTo("127.0.0.1", port, nonBlocking);
}

void close(int fd)
{
    if (fd >= 0)
        ::closesocket(socketOf(fd));
}

long receive(int fd, char* buffer, std::size_t size)
{
    // Winsock takes the length as an int, so one call handles at most 1 << 30 bytes and a larger
    // size cannot turn negative. The caller goes by the returned count.
    return ::recv(socketOf(fd), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
}

long send(int fd, const char* bytes, std::size_t size)
{
    // Capped as in receive: of 3 << 30 bytes, one call offers only the first third, and the rest
    // needs further calls.
    return ::send(socketOf(fd), bytes, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
}

long send(int fd, const std::string& bytes) { return send(fd, bytes.data(), bytes.size()); }

// Winsock keeps its error apart from errno, so ask directly after the failed call and on the same
// thread.
bool wouldBlock()
{
    const int e = ::WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}

void setNonBlocking(int fd)
{
    u_long on = 1;
    ::ioctlsocket(socketOf(fd), FIONBIO, &on);
}

void setNoDelay(int fd)
{
    const BOOL one = TRUE;
    ::setsockopt(socketOf(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void resetOnClose(int fd)
{
    // On with zero seconds: closing drops unsent data and resets the connection.
    const linger hard{1, 0};
    ::setsockopt(socketOf(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

// Winsock waits on sockets only: the wake-up is a connected pair on loopback.
Waker::Waker()
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(1, port);
    // The blocking connect finishes once the listener's queue holds the connection, before accept
    // is called, so one thread can make both ends.
    m_write = connectLoopback(port);
    m_read = m_write >= 0 ? accept(listener) : -1;
    // The listener has done its work; the accepted connection lives on without it.
    close(listener);
    if (m_read < 0 || m_write < 0) {
        // close ignores negative values, so both ends can be passed whichever of them failed.
        close(m_read);
        close(m_write);
        throw std::runtime_error("no wake-up pair");
    }
}

Waker::~Waker()
{
    close(m_read);
    close(m_write);
}

void Waker::wake()
{
    const char c = 'x';
    send(m_write, &c, 1);
}

void Waker::drain()
{
    Watch w{m_read, kReadable};
    char buffer[64];
    // The socket is blocking, so receive runs only after a wait of 0 ms has found data; an empty
    // socket ends the loop at once.
    while (wait(&w, 1, 0) > 0 && (w.found & kReadable) != 0 && receive(m_read, buffer, sizeof buffer) > 0) {
    }
}

} // namespace testnet
