// "localhost" and literal addresses never reach the system resolver, a name the resolver does not know
// gives the first line of the socket error only, and a name with several addresses gives them all in the
// resolver's order. This program defines getaddrinfo and freeaddrinfo itself, which take the place of the
// C library's for the whole program: they count the calls and know only the names of the tests here, so
// no test sends a query to a name server.
#include "LoopbackTimeServer.h"
#include "NoClockRights.h"
#include "StandInLookup.h"
#include "config/NameLookupLimits.h"
#include "platform/Resolver.h"
#include "platform/Socket.h"
#include "timesync/TimeClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_resolverCalls{0};

// The answers of the stand-in resolver: "dual.test" has an IPv6 and two IPv4 addresses, in that order;
// "many.test" has more addresses than are ever tried.
std::vector<std::string> knownAddresses(const std::string& name)
{
    if (name == "dual.test")
        return {"2001:db8::1", "192.0.2.1", "192.0.2.2"};
    if (name == "many.test") {
        std::vector<std::string> many;
        for (int i = 1; i <= 40; ++i)
            many.push_back("198.51.100." + std::to_string(i));
        return many;
    }
    return {};
}

addrinfo* makeEntry(const std::string& text)
{
    auto* entry = new addrinfo{};
    entry->ai_socktype = SOCK_STREAM;
    if (text.find(':') != std::string::npos) {
        auto* sa = new sockaddr_in6{};
        sa->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, text.c_str(), &sa->sin6_addr);
        entry->ai_family = AF_INET6;
        entry->ai_addr = reinterpret_cast<sockaddr*>(sa);
        entry->ai_addrlen = sizeof *sa;
    } else {
        auto* sa = new sockaddr_in{};
        sa->sin_family = AF_INET;
        ::inet_pton(AF_INET, text.c_str(), &sa->sin_addr);
        entry->ai_family = AF_INET;
        entry->ai_addr = reinterpret_cast<sockaddr*>(sa);
        entry->ai_addrlen = sizeof *sa;
    }
    return entry;
}

} // namespace

extern "C" int getaddrinfo(const char* name, const char*, const addrinfo*, addrinfo** result)
{
    ++g_resolverCalls;
    const auto addresses = knownAddresses(name ? name : "");
    if (addresses.empty())
        return EAI_NONAME;
    addrinfo** next = result;
    for (const auto& text : addresses) {
        *next = makeEntry(text);
        next = &(*next)->ai_next;
    }
    return 0;
}

extern "C" void freeaddrinfo(addrinfo* list)
{
    while (list) {
        addrinfo* next = list->ai_next;
        if (list->ai_family == AF_INET6)
            delete reinterpret_cast<sockaddr_in6*>(list->ai_addr);
        else
            delete reinterpret_cast<sockaddr_in*>(list->ai_addr);
        delete list;
        list = next;
    }
}

using briefwart::platform::IpAddress;
using briefwart::platform::SocketError;

namespace {

std::vector<IpAddress> resolveBySystem(const std::string& host)
{
    return briefwart::platform::resolve(host, briefwart::platform::systemLookup, {},
                                        briefwart::config::kNameLookupLimits);
}

IpAddress address(const char* text)
{
    IpAddress a;
    EXPECT_TRUE(IpAddress::parse(text, a)) << text;
    return a;
}

} // namespace

namespace {

const bool kClockRightsDropped = dropClockRights();

struct BypassCase
{
    const char* name;
    const char* host;
    const char* address;
};

class ResolverBypass : public ::testing::TestWithParam<BypassCase>
{
};

} // namespace

