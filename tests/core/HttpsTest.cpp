// https: the request bytes inside TLS, the kept connection, refused certificates, the proxy tunnel and
// Secure cookies, against loopback servers whose certificates come from an authority made for the test.
// And answers sent unasked on a kept connection, plain, inside TLS and through the tunnel.
#include "ConnectionProbe.h"
#include "HttpClientFixture.h"
#include "LoopbackConnectProxy.h"
#include "LoopbackHttpServer.h"
#include "TestAuthority.h"
#include "check/HttpClient.h"
#include "platform/Socket.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using briefwart::check::HttpError;
using Reply = LoopbackHttpServer::Reply;

namespace {

// The authority must be in place before the first https request of the process reads the trust store.
class TrustTheTestAuthority : public ::testing::Environment
{
public:
    // Google Test calls SetUp of a registered environment before the first test runs, so the
    // singleton is built here and not by whichever test happens to ask for a certificate first.
    void SetUp() override { TestAuthority::instance(); }
};
// Google Test takes ownership of the environment and deletes it, so the pointer must not be
// deleted here. The variable is there for its initialiser, which registers the environment before
// main starts the tests.
const auto* const kTrust = ::testing::AddGlobalTestEnvironment(new TrustTheTestAuthority);

TlsIdentity localhostIdentity() { return TestAuthority::instance().issue({"localhost", "127.0.0.1"}); }

class HttpsTest : public ShortWaitClient
{
};

} // namespace

TEST_F(HttpsTest, SendsTheCheckRequestInsideTls)
{
    LoopbackHttpServer server(answer("<r><status>2</status></r>"), localhostIdentity());
    // The upper-case scheme has to be recognised as https. The port is not the default one, so it
    // must turn up again in the Host line checked below.
    EXPECT_EQ(
        client.get("HTTPS://localhost:" + portText(server) + "/notify.php?action=notify2&user=U&pass=P"),
        "<r><status>2</status></r>");
    // A fatal check, because the next one reads element 0 and would run past the end of an empty
    // list.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /notify.php?action=notify2&user=U&pass=P HTTP/1.1\r\nHost: localhost:" + portText(server) +
                  "\r\n" + kTail + "\r\n");
    // The bytes as the server decrypted them: the request and nothing else.
    EXPECT_EQ(server.received(), server.requests()[0]);
    // The name sent in the handshake is the bare host, without the port that the Host line has.
    EXPECT_EQ(server.serverNames(), (std::vector<std::string>{"localhost"}));
}

TEST_F(HttpsTest, KeepsOneSessionForSeveralRequests)
{
    LoopbackHttpServer server(answer("ok"), localhostIdentity());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.get(server.base() + "/n?i=" + std::to_string(i)), "ok");
    // One number per request, naming the connection it came on and counting from 1: {1, 1, 1}
    // means that all three requests used the first connection.
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(server.handshakes(), 1);
}

TEST_F(HttpsTest, NewSessionAfterTheServerEndedOne)
{
    // The handler holds n by reference. Declared before the server, n is destroyed after it, so
    // the handler never counts in a dead variable.
    int n = 0;
    LoopbackHttpServer server(
        [&n](const std::string&) {
            // The counter is raised before the comparison: the first request sees 1 and has its
            // connection closed after the answer, the second sees 2 and gets the default ending.
            return ++n == 1 ? Reply{LoopbackHttpServer::ok("1"), Reply::After::Close}
                            : Reply{LoopbackHttpServer::ok("2")};
        },
        localhostIdentity());
    EXPECT_EQ(client.get(server.base() + "/n"), "1");
    // The client has to notice by itself that the kept connection is gone and open another. The
    // test does nothing to help it between the two calls.
    EXPECT_EQ(client.get(server.base() + "/n"), "2");
    EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 2}));
    EXPECT_EQ(server.handshakes(), 2);
}

TEST_F(HttpsTest, SilentServerEndsAfterTheReadTimeOut)
{
    LoopbackHttpServer server(
        [](const std::string&) {
            // No byte of an answer follows the request. The handshake has succeeded by then, so it
            // is the wait for the answer that runs out.
            return Reply{"", Reply::After::Silent};
        },
        localhostIdentity());
    client.setReadTimeout(200);
    try {
        client.get(server.base() + "/n");
        // Reached only if get returns normally; without it, a client that reports nothing would
        // pass, because the check of the message sits in the catch block.
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Lesen der Antwort");
    }
    // The connection must be given up: an answer arriving late on it would otherwise be read as
    // the answer to the next request.
    EXPECT_FALSE(client.connected());
}

