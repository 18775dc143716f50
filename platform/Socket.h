// Blocking IPv4 TCP connection with bounded waits, and the socket error numbering the messages use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// Windows socket error number for an errno value (ECONNREFUSED -> 10061); 0 maps to 0.
int socketErrorCode(int errnoValue) noexcept;
// Description of a Windows socket error number; empty for numbers outside the table.
std::string socketErrorDescription(int code);

// Resolves a host to an IPv4 address in network byte order: "localhost" in any letter case is 127.0.0.1
// without asking the resolver, a dotted address is used as it is, other names go to the system resolver.
std::uint32_t resolveIPv4(const std::string& host);

class TcpSocket
{
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Connects to an address from resolveIPv4. timeoutMs < 0 waits as long as the system does.
    void connect(std::uint32_t addressNetworkOrder, std::uint16_t port, int timeoutMs = -1);
    bool isOpen() const noexcept { return m_fd >= 0; }
    void close() noexcept;

    void sendAll(const char* data, std::size_t size);
    // Waits at most timeoutMs (< 0: without limit) for data. Returns the number of bytes read (> 0),
    // 0 when the peer has closed the connection, -1 when the wait ran out. Throws SocketError.
    long receive(char* buffer, std::size_t size, int timeoutMs);
    // True when the peer has closed or reset the connection while it was idle.
    bool peerHasClosed() const noexcept;

private:
    int m_fd = -1;
};

} // namespace briefwart::platform
