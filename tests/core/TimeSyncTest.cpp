// The Time-protocol client against a loopback server, the conversion to local time and the clock service.
#include "FullListener.h"
#include "LoopbackTimeServer.h"
#include "NoClockRights.h"
#include "StandInLookup.h"
#include "ZoneScope.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "timesync/TimeClient.h"
#include "timesync/TimeConversion.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using briefwart::platform::LocalTime;
using briefwart::platform::SocketError;
using briefwart::timesync::TimeClient;
using briefwart::timesync::TimeError;
using Step = LoopbackTimeServer::Step;
using Then = LoopbackTimeServer::Then;

namespace {

// No test in this program may set the machine's clock, whatever it does by mistake.
const bool kClockRightsDropped = dropClockRights();

// The explicit length makes this a string of exactly the four bytes on the wire, highest byte
// first, so that tests can append further bytes to it.
const std::string k2020{"\xE1\xB6\x5F\x80", 4}; // 3786825600: 2020-01-01 00:00:00 UTC

// The offset is only stored beside the fields, not applied to them: callers pass calendar fields
// that are already local. 2020 in UTC seen from 3600 seconds east is therefore at(2020, 1, 1, 1,
// 0, 0, 3600).
LocalTime at(int year, int month, int day, int hour, int minute, int second, long offset)
{
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.utcOffsetSeconds = offset;
    return t;
}

// A client on the loopback server whose clock setter records every call.
struct RecordingClient
{
    TimeClient client;
    std::vector<LocalTime> calls;

