// Servers that try to hold the client or fill its memory: every one ends in a failure, within the
// request's deadline and after a bounded amount of what the server sent. And a waiting request woken from
// another thread.
#include "FullListener.h"
#include "HostileHttpServer.h"
#include "LoopbackHttpServer.h"
#include "StandInLookup.h"
#include "check/HttpClient.h"
#include "check/HttpLimits.h"
#include "check/HttpResponse.h"
#include "platform/Socket.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using briefwart::check::ByteSource;
using briefwart::check::HttpClient;
using briefwart::check::HttpError;
using briefwart::check::ResponseLimits;
using briefwart::check::ResponseReader;
using briefwart::platform::SocketError;
using Peer = HostileHttpServer::Peer;
using namespace std::chrono_literals;

namespace {

// What one read of the response reader asks for at most.
constexpr std::size_t kReadPiece = 16384;

// An answer that never ends: a fixed beginning, then one piece over and over. Counts what it handed out,
// which bounds what the reader can hold. Far past every cap it closes, so that a reader without them
// fails its test instead of running for ever.
class EndlessSource : public ByteSource
{
public:
    EndlessSource(std::string head, std::string repeat)
        : m_head(std::move(head))
        , m_repeat(std::move(repeat))
    {
    }
    long read(char* buffer, std::size_t size, int) override
    {
        if (m_pos > 8 * briefwart::check::kMaxBodySize)
            return 0;
        std::size_t n = 0;
        while (n < size) {
            const std::string& from = m_pos < m_head.size() ? m_head : m_repeat;
            const std::size_t at = m_pos < m_head.size() ? m_pos : (m_pos - m_head.size()) % m_repeat.size();
            const std::size_t take = std::min(size - n, from.size() - at);
            std::copy_n(from.data() + at, take, buffer + n);
            n += take;
            m_pos += take;
        }
        return static_cast<long>(n);
    }
    std::size_t handedOut() const { return m_pos; }

private:
    std::string m_head;
    std::string m_repeat;
    std::size_t m_pos = 0;
};

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct FloodCase
{
    const char* name;
    std::string head;
    std::string repeat;
    const char* message;
    // The most the reader may take from the server before it gives up.
    std::size_t maxTaken;
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class Flood : public ::testing::TestWithParam<FloodCase>
{
};

} // namespace

TEST_P(Flood, FailsAfterABoundedAmount)
{
    const auto& c = GetParam();
    EndlessSource source(c.head, c.repeat);
    ResponseReader reader(source, ResponseLimits{});
    try {
        reader.read();
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_LE(source.handedOut(), c.maxTaken);
}

using briefwart::check::kMaxBodySize;
using briefwart::check::kMaxHeaderBytes;
using briefwart::check::kMaxLineLength;

INSTANTIATE_TEST_SUITE_P(
    Answers, Flood,
    ::testing::Values(
        FloodCase{"EndlessHeaderLines", "HTTP/1.1 200 OK\r\n", "X-A: 1\r\n",
                  "Zu viele Kopfzeilen in der Antwort",
                  briefwart::check::kMaxHeaderLines * 8 + 2 * kReadPiece},
        FloodCase{"LongHeaderLinesPastTheByteCap", "HTTP/1.1 200 OK\r\n",
                  "X-B: " + std::string(8000, 'b') + "\r\n", "Zu viele Kopfzeilen in der Antwort",
                  kMaxHeaderBytes + kMaxLineLength + 2 * kReadPiece},
        FloodCase{"EndlessFoldedLine", "HTTP/1.1 200 OK\r\nX-A: 1\r\n", " more\r\n",
                  "Zu viele Kopfzeilen in der Antwort", 2 * kReadPiece},
        FloodCase{"EndlessContinue", "", "HTTP/1.1 100 Continue\r\n\r\n",
                  "Zu viele Zwischenantworten vom Server", 2 * kReadPiece},
        FloodCase{"EndlessHintsWithHeaders", "", "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n",
                  "Zu viele Zwischenantworten vom Server", 2 * kReadPiece},
        FloodCase{"EndlessTrailerLines", kChunked + "2\r\nok\r\n0\r\n", "X-T: 1\r\n",
                  "Zu viele Kopfzeilen in der Antwort",
                  briefwart::check::kMaxHeaderLines * 8 + 2 * kReadPiece},
        FloodCase{"EndlessChunkExtension", kChunked + "2;", "x", "Zeile der Antwort zu lang",
                  kMaxLineLength + 2 * kReadPiece},
        FloodCase{"EndlessStatusLine", "HTTP/1.1 200 ", "a", "Zeile der Antwort zu lang",
                  kMaxLineLength + 2 * kReadPiece},
        FloodCase{"HugeChunkSize", kChunked + "7FFFFFFF\r\n", "x", "Die Antwort ist zu groß", 2 * kReadPiece},
        FloodCase{"ChunkSizeBeyondAnyNumber", kChunked + "FFFFFFFFFFFFFFFFFFFFFFFF\r\n", "x",
                  "Ungültige Blockgröße in der Antwort", 2 * kReadPiece},
        FloodCase{"EndlessChunks", kChunked, "4000\r\n" + std::string(0x4000, 'c') + "\r\n",
                  "Die Antwort ist zu groß", kMaxBodySize + 3 * kReadPiece},
        FloodCase{"EndlessBodyUntilClose", "HTTP/1.1 200 OK\r\n\r\n", "x", "Die Antwort ist zu groß",
                  kMaxBodySize + 2 * kReadPiece}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(FloodRefused, EndlessTrailerOfARefusedAnswerEndsTheDrain)
{
    // A refused answer's body is only drained, and a drain that fails is not an error of its own: the
    // caller reports the status. The trailer flood still stops at the header cap.
    EndlessSource source("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
                         "X-T: 1\r\n");
    ResponseReader reader(source, ResponseLimits{});
    const auto response = reader.read();
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(response.reusable);
    EXPECT_LE(source.handedOut(), briefwart::check::kMaxHeaderLines * 8 + 2 * kReadPiece);
}

TEST(FloodLimits, AnswerAtTheHeaderCapsIsRead)
{
    // Exactly the allowed number of header lines, the interim answers' lines counted with them.
    std::string raw;
    for (int i = 0; i < briefwart::check::kMaxInterimAnswers; ++i)
        raw += "HTTP/1.1 100 Continue\r\nX-I: 1\r\n\r\n";
    raw += "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    for (std::size_t i = briefwart::check::kMaxInterimAnswers + 1; i < briefwart::check::kMaxHeaderLines; ++i)
        raw += "X-H: 1\r\n";
    raw += "\r\nok";
    EndlessSource source(raw, "HTTP/1.1 200 OK\r\n");
    ResponseReader reader(source, ResponseLimits{});
    EXPECT_EQ(reader.read().body, "ok");
}

namespace {

// The deadline the hostile servers run into; the read time-out stays at its real 30 s, so a client that
// only had per-wait time-outs would be held for far longer than any of these tests may take.
constexpr int kTestDeadlineMs = 1500;
constexpr auto kWellUnderTheReadTimeOut = 10s;

const std::string kReset = "Socket Error # 10054\r\nConnection reset by peer.";
const std::string kTimedOut = "Socket Error # 10060\r\nConnection timed out.";

struct HostileCase
{
    const char* name;
    HostileHttpServer::Script script;
    // The body of an answer that is read, or every message a failure may show.
    std::string body;
    std::vector<std::string> errors;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileServer : public ::testing::TestWithParam<HostileCase>
{
};

std::chrono::steady_clock::duration timeOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start;
}

// Sends the bytes one by one with a pause between them.
void trickle(Peer& peer, const std::string& bytes, int pauseMs)
{
    for (char c : bytes)
        if (!peer.send(std::string(1, c)) || !peer.pause(pauseMs))
            return;
}

// Runs a request on a thread of its own. Its result: 0 for an answer, the socket error code, or -1 for
// another failure.
std::future<int> getInBackground(HttpClient& client, std::string address)
{
    return std::async(std::launch::async, [&client, address = std::move(address)] {
        try {
            client.get(address);
        } catch (const SocketError& e) {
            return e.code();
        } catch (const std::exception&) {
            return -1;
        }
        return 0;
    });
}

void forever(Peer& peer, const std::string& head, const std::string& repeat)
{
    if (!peer.send(head))
        return;
    while (peer.send(repeat)) {
    }
}

} // namespace

TEST_P(HostileServer, EndsWithinTheDeadline)
{
    const auto& c = GetParam();
    HostileHttpServer server(c.script);
    HttpClient client;
    client.setRequestTimeout(kTestDeadlineMs);
    std::string body;
    std::string error;
    const auto took = timeOf([&] {
        try {
            body = client.get(server.base() + "/n");
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (c.errors.empty()) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(body, c.body);
    } else {
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end()) << error;
        EXPECT_FALSE(client.connected());
    }
    EXPECT_LT(took, kWellUnderTheReadTimeOut);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServer,
    ::testing::Values(
        HostileCase{"OneByteEveryFewHundredMsInTheHeader",
                    [](Peer& p) { trickle(p, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100, 's'), 200); },
                    "",
                    {kTimedOut}},
        HostileCase{"OneByteEveryFewHundredMsInTheBody",
                    [](Peer& p) {
                        p.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
                        trickle(p, std::string(100, 'b'), 200);
                    },
                    "",
                    {kTimedOut}},
        HostileCase{"Silent", [](Peer& p) { p.pause(60000); }, "", {kTimedOut}},
        HostileCase{"EndlessHeaderLines",
                    [](Peer& p) { forever(p, "HTTP/1.1 200 OK\r\n", "X-A: 1\r\n"); },
                    "",
                    {"Zu viele Kopfzeilen in der Antwort"}},
        HostileCase{"EndlessInterimAnswers",
                    [](Peer& p) { forever(p, "", "HTTP/1.1 100 Continue\r\n\r\n"); },
                    "",
                    {"Zu viele Zwischenantworten vom Server"}},
        HostileCase{"HugeChunkSize",
                    [](Peer& p) { forever(p, kChunked + "7FFFFFFFFFFF\r\n", std::string(4096, 'x')); },
                    "",
                    {"Die Antwort ist zu groß"}},
        HostileCase{"EndlessTrailerLines",
                    [](Peer& p) { forever(p, kChunked + "2\r\nok\r\n0\r\n", "X-T: 1\r\n"); },
                    "",
                    {"Zu viele Kopfzeilen in der Antwort"}},
        HostileCase{"LongChunkExtension",
                    [](Peer& p) { forever(p, kChunked + "2;ext=", std::string(256, 'x')); },
                    "",
                    {"Zeile der Antwort zu lang"}},
        HostileCase{"ResetInTheBody",
                    [](Peer& p) {
                        p.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
                        p.pause(50);
                        p.reset();
                    },
                    "",
                    {kReset, "Verbindung vom Server geschlossen"}},
        // Not hostile: an answer in small pieces, header lines cut anywhere, well within the deadline.
        HostileCase{"LinesStraddlingReads",
                    [](Peer& p) {
                        const std::string answer = "HTTP/1.1 200 OK\r\nX-Long-Name: some value\r\n"
                                                   "Content-Length: 8\r\n\r\n<r>3</r>";
                        for (std::size_t i = 0; i < answer.size(); i += 5)
                            if (!p.send(answer.substr(i, 5)) || !p.pause(5))
                                return;
                    },
                    "<r>3</r>",
                    {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(HostileSend, ServerThatNeverReadsCannotHoldTheSending)
{
    // A request far larger than the socket buffers: the sending waits, and the deadline ends the wait.
    HostileHttpServer server([](Peer& p) { p.pause(60000); }, false);
    HttpClient client;
    client.setRequestTimeout(kTestDeadlineMs);
    const std::string path = "/" + std::string(16 * 1024 * 1024, 'p');
    const auto took = timeOf([&] {
        try {
            client.get(server.base() + path);
            ADD_FAILURE() << "no error";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.code(), 10060);
        }
    });
    EXPECT_LT(took, kWellUnderTheReadTimeOut);
}

namespace {

struct UnreachableCase
{
    const char* name;
    int code;
};

class Unreachable : public ::testing::TestWithParam<UnreachableCase>
{
};

} // namespace

// A connection attempt and a name look-up that never finish on their own: the request's deadline ends
// them even though each is allowed far longer.
TEST_P(Unreachable, EndsAtTheRequestDeadline)
{
    FullListener listener;
    BlockingLookup lookup;
    HttpClient client;
    client.setRequestTimeout(kTestDeadlineMs);
    client.setConnectTimeout(20000);
    client.setLookup(lookup.lookup());
    const bool byName = GetParam().code == 11002;
    const std::string address =
        byName ? "http://mail.test/n" : "http://127.0.0.1:" + std::to_string(listener.port) + "/n";
    auto request = getInBackground(client, address);
    const bool ended = request.wait_for(kWellUnderTheReadTimeOut) == std::future_status::ready;
    // Let a request that the deadline did not end finish, so that the test fails instead of hanging.
    lookup.release();
    EXPECT_TRUE(ended);
    EXPECT_EQ(request.get(), GetParam().code);
    EXPECT_EQ(lookup.calls(), byName ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, Unreachable,
                         ::testing::Values(UnreachableCase{"FullListenQueue", 10060},
                                           UnreachableCase{"LookUpThatNeverReturns", 11002}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {

// Where a request waits when another thread wakes it.
enum class Phase { LookUp, Connect, Send, Receive };

struct AbortCase
{
    const char* name;
    Phase phase;
};

class AbortWhileWaiting : public ::testing::TestWithParam<AbortCase>
{
};

} // namespace

TEST_P(AbortWhileWaiting, EndsTheRequestAtOnceAndStaysUntilResumed)
{
    const Phase phase = GetParam().phase;
    BlockingLookup lookup;
    FullListener listener;
    HostileHttpServer silent([](Peer& p) { p.pause(60000); }, phase != Phase::Send);
    HttpClient client;
    client.setConnectTimeout(20000);
    client.setLookup(lookup.lookup());

    std::string address;
    switch (phase) {
    case Phase::LookUp:
        address = "http://mail.test/n";
        break;
    case Phase::Connect:
        address = "http://127.0.0.1:" + std::to_string(listener.port) + "/n";
        break;
    case Phase::Send:
        address = silent.base() + "/" + std::string(16 * 1024 * 1024, 'p');
        break;
    case Phase::Receive:
        address = silent.base() + "/n";
        break;
    }
    auto request = getInBackground(client, address);
    // Give the request time to reach its wait; the abort must work wherever it finds it.
    if (phase == Phase::LookUp)
        ASSERT_TRUE(lookup.waitForCalls(1));
    else
        std::this_thread::sleep_for(200ms);
    client.abort();
    const bool ended = request.wait_for(kWellUnderTheReadTimeOut) == std::future_status::ready;
    lookup.release();
    EXPECT_TRUE(ended);
    EXPECT_EQ(request.get(), 10004);
    EXPECT_FALSE(client.connected());

    // Sticky: the next request fails before it connects, until the client is resumed.
    LoopbackHttpServer good(
        [](const std::string&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::ok("fine")}; });
    EXPECT_TRUE(client.aborted());
    try {
        client.get(good.base() + "/n");
        ADD_FAILURE() << "no error";
    } catch (const SocketError& e) {
        EXPECT_STREQ(e.what(), "Socket Error # 10004\r\nInterrupted system call.");
    }
    EXPECT_EQ(good.connections(), 0);
    client.resume();
    EXPECT_FALSE(client.aborted());
    EXPECT_EQ(client.get(good.base() + "/n"), "fine");
}

INSTANTIATE_TEST_SUITE_P(Phases, AbortWhileWaiting,
                         ::testing::Values(AbortCase{"LookUp", Phase::LookUp},
                                           AbortCase{"Connect", Phase::Connect},
                                           AbortCase{"Send", Phase::Send},
                                           AbortCase{"Receive", Phase::Receive}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(AbortKeptConnection, AbortedRequestOnAKeptConnectionIsNotRetried)
{
    // A kept connection that fails before an answer gets a fresh one; a woken request must not.
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        return ++n == 1 ? LoopbackHttpServer::Reply{LoopbackHttpServer::ok("1")}
                        : LoopbackHttpServer::Reply{"", LoopbackHttpServer::Reply::After::Silent};
    });
    HttpClient client;
    EXPECT_EQ(client.get(server.base() + "/n"), "1");
    auto request = getInBackground(client, server.base() + "/n");
    std::this_thread::sleep_for(200ms);
    client.abort();
    ASSERT_EQ(request.wait_for(kWellUnderTheReadTimeOut), std::future_status::ready);
    EXPECT_EQ(request.get(), 10004);
    EXPECT_EQ(server.connections(), 1);
}
