// Cookies: kept from answers, sent back with the requests they apply to.
#include "LoopbackHttpServer.h"
#include "check/CookieJar.h"
#include "check/HttpClient.h"

#include <gtest/gtest.h>

using briefwart::check::CookieJar;
using Reply = LoopbackHttpServer::Reply;

namespace {

constexpr std::time_t kNow = 1800000000; // 2027-01-15

struct CookieCase
{
    const char* name;
    const char* setCookie;
    bool version2;
    const char* setHost;
    const char* setPath;
    const char* askHost;
    const char* askPath;
    const char* expected;
};

class CookieRule : public ::testing::TestWithParam<CookieCase>
{
};

} // namespace

TEST_P(CookieRule, DecidesWhatIsSent)
{
    const auto& c = GetParam();
    CookieJar jar;
    jar.setClockForTesting([] { return kNow; });
    jar.receive(c.setCookie, c.setHost, c.setPath, c.version2);
    EXPECT_EQ(jar.headerFor(c.askHost, c.askPath), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CookieRule,
    ::testing::Values(
        CookieCase{"SameHost", "sid=1", false, "mail.example", "/n.php", "mail.example", "/n.php", "sid=1"},
        CookieCase{"HostOnlyNotForSubdomain", "sid=1", false, "mail.example", "/n.php", "a.mail.example",
                   "/n.php", ""},
        CookieCase{"HostCaseIgnored", "sid=1", false, "Mail.Example", "/", "mail.EXAMPLE", "/", "sid=1"},
        CookieCase{"DomainForSubdomain", "sid=1; Domain=.example.org", false, "mail.example.org", "/",
                   "www.example.org", "/", "sid=1"},
        CookieCase{"ForeignDomainRefused", "sid=1; Domain=other.example", false, "mail.example", "/",
                   "other.example", "/", ""},
        CookieCase{"TopLevelDomainRefused", "sid=1; Domain=.example", false, "mail.example", "/",
                   "mail.example", "/", ""},
        CookieCase{"SingleLabelHostItself", "sid=1; Domain=localhost", false, "localhost", "/", "localhost",
                   "/", "sid=1"},
        CookieCase{"ControlCharacterRefused", "sid=1\rX-Injected: 1", false, "h", "/", "h", "/", ""},
        CookieCase{"TabKept", "sid=a\tb", false, "h", "/", "h", "/", "sid=a\tb"},
        CookieCase{"SuffixWithoutDotRefused", "sid=1; Domain=ail.example", false, "mail.example", "/",
                   "mail.example", "/", ""},
        CookieCase{"DefaultPathIsTheFolder", "sid=1", false, "h", "/mail/n.php", "h", "/other", ""},
        CookieCase{"DefaultPathBelow", "sid=1", false, "h", "/mail/n.php", "h", "/mail/x.php", "sid=1"},
        CookieCase{"PathAttribute", "sid=1; Path=/", false, "h", "/mail/n.php", "h", "/x", "sid=1"},
        CookieCase{"PathPrefixNeedsASlash", "sid=1; Path=/mail", false, "h", "/", "h", "/mailbox", ""},
        CookieCase{"SecureNotKept", "sid=1; Secure", false, "h", "/", "h", "/", ""},
        CookieCase{"ExpiredDeletes", "sid=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", false, "h", "/", "h",
                   "/", ""},
        CookieCase{"FutureExpiry", "sid=1; expires=Fri, 31-Dec-2100 23:59:59 GMT", false, "h", "/", "h", "/",
                   "sid=1"},
        CookieCase{"MaxAgeWins", "sid=1; Max-Age=0; Expires=Fri, 31 Dec 2100 23:59:59 GMT", false, "h", "/",
                   "h", "/", ""},
        CookieCase{"NoName", "=1", false, "h", "/", "h", "/", ""},
        CookieCase{"Version2List", "a=\"1\"; Version=\"1\"; Path=\"/\", b=2; Version=1", true, "h", "/mail/n",
                   "h", "/", "a=\"1\""}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(CookieJar, ReplacesAndOrders)
{
    CookieJar jar;
    jar.receive("a=1; Path=/", "h", "/");
    jar.receive("b=2; Path=/mail", "h", "/");
    jar.receive("c=3; Path=/", "h", "/");
    jar.receive("a=9; Path=/", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/mail/n.php"), "b=2; a=9; c=3");
    EXPECT_EQ(jar.size(), 3u);
}

TEST(CookieJar, ExpiresWhenTheClockPasses)
{
    std::time_t now = kNow;
    CookieJar jar;
    jar.setClockForTesting([&now] { return now; });
    jar.receive("a=1; Max-Age=60", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "a=1");
    now += 61;
    EXPECT_EQ(jar.headerFor("h", "/"), "");
}

TEST(CookieJar, KeepsAtMost300)
{
    CookieJar jar;
    for (int i = 0; i < 301; ++i)
        jar.receive("c" + std::to_string(i) + "=v", "h", "/");
    EXPECT_EQ(jar.size(), 300u);
    EXPECT_EQ(jar.headerFor("h", "/").find("c0="), std::string::npos);
}

TEST(HttpDate, ReadsTheUsualForms)
{
    EXPECT_EQ(briefwart::check::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(briefwart::check::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(briefwart::check::parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(briefwart::check::parseHttpDate("tomorrow"), -1);
}

TEST(HttpClientCookies, AreSentBackOnTheWire)
{
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        ++n;
        if (n == 1)
            return Reply{"HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: sid=abc; Path=/\r\n"
                         "Set-Cookie2: v2=1; Version=1\r\nContent-Length: 0\r\n\r\n"};
        return Reply{LoopbackHttpServer::ok("ok")};
    });
    briefwart::check::HttpClient client;
    // The refused answer still leaves its cookies.
    EXPECT_THROW(client.get(server.base() + "/mail/n.php?a=1"), briefwart::check::HttpError);
    client.get(server.base() + "/mail/n.php?a=2");
    client.get(server.base() + "/other");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    EXPECT_NE(requests[1].find(
                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: v2=1; sid=abc\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(requests[2].find("\r\nCookie: sid=abc\r\n\r\n"), std::string::npos);
}

TEST(HttpClientCookies, TabInACookieStillGoesOnTheWire)
{
    // The jar keeps a tab inside a value: the requests that carry it are not refused as holding a control
    // character, which would end the checks of that account for the life of the process.
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        return Reply{LoopbackHttpServer::ok("ok", ++n == 1 ? "Set-Cookie: sid=a\tb\r\n" : "")};
    });
    briefwart::check::HttpClient client;
    EXPECT_EQ(client.get(server.base() + "/n"), "ok");
    EXPECT_EQ(client.get(server.base() + "/n"), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nCookie: sid=a\tb\r\n\r\n"), std::string::npos);
}
