// The Windows sockets: waits that the abort event wakes, on a socket and on an event alike, connects that
// see a refusal, and the ends of a connection, against a listener on 127.0.0.1.
#include "platform/Socket.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <winsock2.h>

using briefwart::platform::AbortSignal;
using briefwart::platform::Deadline;
using briefwart::platform::IpAddress;
using briefwart::platform::Readiness;
using briefwart::platform::SocketError;
using briefwart::platform::TcpSocket;
using briefwart::platform::waitFor;

namespace {

// A listener on 127.0.0.1 with a port of the system's choice, and the far end of one connection to it.
class Loopback
{
public:
    Loopback()
    {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Port 0 in the zeroed address asks bind for a free port; getsockname then overwrites sa
        // with the one chosen.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_listener, 4);
        int length = sizeof sa;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&sa), &length);
        port = ntohs(sa.sin_port);
    }
    ~Loopback()
    {
        // Both sockets are closed before the cleanup that balances this object's WSAStartup.
        closePeer();
        ::closesocket(m_listener);
        ::WSACleanup();
    }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Connects a socket and accepts its far end.
    TcpSocket connect(const briefwart::platform::WaitBounds& bounds = {})
    {
        TcpSocket socket(bounds);
        // The system completes the connection from the listen backlog, so connect returns before
        // accept is called and one thread can play both ends.
        socket.connect(IpAddress::loopbackV4(), port, 5000);
        m_peer = ::accept(m_listener, nullptr, nullptr);
        return socket;
    }
    void send(const std::string& bytes) { ::send(m_peer, bytes.data(), static_cast<int>(bytes.size()), 0); }
    void closePeer()
    {
        if (m_peer != INVALID_SOCKET)
            ::closesocket(m_peer);
        // Marks the handle as gone, so the destructor does not close it again after a test has
        // closed the peer itself.
        m_peer = INVALID_SOCKET;
    }
    std::uint16_t port = 0;

private:
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET;
};

struct WaitCase
{
    const char* name;
    bool onSocket; // else on an event, as a name look-up waits for its helper thread
    // -1: no time-out of its own
    int timeoutMs;
    int deadlineMs; // < 0: no deadline
    bool aborted;
    bool ready;
    // "ready", "timeout", or the socket error code thrown.
    const char* outcome;
};

class WaitBoundsRule : public ::testing::TestWithParam<WaitCase>
{
};

// Waits on the socket or the event, as the case says, and folds a true, a false and a thrown code
// into one string. The wait's own time-out returns false while a passed deadline throws: 50 ms
// against a deadline of 5000 gives "timeout", the reverse "10060".
TEST_P(WaitBoundsRule, EndsTheWaitAsTheBoundsSay)
{
    const WaitCase& c = GetParam();
    Loopback loopback;
    TcpSocket socket = loopback.connect();
    AbortSignal event;
    if (c.ready) {
        loopback.send("x");
        event.raise();
    }
    // The data needs a moment on its way through the loopback.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Raised before the wait starts, so the aborted cases check that a signal already set is
    // noticed, even with data waiting.
    AbortSignal abort;
    if (c.aborted)
        abort.raise();
    // Made after the pause above, which would otherwise use up a 50 ms deadline; one of 0 ms has
    // passed when the wait begins.
    const Deadline deadline =
        c.deadlineMs < 0 ? Deadline::never() : Deadline::in(std::chrono::milliseconds(c.deadlineMs));
    std::string outcome;
    try {
        outcome = waitFor(c.onSocket ? socket.handle() : event.handle(), Readiness::Readable, c.timeoutMs,
                          {&deadline, &abort})
                      ? "ready"
                      : "timeout";
    } catch (const SocketError& e) {
        outcome = std::to_string(e.code());
    }
    EXPECT_EQ(outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WaitBoundsRule,
    ::testing::Values(WaitCase{"SocketReady", true, 1000, -1, false, true, "ready"},
                      WaitCase{"SocketOwnTimeOutFirst", true, 50, 5000, false, false, "timeout"},
                      WaitCase{"SocketDeadlineFirst", true, 5000, 50, false, false, "10060"},
                      WaitCase{"SocketDeadlinePassedWithDataWaiting", true, 1000, 0, false, true, "10060"},
                      WaitCase{"SocketRaisedWithDataWaiting", true, 1000, -1, true, true, "10004"},
                      WaitCase{"EventReady", false, 1000, -1, false, true, "ready"},
                      WaitCase{"EventOwnTimeOutFirst", false, 50, 5000, false, false, "timeout"},
                      WaitCase{"EventDeadlineWithoutOwnTimeOut", false, -1, 50, false, false, "10060"},
                      WaitCase{"EventRaisedBeforeTheWait", false, -1, -1, true, false, "10004"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WindowsSocket, RaiseFromAnotherThreadWakesAReceive)
{
    Loopback loopback;
    // Declared before the socket, whose bounds point to it, so that it is destroyed later.
    AbortSignal abort;
    TcpSocket socket = loopback.connect({nullptr, &abort});
    // The delay lets the receive get into its wait first, so the raise has to wake it.
    std::thread raiser([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abort.raise();
    });
    char buffer[8];
    try {
        socket.receive(buffer, sizeof buffer, 20000);
        ADD_FAILURE() << "not woken";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), 10004);
    }
    // Joined before the clear, or a late raise could set the signal again. The short receive then
    // returns -1 for a time-out, which shows that the socket outlived the abort.
    raiser.join();
    abort.clear();
    EXPECT_FALSE(abort.raised());
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, 20), -1);
}

TEST(WindowsSocket, RefusedConnectIs10061)
{
    std::uint16_t port = 0;
    {
        // Lives just long enough to be given a port: once the block ends nothing listens there, so
        // the connect is refused.
        Loopback closed;
        port = closed.port;
    }
    TcpSocket socket;
    try {
        socket.connect(IpAddress::loopbackV4(), port, 10000);
        ADD_FAILURE() << "connected";
    } catch (const SocketError& e) {
        EXPECT_STREQ(e.what(), "Socket Error # 10061\r\nConnection refused.");
    }
    EXPECT_FALSE(socket.isOpen());
}

TEST(WindowsSocket, CarriesBytesBothWaysAndSeesThePeerClose)
{
    Loopback loopback;
    TcpSocket socket = loopback.connect();
    socket.sendAll("ping", 4);
    loopback.send("pong");
    char buffer[8];
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, 5000), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
    EXPECT_TRUE(socket.isIdle());
    // A byte that answers nothing ends the quiet until it is read.
    loopback.send("x");
    // The byte can arrive a moment after the send, so the state is polled; the 5 s bound keeps a
    // missing byte from hanging the test, and the check after the loop then fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (socket.isIdle() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(socket.isIdle());
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, 5000), 1);
    EXPECT_TRUE(socket.isIdle());
    loopback.closePeer();
    // 0 means the peer closed, unlike the -1 of a time-out. A closed connection does not count as
    // idle, though no data is waiting.
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, 5000), 0);
    EXPECT_FALSE(socket.isIdle());
}

} // namespace