TEST_F(HttpsTest, HttpAndHttpsToOneHostUseTheirOwnConnections)
{
    LoopbackHttpServer secure(answer("s"), localhostIdentity());
    LoopbackHttpServer plain(answer("p"));
    EXPECT_EQ(client.get(secure.base() + "/n"), "s");
    EXPECT_EQ(client.get("http://localhost:" + portText(plain) + "/n"), "p");
    EXPECT_EQ(client.get(secure.base() + "/n"), "s");
    // Secure, plain, secure again: going to the plain server gave up the first TLS connection, so
    // the third request needs a second handshake. The plain server was visited once and saw one
    // connection.
    EXPECT_EQ(secure.handshakes(), 2);
    EXPECT_EQ(plain.connections(), 1);
}

namespace {

// What identityFor puts into the server's certificate. Whether that is acceptable also depends on
// the host in the case: ForLocalhost is good for localhost and refused for 127.0.0.1.
enum class Certificate { ForLocalhost, ForAnotherName, SelfSigned, Expired, ForAddressOnly };

struct CertificateCase
{
    const char* name;
    Certificate certificate;
    const char* host;  // as written in the address
    const char* error; // empty: the request goes through
};

// ForLocalhost has only the name and ForAddressOnly only the address, unlike localhostIdentity,
// which has both. That way the check of a name and the check of an address can each fail alone.
TlsIdentity identityFor(Certificate c)
{
    auto& authority = TestAuthority::instance();
    switch (c) {
    case Certificate::ForLocalhost:
        return authority.issue({"localhost"});
    case Certificate::ForAnotherName:
        return authority.issue({"mail.example.org"});
    case Certificate::SelfSigned:
        // The names fit, so the missing signature of the authority is the only ground for refusal.
        return TestAuthority::selfSigned({"localhost", "127.0.0.1"});
    case Certificate::Expired:
        // Names and issuer are right, which leaves the validity period as the only ground for
        // refusal.
        return authority.issue({"localhost", "127.0.0.1"}, TestAuthority::Validity::Expired);
    case Certificate::ForAddressOnly:
        return authority.issue({"127.0.0.1"});
    }
    return {};
}

class ServerCertificate : public HttpsTest, public ::testing::WithParamInterface<CertificateCase>
{
};

} // namespace

