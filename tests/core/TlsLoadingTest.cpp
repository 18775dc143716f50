// The TLS library is opened at the first https request, not at start, and a library or entry point that is
// missing fails that request like any other TLS failure. This test binary links no TLS library of its own,
// so what /proc/self/maps shows is what the client opened.
#include "check/HttpClient.h"
#include "check/TlsConnection.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using briefwart::check::HttpClient;
using briefwart::check::HttpError;
using briefwart::check::TlsConnection;

namespace {

constexpr const char* kCrypto = "libcrypto.so.3";
const std::string kTlsFailed = "TLS-Verbindung fehlgeschlagen: ";

bool mapped(const std::string& soname)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() > soname.size() &&
            line.compare(line.size() - soname.size(), soname.size(), soname) == 0 &&
            line[line.size() - soname.size() - 1] == '/')
            return true;
    }
    return false;
}

// A loopback server that answers every connection with one plain HTTP reply and closes it: an http
// request succeeds, and a TLS handshake reads bytes that are no TLS record.
class PlainServer
{
public:
    PlainServer()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PlainServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;

    std::string address(const std::string& scheme) const
    {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + "/n";
    }

private:
    void serve()
    {
        static const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            // Short polls so that the destructor is never kept waiting.
            if (::poll(&ready, 1, 50) != 1)
                continue;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            // Lets the client read the reply before the socket goes, so it sees an orderly end.
            pollfd gone{client, POLLIN, 0};
            (void)::poll(&gone, 1, 2000);
            ::close(client);
        }
    }

    int m_fd;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The message of the HttpError that get() throws; empty when it throws none.
std::string failureOf(HttpClient& client, const std::string& address)
{
    try {
        client.get(address);
    } catch (const HttpError& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(TlsLoadingTest, OpensTheLibraryAtTheFirstHttpsRequestOnly)
{
    PlainServer server;
    HttpClient client;
    client.setConnectTimeout(2000);
    client.setReadTimeout(2000);

    EXPECT_FALSE(mapped(TlsConnection::LibraryName));
    EXPECT_FALSE(mapped(kCrypto));
    EXPECT_EQ(client.get(server.address("http")), "ok");
    EXPECT_FALSE(mapped(TlsConnection::LibraryName)) << "an http request needs no TLS";

    struct Missing
    {
        const char* library;
        std::string message;
    };
    const Missing missing[] = {
        {"libbriefwart-none.so.0", kTlsFailed + "libbriefwart-none.so.0 nicht ladbar"},
        // Loads, but is no TLS library: the first entry point is not found.
        {"libm.so.6", kTlsFailed + "TLS_client_method fehlt in libm.so.6"},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.library);
        TlsConnection::setLibraryName(m.library);
        client.disconnect();
        EXPECT_EQ(failureOf(client, server.address("https")), m.message);
        EXPECT_FALSE(mapped(TlsConnection::LibraryName));
        // A failed load is not kept: the same request tries again and fails the same way.
        EXPECT_EQ(failureOf(client, server.address("https")), m.message);
    }

    TlsConnection::setLibraryName(TlsConnection::LibraryName);
    client.disconnect();
    // The library is there now; the handshake itself fails on a reply that is no TLS record, with the
    // library's own reason.
    const std::string failure = failureOf(client, server.address("https"));
    EXPECT_EQ(failure.rfind(kTlsFailed, 0), 0u) << failure;
    EXPECT_GT(failure.size(), kTlsFailed.size()) << failure;
    for (const Missing& m : missing)
        EXPECT_NE(failure, m.message);
    EXPECT_TRUE(mapped(TlsConnection::LibraryName));
    EXPECT_TRUE(mapped(kCrypto));

    // Once loaded, the library stays: another name no longer matters.
    TlsConnection::setLibraryName("libbriefwart-none.so.0");
    client.disconnect();
    EXPECT_EQ(failureOf(client, server.address("https")), failure);
}
