// The connection a request runs over: reading, sending and the check that it may carry the next request.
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
    // True when the connection is open and nothing has arrived on it since the last answer: no byte
    // waiting at any layer, no close, no reset.
    virtual bool isIdle() const noexcept = 0;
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
    bool isIdle() const noexcept override { return m_socket.isIdle(); }

private:
    platform::TcpSocket m_socket;
};

} // namespace briefwart::check