TEST_P(ServerCertificate, DecidesWhetherTheRequestIsSent)
{
    const auto& c = GetParam();
    LoopbackHttpServer server(answer("ok"), identityFor(c.certificate));
    // The query carries a user and a password, so the refused cases also show that these do not
    // leave the client before the certificate has been accepted.
    const std::string address =
        "https://" + std::string(c.host) + ":" + portText(server) + "/n.php?action=notify2&user=U&pass=P";
    // An empty error marks a case that must succeed; it is checked here and the test returns. The
    // other cases go on to the try block.
    if (*c.error == '\0') {
        EXPECT_EQ(client.get(address), "ok");
        EXPECT_EQ(server.requests().size(), 1u);
        // A name goes out as the server name; an address never does.
        const std::string host = c.host;
        EXPECT_EQ(server.serverNames(), (std::vector<std::string>{host == "127.0.0.1" ? "" : host}));
        return;
    }
    try {
        client.get(address);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_FALSE(client.connected());
    // The client breaks off while the handshake is still running. The server therefore counts none
    // as completed and has no decrypted byte to show.
    EXPECT_EQ(server.handshakes(), 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.received(), "");
}

// NameForAnAddress reaches the same machine as Name does, yet is refused: an address has to be in
// the certificate itself, and one for localhost does not cover 127.0.0.1. The messages are
// compared whole, including the English reason behind the German prefix, so a different wording of
// that reason fails the case.
INSTANTIATE_TEST_SUITE_P(
    Certificates, ServerCertificate,
    ::testing::Values(CertificateCase{"Name", Certificate::ForLocalhost, "localhost", ""},
                      CertificateCase{"NameInAnyCase", Certificate::ForLocalhost, "LocalHost", ""},
                      CertificateCase{"Address", Certificate::ForAddressOnly, "127.0.0.1", ""},
                      CertificateCase{"AnotherName", Certificate::ForAnotherName, "localhost",
                                      "Zertifikat des Servers ungültig: hostname mismatch"},
                      CertificateCase{"NameForAnAddress", Certificate::ForLocalhost, "127.0.0.1",
                                      "Zertifikat des Servers ungültig: IP address mismatch"},
                      CertificateCase{"SelfSigned", Certificate::SelfSigned, "localhost",
                                      "Zertifikat des Servers ungültig: self-signed certificate"},
                      CertificateCase{"Expired", Certificate::Expired, "localhost",
                                      "Zertifikat des Servers ungültig: certificate has expired"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(HttpsTest, PlainServerOnAnHttpsAddressGetsNothingInTheClear)
{
    LoopbackHttpServer plain(answer("ok"));
    // The plain server does not answer a handshake, so the request ends with this time-out. A
    // short one keeps the test quick.
    client.setReadTimeout(300);
    // The failure comes from the socket while the handshake is waiting, hence SocketError and not
    // the HttpError that a silent server causes after a finished handshake.
    EXPECT_THROW(
        client.get("https://127.0.0.1:" + portText(plain) + "/n.php?action=notify2&user=U&pass=secret"),
        briefwart::platform::SocketError);
    EXPECT_TRUE(plain.requests().empty());
    const std::string seen = plain.received();
    // Only the start of a handshake arrived: a TLS handshake record.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], '\x16');
    // This server does not decrypt, so these are the raw bytes from the wire. A client falling
    // back to plain http would leave its query or its method in them.
    EXPECT_EQ(seen.find("secret"), std::string::npos);
    EXPECT_EQ(seen.find("GET"), std::string::npos);
    EXPECT_FALSE(client.connected());
}

// A server that never answers the handshake: the request's own bounds end the wait, not the read time-out.
TEST_F(HttpsTest, AbortAndDeadlineEndAWaitingHandshake)
{
    LoopbackHttpServer plain(answer("ok"));
    const std::string address = "https://localhost:" + portText(plain) + "/n";
    // Far longer than the 100 ms before the abort and the request limit of 200, so neither wait
    // below can be ended by the read time-out.
    client.setReadTimeout(20000);

    // get blocks the test's thread, so the abort has to come from another one. The pause gives the
    // client time to connect and start waiting in the handshake.
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.abort();
    });
    try {
        client.get(address);
        // Not FAIL, which would return from the test with waker still joinable; destroying such a
        // thread ends the whole process through std::terminate.
        ADD_FAILURE() << "no error";
    } catch (const briefwart::platform::SocketError& e) {
        EXPECT_EQ(e.code(), briefwart::platform::kAbortedCode);
    }
    waker.join();

    // The waker has been joined by now, so its abort cannot arrive after resume and end the second
    // request with the wrong code.
    client.resume();
    client.setRequestTimeout(200);
    try {
        client.get(address);
        ADD_FAILURE() << "no error";
    } catch (const briefwart::platform::SocketError& e) {
        EXPECT_EQ(e.code(), briefwart::platform::kTimedOutCode);
    }
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpsTest, GoesThroughTheProxysTunnel)
{
    LoopbackHttpServer server(answer("ok"), localhostIdentity());
    LoopbackConnectProxy proxy;
    client.setProxy("127.0.0.1", proxy.port());
    // Host and port together, as CONNECT needs them. The same text is expected in the CONNECT
    // line, in the proxy's Host line and in the Host line inside the tunnel.
    const std::string authority = "localhost:" + portText(server);
    EXPECT_EQ(client.get("https://" + authority + "/n.php?action=notify2&user=U&pass=P"), "ok");
    EXPECT_EQ(client.get("https://" + authority + "/n.php?action=notify2&user=V&pass=Q"), "ok");
    // Two calls of get but a single CONNECT: the second request goes through the tunnel that is
    // already open.
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{"CONNECT " + authority +
                                                          " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"}));
    // Inside the tunnel the request has the origin form, and one session carries both.
    ASSERT_EQ(server.requests().size(), 2u);
    // The second request is the one compared, since it is sent without a new CONNECT before it.
    // Its target is the path alone, not the absolute address that a proxy gets for plain http.
    EXPECT_EQ(server.requests()[1], "GET /n.php?action=notify2&user=V&pass=Q HTTP/1.1\r\nHost: " + authority +
                                        "\r\n" + kTail + "\r\n");
    EXPECT_EQ(server.handshakes(), 1);
}

