/*
 * Exercises TcpSocket, waitFor, AbortSignal and IpAddress against real loopback connections and
 * pipes. Listener supplies a port and plays the peer through raw system calls, so each test
 * decides what the client socket gets to see. QuietPipe supplies a descriptor that stays silent,
 * which leaves the time-out, deadline or abort signal to end a wait. Errors are expected under
 * their Winsock numbers, such as 10061 for ECONNREFUSED.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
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
        // Zero-initialised, so the port is 0 and bind lets the system pick a free one; getsockname
        // reads it back below.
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
        // The listener is closed at the end of this block, so its port is known but nobody listens
        // on it when the client connects.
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
    // Succeeds before accept is called, as the system completes the handshake for a listening
    // socket by itself.
    s.connect(IpAddress::loopbackV4(), l.port, 1000);
    const int peer = ::accept(l.fd, nullptr, nullptr);
    char buf[8];
    // receive tells three outcomes apart: -1 when the time-out passes without data, 0 once the
    // peer has closed, and otherwise the number of bytes read, which may be less than the buffer
    // holds.
    EXPECT_EQ(s.receive(buf, sizeof buf, 50), -1);
    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(s.receive(buf, sizeof buf, 1000), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    ::close(peer);
    EXPECT_EQ(s.receive(buf, sizeof buf, 1000), 0);
    EXPECT_FALSE(s.isIdle());
    s.close();
    // A socket without a connection does not count as idle either, so isIdle can be asked at any
    // time.
    EXPECT_FALSE(s.isIdle());
}

namespace {

// What the peer does to a connection that the client holds between requests.
enum class PeerAct { Nothing, SendsAByte, SendsAByteTheClientReads, Closes, Resets };

struct IdleCase
{
    const char* name;
    PeerAct act;
    bool idle;
};

class IdleRule : public ::testing::TestWithParam<IdleCase>
{
};

} // namespace

// The peer acts first, the test waits until the effect has arrived, and only then is isIdle asked.
// Without the wait a byte or a close could still be on its way, and the connection would look
// quiet.
TEST_P(IdleRule, OnlyAQuietOpenConnectionIsIdle)
{
    const IdleCase& c = GetParam();
    Listener l;
    TcpSocket s;
    s.connect(IpAddress::loopbackV4(), l.port, 1000);
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    switch (c.act) {
    case PeerAct::Nothing:
        break;
    case PeerAct::SendsAByte:
    case PeerAct::SendsAByteTheClientReads:
        ASSERT_EQ(::send(peer, "x", 1, 0), 1);
        break;
    case PeerAct::Resets: {
        // Lingering switched on with a time of zero makes close drop the connection with a reset
        // instead of an orderly end. The reset is sent by close itself, hence the fall-through.
        const linger hard{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        [[fallthrough]];
    }
    case PeerAct::Closes:
        ::close(peer);
        // Marks the descriptor as closed, so the end of the test does not close it a second time.
        peer = -1;
        break;
    }
    // Whatever the peer did has reached the client before it looks; the wait bounds the test only.
    if (c.act != PeerAct::Nothing) {
        // A close and a reset make the socket readable just as data does, so one wait serves all
        // these acts.
        ASSERT_TRUE(
            briefwart::platform::waitFor(s.handle(), briefwart::platform::Readiness::Readable, 10000, {}));
    }
    // Once the only byte is read, the connection is quiet again and counts as idle, unlike the
    // case that leaves the byte unread.
    if (c.act == PeerAct::SendsAByteTheClientReads) {
        char byte;
        ASSERT_EQ(s.receive(&byte, 1, 1000), 1);
    }
    EXPECT_EQ(s.isIdle(), c.idle);
    if (peer >= 0)
        ::close(peer);
}

INSTANTIATE_TEST_SUITE_P(
    PeerActs, IdleRule,
    ::testing::Values(IdleCase{"Nothing", PeerAct::Nothing, true},
                      IdleCase{"SendsAByte", PeerAct::SendsAByte, false},
                      IdleCase{"SendsAByteTheClientReads", PeerAct::SendsAByteTheClientReads, true},
                      IdleCase{"Closes", PeerAct::Closes, false}, IdleCase{"Resets", PeerAct::Resets, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SocketErrorTable, KeepsTheExactTexts)
{
    // The trailing blank belongs to the text. A code without an entry gives an empty description,
    // as 12345 shows below.
    EXPECT_EQ(briefwart::platform::socketErrorDescription(10035), "Operation would block. ");
    EXPECT_EQ(briefwart::platform::socketErrorDescription(10066), "Directory not empty");
    EXPECT_EQ(briefwart::platform::socketErrorDescription(12345), "");
    EXPECT_EQ(briefwart::platform::socketErrorCode(ECONNREFUSED), 10061);
    EXPECT_EQ(briefwart::platform::socketErrorCode(ETIMEDOUT), 10060);
}

namespace {

// A pipe whose reading end is never readable unless the test writes: a wait on it ends only by its bounds.
struct QuietPipe
{
    int fds[2] = {-1, -1};
    QuietPipe()
    {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
    }
    ~QuietPipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

struct WaitCase
{
    const char* name;
    // A negative value means that the wait has no time-out of its own.
    int timeoutMs;
    int deadlineMs; // < 0: no deadline
    bool aborted;
    bool dataWaiting;
    // "ready", "timeout", or the socket error code thrown.
    const char* outcome;
};

class WaitBoundsRule : public ::testing::TestWithParam<WaitCase>
{
};

} // namespace

TEST_P(WaitBoundsRule, EndsTheWaitAsTheBoundsSay)
{
    using briefwart::platform::AbortSignal;
    using briefwart::platform::Deadline;
    const auto& c = GetParam();
    QuietPipe pipe;
    if (c.dataWaiting) {
        ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    }
    AbortSignal abort;
    if (c.aborted)
        abort.raise();
    // A deadline of 0 ms has already passed when the wait begins.
    const Deadline deadline =
        c.deadlineMs < 0 ? Deadline::never() : Deadline::in(std::chrono::milliseconds(c.deadlineMs));
    std::string outcome;
    try {
        // Only the wait's own time-out is reported by returning false; a passed deadline throws
        // 10060 and a raised signal 10004.
        outcome = briefwart::platform::waitFor(pipe.fds[0], briefwart::platform::Readiness::Readable,
                                               c.timeoutMs, {&deadline, &abort})
                      ? "ready"
                      : "timeout";
    } catch (const SocketError& e) {
        outcome = std::to_string(e.code());
    }
    EXPECT_EQ(outcome, c.outcome);
}

// The nearer bound decides: 50 ms against a 5000 ms deadline returns "timeout", while the same
// numbers swapped throw 10060. The deadline and the signal are both checked ahead of waiting data.
INSTANTIATE_TEST_SUITE_P(
    Bounds, WaitBoundsRule,
    ::testing::Values(WaitCase{"DataIsReady", 1000, -1, false, true, "ready"},
                      WaitCase{"OwnTimeOutFirst", 50, 5000, false, false, "timeout"},
                      WaitCase{"DeadlineFirst", 5000, 50, false, false, "10060"},
                      WaitCase{"DeadlineWithoutOwnTimeOut", -1, 50, false, false, "10060"},
                      // A passed deadline wins even over bytes that are already there.
                      WaitCase{"DeadlinePassedWithDataWaiting", 1000, 0, false, true, "10060"},
                      // Raised before the wait began: the wait still ends at once.
                      WaitCase{"RaisedBeforeTheWait", -1, -1, true, false, "10004"},
                      WaitCase{"RaisedWithDataWaiting", 1000, -1, true, true, "10004"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AbortSignalTest, RaiseFromAnotherThreadWakesAWaitAndClearEndsIt)
{
    using briefwart::platform::AbortSignal;
    QuietPipe pipe;
    AbortSignal abort;
    EXPECT_FALSE(abort.raised());
    // The delay gives the main thread time to enter the wait, so the signal has to wake it rather
    // than be found already raised.
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abort.raise();
    });
    try {
        briefwart::platform::waitFor(pipe.fds[0], briefwart::platform::Readiness::Readable, 20000,
                                     {nullptr, &abort});
        ADD_FAILURE() << "not woken";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), 10004);
    }
    // Joined before the signal is touched again, so that no late raise can follow the clear below.
    raiser.join();
    // Sticky until cleared, however often it was raised.
    abort.raise();
    EXPECT_TRUE(abort.raised());
    abort.clear();
    EXPECT_FALSE(abort.raised());
    // With the signal cleared the wait runs its full 20 ms and returns false; a leftover wake-up
    // would throw 10004 here.
    EXPECT_FALSE(briefwart::platform::waitFor(pipe.fds[0], briefwart::platform::Readiness::Readable, 20,
                                              {nullptr, &abort}));
}

TEST(IpAddressText, ReadsBothFamiliesAndNothingElse)
{
    IpAddress a;
    ASSERT_TRUE(IpAddress::parse("127.0.0.1", a));
    EXPECT_EQ(a, IpAddress::loopbackV4());
    ASSERT_TRUE(IpAddress::parse("::1", a));
    EXPECT_EQ(a, IpAddress::loopbackV6());
    EXPECT_EQ(a.toString(), "::1");
    // Only a bare, complete address is read: host names, brackets, a port and the three-part short
    // form are all refused.
    for (const char* text : {"", "localhost", "[::1]", "127.0.0", "1.2.3.4:80", "mail.example"})
        EXPECT_FALSE(IpAddress::parse(text, a)) << text;
}
