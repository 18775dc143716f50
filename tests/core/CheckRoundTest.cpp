// The check round as a service of its own: its rules against a loopback web-mail stand-in, and the service
// that keeps one HTTP client for every round, each round run on a thread of its own as the window runs it.
#include "check/CheckRound.h"

#include "ConnectionProbe.h"
#include "Environment.h"
#include "LoopbackHttpServer.h"
#include "NamedPipe.h"
#include "TempProgramFolder.h"
#include "config/PasswordProtection.h"
#include "platform/Utf8Path.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using briefwart::check::CheckRound;
using briefwart::check::HttpClient;
using briefwart::check::RoundResult;
using briefwart::check::runCheckRound;
using briefwart::platform::utf8Path;
using Reply = LoopbackHttpServer::Reply;

namespace {

std::vector<std::string> rowsOf(const RoundResult& result)
{
    std::vector<std::string> rows;
    for (const auto& row : result.rows)
        rows.push_back(row.user + "|" + row.count.text + "|" + std::to_string(row.count.value));
    return rows;
}

// The sealed passwords need a per-user key: it goes into a temporary folder for the whole program.
const TempProgramFolder& keyHome()
{
    static TempProgramFolder home;
    setUserConfigHome(home.dir());
    return home;
}

// A program folder with a settings file and a stand-in that answers each user from a table; a user
// without an entry gets a closed connection instead of an answer.
struct RoundFixture
{
    RoundFixture()
        : server([this](const std::string& request) {
            const auto it = replies.find(LoopbackHttpServer::userOf(request));
            if (it == replies.end())
                return Reply{"", Reply::After::Close};
            return Reply{LoopbackHttpServer::ok(it->second)};
        })
    {
        keyHome();
        client.setConnectTimeout(2000);
        client.setReadTimeout(2000);
    }

    std::string url() const { return server.base() + "/notify.php"; }

    // "name:password" entries, each on the stand-in; "$URL" in an address stands for the stand-in's.
    void writeAccounts(const std::vector<std::vector<std::string>>& accounts)
    {
        std::string ini = "[accounts]\ncount=" + std::to_string(static_cast<int>(accounts.size()) - 1) + "\n";
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const std::string n = std::to_string(i);
            std::string address = accounts[i][2];
            if (address == "$URL")
                address = url();
            ini += "acc" + n + "_user=" + accounts[i][0] + "\nacc" + n + "_pass=" + accounts[i][1] + "\nacc" +
                   n + "_url=" + address + "\n";
        }
        dir.writeConfig(ini);
    }

    TempProgramFolder dir;
    std::map<std::string, std::string> replies;
    LoopbackHttpServer server;
    HttpClient client;
};

struct RoundCase
{
    const char* name;
    std::vector<std::vector<std::string>> accounts; // user, password, address ("$URL": the stand-in)
    std::map<std::string, std::string> counts;      // count text per user; others are not answered
    std::vector<std::string> rows;                  // user|text|value
    bool complete;
    std::vector<std::string> asked; // users whose request reached the stand-in, in order
};

class RoundRules : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundRules, RowsCompletenessAndWhoWasAsked)
{
    const RoundCase& c = GetParam();
    RoundFixture f;
    for (const auto& [user, count] : c.counts)
        f.replies[user] = LoopbackHttpServer::statusDocument(count);
    f.writeAccounts(c.accounts);

    const RoundResult result = runCheckRound(f.dir.configPath(), f.client);

