// The request on the wire, recorded byte for byte by a loopback server, and the connection handling.
#include "FullListener.h"
#include "HttpClientFixture.h"
#include "LoopbackHttpServer.h"
#include "StandInLookup.h"
#include "check/HttpClient.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <vector>

using briefwart::check::HttpError;
using briefwart::platform::IpAddress;
using Reply = LoopbackHttpServer::Reply;

namespace {

class HttpRequestTest : public ShortWaitClient
{
};

} // namespace

TEST_F(HttpRequestTest, SendsTheCheckRequestByteForByte)
{
    LoopbackHttpServer server(answer("x"));
    EXPECT_EQ(client.get(server.base() + "/notify.php?action=notify2&user=U&pass=P"), "x");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /notify.php?action=notify2&user=U&pass=P HTTP/1.1\r\nHost: 127.0.0.1:" + portText(server) +
                  "\r\n" + kTail + "\r\n");
}

struct TargetCase
{
    const char* name;
    const char* pathAndQuery; // appended to http://127.0.0.1:<port>
    const char* expectedTarget;
};

class RequestTarget : public HttpRequestTest, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P(RequestTarget, IsSentAsStored)
{
    LoopbackHttpServer server(answer("ok"));
    client.get(server.base() + GetParam().pathAndQuery);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], std::string("GET ") + GetParam().expectedTarget +
                                        " HTTP/1.1\r\nHost: 127.0.0.1:" + portText(server) + "\r\n" + kTail +
                                        "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RequestTarget,
    ::testing::Values(TargetCase{"Backslashes", "\\mail\\notify.php?action=notify2&user=U&pass=P",
                                 "/mail/notify.php?action=notify2&user=U&pass=P"},
                      TargetCase{"HashCutsTheQuery", "/n.php?action=notify2&user=a#b&pass=P",
                                 "/n.php?action=notify2&user=a"},
                      TargetCase{"BlankInUser", "/n.php?action=notify2&user=Max Muster&pass=P",
                                 "/n.php?action=notify2&user=Max Muster&pass=P"},
                      TargetCase{"AmpersandInUser", "/n.php?action=notify2&user=a&b&pass=P",
                                 "/n.php?action=notify2&user=a&b&pass=P"},
                      TargetCase{"AmpersandInPassword", "/n.php?action=notify2&user=U&pass=a&b=c",
                                 "/n.php?action=notify2&user=U&pass=a&b=c"},
                      TargetCase{"HashInPassword", "/n.php?action=notify2&user=U&pass=se#cret",
                                 "/n.php?action=notify2&user=U&pass=se"},
                      TargetCase{"HashInThePathStays", "/a#b/n.php?action=notify2&user=U&pass=P#x",
                                 "/a#b/n.php?action=notify2&user=U&pass=P"},
                      TargetCase{"MissingUserKey", "/n.php?action=notify2&user=[#]&pass=[#]",
                                 "/n.php?action=notify2&user=["},
                      TargetCase{"NothingEscaped", "/n.php?action=notify2&user=%41ä&pass=\"<>\"",
                                 "/n.php?action=notify2&user=%41ä&pass=\"<>\""}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(HttpRequestTest, UserPartOfTheAuthorityIsDropped)
{
    LoopbackHttpServer server(answer("ok"));
    client.get("HTTP://someone:secret@127.0.0.1:" + portText(server) + "/n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /n HTTP/1.1\r\nHost: 127.0.0.1:" + portText(server) + "\r\n" + kTail + "\r\n");
}

struct HeaderCase
{
    const char* name;
    const char* address;
    bool proxy;
    const char* cookie;
    const char* expected;
};

class RequestHeaders : public ::testing::TestWithParam<HeaderCase>
{
};

// The header lines and the request line for a given address, without sending.
TEST_P(RequestHeaders, FollowTheTable)
{
    const auto& c = GetParam();
    const auto address = briefwart::check::splitAddress(c.address);
    EXPECT_EQ(briefwart::check::buildGetRequest(address, c.proxy, c.cookie), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestHeaders,
    ::testing::Values(
        HeaderCase{"HttpWithoutPort", "http://mail.example/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpPort80LeftOut", "http://mail.example:80/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpOtherPortNamed", "http://mail.example:8080/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example:8080\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"WithCookies", "http://mail.example/n.php?q", false, "sid=1; lang=de",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: sid=1; lang=de\r\n\r\n"},
        HeaderCase{
            "ProxyGetsTheAbsoluteForm", "http://mail.example/n.php?q#x", true, "",
            "GET http://mail.example:80/n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"ProxyWithOtherPort", "http://mail.example:8080/n.php", true, "",
                   "GET http://mail.example:8080/n.php HTTP/1.1\r\nHost: mail.example:8080\r\nAccept: "
                   "text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpsWithoutPort", "https://mail.example/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpsPort443InAnyCaseLeftOut", "hTtPs://mail.example:443/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpsPort80Named", "https://mail.example:80/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example:80\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        HeaderCase{"HttpPort443Named", "http://mail.example:443/n.php?q", false, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example:443\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        // Through a proxy an https request travels in a tunnel and keeps the origin form.
        HeaderCase{"HttpsThroughAProxyKeepsTheOriginForm", "https://mail.example/n.php?q#x", true, "",
                   "GET /n.php?q HTTP/1.1\r\nHost: mail.example\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(ConnectRequest, NamesTheServiceWithItsPort)
{
    using briefwart::check::buildConnectRequest;
    using briefwart::check::splitAddress;
    EXPECT_EQ(buildConnectRequest(splitAddress("https://u:p@mail.example/n.php?a=1")),
              "CONNECT mail.example:443 HTTP/1.1\r\nHost: mail.example:443\r\n\r\n");
    EXPECT_EQ(buildConnectRequest(splitAddress("HTTPS://mail.example:8443/n")),
              "CONNECT mail.example:8443 HTTP/1.1\r\nHost: mail.example:8443\r\n\r\n");
}

TEST_F(HttpRequestTest, ProxyGetsTheAbsoluteForm)
{
    LoopbackHttpServer proxy(answer("ok"));
    client.setProxy("127.0.0.1", proxy.port());
    // The service host is never contacted: the proxy answers.
    EXPECT_EQ(client.get("http://mail.invalid/n.php?action=notify2&user=U&pass=P"), "ok");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(
        proxy.requests()[0],
        "GET http://mail.invalid:80/n.php?action=notify2&user=U&pass=P HTTP/1.1\r\nHost: mail.invalid\r\n" +
            kTail + "\r\n");
}

TEST_F(HttpRequestTest, ClearedProxyGoesDirect)
{
    LoopbackHttpServer proxy(answer("proxy"));
    LoopbackHttpServer direct(answer("direct"));
    client.setProxy("127.0.0.1", proxy.port());
    client.clearProxy();
    EXPECT_EQ(client.get(direct.base() + "/n"), "direct");
    EXPECT_TRUE(proxy.requests().empty());
}

struct BadAddress
{
    const char* name;
    const char* address;
    const char* message;
};

class RefusedAddress : public HttpRequestTest, public ::testing::WithParamInterface<BadAddress>
{
};

TEST_P(RefusedAddress, FailsWithoutARequest)
{
    try {
        client.get(GetParam().address);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddress,
    ::testing::Values(BadAddress{"Ftp", "ftp://127.0.0.1/n", "Protokoll nicht unterstützt: ftp"},
                      BadAddress{"NoPath", "http://127.0.0.1?action=notify2&user=U&pass=P",
                                 "Ungültige Adresse: http://127.0.0.1?action=notify2&user=U&pass=P"},
                      BadAddress{"DefaultsOfAMissingRecord", "[#]?action=notify2&user=[#]&pass=[#]",
                                 "Ungültige Adresse: [#]?action=notify2&user=[#]&pass=[#]"},
                      BadAddress{"NoHost", "http:///n", "Ungültige Adresse: http:///n"},
                      BadAddress{"PortWithLetters", "http://127.0.0.1:80a/n", "Ungültiger Port: 80a"},
                      BadAddress{"PortTooLarge", "http://127.0.0.1:65536/n", "Ungültiger Port: 65536"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(HttpRequestTest, ProxyPortZeroFails)
{
    client.setProxy("127.0.0.1", 0);
    EXPECT_THROW(client.get("http://127.0.0.1/n"), briefwart::platform::SocketError);
}

TEST_F(HttpRequestTest, KeepsTheConnectionForTheSameHostAndPort)
{
    LoopbackHttpServer server(answer("ok"));
    for (int i = 0; i < 3; ++i)
        client.get(server.base() + "/n?i=" + std::to_string(i));
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 1, 1}));
}

TEST_F(HttpRequestTest, AnotherPortClosesTheConnection)
{
    LoopbackHttpServer a(answer("a"));
    LoopbackHttpServer b(answer("b"));
    EXPECT_EQ(client.get(a.base() + "/n"), "a");
    EXPECT_EQ(client.get(b.base() + "/n"), "b");
    EXPECT_EQ(client.get(a.base() + "/n"), "a");
    EXPECT_EQ(a.connections(), 2);
    EXPECT_EQ(b.connections(), 1);
}

TEST_F(HttpRequestTest, ConnectionCloseOpensANewConnection)
{
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        return ++n == 1 ? Reply{LoopbackHttpServer::ok("1", "Connection: CLOSE\r\n"), Reply::After::KeepOpen}
                        : Reply{LoopbackHttpServer::ok("2")};
    });
    EXPECT_EQ(client.get(server.base() + "/n"), "1");
    EXPECT_EQ(client.get(server.base() + "/n"), "2");
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 2}));
}

TEST_F(HttpRequestTest, ReconnectsWhenTheServerClosedAnIdleConnection)
{
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        // The first answer promises nothing about closing, and then the server closes anyway.
        return ++n == 1 ? Reply{LoopbackHttpServer::ok("1"), Reply::After::Close}
                        : Reply{LoopbackHttpServer::ok("2")};
    });
    EXPECT_EQ(client.get(server.base() + "/n"), "1");
    EXPECT_EQ(client.get(server.base() + "/n"), "2");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(HttpRequestTest, RetriesOnceWhenAKeptConnectionDiesBeforeAnswering)
{
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        ++n;
        // Request 2 arrives on the kept connection, which the server drops without a byte.
        return n == 2 ? Reply{"", Reply::After::Close} : Reply{LoopbackHttpServer::ok(std::to_string(n))};
    });
    EXPECT_EQ(client.get(server.base() + "/n"), "1");
    EXPECT_EQ(client.get(server.base() + "/n"), "3");
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 1, 2}));
}

