// Cookies received in answers, kept in memory for the life of the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace briefwart::check {

// The rules are those common clients follow for plain http (RFC 6265):
// - A cookie without a Domain attribute goes back only to the host that set it. With one, the attribute
//   (leading dot removed) must be the host or a suffix of it after a dot, and the cookie goes to that
//   domain and its subdomains; any other Domain refuses the cookie. A public suffix ("com", "co.uk", see
//   PublicSuffix.h) as Domain refuses it too, unless it is the host itself, which makes it the host's
//   own cookie. For a host that is an address (IPv4 or IPv6) the Domain must be the address itself: an
//   address has no subdomains.
// - Path: the attribute when it starts with "/", otherwise the folder of the request path. A cookie goes
//   with requests whose path equals its path or lies below it.
// - Max-Age (seconds) wins over Expires; a time in the past deletes the cookie. Without either the
//   cookie lasts as long as the client.
// - A Secure cookie is kept only when it arrives over https and goes back over https only. An answer over
//   plain http can neither set one nor replace or delete one, nor set a cookie of the same name for an
//   overlapping domain whose path lies on or below the Secure one's: that cookie would be sent beside
//   the Secure one, or before it.
// - A cookie with the same name, domain and path replaces the earlier one.
// - Limits: a name and value longer than MaxCookieBytes is refused, and so is a header value holding a
//   control character other than tab. Each site (a registrable domain such as "example.co.uk", or an
//   address) keeps at most MaxCookiesPerSite cookies of at most MaxBytesPerSite bytes of names and
//   values; beyond that the site's own cookies that were set longest ago go first. The whole jar keeps
//   MaxCookies; beyond that the site with the most cookies loses its oldest, so a site that sets many
//   cannot push out another's.
// - Sent in the order: longer paths first, then older cookies first, as "name=value; name2=value2", at
//   most MaxHeaderBytes of it: a cookie that would make the header longer is left out of that request.
class PublicSuffixList;

class CookieJar
{
public:
    static constexpr std::size_t MaxCookieBytes = 4096;
    static constexpr std::size_t MaxCookiesPerSite = 50;
    static constexpr std::size_t MaxBytesPerSite = 16384;
    static constexpr std::size_t MaxCookies = 300;
    // Below the 8 KB that common servers allow a header line.
    static constexpr std::size_t MaxHeaderBytes = 8000;

    using Clock = std::function<std::time_t()>;
    // How a request travels: plain http or https.
    enum class Channel { Plain, Encrypted };

    CookieJar();

    // Stores the cookies of one Set-Cookie (or, with version2, Set-Cookie2) header value received for
    // the given host and request path.
    void receive(std::string_view headerValue, std::string_view host, std::string_view requestPath,
                 bool version2 = false, Channel channel = Channel::Plain);
    // The Cookie header value for a request, empty when no cookie applies.
    std::string headerFor(std::string_view host, std::string_view requestPath,
                          Channel channel = Channel::Plain) const;

    std::size_t size() const noexcept { return m_cookies.size(); }
    void setClockForTesting(Clock clock) { m_clock = std::move(clock); }
    // The list must outlive the jar; PublicSuffixList::system() unless replaced.
    void setPublicSuffixesForTesting(const PublicSuffixList& list) { m_suffixes = &list; }

private:
    struct Cookie
    {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        // The registrable domain of the domain, or the address: what the limits count by.
        std::string site;
        bool hostOnly = true;
        bool persistent = false;
        bool secure = false;
        std::time_t expires = 0;
        std::uint64_t created = 0;
        // When it was last set, for the eviction.
        std::uint64_t stored = 0;
    };

    // A cookie as one header asks for it. With expired set it keeps nothing: it deletes the cookie of its
    // name, domain and path.
    struct Received
    {
        Cookie cookie;
        bool expired = false;
    };

    void store(std::string_view text, std::string_view host, std::string_view requestPath, Channel channel);
    // Reads the text of one cookie received for the host and request path over the channel: its name and
    // value, its domain, path and site, and its expiry reckoned from now. Nothing when the rules refuse
    // it. Its place in the order (created, stored) is for keep() to give.
    static std::optional<Received> readSetCookie(std::string_view text, std::string_view host,
                                                 std::string_view requestPath, Channel channel,
                                                 const PublicSuffixList& suffixes, std::time_t now);
    // Keeps a cookie read from a header that came over the channel: it replaces the one of its name,
    // domain and path, an expired one only deletes that, and the limits are then enforced. Nothing
    // changes when it would take the place of a Secure cookie, or stand beside one, over plain http.
    void keep(Received received, Channel channel);
    void dropExpired() const;
    // Drops the oldest cookies of the site until it is within its limits, then, while the jar holds too
    // many, the oldest of the site that holds the most.
    void enforceLimits(const std::string& site);
    const PublicSuffixList& suffixes() const;

    mutable std::vector<Cookie> m_cookies;
    std::uint64_t m_sequence = 0;
    Clock m_clock;
    // Replaced for testing; PublicSuffixList::system() otherwise.
    const PublicSuffixList* m_suffixes = nullptr;
};

// Seconds since 1970 for an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994" and the usual variants); -1 when the text is no date.
std::time_t parseHttpDate(std::string_view text);

} // namespace briefwart::check