TEST_P(ResolverBypass, NeedsNoResolver)
{
    g_resolverCalls = 0;
    EXPECT_EQ(resolveBySystem(GetParam().host), std::vector<IpAddress>{address(GetParam().address)});
    EXPECT_EQ(g_resolverCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ResolverBypass,
                         ::testing::Values(BypassCase{"capitals", "LOCALHOST", "127.0.0.1"},
                                           BypassCase{"lowerCase", "localhost", "127.0.0.1"},
                                           BypassCase{"mixedCase", "LocalHost", "127.0.0.1"},
                                           BypassCase{"loopbackAddress", "127.0.0.1", "127.0.0.1"},
                                           BypassCase{"dottedAddress", "192.0.2.7", "192.0.2.7"},
                                           BypassCase{"ipv6Loopback", "::1", "::1"},
                                           BypassCase{"ipv6Address", "2001:db8::7", "2001:db8::7"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ResolverUse, OtherNamesGoToTheResolver)
{
    // The same replacement does see other names, so the zero counts above are real.
    g_resolverCalls = 0;
    for (const char* host : {"localhost.invalid", "LOCALHOSTS", "time-server.invalid"}) {
        try {
            resolveBySystem(host);
            ADD_FAILURE() << host << " resolved";
        } catch (const SocketError& e) {
            EXPECT_STREQ(e.what(), "Socket Error # 11001\r\n");
        }
    }
    EXPECT_EQ(g_resolverCalls, 3);
}

TEST(ResolverBypassSync, LocalhostInCapitalsReachesTheLoopbackServer)
{
    ASSERT_TRUE(kClockRightsDropped);
    LoopbackTimeServer server({{0, std::string("\xE1\xB6\x5F\x80", 4)}});
    briefwart::timesync::TimeClient client;
    client.setHost("LOCALHOST");
    client.setPort(server.port());
    std::vector<briefwart::platform::LocalTime> calls;
    client.setClockSetter([&](const briefwart::platform::LocalTime& t) { calls.push_back(t); });
    g_resolverCalls = 0;
    client.syncTime();
    EXPECT_EQ(g_resolverCalls, 0);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(ResolverFailure, UnknownNameShowsOnlyTheFirstLineAndSetsNothing)
{
    briefwart::timesync::TimeClient client;
    client.setHost("no-such-time-server.invalid");
    std::vector<briefwart::platform::LocalTime> calls;
    client.setClockSetter([&](const briefwart::platform::LocalTime& t) { calls.push_back(t); });
    try {
        client.syncTime();
        FAIL() << "resolved";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), 11001);
        EXPECT_STREQ(e.what(), "Socket Error # 11001\r\n");
    }
    EXPECT_TRUE(calls.empty());
}

TEST(ResolverUse, AnswersEveryAddressInTheResolversOrder)
{
    EXPECT_EQ(resolveBySystem("dual.test"),
              (std::vector<IpAddress>{address("2001:db8::1"), address("192.0.2.1"), address("192.0.2.2")}));
}

TEST(ResolverUse, KeepsOnlySoManyAddresses)
{
    const auto addresses = resolveBySystem("many.test");
    ASSERT_EQ(addresses.size(), briefwart::config::kNameLookupLimits.maxAddresses);
    EXPECT_EQ(addresses.front(), address("198.51.100.1"));
}

TEST(AbandonedLookUps, AreCappedAndFreedWhenTheyEnd)
{
    using briefwart::platform::Deadline;
    BlockingLookup stuck;
    const auto tryOnce = [&](int deadlineMs) {
        const Deadline deadline = Deadline::in(std::chrono::milliseconds(deadlineMs));
        try {
            briefwart::platform::resolve("stuck.test", stuck.lookup(), {&deadline, nullptr},
                                         briefwart::config::kNameLookupLimits);
        } catch (const SocketError& e) {
            return e.code();
        }
        return 0;
    };
    for (int i = 0; i < briefwart::config::kNameLookupLimits.maxAbandoned; ++i)
        EXPECT_EQ(tryOnce(20), 11002);
    ASSERT_TRUE(stuck.waitForCalls(briefwart::config::kNameLookupLimits.maxAbandoned));
    // The next look-up is refused at once, without a thread and without asking the resolver.
    EXPECT_EQ(tryOnce(5000), 11002);
    EXPECT_EQ(stuck.calls(), briefwart::config::kNameLookupLimits.maxAbandoned);

    // Once the stuck look-ups end, look-ups run again.
    stuck.release();
    int code = -1;
    for (int i = 0; i < 200 && code != 0; ++i) {
        code = tryOnce(5000);
        if (code != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(code, 0);
}
