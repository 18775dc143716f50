// Raw TCP sockets for the tests' loopback servers and clients, the same calls on POSIX sockets and on
// Winsock. A socket is an int; -1 stands for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testnet {

// What a wait watches for, and what it found (kClosed: an error or the end of the connection).
inline constexpr short kReadable = 1;
inline constexpr short kWritable = 2;
inline constexpr short kClosed = 4;

struct Watch
{
    int fd;
    short events;
    short found = 0;
};

// Waits up to ms (-1: without limit) until one of the sockets is ready; the number of ready ones, 0 when
// the time ran out, < 0 on a failure (try again).
int wait(Watch* watches, std::size_t count, int ms);

// A listening socket on address:port (port 0: the system's choice); the port it got goes to bound.
// Throws std::runtime_error when it cannot listen.
int listenOn(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& bound);
int listenOnLoopback(int backlog, std::uint16_t& bound);
// The next connection; -1 on a failure.
int accept(int listener);
// A connection to address:port; a non-blocking one may still be under way. -1 on a failure.
int connectTo(const std::string& address, std::uint16_t port, bool nonBlocking = false);
int connectLoopback(std::uint16_t port, bool nonBlocking = false);
void close(int fd);

// > 0 bytes, 0 at the end of the connection, -1 on a failure (see wouldBlock()).
long receive(int fd, char* buffer, std::size_t size);
// The bytes taken, -1 on a failure; never raises a signal for a connection the peer closed.
long send(int fd, const char* bytes, std::size_t size);
long send(int fd, const std::string& bytes);
// The last failing call only has to be made again: nothing to read or no room yet, or a signal.
bool wouldBlock();

void setNonBlocking(int fd);
void setNoDelay(int fd);
// Closing sends a reset instead of the orderly end.
void resetOnClose(int fd);

// Wakes a thread that waits on sockets: its fd() turns readable once wake() is called, and stays so until
// drain().
class Waker
{
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    int fd() const { return m_read; }
    void wake();
    // Takes back every wake() so far: fd() is no longer readable.
    void drain();

private:
    int m_read = -1;
    int m_write = -1;
};

} // namespace testnet
