#include "platform/Socket.h"

#include <utility>

// inet_pton and inet_ntop: Winsock declares them in a header of its own.
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

// What every system's sockets share: the message table, the addresses' own forms, the moves of a socket
// and trying the addresses of a name in turn.

namespace briefwart::platform {

namespace {

struct CodeText
{
    int code;
    const char* text;
};

// The descriptions as the program's message table has them, including the blank after 10035's text
// and the missing full stop of 10066's.
constexpr CodeText kDescriptions[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
};

} // namespace

// A number outside the table still gives a usable message: 11001 yields "Socket Error # 11001" and
// the line break, with nothing after it.
SocketError::SocketError(int code)
    : std::runtime_error("Socket Error # " + std::to_string(code) + "\r\n" + socketErrorDescription(code))
    , m_code(code)
{
}

std::string socketErrorDescription(int code)
{
    for (const auto& d : kDescriptions)
        if (d.code == code)
            return d.text;
    return {};
}

// The twelve bytes after the first four stay zero, so the defaulted comparison, which covers all
// sixteen, finds equal IPv4 addresses equal.
IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    IpAddress address;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    return address;
}

IpAddress IpAddress::loopbackV6()
{
    IpAddress address;
    address.family = Family::V6;
    address.bytes[15] = 1;
    return address;
}

bool IpAddress::parse(const std::string& text, IpAddress& out)
{
    IpAddress address;
    if (::inet_pton(AF_INET, text.c_str(), address.bytes.data()) != 1) {
        address.family = Family::V6;
        if (::inet_pton(AF_INET6, text.c_str(), address.bytes.data()) != 1)
            return false;
    }
    out = address;
    return true;
}

std::string IpAddress::toString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family == Family::V4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

TcpSocket::~TcpSocket() { close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_bounds(other.m_bounds)
{
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    // Moving a socket onto itself must not reach close(), which would end its own connection.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_bounds = other.m_bounds;
    }
    return *this;
}

TcpSocket connectToAny(const std::vector<IpAddress>& addresses, std::uint16_t port, int attemptTimeoutMs,
                       WaitBounds bounds)
{
    // The loop reads addresses[0] before it checks any count, so an empty list has to stop here.
    if (addresses.empty())
        throw SocketError(11001);
    for (std::size_t i = 0;; ++i) {
        TcpSocket socket(bounds);
        try {
            socket.connect(addresses[i], port, attemptTimeoutMs);
            return socket;
        } catch (const SocketError&) {
            // A timed-out attempt and a passed deadline both carry 10060, so the bounds themselves
            // are asked whether another attempt makes sense.
            const bool ended =
                (bounds.abort && bounds.abort->raised()) || (bounds.deadline && bounds.deadline->passed());
            // With two addresses, a failure at i = 0 goes on to the second; one at i = 1 meets 2
            // == 2 and rethrows that last error.
            if (ended || i + 1 == addresses.size())
                throw;
        }
    }
}

} // namespace briefwart::platform
