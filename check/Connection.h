// The connection a request runs over: reading, sending and the check for a connection the peer dropped.
#pragma once

#include "check/HttpResponse.h"
#include "platform/Socket.h"

#include <string_view>
#include <utility>

namespace briefwart::check {

class Connection : public ByteSource
{
public:
    // Sends every byte. Throws platform::SocketError.
    virtual void send(std::string_view bytes) = 0;
    // True when the peer has closed or reset the connection while it was idle.
    virtual bool peerHasClosed() const noexcept = 0;
};

// A connection straight over a TCP socket.
class PlainConnection : public Connection
{
public:
    explicit PlainConnection(platform::TcpSocket socket)
        : m_socket(std::move(socket))
    {
    }
    long read(char* buffer, std::size_t size, int timeoutMs) override
    {
        return m_socket.receive(buffer, size, timeoutMs);
    }
    void send(std::string_view bytes) override { m_socket.sendAll(bytes.data(), bytes.size()); }
    bool peerHasClosed() const noexcept override { return m_socket.peerHasClosed(); }

private:
    platform::TcpSocket m_socket;
};

} // namespace briefwart::check