    EXPECT_TRUE(result.reachedAccounts);
    EXPECT_EQ(rowsOf(result), c.rows);
    EXPECT_EQ(result.complete, c.complete);
    // A request whose kept connection closes before any answer is sent once more on a fresh one: each
    // account counts once.
    std::vector<std::string> asked;
    for (const auto& request : f.server.requests())
        if (asked.empty() || asked.back() != LoopbackHttpServer::userOf(request))
            asked.push_back(LoopbackHttpServer::userOf(request));
    EXPECT_EQ(asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    CheckRound, RoundRules,
    ::testing::Values(RoundCase{"TwoAccounts",
                                {{"anna", "pa", "$URL"}, {"bert", "pb", "$URL"}},
                                {{"anna", "3"}, {"bert", "2"}},
                                {"anna|3|3", "bert|2|2"},
                                true,
                                {"anna", "bert"}},
                      RoundCase{"NegativeCountIsNoFailure",
                                {{"anna", "p", "$URL"}, {"bert", "p", "$URL"}},
                                {{"anna", "-1"}, {"bert", "4"}},
                                {"anna|-1|-1", "bert|4|4"},
                                true,
                                {"anna", "bert"}},
                      RoundCase{"SecondOfThreeFailsAndTheThirdIsNotAsked",
                                {{"anna", "p", "$URL"}, {"bert", "p", "$URL"}, {"carl", "p", "$URL"}},
                                {{"anna", "3"}, {"carl", "2"}},
                                {"anna|3|3"},
                                false,
                                {"anna", "bert"}},
                      RoundCase{"UnreadableCountEndsTheRound",
                                {{"anna", "p", "$URL"}, {"bert", "p", "$URL"}},
                                {{"anna", "drei"}, {"bert", "1"}},
                                {},
                                false,
                                {"anna"}},
                      RoundCase{"HttpsAddressFailsBeforeAnyRequest",
                                {{"anna", "p", "https://127.0.0.1/notify.php"}, {"bert", "p", "$URL"}},
                                {{"bert", "1"}},
                                {},
                                false,
                                {}},
                      RoundCase{"UnopenablePasswordFailsItsAccount",
                                {{"anna", "p", "$URL"}, {"bert", "bwp1:not-a-sealed-value", "$URL"}},
                                {{"anna", "1"}, {"bert", "1"}},
                                {"anna|1|1"},
                                false,
                                {"anna"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A hand-edited count over two answered records. The records are asked in order as ever, and the first
// without an address (record 2, "[#]") ends the round; a count above the bound of the records takes the
// round no further, and does not make it complete. A count that is no integer or negative asks nobody.
struct CountRoundCase
{
    const char* name;
    std::string count;
    std::vector<std::string> rows;
    bool complete;
};

class RoundCount : public ::testing::TestWithParam<CountRoundCase>
{
};

TEST_P(RoundCount, AsksTheRecordsTheFileHoldsAndNoMore)
{
    const CountRoundCase& c = GetParam();
    RoundFixture f;
    f.replies["anna"] = LoopbackHttpServer::statusDocument("3");
    f.replies["bert"] = LoopbackHttpServer::statusDocument("2");
    f.dir.writeConfig("[accounts]\ncount=" + c.count + "\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + f.url() +
                      "\nacc1_user=bert\nacc1_pass=p\nacc1_url=" + f.url() + "\n");

    const auto started = std::chrono::steady_clock::now();
    const RoundResult result = runCheckRound(f.dir.configPath(), f.client);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    EXPECT_TRUE(result.reachedAccounts);
    EXPECT_EQ(rowsOf(result), c.rows);
    EXPECT_EQ(result.complete, c.complete);
    EXPECT_EQ(f.server.requests().size(), c.rows.size());
}

INSTANTIATE_TEST_SUITE_P(
    CheckRound, RoundCount,
    ::testing::Values(CountRoundCase{"TheBound", "524287", {"anna|3|3", "bert|2|2"}, false},
                      CountRoundCase{"AboveTheBound", "524288", {"anna|3|3", "bert|2|2"}, false},
                      CountRoundCase{"LargestInt", "2147483647", {"anna|3|3", "bert|2|2"}, false},
                      CountRoundCase{"TooBigForInt", "2147483648", {}, true},
                      CountRoundCase{"Negative", "-5", {}, true},
                      CountRoundCase{"LastOfTheTwo", "1", {"anna|3|3", "bert|2|2"}, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CheckRound, NoSettingsFileOrCountMinusOneAsksNobodyAndCompletes)
{
    for (const std::string& ini : {std::string(), std::string("[accounts]\ncount=-1\nacc0_user=x\n")}) {
        RoundFixture f;
        if (!ini.empty())
            f.dir.writeConfig(ini);
        const RoundResult result = runCheckRound(f.dir.configPath(), f.client);
        EXPECT_TRUE(result.reachedAccounts);
        EXPECT_TRUE(result.complete);
        EXPECT_TRUE(result.rows.empty());
        EXPECT_TRUE(f.server.requests().empty());
    }
}

// A settings file that exists but cannot be read hides the accounts: the round fails before them instead
// of reporting that there is no new mail, and a pipe in its place is not waited on.
TEST(CheckRound, UnreadableSettingsFileFailsBeforeTheAccounts)
{
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> places = {
        {"folder", [](const std::string& path) { return std::filesystem::create_directory(utf8Path(path)); }},
        {"pipe", makeNamedPipe},
    };
    for (const auto& [kind, make] : places) {
        SCOPED_TRACE(kind);
        RoundFixture f;
        if (!make(f.dir.configPath())) {
            // Only Windows cannot put a named pipe in a folder.
            EXPECT_STREQ(kind, "pipe");
            continue;
        }
        const RoundResult result = runCheckRound(f.dir.configPath(), f.client);
        EXPECT_FALSE(result.reachedAccounts);
        EXPECT_FALSE(result.complete);
        EXPECT_TRUE(result.rows.empty());
        EXPECT_TRUE(f.server.requests().empty());
    }
}

TEST(CheckRound, SealedPasswordGoesOutOpenedAndExactlyAsStored)
{
    RoundFixture f;
    f.replies["Jörg"] = LoopbackHttpServer::statusDocument("2");
    f.writeAccounts({{"Jörg Ü", briefwart::config::protectPassword("geh eim&1"), "$URL"}});
    const RoundResult result = runCheckRound(f.dir.configPath(), f.client);
    EXPECT_EQ(rowsOf(result), std::vector<std::string>{"Jörg Ü|2|2"});
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
              "GET /notify.php?action=notify2&user=Jörg Ü&pass=geh eim&1 HTTP/1.1");
}

TEST(CheckRound, AnswerSentBetweenRoundsCountsForNoAccount)
{
    RoundFixture f;
    for (const auto& [user, count] : {std::pair{"anna", "10"}, {"bert", "20"}, {"carl", "30"}})
        f.replies[user] = LoopbackHttpServer::statusDocument(count);
    f.writeAccounts({{"anna", "p", "$URL"}, {"bert", "p", "$URL"}, {"carl", "p", "$URL"}});
    const std::vector<std::string> rows{"anna|10|10", "bert|20|20", "carl|30|30"};
    EXPECT_EQ(rowsOf(runCheckRound(f.dir.configPath(), f.client)), rows);

    // The server speaks once more on the kept connection after the round, unasked.
    ASSERT_TRUE(f.server.sendUnasked(LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("7"))));
    ASSERT_TRUE(waitForUnreadBytes(f.server.port(), 10000));
    const RoundResult second = runCheckRound(f.dir.configPath(), f.client);
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(rowsOf(second), rows);
    EXPECT_EQ(f.server.connections(), 2);
}

TEST(CheckRound, TotalStopsAtTheLargestValue)
{
    struct Case
    {
        std::int32_t total, count, sum;
    };
    for (const Case c : {Case{0, 3, 3}, Case{5, -1, 5}, Case{5, 0, 5}, Case{INT32_MAX, 1, INT32_MAX},
                         Case{INT32_MAX - 1, 2, INT32_MAX}, Case{INT32_MAX - 2, 1, INT32_MAX - 1}})
        EXPECT_EQ(briefwart::check::addCount(c.total, c.count), c.sum) << c.total << " + " << c.count;
}

// Prepares a round on the service and starts it on a thread of its own.
std::future<RoundResult> startRound(CheckRound& service, const std::string& configPath, bool dropConnection)
{
    return std::async(std::launch::async, service.prepare(configPath, dropConnection));
}

// Runs a round on a thread of its own and waits for its result.
RoundResult roundOn(CheckRound& service, const std::string& configPath, bool dropConnection)
{
    auto future = startRound(service, configPath, dropConnection);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        throw std::runtime_error("the round did not report");
    return future.get();
}

TEST(CheckRoundService, OneKeptConnectionAndOneCookieJarServeEveryRound)
{
    keyHome();
    TempProgramFolder dir;
    LoopbackHttpServer server([](const std::string&) {
        return Reply{
            LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"), "Set-Cookie: sid=7\r\n")};
    });
    dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + server.base() + "/n\n");
    CheckRound service;
    service.setTimeouts(2000, 2000);
    for (int round = 0; round < 3; ++round) {
        const RoundResult result = roundOn(service, dir.configPath(), false);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(rowsOf(result), std::vector<std::string>{"anna|1|1"});
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
    EXPECT_NE(requests[2].find("\r\nCookie: sid=7\r\n"), std::string::npos) << requests[2];

    // Dropping the kept connection opens a fresh one; the cookies stay.
    EXPECT_TRUE(roundOn(service, dir.configPath(), true).complete);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_NE(server.requests()[3].find("\r\nCookie: sid=7\r\n"), std::string::npos);
}

TEST(CheckRoundService, InterruptEndsARoundHangingOnTheKeptConnection)
{
    keyHome();
    TempProgramFolder dir;
    // The second request goes over the kept connection and gets no answer, as from a peer that vanished
    // while the machine slept.
    std::atomic<int> n{0};
    LoopbackHttpServer server([&n](const std::string&) {
        return ++n == 2 ? Reply{"", Reply::After::Silent}
                        : Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
    });
    dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + server.base() + "/n\n");
    CheckRound service;
    // Far longer than the test may take: only the interrupt ends the wait in time.
    service.setTimeouts(60000, 60000);
    // An interrupt while no round runs touches none of the later rounds.
    service.interrupt();
    const RoundResult first = roundOn(service, dir.configPath(), false);
    EXPECT_TRUE(first.complete);
    EXPECT_FALSE(first.interrupted);

    auto future = startRound(service, dir.configPath(), false);
    for (int i = 0; i < 3000 && server.requests().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requests().size(), 2u);
    service.interrupt();
    // Bounds the wait only: the round returns as soon as its thread has seen the interrupt.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const RoundResult cut = future.get();
    EXPECT_TRUE(cut.interrupted);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.rows.empty());

    const RoundResult fresh = roundOn(service, dir.configPath(), true);
    EXPECT_TRUE(fresh.complete);
    EXPECT_FALSE(fresh.interrupted);
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 1, 2}));
}

// A round interrupted after it was prepared, before its thread has begun, ends as interrupted: a wake that
// comes while a round starts up is not lost.
TEST(CheckRoundService, InterruptBeforeThePreparedRoundRunsEndsIt)
{
    keyHome();
    TempProgramFolder dir;
    LoopbackHttpServer server([](const std::string&) {
        return Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
    });
    dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + server.base() + "/n\n");
    CheckRound service;
    service.setTimeouts(2000, 2000);
    const CheckRound::Round round = service.prepare(dir.configPath(), false);
    service.interrupt();
    const RoundResult cut = round();
    EXPECT_TRUE(cut.interrupted);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.rows.empty());
    EXPECT_TRUE(server.requests().empty());

    // The next prepared round is not touched by it.
    const RoundResult next = roundOn(service, dir.configPath(), false);
    EXPECT_TRUE(next.complete);
    EXPECT_FALSE(next.interrupted);
    EXPECT_EQ(rowsOf(next), std::vector<std::string>{"anna|1|1"});
}

// What the service's owner does at its end: it interrupts the round and waits for the round's thread, which
// then ends at once, whatever the time-outs.
TEST(CheckRoundService, EndingTheServiceWhileARoundWaitsReturnsPromptly)
{
    keyHome();
    TempProgramFolder dir;
    LoopbackHttpServer silent([](const std::string&) { return Reply{"", Reply::After::Silent}; });
    dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + silent.base() + "/n\n");
    auto service = std::make_unique<CheckRound>();
    // Far longer than the test may take: only waking the round ends the wait in time.
    service->setTimeouts(60000, 60000);
    auto future = startRound(*service, dir.configPath(), false);
    for (int i = 0; i < 3000 && silent.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(silent.requests().size(), 1u);

    const auto start = std::chrono::steady_clock::now();
    service->interrupt();
    // The owner waits for the round's thread before the service goes; a hung round fails here instead of
    // holding the program, and that the end came at once is checked below.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const RoundResult result = future.get();
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.rows.empty());
}

} // namespace