namespace {

// proxyAnswer is the raw reply to CONNECT, and error the exact text of the HttpError that must
// come of it.
struct TunnelCase
{
    const char* name;
    const char* proxyAnswer;
    const char* error;
};

class RefusedTunnel : public HttpsTest, public ::testing::WithParamInterface<TunnelCase>
{
};

} // namespace

TEST_P(RefusedTunnel, FailsTheRequest)
{
    // A working server stands behind the proxy, so a client that went on in spite of the refusal
    // would reach it and be noticed.
    LoopbackHttpServer server(answer("ok"), localhostIdentity());
    LoopbackConnectProxy proxy(GetParam().proxyAnswer);
    client.setProxy("127.0.0.1", proxy.port());
    try {
        client.get(server.base() + "/n?pass=secret");
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // One CONNECT and no connection to the server: the client neither tries the proxy again nor
    // goes round it to the server directly.
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(client.connected());
}

// For a status other than success the error is the proxy's own status line, and a redirect is not
// followed. In SpeaksForTheService the status is 200, but a TLS server speaks only after the
// client's first handshake message, so bytes directly behind the proxy's header cannot come from
// it.
INSTANTIATE_TEST_SUITE_P(
    ProxyAnswers, RefusedTunnel,
    ::testing::Values(
        TunnelCase{"AuthenticationRequired",
                   "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
                   "HTTP/1.1 407 Proxy Authentication Required"},
        TunnelCase{"Redirect",
                   "HTTP/1.1 302 Found\r\nLocation: http://proxy.example/\r\nContent-Length: 0\r\n\r\n",
                   "HTTP/1.1 302 Found"},
        // Bytes right behind the proxy's own answer would be taken for the service's.
        TunnelCase{"SpeaksForTheService",
                   "HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                   "Ungültige Antwort des Proxys"},
        TunnelCase{"NoHttpAnswer", "220 ready\r\n", "Ungültige Statuszeile in der Antwort"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(HttpsTest, SecureCookiesGoBackOverHttpsOnly)
{
    int n = 0;
    LoopbackHttpServer secure(
        [&n](const std::string&) {
            // Only the first answer sets cookies, so what the second request carries was kept by
            // the client from the first.
            return Reply{LoopbackHttpServer::ok(
                "ok",
                ++n == 1 ? "Set-Cookie: sid=1; Secure; Path=/\r\nSet-Cookie: lang=de; Path=/\r\n" : "")};
        },
        localhostIdentity());
    LoopbackHttpServer plain(answer("ok"));
    client.get(secure.base() + "/n");
    client.get(secure.base() + "/n");
    client.get("http://localhost:" + portText(plain) + "/n");
    ASSERT_EQ(secure.requests().size(), 2u);
    // Both cookies come back in one line in the order they were set. The blank line right behind
    // them leaves no room for a third.
    EXPECT_NE(secure.requests()[1].find("\r\nCookie: sid=1; lang=de\r\n\r\n"), std::string::npos);
    ASSERT_EQ(plain.requests().size(), 1u);
    // The other port makes no difference to cookies, so lang is sent here as well; sid is held
    // back because this request is not https.
    EXPECT_NE(plain.requests()[0].find("\r\nCookie: lang=de\r\n\r\n"), std::string::npos);
}

TEST_F(HttpsTest, PlainHttpCannotShadowASecureCookie)
{
    // The same host over both schemes: a cookie is the host's, whatever the port.
    LoopbackHttpServer secure(
        [](const std::string&) {
            return Reply{LoopbackHttpServer::ok("ok", "Set-Cookie: sec=1; Secure; Path=/\r\n")};
        },
        localhostIdentity());
    LoopbackHttpServer plain([](const std::string&) {
        // Two ways to place a second sec beside the first: a longer path, which would put it ahead
        // in the Cookie line, and a Domain, which makes it a different cookie from one bound to
        // the host alone. Neither may be stored while a Secure cookie of that name exists.
        return Reply{LoopbackHttpServer::ok(
            "ok", "Set-Cookie: sec=shadow; Path=/longer\r\nSet-Cookie: sec=shadow; Domain=localhost\r\n")};
    });
    client.get(secure.base() + "/n");
    client.get("http://localhost:" + portText(plain) + "/longer/n");
    // The path lies below /longer, so a cookie stored with Path=/longer would match this request
    // and be seen. With /n it would stay hidden.
    client.get(secure.base() + "/longer/n");
    ASSERT_EQ(secure.requests().size(), 2u);
    EXPECT_NE(secure.requests()[1].find("\r\nCookie: sec=1\r\n\r\n"), std::string::npos)
        << secure.requests()[1];
}

// --- what arrives on a kept connection unasked ----------------------------------------------------------

namespace {

enum class Transport { Plain, Tls, TlsThroughTunnel };

struct StrayCase
{
    const char* name;
    Transport transport;
};

// Google Test finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

// A stand-in that answers each user with a count of its own, over the transport of the case.
class StrayAnswer : public HttpsTest, public ::testing::WithParamInterface<StrayCase>
{
protected:
    static std::string answerFor(const std::string& request)
    {
        // Anna gets 3 and everybody else 5, while the stray answers carry 7. A wrong number
        // therefore tells whose answer was taken.
        const bool anna = request.find("user=anna") != std::string::npos;
        return LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument(anna ? "3" : "5"));
    }
    // In the tunnel case this also points the client at the proxy, so it has to be called before
    // the first request.
    std::unique_ptr<LoopbackHttpServer> serve(LoopbackHttpServer::Handler handler)
    {
        if (GetParam().transport == Transport::Plain)
            return std::make_unique<LoopbackHttpServer>(std::move(handler));
        if (GetParam().transport == Transport::TlsThroughTunnel)
            client.setProxy("127.0.0.1", proxy.port());
        return std::make_unique<LoopbackHttpServer>(std::move(handler), localhostIdentity());
    }
    // The port the client's connection leads to.
    std::uint16_t peerPort(const LoopbackHttpServer& server) const
    {
        // In the tunnel case the client's own socket ends at the proxy, so that is the port to
        // watch for unread bytes.
        return GetParam().transport == Transport::TlsThroughTunnel ? proxy.port() : server.port();
    }
    // Two requests, and for each the connection it came on and what the client got.
    void expectOwnAnswersOnTwoConnections(const LoopbackHttpServer& server, const std::string& second)
    {
        // The second get is made in the argument, so it has finished before the server's and the
        // proxy's lists are read here. Its user is bert, hence 5; a 7 would be the stray answer.
        EXPECT_EQ(second, LoopbackHttpServer::statusDocument("5"));
        EXPECT_EQ(server.connectionOfRequests(), (std::vector<int>{1, 2}));
        if (GetParam().transport == Transport::TlsThroughTunnel) {
            // The tunnel goes with its connection, so the second connection needs a CONNECT of its
            // own.
            EXPECT_EQ(proxy.requests().size(), 2u);
        }
    }

    LoopbackConnectProxy proxy;
};

} // namespace

TEST_P(StrayAnswer, SentBetweenTwoRequestsIsNoRequestsAnswer)
{
    const auto server = serve([](const std::string& request) { return Reply{answerFor(request)}; });
    EXPECT_EQ(client.get(server->base() + "/n?user=anna"), LoopbackHttpServer::statusDocument("3"));
    // A whole answer that nobody asked for, once the first answer has been read.
    ASSERT_TRUE(server->sendUnasked(LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("7"))));
    // Without this wait the second request could go out before the stray answer reaches the
    // client, and the test would no longer cover bytes that lie there beforehand.
    ASSERT_TRUE(waitForUnreadBytes(peerPort(*server), 10000));
    expectOwnAnswersOnTwoConnections(*server, client.get(server->base() + "/n?user=bert"));
}

TEST_P(StrayAnswer, BehindAnAnswerInOneWriteEndsItsConnection)
{
    const auto server = serve([](const std::string& request) {
        // Two complete answers in one write: the client may take in the second with the same read
        // as the first, so looking for unread bytes at the socket alone would not be enough to
        // find it.
        return Reply{answerFor(request) + LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("7"))};
    });
    EXPECT_EQ(client.get(server->base() + "/n?user=anna"), LoopbackHttpServer::statusDocument("3"));
    expectOwnAnswersOnTwoConnections(*server, client.get(server->base() + "/n?user=bert"));
}

INSTANTIATE_TEST_SUITE_P(Transports, StrayAnswer,
                         ::testing::Values(StrayCase{"Plain", Transport::Plain},
                                           StrayCase{"Tls", Transport::Tls},
                                           StrayCase{"TlsThroughTunnel", Transport::TlsThroughTunnel}),
                         [](const auto& tc) { return std::string(tc.param.name); });
