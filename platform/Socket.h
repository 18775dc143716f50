// Blocking TCP connections whose every wait is bounded and can be woken, and the socket error numbering
// the messages use.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace briefwart::platform {

// A failure of the socket layer. code() is the Windows socket error number (10061 for a refused
// connection, 11001 for a name that cannot be resolved); what() is "Socket Error # <code>\r\n<description>".
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(int code);
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The numbers the socket layer uses for its own bounds.
inline constexpr int kAbortedCode = 10004;          // a wait woken by AbortSignal: "Interrupted system call."
inline constexpr int kTimedOutCode = 10060;         // a connect time-out or a passed deadline
inline constexpr int kLookupUnfinishedCode = 11002; // a name look-up that did not finish in time

// Windows socket error number for an errno value (ECONNREFUSED -> 10061); 0 maps to 0.
int socketErrorCode(int errnoValue) noexcept;
// Description of a Windows socket error number; empty for numbers outside the table.
std::string socketErrorDescription(int code);

// A point in time after which no wait of an operation may go on. A default Deadline never passes.
class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    Deadline() = default;
    static Deadline in(std::chrono::milliseconds span) { return Deadline(Clock::now() + span); }
    static Deadline never() { return Deadline(); }

    bool isNever() const noexcept { return m_at == Clock::time_point::max(); }
    bool passed() const noexcept { return !isNever() && Clock::now() >= m_at; }
    Clock::time_point at() const noexcept { return m_at; }

private:
    explicit Deadline(Clock::time_point at)
        : m_at(at)
    {
    }
    Clock::time_point m_at = Clock::time_point::max();
};

// Wakes the waits of another thread. Raising it is sticky: every wait that is under way or starts later
// fails at once with SocketError(kAbortedCode), until clear(). raise() may be called from any thread at
// any time; clear() belongs to the thread that waits, between its operations.
class AbortSignal
{
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void raise() noexcept;
    void clear() noexcept;
    bool raised() const noexcept;
    // The descriptor that turns readable once raised, for polling beside a socket.
    int handle() const noexcept { return m_read; }

private:
    int m_read = -1;
    int m_write = -1;
};

// What bounds the waits of a socket: both optional, both owned by the caller and outliving the socket.
// The deadline is read at every wait, so the owner may move it on between operations.
struct WaitBounds
{
    const Deadline* deadline = nullptr;
    const AbortSignal* abort = nullptr;
};

enum class Readiness { Readable, Writable };

// Waits until the descriptor is ready, at most timeoutMs (< 0: without a limit of its own) and never past
// the bounds. False when timeoutMs ran out. Throws SocketError(kTimedOutCode) when the deadline passed
// first and SocketError(kAbortedCode) when the abort signal is raised.
bool waitFor(int handle, Readiness readiness, int timeoutMs, WaitBounds bounds);

// An IPv4 or IPv6 address, bytes in network order.
struct IpAddress
{
    enum class Family { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};

    static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    static IpAddress loopbackV4() { return v4(127, 0, 0, 1); }
    static IpAddress loopbackV6();
    // A dotted IPv4 or a textual IPv6 address; false for anything else.
    static bool parse(const std::string& text, IpAddress& out);
    std::string toString() const;

    bool operator==(const IpAddress&) const = default;
};

class TcpSocket
{
public:
    explicit TcpSocket(WaitBounds bounds = {})
        : m_bounds(bounds)
    {
    }
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Connects to one address. timeoutMs < 0 waits as long as the system and the bounds allow; a
    // time-out gives SocketError(kTimedOutCode).
    void connect(const IpAddress& address, std::uint16_t port, int timeoutMs = -1);
    bool isOpen() const noexcept { return m_fd >= 0; }
    void close() noexcept;
    WaitBounds bounds() const noexcept { return m_bounds; }
    // The descriptor, for a layer that runs its own protocol over the connection and waits through
    // waitFor with bounds().
    int handle() const noexcept { return m_fd; }

    // Sends every byte, waiting as the bounds allow.
    void sendAll(const char* data, std::size_t size);
    // Waits at most timeoutMs (< 0: without limit) for data. Returns the number of bytes read (> 0),
    // 0 when the peer has closed the connection, -1 when the wait ran out. Throws SocketError.
    long receive(char* buffer, std::size_t size, int timeoutMs);
    // True when the connection is open and quiet: no byte waits unread, and the peer has neither closed
    // nor reset it. Between requests a kept connection must be idle: whatever arrived then answers no
    // request of ours.
    bool isIdle() const noexcept;

private:
    int m_fd = -1;
    WaitBounds m_bounds;
};

// Connects to each address in turn, each attempt waiting at most attemptTimeoutMs, until one answers.
// Throws the last attempt's SocketError when none does; a passed deadline or a raised abort signal ends
// the attempts at once.
TcpSocket connectToAny(const std::vector<IpAddress>& addresses, std::uint16_t port, int attemptTimeoutMs,
                       WaitBounds bounds);

} // namespace briefwart::platform
