// Cookies: kept from answers, sent back with the requests they apply to, within their host's site and
// the jar's limits.
#include "HttpClientFixture.h"
#include "LoopbackHttpServer.h"
#include "check/CookieJar.h"
#include "check/HttpClient.h"
#include "check/PublicSuffix.h"
#include "platform/Socket.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using briefwart::check::CookieJar;
using Reply = LoopbackHttpServer::Reply;

namespace {

// Every expiry in the tables is judged against this fixed time, so the results do not depend on
// the day the tests run: a date in 1970 is past, one in 2100 is still to come.
constexpr std::time_t kNow = 1800000000; // 2027-01-15

// One cookie header received and one request asked about afterwards. An empty expected text means
// that nothing is sent; it does not tell whether the jar refused the cookie or keeps it for other
// hosts or paths.
struct CookieCase
{
    const char* name;
    const char* setCookie;
    // True for a header in the Set-Cookie2 form, where one line may list several cookies separated
    // by commas.
    bool version2;
    // Host and path of the request whose answer carried the cookie. They supply the defaults when
    // the cookie names no Domain or Path.
    const char* setHost;
    const char* setPath;
    const char* askHost;
    const char* askPath;
    const char* expected;
};

// Adds nothing to the base: the class exists to give the parameterised suite its name.
class CookieRule : public ::testing::TestWithParam<CookieCase>
{
};

} // namespace

// Each row runs twice, once for each suffix list, and must give the same result with both.
TEST_P(CookieRule, DecidesWhatIsSent)
{
    const auto& c = GetParam();
    // The system's public suffix list where it has one, and the built-in one that Windows uses, alike.
    for (const bool builtIn : {false, true}) {
        SCOPED_TRACE(builtIn ? "built-in list" : "system list");
        // A new jar for each pass, so that the second list is not judged by a cookie that the
        // first one let in.
        CookieJar jar;
        jar.setClockForTesting([] { return kNow; });
        // The list is chosen before the cookie arrives, so that receiving and asking both work
        // with the same one.
        if (builtIn)
            jar.setPublicSuffixesForTesting(briefwart::check::PublicSuffixList::builtIn());
        jar.receive(c.setCookie, c.setHost, c.setPath, c.version2);
        // headerFor gives the bare value, without the "Cookie: " name, and an empty string when no
        // cookie applies.
        EXPECT_EQ(jar.headerFor(c.askHost, c.askPath), c.expected);
    }
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. A cookie without Path gets the folder of the setting request: /mail/n.php gives
// /mail, which covers /mail/x.php but not /other. In Version2List this is what separates the two
// cookies: a names "/", b falls back to /mail, so a request for "/" carries a alone, with its
// quotes kept.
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
        // An address has no subdomains: a Domain that is a suffix of it is refused, the address itself
        // is the host's own cookie.
        CookieCase{"AddressSuffixRefused", "sid=1; Domain=0.1", false, "127.0.0.1", "/", "127.1.0.1", "/",
                   ""},
        CookieCase{"AddressSuffixNotEvenForTheAddress", "sid=1; Domain=.0.0.1", false, "127.0.0.1", "/",
                   "127.0.0.1", "/", ""},
        CookieCase{"AddressItself", "sid=1; Domain=127.0.0.1", false, "127.0.0.1", "/", "127.0.0.1", "/",
                   "sid=1"},
        CookieCase{"ShortAddressFormSuffixRefused", "sid=1; Domain=1", false, "127.1", "/", "127.1", "/", ""},
        CookieCase{"HexAddressSuffixRefused", "sid=1; Domain=0x1", false, "127.0x1", "/", "1.0x1", "/", ""},
        // A public suffix of the list is refused as Domain, unless it names the host itself.
        CookieCase{"PublicSuffixRefused", "sid=1; Domain=co.uk", false, "a.example.co.uk", "/",
                   "b.victim.co.uk", "/", ""},
        CookieCase{"PublicSuffixRefusedForTheSetterToo", "sid=1; Domain=.co.uk", false, "a.example.co.uk",
                   "/", "a.example.co.uk", "/", ""},
        CookieCase{"RegistrableDomainKept", "sid=1; Domain=example.co.uk", false, "a.example.co.uk", "/",
                   "b.example.co.uk", "/", "sid=1"},
        CookieCase{"PublicSuffixAsTheHost", "sid=1; Domain=co.uk", false, "co.uk", "/", "co.uk", "/",
                   "sid=1"},
        CookieCase{"PublicSuffixAsTheHostStaysTheHosts", "sid=1; Domain=co.uk", false, "co.uk", "/",
                   "a.co.uk", "/", ""},
        CookieCase{"SharedHostingSuffixRefused", "sid=1; Domain=github.io", false, "a.github.io", "/",
                   "b.github.io", "/", ""},
        CookieCase{"WildcardSuffixRefused", "sid=1; Domain=foo.ck", false, "a.foo.ck", "/", "b.foo.ck", "/",
                   ""},
        CookieCase{"WildcardExceptionKept", "sid=1; Domain=www.ck", false, "a.www.ck", "/", "b.www.ck", "/",
                   "sid=1"},
        CookieCase{"Version2List", "a=\"1\"; Version=\"1\"; Path=\"/\", b=2; Version=1", true, "h", "/mail/n",
                   "h", "/", "a=\"1\""}),
    [](const auto& tc) { return std::string(tc.param.name); });

