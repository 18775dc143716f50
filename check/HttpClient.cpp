#include "check/HttpClient.h"

#include "check/TlsConnection.h"
#include "config/AsciiText.h"
#include "config/NameLookupLimits.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace briefwart::check {

namespace {

std::uint16_t parsePort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535)
        throw HttpError("Ungültiger Port: " + std::string(text));
    return static_cast<std::uint16_t>(value);
}

// Bytes 0x00 to 0x1F and 0x7F; a tab counts unless tabAllowed.
bool holdsControlCharacter(std::string_view text, bool tabAllowed = false)
{
    return std::any_of(text.begin(), text.end(), [tabAllowed](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !(tabAllowed && c == '\t')) || byte == 0x7F;
    });
}

std::uint16_t defaultPort(bool https) { return https ? 443 : 80; }

std::string authorityWithPort(const RequestAddress& address)
{
    return address.host + ':' + std::to_string(address.port);
}

// What a kept TLS connection is tied to: the service ("host:port", host in lower case) its session was
// made with; empty for plain http.
std::string tlsServiceOf(const RequestAddress& address)
{
    if (!address.https)
        return {};
    return config::lowerAscii(authorityWithPort(address));
}

} // namespace

RequestAddress splitAddress(std::string_view input)
{
    std::string address(input);
    std::replace(address.begin(), address.end(), '\\', '/');

    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos)
        throw HttpError("Ungültige Adresse: " + address);
    const std::string_view scheme = std::string_view(address).substr(0, schemeEnd);
    const bool https = config::equalsNoCase(scheme, "https");
    if (!https && !config::equalsNoCase(scheme, "http"))
        throw HttpError("Protokoll nicht unterstützt: " + std::string(scheme));

    // The authority ends at the next "/", searched in everything after the scheme, query included.
    const std::size_t authorityStart = schemeEnd + 3;
    const auto slash = address.find('/', authorityStart);
    if (slash == std::string::npos)
        throw HttpError("Ungültige Adresse: " + address);
    std::string_view authority = std::string_view(address).substr(authorityStart, slash - authorityStart);
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    RequestAddress result;
    result.https = https;
    result.port = defaultPort(https);
    const auto colon = authority.find(':');
    result.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos)
        result.port = parsePort(authority.substr(colon + 1));
    if (result.host.empty())
        throw HttpError("Ungültige Adresse: " + address);

    std::string target = address.substr(slash);
    const auto query = target.find('?');
    if (query != std::string::npos) {
        const auto hash = target.find('#', query);
        if (hash != std::string::npos)
            target.erase(hash);
    }
    result.path = target.substr(0, target.find('?'));
    result.target = std::move(target);
    return result;
}

std::string buildGetRequest(const RequestAddress& address, bool viaProxy, std::string_view cookieHeader)
{
    // Bytes from 0x80 up and blanks go as they are: nothing in the request is escaped. The cookies are
    // the server's own, kept only when free of control characters; a tab inside a header value is plain
    // text to HTTP, so the cookie jar keeps it and it goes back as received.
    if (holdsControlCharacter(address.target) || holdsControlCharacter(address.host) ||
        holdsControlCharacter(cookieHeader, true))
        throw HttpError("Ungültiges Zeichen in der Anfrage");
    std::string request = "GET ";
    if (viaProxy && !address.https) {
        request += "http://";
        request += authorityWithPort(address);
    }
    request += address.target;
    request += " HTTP/1.1\r\nHost: ";
    request += address.host;
    if (address.port != defaultPort(address.https)) {
        request += ':';
        request += std::to_string(address.port);
    }
    request += "\r\nAccept: text/html, */*\r\n";
    // The identification the service's servers expect from this program; keep it byte for byte.
    request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookieHeader.empty()) {
        request += "Cookie: ";
        request += cookieHeader;
        request += "\r\n";
    }
    request += "\r\n";
    return request;
}

std::string buildConnectRequest(const RequestAddress& address)
{
    if (holdsControlCharacter(address.host))
        throw HttpError("Ungültiges Zeichen in der Anfrage");
    const std::string authority = authorityWithPort(address);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
}

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::setProxy(std::string server, int port)
{
    m_proxyServer = std::move(server);
    m_proxyPort = port;
}