TEST_F(HttpRequestTest, FreshConnectionClosedWithoutAnswerFails)
{
    LoopbackHttpServer server([](const std::string&) { return Reply{"", Reply::After::Close}; });
    try {
        client.get(server.base() + "/n");
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Verbindung vom Server geschlossen");
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpRequestTest, ResetConnectionFails)
{
    LoopbackHttpServer server([](const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", Reply::After::Reset};
    });
    try {
        client.get(server.base() + "/n");
        FAIL() << "no error";
    } catch (const briefwart::platform::SocketError& e) {
        EXPECT_EQ(e.code(), 10054);
    } catch (const HttpError& e) {
        // The reset may also be seen as the end of the connection.
        EXPECT_STREQ(e.what(), "Verbindung vom Server geschlossen");
    }
    EXPECT_FALSE(client.connected());
}

TEST_F(HttpRequestTest, SilentServerEndsAfterTheReadTimeOut)
{
    LoopbackHttpServer server([](const std::string&) { return Reply{"", Reply::After::Silent}; });
    client.setReadTimeout(200);
    try {
        client.get(server.base() + "/n");
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Lesen der Antwort");
    }
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpRequestTest, RefusedPortFails)
{
    int port;
    {
        LoopbackHttpServer gone(answer(""));
        port = gone.port();
    }
    try {
        client.get("http://127.0.0.1:" + std::to_string(port) + "/n");
        FAIL() << "no error";
    } catch (const briefwart::platform::SocketError& e) {
        EXPECT_EQ(e.code(), 10061);
    }
}

TEST_F(HttpRequestTest, ConnectTimeOutEndsTheRequest)
{
    FullListener listener;
    client.setConnectTimeout(300);
    try {
        client.get("http://127.0.0.1:" + std::to_string(listener.port) + "/n");
        FAIL() << "no error";
    } catch (const briefwart::platform::SocketError& e) {
        EXPECT_EQ(e.code(), 10060);
    }
    EXPECT_FALSE(client.connected());
}

namespace {

struct ControlCase
{
    const char* name;
    char byte;
};

// Where in the check request the byte stands.
enum class Field { User, Password, Address };

class ControlCharacter : public HttpRequestTest,
                         public ::testing::WithParamInterface<std::tuple<ControlCase, Field>>
{
};

const char* fieldName(Field field)
{
    switch (field) {
    case Field::User:
        return "User";
    case Field::Password:
        return "Password";
    case Field::Address:
        break;
    }
    return "Address";
}

std::string checkAddress(const std::string& url, const std::string& user, const std::string& password)
{
    return url + "?action=notify2&user=" + user + "&pass=" + password;
}

} // namespace

TEST_P(ControlCharacter, SendsNothing)
{
    const auto [control, field] = GetParam();
    const std::string bad = std::string("a") + control.byte + "b";
    LoopbackHttpServer server(answer("ok"));
    const std::string url = server.base() + (field == Field::Address ? "/n" + bad + ".php" : "/n.php");
    const std::string address =
        checkAddress(url, field == Field::User ? bad : "U", field == Field::Password ? bad : "P");
    try {
        client.get(address);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Ungültiges Zeichen in der Anfrage");
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(client.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ControlCharacter,
    ::testing::Combine(::testing::Values(ControlCase{"CarriageReturn", '\r'}, ControlCase{"LineFeed", '\n'},
                                         ControlCase{"Nul", '\0'}, ControlCase{"Tab", '\t'},
                                         ControlCase{"Delete", '\x7F'}, ControlCase{"UnitSeparator", '\x1F'}),
                       ::testing::Values(Field::User, Field::Password, Field::Address)),
    [](const auto& tc) {
        return std::string(std::get<0>(tc.param).name) + "In" + fieldName(std::get<1>(tc.param));
    });

TEST_F(HttpRequestTest, ControlCharacterInTheHostIsNeitherLookedUpNorSent)
{
    FixedLookup lookup({IpAddress::loopbackV4()});
    client.setLookup(lookup.lookup());
    EXPECT_THROW(client.get("http://mail\r\n.test/n.php"), HttpError);
    EXPECT_EQ(lookup.calls(), 0);
}

TEST_F(HttpRequestTest, ControlCharacterAfterTheHashIsNeverSentSoTheRequestGoes)
{
    // The "#" cuts the query: the byte after it is not part of the request.
    LoopbackHttpServer server(answer("ok"));
    EXPECT_EQ(client.get(server.base() + "/n.php?action=notify2&user=U&pass=se#\r\nX: y"), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].substr(0, 44), "GET /n.php?action=notify2&user=U&pass=se HTT");
}

namespace {

struct OrderCase
{
    const char* name;
    // The addresses the name has, in the resolver's order; "server" stands for 127.0.0.1, where the
    // server listens, "blackhole" for 127.0.0.2 at the same port, where connections are never accepted.
    std::vector<const char*> addresses;
    bool reaches;
};

class AddressOrder : public HttpRequestTest, public ::testing::WithParamInterface<OrderCase>
{
};

} // namespace

TEST_P(AddressOrder, TriesEveryAddressInTurn)
{
    LoopbackHttpServer server(answer("ok"));
    std::optional<FullListener> blackhole;
    std::vector<IpAddress> addresses;
    for (const char* text : GetParam().addresses) {
        const std::string name = text;
        if (name == "blackhole" && !blackhole)
            blackhole.emplace("127.0.0.2", server.port());
        IpAddress a;
        ASSERT_TRUE(IpAddress::parse(name == "server"      ? "127.0.0.1"
                                     : name == "blackhole" ? "127.0.0.2"
                                                           : name,
                                     a));
        addresses.push_back(a);
    }
    FixedLookup lookup(addresses);
    client.setLookup(lookup.lookup());
    client.setConnectTimeout(300);
    const std::string address = "http://mail.test:" + std::to_string(server.port()) + "/n";
    if (GetParam().reaches) {
        EXPECT_EQ(client.get(address), "ok");
        ASSERT_EQ(server.requests().size(), 1u);
        // The Host header names the host of the address, whichever address answered.
        EXPECT_NE(server.requests()[0].find("\r\nHost: mail.test:" + std::to_string(server.port()) + "\r\n"),
                  std::string::npos);
    } else {
        EXPECT_THROW(client.get(address), briefwart::platform::SocketError);
        EXPECT_EQ(server.connections(), 0);
    }
    EXPECT_EQ(lookup.calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AddressOrder,
    ::testing::Values(OrderCase{"Ipv4Only", {"server"}, true},
                      // Nothing listens on ::1 at the server's port: refused (or unreachable without IPv6).
                      OrderCase{"Ipv6FirstThenIpv4", {"::1", "server"}, true},
                      OrderCase{"SilentAddressFirst", {"blackhole", "server"}, true},
                      OrderCase{"RefusedTwiceThenServer", {"::1", "127.0.0.3", "server"}, true},
                      OrderCase{"NoAddressAnswers", {"::1", "blackhole"}, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(HttpRequestTest, LocalhostNeedsNoLookUp)
{
    LoopbackHttpServer server(answer("ok"));
    FixedLookup lookup({});
    client.setLookup(lookup.lookup());
    EXPECT_EQ(client.get("http://LocalHost:" + std::to_string(server.port()) + "/n"), "ok");
    EXPECT_EQ(lookup.calls(), 0);
}
