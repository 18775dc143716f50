// "localhost" and dotted addresses never reach the system resolver, and a name the resolver does not
// know gives the first line of the socket error only. This program defines getaddrinfo itself, which
// takes the place of the C library's for the whole program: it counts the calls and knows no name, so
// no test here sends a query to a name server.
#include "LoopbackTimeServer.h"
#include "NoClockRights.h"
#include "platform/Socket.h"
#include "timesync/TimeClient.h"

#include <atomic>
#include <gtest/gtest.h>
#include <netdb.h>
#include <string>
#include <vector>

namespace {
std::atomic<int> g_resolverCalls{0};
} // namespace

extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**)
{
    ++g_resolverCalls;
    return EAI_NONAME;
}

using briefwart::platform::IpAddress;
using briefwart::platform::SocketError;

namespace {

std::vector<IpAddress> resolveBySystem(const std::string& host)
{
    return briefwart::platform::resolve(host, briefwart::platform::systemLookup, {});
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