void HttpClient::openTunnel(Connection& proxy, const RequestAddress& address)
{
    proxy.send(buildConnectRequest(address));
    ResponseReader reader(proxy, m_limits);
    const HttpResponse answer = reader.readHead();
    if (answer.status < 200 || answer.status > 299)
        throw HttpError(answer.statusLine);
    // The proxy may not speak for the service: the first byte after its answer must be the service's.
    if (reader.hasUnreadBytes())
        throw HttpError("Ungültige Antwort des Proxys");
}

std::unique_ptr<Connection> HttpClient::openConnection(const RequestAddress& address,
                                                       const std::string& peerHost, std::uint16_t peerPort)
{
    const auto addresses = platform::resolve(peerHost, m_lookup, bounds(), config::kNameLookupLimits);
    auto plain = std::make_unique<PlainConnection>(
        platform::connectToAny(addresses, peerPort, m_connectTimeoutMs, bounds()));
    if (!address.https)
        return plain;
    if (!m_proxyServer.empty())
        openTunnel(*plain, address);
    auto tls = std::make_unique<TlsConnection>(std::move(plain), address.host);
    tls->handshake(m_limits.readTimeoutMs);
    return tls;
}

bool HttpClient::keptConnectionFits(const RequestAddress& address, const std::string& peerHost,
                                    std::uint16_t peerPort) const
{
    // Keep-alive goes by scheme as well: a plain connection never carries an https request, nor the other
    // way round, and a tunnel leads to one service only. A connection on which anything arrived since the
    // last answer is not used: an answer sent unasked would be read as this request's, and every later
    // answer would shift by one.
    return config::equalsNoCase(m_connectedHost, peerHost) && m_connectedPort == peerPort &&
           m_connectedService == tlsServiceOf(address) && m_connection->isIdle();
}

HttpResponse HttpClient::exchange(const std::string& request, bool& retryable)
{
    retryable = true;
    m_connection->send(request);
    ResponseReader reader(*m_connection, m_limits);
    try {
        return reader.read();
    } catch (...) {
        retryable = !reader.receivedAny() && !reader.timedOut();
        throw;
    }
}

std::string HttpClient::get(std::string_view addressText)
{
    if (m_abort.raised())
        throw platform::SocketError(platform::kAbortedCode);
    const RequestAddress address = splitAddress(addressText);
    const bool viaProxy = !m_proxyServer.empty();
    if (viaProxy && (m_proxyPort < 0 || m_proxyPort > 65535))
        throw HttpError("Ungültiger Port: " + std::to_string(m_proxyPort));
    const std::string& peerHost = viaProxy ? m_proxyServer : address.host;
    const auto peerPort = static_cast<std::uint16_t>(viaProxy ? m_proxyPort : address.port);

    const auto channel = address.https ? CookieJar::Channel::Encrypted : CookieJar::Channel::Plain;
    const std::string request =
        buildGetRequest(address, viaProxy, m_cookies.headerFor(address.host, address.path, channel));
    m_deadline = platform::Deadline::in(std::chrono::milliseconds(m_requestTimeoutMs));

    bool reused = false;
    if (m_connection) {
        if (keptConnectionFits(address, peerHost, peerPort))
            reused = true;
        else
            m_connection.reset();
    }

    HttpResponse response;
    for (;;) {
        if (!reused) {
            m_connection = openConnection(address, peerHost, peerPort);
            m_connectedHost = peerHost;
            m_connectedPort = peerPort;
            m_connectedService = tlsServiceOf(address);
        }
        bool retryable = false;
        try {
            response = exchange(request, retryable);
            break;
        } catch (const std::exception&) {
            m_connection.reset();
            // A kept connection that the server dropped before answering gets one fresh connection, unless
            // the request was woken or is out of time.
            if (reused && retryable && !m_abort.raised() && !m_deadline.passed()) {
                reused = false;
                continue;
            }
            throw;
        }
    }

    for (const auto& value : response.values("Set-Cookie"))
        m_cookies.receive(value, address.host, address.path, false, channel);
    for (const auto& value : response.values("Set-Cookie2"))
        m_cookies.receive(value, address.host, address.path, true, channel);

    if (!response.reusable || !response.accepted())
        m_connection.reset();
    if (!response.accepted())
        throw HttpError(response.statusLine);
    return std::move(response.body);
}

} // namespace briefwart::check
