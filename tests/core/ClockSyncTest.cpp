// The clock synchronisation as a service: the settings it reads, the outcome of each kind of exchange,
// the clock it sets from an answer, and a prompt end while it waits.
#include "timesync/ClockSync.h"

#include "LoopbackTimeServer.h"
#include "NoClockRights.h"
#include "TempProgramFolder.h"
#include "ZoneScope.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using briefwart::platform::LocalTime;
using briefwart::timesync::askTimeServer;
using briefwart::timesync::ClockSync;
using briefwart::timesync::SyncOutcome;
using briefwart::timesync::TimeAnswer;
using briefwart::timesync::TimeClient;
using Step = LoopbackTimeServer::Step;
using Then = LoopbackTimeServer::Then;

namespace {

// No test in this program may set the machine's clock, whatever it does by mistake.
const bool kClockRightsDropped = dropClockRights();

// The four bytes are the count in network order, most significant first: 0xE1B65F80 seconds since
// 1900, the form in which the Time Protocol sends it.
const std::string k2020{"\xE1\xB6\x5F\x80", 4}; // 3786825600: 2020-01-01 00:00:00 UTC

// The port is passed as text so that a test can also write one that is no number.
std::string timeSection(const std::string& port) { return "[time]\nserver=127.0.0.1\nport=" + port + "\n"; }

TEST(AskTimeServer, PortThatIsNoNumberIs37)
{
    ASSERT_TRUE(kClockRightsDropped);
    // Letters, digits with a trailing letter, an empty value and a missing key all give 37; "80x"
    // is not cut down to 80. Only the host and port are checked, so it doesn't matter whether
    // anything answers there.
    for (const std::string& section : {timeSection("abc"), timeSection("80x"), timeSection(""),
                                       std::string("[time]\nserver=127.0.0.1\n")}) {
        TempProgramFolder dir;
        dir.writeConfig(section);
        TimeClient client;
        const SyncOutcome outcome = askTimeServer(dir.configPath(), client);
        EXPECT_EQ(outcome.host, "127.0.0.1") << section;
        EXPECT_EQ(outcome.port, 37) << section;
        // The client must have been given the fallback port too, not just the outcome that reports
        // it.
        EXPECT_EQ(client.port(), 37) << section;
    }
}

struct OutcomeCase
{
    const char* name;
    std::vector<Step> script; // empty with WaitForClient: a silent server; "refused": nothing listens
    Then then;
    bool refused;
    bool failed;
    std::string error;
    // Empty means that no time arrived, which differs from an answer of 0 and can occur without a
    // failure.
    std::optional<std::uint32_t> count;
};

class Outcomes : public ::testing::TestWithParam<OutcomeCase>
{
};

// Each case writes the port of its server, or of a closed port, into the settings, runs one
// exchange and compares the returned outcome. Failures are expected as values in it, not as
// exceptions.
TEST_P(Outcomes, AnswerOrFailureAsAValue)
{
    const OutcomeCase& c = GetParam();
    std::unique_ptr<LoopbackTimeServer> server;
    std::uint16_t port = 0;
    if (c.refused) {
        port = closedLoopbackPort();
    } else {
        server = std::make_unique<LoopbackTimeServer>(c.script, c.then);
        port = server->port();
    }
    TempProgramFolder dir;
    dir.writeConfig(timeSection(std::to_string(port)));
    TimeClient client;
    // Bounds the Silent case, which ends by this timeout.
    client.setTimeoutMs(300);

    const SyncOutcome outcome = askTimeServer(dir.configPath(), client);

    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.port, port);
    // Stops the test on a mismatch, because the check below dereferences the answer.
    ASSERT_EQ(outcome.answer.has_value(), c.count.has_value());
    if (c.count) {
        EXPECT_EQ(outcome.answer->count, *c.count);
    }
}