namespace {

using Channel = CookieJar::Channel;

// Several cookies received one after the other, each over its own channel, then one question to
// the same jar. The order matters, since most of the rows with two cookies are about what a later
// one may do to an earlier one.
struct ChannelCase
{
    const char* name;
    // Set in this order over their channels, for host "h" and path "/".
    std::vector<std::pair<const char*, Channel>> received;
    // The channel of the request that would carry the cookies, independent of those they arrived
    // over.
    Channel asking;
    const char* expected;
    // Rows that end before this field ask for "/"; those about longer or shorter paths give their
    // own.
    const char* askPath = "/";
};

class SecureCookie : public ::testing::TestWithParam<ChannelCase>
{
};

} // namespace

// All the cookies of a row go into one jar, so a refused second cookie shows by the first one
// still being sent unchanged.
TEST_P(SecureCookie, TravelsOverHttpsOnly)
{
    CookieJar jar;
    jar.setClockForTesting([] { return kNow; });
    for (const auto& [setCookie, channel] : GetParam().received)
        jar.receive(setCookie, "h", "/", false, channel);
    EXPECT_EQ(jar.headerFor("h", GetParam().askPath, GetParam().asking), GetParam().expected);
}

// Where two cookies of one name are sent, the longer path comes first. That is why a plain cookie
// on /longer is refused beside a Secure one on "/": it would stand in front of it. The reverse is
// allowed: with the Secure one on /mail and a plain one on "/", a request for /mail/n gets "sec=1;
// sec=2", the Secure one still leading. Over HTTPS a cookie may be replaced by one without Secure,
// which from then on goes over HTTP too.
INSTANTIATE_TEST_SUITE_P(
    Channels, SecureCookie,
    ::testing::Values(
        ChannelCase{"SentOverHttps", {{"sid=1; Secure", Channel::Encrypted}}, Channel::Encrypted, "sid=1"},
        ChannelCase{"NotSentOverHttp", {{"sid=1; Secure", Channel::Encrypted}}, Channel::Plain, ""},
        ChannelCase{"NotSetOverHttp", {{"sid=1; Secure", Channel::Plain}}, Channel::Encrypted, ""},
        ChannelCase{"PlainCookieGoesBothWays", {{"sid=1", Channel::Encrypted}}, Channel::Plain, "sid=1"},
        ChannelCase{"HttpCannotReplaceIt",
                    {{"sid=1; Secure", Channel::Encrypted}, {"sid=2", Channel::Plain}},
                    Channel::Encrypted,
                    "sid=1"},
        ChannelCase{"HttpCannotDeleteIt",
                    {{"sid=1; Secure", Channel::Encrypted}, {"sid=; Max-Age=0", Channel::Plain}},
                    Channel::Encrypted,
                    "sid=1"},
        ChannelCase{"HttpsReplacesItWithAPlainOne",
                    {{"sid=1; Secure", Channel::Encrypted}, {"sid=2", Channel::Encrypted}},
                    Channel::Plain,
                    "sid=2"},
        ChannelCase{"Version2", {{"a=1; Secure; Version=1", Channel::Encrypted}}, Channel::Plain, ""},
        // Nor can it put a cookie of the name in front of it on a longer path, or beside it for the
        // domain.
        ChannelCase{
            "HttpCannotShadowItOnALongerPath",
            {{"sec=1; Secure; Path=/", Channel::Encrypted}, {"sec=shadow; Path=/longer", Channel::Plain}},
            Channel::Encrypted,
            "sec=1",
            "/longer/n"},
        ChannelCase{"HttpCannotShadowItOnTheSamePathForTheDomain",
                    {{"sec=1; Secure; Path=/", Channel::Encrypted}, {"sec=shadow; Domain=h", Channel::Plain}},
                    Channel::Encrypted,
                    "sec=1"},
        ChannelCase{"HttpMaySetTheNameOnAShorterPath",
                    {{"sec=1; Secure; Path=/mail", Channel::Encrypted}, {"sec=2; Path=/", Channel::Plain}},
                    Channel::Encrypted,
                    "sec=1; sec=2",
                    "/mail/n"},
        ChannelCase{
            "HttpMaySetAnotherName",
            {{"sec=1; Secure; Path=/", Channel::Encrypted}, {"other=2; Path=/longer", Channel::Plain}},
            Channel::Encrypted,
            "other=2; sec=1",
            "/longer/n"},
        ChannelCase{
            "HttpsMayShadowIt",
            {{"sec=1; Secure; Path=/", Channel::Encrypted}, {"sec=2; Path=/longer", Channel::Encrypted}},
            Channel::Encrypted,
            "sec=2; sec=1",
            "/longer/n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Longer paths go first, and cookies of equal path in the order they were first set. A replaced
// cookie keeps its place: a=9 arrives last but still stands before c=3, and the jar holds three
// cookies, not four.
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
    // The jar's clock reads this variable by reference, so changing it below moves the time for
    // the jar as well.
    std::time_t now = kNow;
    CookieJar jar;
    jar.setClockForTesting([&now] { return now; });
    jar.receive("a=1; Max-Age=60", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "a=1");
    // One second past the 60 of Max-Age. No cookie arrives in between, so the expiry has to be
    // noticed when the header is asked for.
    now += 61;
    EXPECT_EQ(jar.headerFor("h", "/"), "");
}

namespace {

// n cookies "<prefix><i>=<value>" for the host, each over its own header.
void receiveMany(CookieJar& jar, const std::string& host, const std::string& prefix, int n,
                 const std::string& value = "v")
{
    // The numbers follow the age: <prefix>0 is the oldest. Path=/ makes each cookie apply to the
    // "/" that sends() asks for.
    for (int i = 0; i < n; ++i)
        jar.receive(prefix + std::to_string(i) + "=" + value + "; Path=/", host, "/");
}

// True if exactly this pair is in the header for "/". The separators added at both ends let the
// first and last pair match like the others and rule out partial hits: "sid=1" is not found in
// "sid=12". As the header has a bound of its own, a cookie the jar keeps can still be missing here
// when the others are large.
bool sends(const CookieJar& jar, const std::string& host, const std::string& pair)
{
    const std::string header = "; " + jar.headerFor(host, "/") + ";";
    return header.find("; " + pair + ";") != std::string::npos;
}

} // namespace

// Of 60 cookies the ten oldest, c0 to c9, make way. Checking c9 and c10 pins the limit from both
// sides.
TEST(CookieLimits, ASiteKeepsItsNewestCookies)
{
    CookieJar jar;
    receiveMany(jar, "h.example", "c", 60);
    EXPECT_EQ(jar.size(), CookieJar::MaxCookiesPerSite);
    EXPECT_FALSE(sends(jar, "h.example", "c9=v"));
    EXPECT_TRUE(sends(jar, "h.example", "c10=v"));
    EXPECT_TRUE(sends(jar, "h.example", "c59=v"));
}

// a.example.co.uk and b.example.co.uk both belong to the site example.co.uk. Their 60 cookies
// share one limit, so the cookies of b push out a0 to a9, although these belong to another host.
TEST(CookieLimits, HostsOfOneSiteShareItsLimit)
{
    CookieJar jar;
    receiveMany(jar, "a.example.co.uk", "a", 30);
    receiveMany(jar, "b.example.co.uk", "b", 30);
    EXPECT_EQ(jar.size(), CookieJar::MaxCookiesPerSite);
    EXPECT_FALSE(sends(jar, "a.example.co.uk", "a9=v"));
    EXPECT_TRUE(sends(jar, "a.example.co.uk", "a10=v"));
    // Under a public suffix each registrable domain is a site of its own.
    receiveMany(jar, "c.other.co.uk", "c", 30);
    // The 30 cookies of other.co.uk are added in full and displace none of the first site's.
    EXPECT_EQ(jar.size(), CookieJar::MaxCookiesPerSite + 30);
}

// The number of cookies is far below the limit here; their size decides. Each pair is about 4000
// bytes, so the fifth pushes out the oldest.
TEST(CookieLimits, ASiteKeepsItsNewestBytes)
{
    CookieJar jar;
    const std::string big(4000, 'x');
    receiveMany(jar, "h.example", "c", 5, big);
    // Four of them fit in the site's bytes, five do not.
    EXPECT_EQ(jar.size(), 4u);
    // Equal paths go oldest first, so c0 would lead the header if it were still kept. Its absence
    // therefore means that it was dropped and not just cut off by the header's bound.
    EXPECT_FALSE(sends(jar, "h.example", "c0=" + big));
    EXPECT_TRUE(sends(jar, "h.example", "c1=" + big));
}

// For dropping, the age counts from the last time a cookie was set, unlike its place in the
// header, which a replacement leaves as it was.
TEST(CookieLimits, AReplacedCookieCountsAsNew)
{
    CookieJar jar;
    receiveMany(jar, "h.example", "c", 50);
    // The site is full with 50 cookies. Replacing c0 adds none, so nothing is dropped yet, but it
    // makes c1 the oldest.
    jar.receive("c0=again; Path=/", "h.example", "/");
    // The 51st cookie forces one out: c1, where c0 would have gone had its first arrival counted.
    jar.receive("last=1; Path=/", "h.example", "/");
    EXPECT_TRUE(sends(jar, "h.example", "c0=again"));
    EXPECT_FALSE(sends(jar, "h.example", "c1=v"));
}

// 1 + 7 × 50 = 351 cookies are offered, more than the whole jar holds, while no site goes over its
// own limit. The lone cookie is the oldest of all, so dropping by age alone would take it first;
// it stays because its site has the fewest.
TEST(CookieLimits, AFullJarTakesFromTheSiteWithTheMost)
{
    CookieJar jar;
    jar.receive("sid=lone", "lone.example", "/");
    for (int site = 0; site < 7; ++site)
        receiveMany(jar, "s" + std::to_string(site) + ".example", "c", 50);
    EXPECT_EQ(jar.size(), CookieJar::MaxCookies);
    EXPECT_EQ(jar.headerFor("lone.example", "/"), "sid=lone");
    // The newest cookie of the site filled last is in: a full jar makes room for new cookies
    // instead of refusing them.
    EXPECT_TRUE(sends(jar, "s6.example", "c49=v"));
}

TEST(CookieLimits, TheHeaderStaysWithinItsBound)
{
    CookieJar jar;
    // Ten of 1000 bytes: the site keeps them all, the header takes what fits, longer paths first.
    for (int i = 0; i < 10; ++i)
        jar.receive("c" + std::to_string(i) + "=" + std::string(990, 'x') + "; Path=/", "h.example", "/");
    // Received last, yet it must come first in the header, because /mail is longer than "/".
    jar.receive("deep=" + std::string(990, 'y') + "; Path=/mail", "h.example", "/");
    const std::string header = jar.headerFor("h.example", "/mail/n.php");
    EXPECT_LE(header.size(), CookieJar::MaxHeaderBytes);
    EXPECT_TRUE(header.starts_with("deep=yyy"));
    // "deep=" with its value is 995 bytes, and each further cookie adds 993 and two for the
    // separator. With c0 to c6 the header has 8 × 995 = 7960 bytes; c7 would make it 8955, which
    // is over the bound.
    EXPECT_NE(header.find("; c6=xxx"), std::string::npos);
    EXPECT_EQ(header.find("; c7=xxx"), std::string::npos);
    // A cookie small enough still fits after one that did not.
    jar.receive("tiny=1; Path=/", "h.example", "/");
    // tiny is the newest on "/", so its turn comes after c7, c8 and c9, which do not fit. It needs
    // 8 bytes with its separator, and it is found because a cookie that is too large is skipped
    // and does not end the collecting.
    EXPECT_TRUE(jar.headerFor("h.example", "/mail/n.php").ends_with("; tiny=1"));
}

// The three spellings name the same second. The second form has a year of two digits, 94 for 1994,
// and the third pads the day with a space and names no zone.
TEST(HttpDate, ReadsTheUsualForms)
{
    EXPECT_EQ(briefwart::check::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(briefwart::check::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(briefwart::check::parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    // Text that is no date gives -1.
    EXPECT_EQ(briefwart::check::parseHttpDate("tomorrow"), -1);
}

TEST(HttpClientCookies, AreSentBackOnTheWire)
{
    // Declared before the server, whose handler counts through a reference to it, so that it
    // outlives the server.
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
    // Three requests for three calls: the redirect to /x was not followed.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    // v2 has no Path and gets /mail from the request's folder, so it stands before sid, which is
    // on "/". The text looked for runs from the line before to the blank line, which also fixes
    // the header's place as the last one.
    EXPECT_NE(requests[1].find(
                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: v2=1; sid=abc\r\n\r\n"),
              std::string::npos);
    // /other lies outside /mail, so v2 stays behind and sid goes alone.
    EXPECT_NE(requests[2].find("\r\nCookie: sid=abc\r\n\r\n"), std::string::npos);
}

TEST(HttpClientCookies, TabInACookieStillGoesOnTheWire)
{
    // The jar keeps a tab inside a value: the requests that carry it are not refused as holding a control
    // character, which would end the checks of that account for the life of the process.
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        // Only the first answer sets the cookie, so the second request can have it from the jar
        // alone.
        return Reply{LoopbackHttpServer::ok("ok", ++n == 1 ? "Set-Cookie: sid=a\tb\r\n" : "")};
    });
    briefwart::check::HttpClient client;
    EXPECT_EQ(client.get(server.base() + "/n"), "ok");
    EXPECT_EQ(client.get(server.base() + "/n"), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The match runs from the name to the blank line, so the tab must arrive unchanged with the
    // whole value around it.
    EXPECT_NE(requests[1].find("\r\nCookie: sid=a\tb\r\n\r\n"), std::string::npos);
}

// --- two servers, on 127.0.0.1 and 127.1.0.1: what one sets must not reach the other ------------------

namespace {

constexpr const char* kOtherAddress = "127.1.0.1";

// Answers every request, adding the cookie lines the handler gives for the request's number (from 1).
LoopbackHttpServer::Handler setting(std::function<std::string(int)> cookieLines)
{
    // The handler is held as a std::function, which may be copied. The shared counter keeps one
    // count for all the copies.
    auto n = std::make_shared<int>(0);
    return [n, cookieLines = std::move(cookieLines)](const std::string&) {
        return Reply{LoopbackHttpServer::ok("ok", cookieLines(++*n))};
    };
}

// The value of the request's Cookie header, empty without one.
std::string cookieOf(const std::string& request)
{
    const auto at = request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return {};
    // The text found is 10 characters long, the line break and "Cookie: ", so the value starts
    // right behind it.
    const auto start = at + 10;
    return request.substr(start, request.find("\r\n", start) - start);
}

// One client talks to both servers, and that is what could carry a cookie from one to the other.
// googletest makes a new fixture for each test, so each starts without cookies.
class TwoServers : public ::testing::Test
{
protected:
    TwoServers() { client.setReadTimeout(2000); }
    briefwart::check::HttpClient client;
};

} // namespace

// The setter is asked twice because its cookie can show at the earliest in the request after the
// answer that set it.
TEST_F(TwoServers, AnAddressSuffixReachesNoOtherAddress)
{
    LoopbackHttpServer setter(setting([](int) { return "Set-Cookie: sid=a; Domain=0.1; Path=/\r\n"; }));
    LoopbackHttpServer other(answer("ok"), kOtherAddress);
    client.get(setter.base() + "/n");
    client.get(setter.base() + "/n");
    client.get(other.base() + "/n");
    // Ends the test here when the request is missing, before the element is read below.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(cookieOf(other.requests()[0]), "");
    // Not the setter's own either: it named a domain it does not belong to.
    EXPECT_EQ(cookieOf(setter.requests()[1]), "");
}

TEST_F(TwoServers, APublicSuffixReachesNoOtherSite)
{
    LoopbackHttpServer setter(setting([](int) {
        return "Set-Cookie: wide=1; Domain=co.uk; Path=/\r\nSet-Cookie: own=1; Domain=example.co.uk; "
               "Path=/\r\n";
    }));
    LoopbackHttpServer other(answer("ok"), kOtherAddress);
    // Two hosts of one site lead to the first server and a host of another site to the second, so
    // the site rules can be tried over real connections without any DNS.
    std::map<std::string, briefwart::platform::IpAddress> names{
        {"a.example.co.uk", briefwart::platform::IpAddress::loopbackV4()},
        {"b.example.co.uk", briefwart::platform::IpAddress::loopbackV4()},
        {"b.victim.co.uk", briefwart::platform::IpAddress::v4(127, 1, 0, 1)}};
    // Replaces the client's name lookup. A name outside the map fails as a lookup error instead of
    // reaching the real resolver.
    client.setLookup([names](const std::string& host) {
        const auto it = names.find(host);
        if (it == names.end())
            throw briefwart::platform::SocketError(11001);
        return std::vector<briefwart::platform::IpAddress>{it->second};
    });
    client.get("http://a.example.co.uk:" + portText(setter) + "/n");
    // A sibling of the host that set the cookies: it must get own=1, set for example.co.uk, but
    // not wide=1, set for the suffix co.uk.
    client.get("http://b.example.co.uk:" + portText(setter) + "/n");
    client.get("http://b.victim.co.uk:" + portText(other) + "/n");
    ASSERT_EQ(setter.requests().size(), 2u);
    EXPECT_EQ(cookieOf(setter.requests()[1]), "own=1");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(cookieOf(other.requests()[0]), "");
}

TEST_F(TwoServers, OneServerCannotGrowTheOthersRequest)
{
    // Every answer of the first server sets twenty cookies of 4000 bytes, half for the suffix the two
    // addresses share, half its own.
    LoopbackHttpServer bomb(setting([](int n) {
        std::string lines;
        for (int i = 0; i < 10; ++i) {
            // Answer number and index make each name new, so the cookies pile up instead of
            // replacing one another: 20 an answer, 200 over the ten rounds.
            const std::string name = std::to_string(n) + "_" + std::to_string(i);
            lines += "Set-Cookie: w" + name + "=" + std::string(3990, 'w') + "; Domain=0.1; Path=/\r\n";
            lines += "Set-Cookie: o" + name + "=" + std::string(3990, 'o') + "; Path=/\r\n";
        }
        return lines;
    }));
    LoopbackHttpServer other(answer("ok"), kOtherAddress);
    // The two servers take turns, so each request to the other one is made after a further load of
    // cookies has arrived.
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(client.get(bomb.base() + "/n"), "ok");
        EXPECT_EQ(client.get(other.base() + "/n"), "ok");
    }
    const auto toOther = other.requests();
    ASSERT_EQ(toOther.size(), 10u);
    for (const auto& request : toOther)
        EXPECT_EQ(cookieOf(request), "");
    // Its own requests stay within the header's bound, however much it sets.
    for (const auto& request : bomb.requests())
        EXPECT_LE(cookieOf(request).size(), briefwart::check::CookieJar::MaxHeaderBytes);
}

TEST_F(TwoServers, ManyCookiesOfOneServerLeaveTheOthersAlone)
{
    // Only the first answer sets sid, so it is the oldest cookie in the jar when the crowd
    // arrives.
    LoopbackHttpServer other(setting([](int n) { return n == 1 ? "Set-Cookie: sid=kept; Path=/\r\n" : ""; }),
                             kOtherAddress);
    // 300 cookies, 75 an answer.
    LoopbackHttpServer crowd(setting([](int n) {
        std::string lines;
        for (int i = 0; i < 75; ++i)
            lines += "Set-Cookie: c" + std::to_string(n) + "_" + std::to_string(i) + "=v; Path=/\r\n";
        return lines;
    }));
    // Has to come before the crowd: the test is about a cookie that is already kept when the other
    // server sends its 4 × 75.
    client.get(other.base() + "/n");
    for (int i = 0; i < 4; ++i)
        client.get(crowd.base() + "/n");
    client.get(other.base() + "/n");
    ASSERT_EQ(other.requests().size(), 2u);
    // The crowd is held to the limit of its own site, so its 300 cookies do not cost the other
    // address its single one.
    EXPECT_EQ(cookieOf(other.requests()[1]), "sid=kept");
}
