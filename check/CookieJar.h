// Cookies received in answers, kept in memory for the life of the client.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace briefwart::check {

// The rules are those common clients follow for plain http:
// - A cookie without a Domain attribute goes back only to the host that set it. With one, the attribute
//   (leading dot removed) must be the host or a suffix of it after a dot, and the cookie goes to that
//   domain and its subdomains; any other Domain, and a Domain of one label (such as "com") that is not
//   the host itself, refuses the cookie.
// - Path: the attribute when it starts with "/", otherwise the folder of the request path. A cookie goes
//   with requests whose path equals its path or lies below it.
// - Max-Age (seconds) wins over Expires; a time in the past deletes the cookie. Without either the
//   cookie lasts as long as the client.
// - A Secure cookie is kept only when it arrives over https and goes back over https only. An answer over
//   plain http can neither set one nor replace or delete one.
// - A cookie with the same name, domain and path replaces the earlier one. At most 300 cookies are kept,
//   the oldest go first; a name and value longer than 4096 bytes is refused, and so is a header value
//   holding a control character other than tab.
// - Sent in the order: longer paths first, then older cookies first, as "name=value; name2=value2".
class CookieJar
{
public:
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

private:
    struct Cookie
    {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        bool hostOnly = true;
        bool persistent = false;
        bool secure = false;
        std::time_t expires = 0;
        std::uint64_t created = 0;
    };

    void store(std::string_view text, std::string_view host, std::string_view requestPath, Channel channel);
    void dropExpired() const;

    mutable std::vector<Cookie> m_cookies;
    std::uint64_t m_sequence = 0;
    Clock m_clock;
};

// Seconds since 1970 for an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994" and the usual variants); -1 when the text is no date.
std::time_t parseHttpDate(std::string_view text);

} // namespace briefwart::check