    explicit RecordingClient(std::uint16_t port, std::string host = "127.0.0.1")
    {
        client.setHost(std::move(host));
        client.setPort(port);
        // The setter takes the place of the one that would set the machine's clock, so syncTime
        // ends in this list. It captures this: a copied or moved RecordingClient would still
        // record into the object it came from, so each test builds its own and keeps it in place.
        client.setClockSetter([this](const LocalTime& t) { calls.push_back(t); });
    }
};

// Turns the outcome into text, so that one comparison checks both that an exception came and what
// it says. An action that throws nothing gives "(no error)", which fails such a comparison with a
// readable difference. Exceptions not derived from std::exception pass through.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// The flag is set during static initialisation, before any test runs; this test makes a failed
// drop visible instead of leaving it unnoticed.
TEST(ClockRights, TheTestProcessCannotSetTheClock) { ASSERT_TRUE(kClockRightsDropped); }

// --- conversion ---

struct ConversionCase
{
    const char* name;
    // Seconds since 1900 in UTC, as the Time protocol sends them.
    std::uint32_t count;
    std::uint32_t halfRoundTripMs;
    // Seconds east of UTC; zones west of it are negative.
    long offset;
    LocalTime expected;
};

class Conversion : public ::testing::TestWithParam<ConversionCase>
{
};

// The test calls the conversion directly, with count, delay and offset given, so neither a server
// nor the zone of the machine plays a part.
TEST_P(Conversion, GivesTheLocalCalendarFields)
{
    const auto& c = GetParam();
    const auto got = briefwart::timesync::timeToSet(c.count, c.halfRoundTripMs, c.offset);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
}

// The delay counts in whole seconds: 2999 ms add 2, 999 ms add none. Counts with the top bit set
// belong to the era from 1900, the others to the one that starts 2^32 seconds later, on 2036-02-07
// at 06:28:16. So 0x80000000 is 1968 and 1 is 06:28:17 in 2036. 0xFFFFFFFF plus one second of
// delay must reach 06:28:16 rather than wrap round to 1900. The case in 2100 also checks that this
// year has no 29 February.
INSTANTIATE_TEST_SUITE_P(
    Answers, Conversion,
    ::testing::Values(
        ConversionCase{"utc", 0xE1B65F80u, 0, 0, at(2020, 1, 1, 0, 0, 0, 0)},
        ConversionCase{"east", 0xE1B65F80u, 0, 3600, at(2020, 1, 1, 1, 0, 0, 3600)},
        ConversionCase{"westIntoTheYearBefore", 0xE1B65F80u, 0, -5 * 3600,
                       at(2019, 12, 31, 19, 0, 0, -18000)},
        ConversionCase{"quarterHourZone", 0xE1B65F80u, 0, 5 * 3600 + 45 * 60,
                       at(2020, 1, 1, 5, 45, 0, 20700)},
        ConversionCase{"delayUnderASecondAddsNothing", 0xE1B65F80u, 999, 0, at(2020, 1, 1, 0, 0, 0, 0)},
        ConversionCase{"wholeSecondsOfTheDelay", 0xE1B65F80u, 2999, 0, at(2020, 1, 1, 0, 0, 2, 0)},
        ConversionCase{"leapDay", 0xE205797Fu, 0, 0, at(2020, 2, 29, 23, 59, 59, 0)},
        ConversionCase{"leapDayPlusDelay", 0xE205797Fu, 1000, 0, at(2020, 3, 1, 0, 0, 0, 0)},
        ConversionCase{"lastSecondBeforeTheWrap", 0xFFFFFFFFu, 0, 0, at(2036, 2, 7, 6, 28, 15, 0)},
        ConversionCase{"delayCarriesOverTheWrap", 0xFFFFFFFFu, 1500, 0, at(2036, 2, 7, 6, 28, 16, 0)},
        ConversionCase{"firstCountOfTheNextEra", 0x00000001u, 0, 0, at(2036, 2, 7, 6, 28, 17, 0)},
        ConversionCase{"nextEraIn2100", 0x787E9E00u, 0, 0, at(2100, 3, 1, 0, 0, 0, 0)},
        ConversionCase{"pivotItselfIs1968", 0x80000000u, 0, 0, at(1968, 1, 20, 3, 14, 8, 0)}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Zero is judged on the received count, before the delay is added: with 5000 ms the sum would be
// 5, which would pass for a moment in 2036.
TEST(ConversionZero, ACountOfZeroSetsNothing)
{
    EXPECT_FALSE(briefwart::timesync::timeToSet(0, 0, 3600).has_value());
    EXPECT_FALSE(briefwart::timesync::timeToSet(0, 5000, 0).has_value());
}

// --- the exchange on a loopback server ---

struct AnswerCase
{
    const char* name;
    // Each step is a pause in milliseconds and the bytes sent after it. With no other instruction
    // the server closes once the script is through.
    std::vector<Step> script;
    std::optional<std::uint32_t> count; // std::nullopt: a short answer that sets nothing
};

class Exchange : public ::testing::TestWithParam<AnswerCase>
{
};

// This stops at exchange, before conversion and clock setter, so a count of 0 is still an answer
// here, while a short one is std::nullopt. On loopback half the round trip stays under a second
// and would add nothing to the time. The single connection shows that a short answer is not asked
// for again.
TEST_P(Exchange, ReadsTheFirstFourBytes)
{
    LoopbackTimeServer server(GetParam().script);
    RecordingClient r(server.port());
    const auto answer = r.client.exchange();
    ASSERT_EQ(answer.has_value(), GetParam().count.has_value());
    if (answer) {
        EXPECT_EQ(answer->count, *GetParam().count);
        EXPECT_LT(answer->halfRoundTripMs, 1000u);
    }
    EXPECT_EQ(server.connections(), 1);
}

// The pieces check that the client goes on reading until it has four bytes, however they arrive.
// The zero answer is built with a length, because a literal made of NUL bytes would become an
// empty string.
INSTANTIATE_TEST_SUITE_P(
    Answers, Exchange,
    ::testing::Values(AnswerCase{"atOnce", {{0, k2020}}, 0xE1B65F80u},
                      AnswerCase{"inTwoPieces", {{0, "\xE1\xB6"}, {150, "\x5F\x80"}}, 0xE1B65F80u},
                      AnswerCase{
                          "byteByByte", {{0, "\xE1"}, {40, "\xB6"}, {40, "\x5F"}, {40, "\x80"}}, 0xE1B65F80u},
                      AnswerCase{"trailingBytesIgnored", {{0, k2020 + "garbage"}}, 0xE1B65F80u},
                      AnswerCase{"allOnes", {{0, "\xFF\xFF\xFF\xFF"}}, 0xFFFFFFFFu},
                      AnswerCase{"zero", {{0, std::string(4, '\0')}}, 0u},
                      AnswerCase{"oneByteThenClose", {{0, "\xE1"}}, std::nullopt},
                      AnswerCase{"threeBytesThenClose", {{0, "\xE1\xB6\x5F"}}, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A single limit for the whole answer would expire at 250 ms, when only the byte sent at 150 ms
// has arrived; the last piece leaves at 450 ms.
TEST(ExchangeTimeout, EachWaitHasItsOwnTimeout)
{
    // Three pauses of 150 ms are longer than the time-out of 250 ms taken together, but none alone.
    LoopbackTimeServer server({{150, "\xE1"}, {150, "\xB6"}, {150, "\x5F\x80"}});
    RecordingClient r(server.port());
    r.client.setTimeoutMs(250);
    EXPECT_EQ(r.client.exchange()->count, 0xE1B65F80u);
}

// Two bytes followed by silence are an error, whereas a few bytes followed by a close are just an
// answer that sets nothing. The server keeps the connection open, so it is the client that has to
// close it after the time-out.
TEST(ExchangeTimeout, SilenceIsAReadTimeoutAndTheClientCloses)
{
    LoopbackTimeServer server({{0, "\xE1\xB6"}}, Then::WaitForClient);
    RecordingClient r(server.port());
    r.client.setTimeoutMs(200);
    EXPECT_EQ(errorOf([&] { r.client.syncTime(); }), "Read Timeout");
    EXPECT_TRUE(server.waitForClientClose(1));
    EXPECT_TRUE(r.calls.empty());
}

TEST(ExchangeTimeout, TheDefaultTimeoutIs2500Ms)
{
    EXPECT_EQ(TimeClient().timeoutMs(), 2500);
    EXPECT_EQ(TimeClient().port(), 37);
    EXPECT_EQ(TimeClient().host(), "time.nist.gov");
    EXPECT_EQ(TimeClient().connectTimeoutMs(), 10000);
    EXPECT_EQ(TimeClient().setupDeadlineMs(), 30000);
}

// The server sends more than four bytes and then waits, so a client that read on to the end of the
// stream would never close first.
TEST(ExchangeClose, TheClientClosesAfterTheFourBytes)
{
    LoopbackTimeServer server({{0, k2020 + "more"}}, Then::WaitForClient);
    RecordingClient r(server.port());
    r.client.syncTime();
    EXPECT_TRUE(server.waitForClientClose(1));
    EXPECT_EQ(r.calls.size(), 1u);
}

// A close without a single byte is reported as an error; one to three bytes before the close would
// end quietly.
TEST(ExchangeClose, ClosedBeforeAnyDataIsAGracefulClose)
{
    LoopbackTimeServer server({});
    RecordingClient r(server.port());
    EXPECT_EQ(errorOf([&] { r.client.syncTime(); }), "Connection Closed Gracefully.");
    EXPECT_TRUE(r.calls.empty());
}

TEST(ExchangeErrors, RefusedConnectionIsSocketError10061)
{
    RecordingClient r(closedLoopbackPort());
    try {
        r.client.syncTime();
        FAIL() << "connected";
    } catch (const SocketError& e) {
        // The code follows Winsock's numbering and not the errno of the system the test runs on.
        EXPECT_EQ(e.code(), 10061);
        EXPECT_STREQ(e.what(), "Socket Error # 10061\r\nConnection refused.");
    }
    EXPECT_TRUE(r.calls.empty());
}

class PortOutOfRange : public ::testing::TestWithParam<int>
{
};

TEST_P(PortOutOfRange, IsRefusedWithoutConnecting)
{
    // 65536 + the server's port would reach the server if the port were cut down to 16 bits.
    LoopbackTimeServer server({{0, k2020}});
    // The parameter 65536 only marks the case, as the server's port is not known before it runs.
    // With port 40000 the client gets 105536, which is 40000 again in 16 bits.
    const int port = GetParam() == 65536 ? 65536 + server.port() : GetParam();
    RecordingClient r(0);
    // The port is set here and not through the constructor, whose 16-bit parameter would cut it
    // down before the client saw it.
    r.client.setPort(port);
    EXPECT_EQ(errorOf([&] { r.client.syncTime(); }),
              "Socket Error # 10049\r\nCannot assign requested address.");
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(r.calls.empty());
}

// Named after the port: Port0, PortMinus1, Port65536.
INSTANTIATE_TEST_SUITE_P(Ports, PortOutOfRange, ::testing::Values(0, -1, 65536), [](const auto& tc) {
    // A test name may not hold a minus sign, so -1 becomes "Minus1".
    return "Port" + (tc.param < 0 ? "Minus" + std::to_string(-tc.param) : std::to_string(tc.param));
});

// --- one synchronisation: the exchange, the zone in force and the clock setter ---

struct ZoneCase
{
    const char* name;
    // In a POSIX zone string the sign is reversed: "-5:45" lies east of UTC and gives an offset of
    // +20700 seconds.
    const char* tz;
    long offset;
};

class SyncInZone : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(SyncInZone, Sets2020InLocalTime)
{
    // The scope has to outlive syncTime, which takes the offset from the zone in force when it
    // runs.
    ZoneScope zone(GetParam().tz);
    if (!zone.applied())
        GTEST_SKIP() << "the zone comes from the system's settings here, which no test may change";
    LoopbackTimeServer server({{0, k2020}});
    RecordingClient r(server.port());
    r.client.syncTime();
    ASSERT_EQ(r.calls.size(), 1u);
    const long offset = GetParam().offset;
    // The offset is split into hours and minutes: 20700 / 3600 is 5 and 20700 / 60 % 60 is 45, so
    // midnight UTC becomes 05:45.
    EXPECT_EQ(r.calls[0],
              at(2020, 1, 1, static_cast<int>(offset / 3600), static_cast<int>(offset / 60 % 60), 0, offset));
}

INSTANTIATE_TEST_SUITE_P(Zones, SyncInZone,
                         ::testing::Values(ZoneCase{"utc", "UTC", 0},
                                           ZoneCase{"fixedPlusFiveFortyFive", "<+0545>-5:45", 20700}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(SyncInBerlin, UsesTheOffsetInForceNow)
{
    ZoneScope zone("Europe/Berlin");
    if (!zone.applied())
        GTEST_SKIP() << "the zone comes from the system's settings here, which no test may change";
    const long offset = briefwart::platform::utcOffsetNow();
    // One or two hours are the only offsets Berlin has; another value would mean that the zone did
    // not take effect.
    ASSERT_TRUE(offset == 3600 || offset == 7200) << offset;
    LoopbackTimeServer server({{0, k2020}});
    RecordingClient r(server.port());
    r.client.syncTime();
    ASSERT_EQ(r.calls.size(), 1u);
    // Winter or summer: the bias of the moment of the synchronisation, not of the received date.
    EXPECT_EQ(r.calls[0], at(2020, 1, 1, static_cast<int>(offset / 3600), 0, 0, offset));
}

TEST(SyncNothing, ZeroAndShortAnswersLeaveTheClockAlone)
{
    // The two answers stop at different places: four zero bytes are a full answer whose count the
    // conversion refuses, three bytes never become a count. Neither may throw or reach the setter.
    for (const std::string& answer : {std::string(4, '\0'), std::string("\xE1\xB6\x5F", 3)}) {
        LoopbackTimeServer server({{0, answer}});
        RecordingClient r(server.port());
        EXPECT_NO_THROW(r.client.syncTime());
        EXPECT_TRUE(r.calls.empty());
    }
}

struct DelayCase
{
    const char* name;
    // Both pauses stay below the default read time-out of 2500 ms, so the test need not change it.
    int answerAfterMs;
    int addedSeconds;
};

class SyncDelay : public ::testing::TestWithParam<DelayCase>
{
};

// One second is added for round trips from 2000 to 3999 ms, none below that. The 1900 ms case thus
// leaves about 100 ms for the machine's own delay before its result would change.
TEST_P(SyncDelay, AddsWholeSecondsOfHalfTheRoundTrip)
{
    ZoneScope zone("UTC");
    LoopbackTimeServer server({{GetParam().answerAfterMs, k2020}});
    RecordingClient r(server.port());
    r.client.syncTime();
    ASSERT_EQ(r.calls.size(), 1u);
    // The seconds do not depend on the zone; the other fields are known where UTC could be chosen.
    EXPECT_EQ(r.calls[0].second, GetParam().addedSeconds);
    if (zone.applied()) {
        EXPECT_EQ(r.calls[0], at(2020, 1, 1, 0, 0, GetParam().addedSeconds, 0));
    }
}

// Real waits: the delay is what is measured. 2.2 s halves to 1.1 s, 1.9 s to 0.95 s.
INSTANTIATE_TEST_SUITE_P(Waits, SyncDelay,
                         ::testing::Values(DelayCase{"after2200ms", 2200, 1},
                                           DelayCase{"after1900ms", 1900, 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// --- the clock service ---

TEST(ClockService, MillisecondCounterFollowsRealTime)
{
    const std::uint32_t before = briefwart::platform::millisecondCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Unsigned subtraction stays right when the 32-bit counter wraps in between: from 0xFFFFFFF0
    // to 0x0000002C it gives 60.
    const std::uint32_t elapsed = briefwart::platform::millisecondCounter() - before;
    EXPECT_GE(elapsed, 60u);
    // Loose enough for a busy machine, yet a counter in microseconds would show at least 60000.
    EXPECT_LT(elapsed, 5000u);
}

TEST(ClockService, OffsetInForceNow)
{
    int applied = 0;
    // "3:30" without a sign lies west of UTC in POSIX notation: -(3 * 3600 + 30 * 60) is -12600.
    for (const auto& [tz, offset] : {std::pair<const char*, long>{"UTC", 0}, {"<-0330>3:30", -12600}}) {
        ZoneScope zone(tz);
        if (!zone.applied())
            continue;
        // Counted so that the test is skipped only when no zone could be applied at all, and does
        // not pass without having compared anything.
        ++applied;
        EXPECT_EQ(briefwart::platform::utcOffsetNow(), offset) << tz;
    }
    if (applied == 0)
        GTEST_SKIP() << "the zone comes from the system's settings here, which no test may change";
}

namespace {

// Shorter than the default connect time-out of 10 s and set-up deadline of 30 s, so a test that
// sets 300 ms fails if its setting has no effect.
constexpr auto kWellUnderTheDefaults = std::chrono::seconds(8);

// Runs one synchronisation on a thread of its own; its result is the message shown for it.
std::future<std::string> syncInBackground(TimeClient& client)
{
    // std::launch::async is required: a deferred task would not start before get, and wait_for
    // would never report it ready. The client is held by reference and must outlive the future, so
    // tests declare it first; the future's destructor then waits for the thread.
    return std::async(std::launch::async, [&client] { return errorOf([&] { client.syncTime(); }); });
}

} // namespace

// The connection attempt gets neither an acceptance nor a refusal, so only the client's own limit
// can end it.
TEST(ExchangeBounds, FullListenQueueEndsAtTheConnectTimeOut)
{
    FullListener listener;
    RecordingClient r(listener.port);
    r.client.setConnectTimeoutMs(300);
    auto sync = syncInBackground(r.client);
    ASSERT_EQ(sync.wait_for(kWellUnderTheDefaults), std::future_status::ready);
    EXPECT_EQ(sync.get(), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_TRUE(r.calls.empty());
}

TEST(ExchangeBounds, LookUpThatNeverReturnsEndsAtTheSetupDeadline)
{
    BlockingLookup lookup;
    RecordingClient r(37, "time.test");
    r.client.setLookup(lookup.lookup());
    r.client.setSetupDeadlineMs(300);
    auto sync = syncInBackground(r.client);
    // The result is kept and checked only after the release. An ASSERT at this point could leave
    // the test with the look-up still held, and the future's destructor would wait for a
    // synchronisation that cannot end.
    const bool ended = sync.wait_for(kWellUnderTheDefaults) == std::future_status::ready;
    lookup.release();
    EXPECT_TRUE(ended);
    // Like a name the resolver cannot find for now: the code alone, no description.
    EXPECT_EQ(sync.get(), "Socket Error # 11002\r\n");
    // Reaching the deadline does not start a second look-up.
    EXPECT_EQ(lookup.calls(), 1);
    EXPECT_TRUE(r.calls.empty());
}

TEST(ExchangeBounds, SetupDeadlineAlsoEndsTheConnectionAttempts)
{
    // Every attempt may wait 20 s; the deadline of the whole set-up ends the first.
    FullListener listener;
    RecordingClient r(listener.port);
    // Longer than the 8 s the test waits, so an end within that time cannot come from this limit.
    // The message is nevertheless the one of a connect time-out.
    r.client.setConnectTimeoutMs(20000);
    r.client.setSetupDeadlineMs(300);
    auto sync = syncInBackground(r.client);
    ASSERT_EQ(sync.wait_for(kWellUnderTheDefaults), std::future_status::ready);
    EXPECT_EQ(sync.get(), "Socket Error # 10060\r\nConnection timed out.");
}

TEST(ExchangeAddresses, TriesIpv6ThenIpv4)
{
    ASSERT_TRUE(kClockRightsDropped);
    // Nothing listens on ::1 at the server's port: that address is refused (or unreachable without IPv6)
    // and the next one answers.
    LoopbackTimeServer server({{0, k2020}});
    // The client is expected to take the addresses in the order given here. The failure on the
    // first one must not surface as an error while another is left to try.
    FixedLookup lookup(
        {briefwart::platform::IpAddress::loopbackV6(), briefwart::platform::IpAddress::loopbackV4()});
    RecordingClient r(server.port(), "time.test");
    r.client.setLookup(lookup.lookup());
    r.client.syncTime();
    EXPECT_EQ(lookup.calls(), 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(r.calls.size(), 1u);
}

namespace {

// The three waits in which an abort can find the exchange; each has a counterpart that never
// answers: the blocked look-up, the full listener and the silent server.
enum class TimePhase { LookUp, Connect, Receive };

struct TimeAbortCase
{
    const char* name;
    TimePhase phase;
};

class TimeAbort : public ::testing::TestWithParam<TimeAbortCase>
{
};

} // namespace

TEST_P(TimeAbort, EndsTheExchangeAtOnceAndStaysUntilResumed)
{
    const TimePhase phase = GetParam().phase;
    BlockingLookup lookup;
    FullListener listener;
    LoopbackTimeServer silent({}, Then::WaitForClient);
    // A numeric host leads straight to the connection; only the look-up case uses a name. The port
    // then decides whether the client hangs while connecting or while waiting for data.
    RecordingClient r(phase == TimePhase::Connect ? listener.port : silent.port(),
                      phase == TimePhase::LookUp ? "time.test" : "127.0.0.1");
    r.client.setLookup(lookup.lookup());
    // Far longer than the test may take: only the abort can end these waits in time.
    r.client.setTimeoutMs(20000);
    r.client.setConnectTimeoutMs(20000);
    r.client.setSetupDeadlineMs(20000);
    auto sync = syncInBackground(r.client);
    // The blocked look-up can tell when it has been reached. The other two waits give no such
    // sign, so the test allows them 200 ms. An abort that came before the wait would give the same
    // message, because it is sticky.
    if (phase == TimePhase::LookUp)
        ASSERT_TRUE(lookup.waitForCalls(1));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Called from the test's thread while syncTime is blocked on the other one.
    r.client.abort();
    const bool ended = sync.wait_for(kWellUnderTheDefaults) == std::future_status::ready;
    lookup.release();
    EXPECT_TRUE(ended);
    EXPECT_EQ(sync.get(), "Socket Error # 10004\r\nInterrupted system call.");

    // Sticky until resumed: the next synchronisation does not even connect.
    LoopbackTimeServer good({{0, k2020}});
    // Changing the client is in order here, since get has returned and the background
    // synchronisation is over. The host is set again because the look-up case began with a name.
    r.client.setHost("127.0.0.1");
    r.client.setPort(good.port());
    EXPECT_TRUE(r.client.aborted());
    EXPECT_EQ(errorOf([&] { r.client.syncTime(); }), "Socket Error # 10004\r\nInterrupted system call.");
    // The server is ready to answer, so no connection means that the abort was noticed before
    // connecting.
    EXPECT_EQ(good.connections(), 0);
    r.client.resume();
    EXPECT_FALSE(r.client.aborted());
    r.client.syncTime();
    // Exactly one call over the whole test: neither the aborted synchronisation nor the refused
    // one reached the setter.
    EXPECT_EQ(r.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Phases, TimeAbort,
                         ::testing::Values(TimeAbortCase{"LookUp", TimePhase::LookUp},
                                           TimeAbortCase{"Connect", TimePhase::Connect},
                                           TimeAbortCase{"Receive", TimePhase::Receive}),
                         [](const auto& tc) { return std::string(tc.param.name); });