// ShortAnswer sends two of the four bytes and closes: neither a failure nor an answer.
// ClosedAtOnce sends none, and that is a failure. ZeroAnswer builds its string by length, since a
// literal would end at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    ClockSync, Outcomes,
    ::testing::Values(
        OutcomeCase{"Answer", {{0, k2020}}, Then::Close, false, false, "", 3786825600u},
        OutcomeCase{"ZeroAnswer", {{0, std::string(4, '\0')}}, Then::Close, false, false, "", 0u},
        OutcomeCase{"ShortAnswer", {{0, "\xE1\xB6"}}, Then::Close, false, false, "", std::nullopt},
        OutcomeCase{"Silent", {}, Then::WaitForClient, false, true, "Read Timeout", std::nullopt},
        OutcomeCase{
            "ClosedAtOnce", {}, Then::Close, false, true, "Connection Closed Gracefully.", std::nullopt},
        OutcomeCase{"NothingListens",
                    {},
                    Then::Close,
                    true,
                    true,
                    "Socket Error # 10061\r\nConnection refused.",
                    std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ClockSyncService, SetsTheClockFromAnAnswerAndNotFromZero)
{
    ZoneScope zone("UTC");
    ClockSync sync;
    std::vector<LocalTime> calls;
    sync.setClockSetter([&calls](const LocalTime& t) { calls.push_back(t); });
    sync.setClock(TimeAnswer{0, 0});
    EXPECT_TRUE(calls.empty());
    // Whole seconds of the delay count: 1100 ms add one second.
    sync.setClock(TimeAnswer{3786825600u, 1100});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, 1);
    // The other fields are known where UTC could be chosen.
    if (zone.applied()) {
        EXPECT_EQ(calls[0].year, 2020);
        EXPECT_EQ(calls[0].month, 1);
        EXPECT_EQ(calls[0].day, 1);
        EXPECT_EQ(calls[0].hour, 0);
        EXPECT_EQ(calls[0].minute, 0);
    }
}

// Prepares an exchange on the service and starts it on a thread of its own, as the window runs it.
std::future<SyncOutcome> startExchange(ClockSync& sync, const std::string& configPath)
{
    return std::async(std::launch::async, sync.prepare(configPath));
}

SyncOutcome outcomeOf(ClockSync& sync, const std::string& configPath)
{
    auto future = startExchange(sync, configPath);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        throw std::runtime_error("the synchronisation did not report");
    return future.get();
}

// One service runs both exchanges while the settings file changes in between. One connection on
// each server shows that the second run used the new port and not a remembered one.
TEST(ClockSyncService, ReportsEachExchangeAndReadsTheSettingsAfresh)
{
    LoopbackTimeServer first({{0, k2020}});
    LoopbackTimeServer second({}, Then::Close);
    TempProgramFolder dir;
    ClockSync sync;
    sync.setTimeoutMs(300);
    dir.writeConfig(timeSection(std::to_string(first.port())));
    const SyncOutcome answered = outcomeOf(sync, dir.configPath());
    EXPECT_FALSE(answered.failed);
    ASSERT_TRUE(answered.answer);
    EXPECT_EQ(answered.answer->count, 3786825600u);

    dir.writeConfig(timeSection(std::to_string(second.port())));
    const SyncOutcome closed = outcomeOf(sync, dir.configPath());
    EXPECT_TRUE(closed.failed);
    EXPECT_EQ(closed.error, "Connection Closed Gracefully.");
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(second.connections(), 1);
}

TEST(ClockSyncService, EndingTheServiceWhileItWaitsReturnsPromptly)
{
    LoopbackTimeServer silent({}, Then::WaitForClient);
    TempProgramFolder dir;
    dir.writeConfig(timeSection(std::to_string(silent.port())));
    auto sync = std::make_unique<ClockSync>();
    // Far longer than the test may take: only waking the exchange ends the wait in time.
    sync->setTimeoutMs(60000);
    auto future = startExchange(*sync, dir.configPath());
    for (int i = 0; i < 3000 && silent.connections() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(silent.connections(), 1);

    // What the service's owner does at its end: it interrupts the exchange and waits for its thread.
    const auto start = std::chrono::steady_clock::now();
    sync->interrupt();
    // A hung exchange fails here instead of holding the program; that the end came at once is checked below.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    sync.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(future.get().failed);
    EXPECT_TRUE(silent.waitForClientClose(1));
}

} // namespace
