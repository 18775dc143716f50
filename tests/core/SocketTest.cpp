#include "platform/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using briefwart::platform::IpAddress;
using briefwart::platform::SocketError;
using briefwart::platform::TcpSocket;

namespace {

// A listening socket on 127.0.0.1 with a port of the system's choice.
struct Listener
{
    int fd = -1;
    std::uint16_t port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, 4);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { ::close(fd); }
};

} // namespace

TEST(TcpSocketTest, RefusedConnectionIs10061)
{
    std::uint16_t port;
    {
        Listener l;
        port = l.port;
    }
    TcpSocket s;
    try {
        s.connect(IpAddress::loopbackV4(), port);
        FAIL() << "connected";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), 10061);
        EXPECT_STREQ(e.what(), "Socket Error # 10061\r\nConnection refused.");
    }
    EXPECT_FALSE(s.isOpen());
}

TEST(TcpSocketTest, ReceiveReportsDataCloseAndTimeout)
{
    Listener l;
    TcpSocket s;
    s.connect(IpAddress::loopbackV4(), l.port, 1000);
    const int peer = ::accept(l.fd, nullptr, nullptr);
    char buf[8];
    EXPECT_EQ(s.receive(buf, sizeof buf, 50), -1);
    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(s.receive(buf, sizeof buf, 1000), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    ::close(peer);
    EXPECT_EQ(s.receive(buf, sizeof buf, 1000), 0);
    EXPECT_TRUE(s.peerHasClosed());
}

TEST(SocketErrorTable, KeepsTheExactTexts)
{
    EXPECT_EQ(briefwart::platform::socketErrorDescription(10035), "Operation would block. ");
    EXPECT_EQ(briefwart::platform::socketErrorDescription(10066), "Directory not empty");
    EXPECT_EQ(briefwart::platform::socketErrorDescription(12345), "");
    EXPECT_EQ(briefwart::platform::socketErrorCode(ECONNREFUSED), 10061);
    EXPECT_EQ(briefwart::platform::socketErrorCode(ETIMEDOUT), 10060);
}
