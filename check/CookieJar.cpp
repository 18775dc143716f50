#include "check/CookieJar.h"

#include "check/PublicSuffix.h"
#include "config/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>

namespace briefwart::check {

namespace {

// A host written as an address: IPv6 (a colon, or in brackets), or IPv4 in any of the forms the
// resolvers accept ("127.0.0.1", "127.1", "0x7f.1"), known by its last label being a number. No top-level
// domain is a number.
bool isAddressHost(std::string_view host)
{
    if (host.find(':') != std::string_view::npos || host.starts_with('['))
        return true;
    while (host.ends_with('.'))
        host.remove_suffix(1);
    const auto dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty())
        return false;
    if (last.size() > 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
        return std::all_of(last.begin() + 2, last.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    return std::all_of(last.begin(), last.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The host is the domain, or a name below it. An address matches only itself.
bool domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
           host[host.size() - domain.size() - 1] == '.' && !isAddressHost(host);
}

// The cookie path must not be empty, which store() ensures by keeping only paths that begin with
// "/". "/mail" matches "/mail" and "/mail/in" but not "/mailbox".
bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (requestPath.substr(0, cookiePath.size()) != cookiePath)
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

// Cuts at the last slash: "/a/b" gives "/a", "/a/" gives "/a" and "/a" gives "/".
std::string defaultPath(std::string_view requestPath)
{
    if (requestPath.empty() || requestPath.front() != '/')
        return "/";
    const auto slash = requestPath.rfind('/');
    if (slash == 0)
        return "/";
    return std::string(requestPath.substr(0, slash));
}

std::string unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Splits a Set-Cookie2 value into its cookies at the commas outside quoted strings.
std::vector<std::string_view> splitCookies2(std::string_view value)
{
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"')
            quoted = !quoted;
        else if (value[i] == ',' && !quoted) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part has no comma after it. An empty value yields one empty part, which store()
    // refuses because it has no "=".
    parts.push_back(value.substr(start));
    return parts;
}

// Succeeds only when the whole text is a number. For "12x" it returns false but has already
// written 12 to out, so callers must not rely on out after a failure.
bool parseNumber(std::string_view s, int& out)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The attributes after a cookie's name and value as written, before they are checked against the request.
// The last of each kind counts.
struct CookieAttributes
{
    bool secure = false;
    // Lower case, a leading dot kept.
    std::string domain;
    std::string path;
    bool haveMaxAge = false;
    long long maxAge = 0;
    // -1 without an Expires attribute, or for one that is no date.
    std::time_t expires = -1;
};

CookieAttributes readAttributes(std::string_view rest)
{
    CookieAttributes attributes;
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        const std::string_view attr = config::trimBlanks(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        const auto aeq = attr.find('=');
        const std::string key = config::lowerAscii(config::trimBlanks(attr.substr(0, aeq)));
        const std::string value =
            aeq == std::string_view::npos ? std::string() : unquote(config::trimBlanks(attr.substr(aeq + 1)));
        if (key == "secure")
            attributes.secure = true;
        else if (key == "domain")
            attributes.domain = config::lowerAscii(value);
        else if (key == "path")
            attributes.path = value;
        else if (key == "max-age") {
            long long& maxAge = attributes.maxAge;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), maxAge);
            if (ec == std::errc() && end == value.data() + value.size())
                attributes.haveMaxAge = true;
            else if (ec == std::errc::result_out_of_range && end == value.data() + value.size()) {
                attributes.haveMaxAge = true;
                maxAge = value.front() == '-' ? -1 : (1LL << 40);
            }
        } else if (key == "expires")
            attributes.expires = parseHttpDate(value);
    }
    return attributes;
}

} // namespace

// Goes through the text token by token and sorts each token by its shape, not its position, which
// is how one loop reads all the date forms. Weekday names and "GMT" match no month and fall
// through.
std::time_t parseHttpDate(std::string_view text)
{
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    std::size_t i = 0;
    while (i < text.size()) {
        // Everything except letters, digits and colons separates tokens, so "06-Nov-94" becomes
        // three tokens while "08:49:37" stays one.
        while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != ':')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ':'))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        if (token.empty())
            continue;
        if (hour < 0 && token.find(':') != std::string_view::npos) {
            const auto c1 = token.find(':');
            const auto c2 = token.find(':', c1 + 1);
            if (c2 != std::string_view::npos && parseNumber(token.substr(0, c1), hour) &&
                parseNumber(token.substr(c1 + 1, c2 - c1 - 1), minute) &&
                parseNumber(token.substr(c2 + 1), second))
                continue;
            // A failed parse may have filled some of the three fields; clearing them lets a later
            // token still supply the time.
            hour = minute = second = -1;
            continue;
        }
        int number = 0;
        if (parseNumber(token, number)) {
            // The first number of one or two digits is the day, so a two-digit year is recognised
            // only after it. Years below 70 fall in this century: 69 gives 2069, 70 gives 1970.
            if (day < 0 && token.size() <= 2)
                day = number;
            else if (year < 0 && (token.size() == 2 || token.size() == 4))
                year = token.size() == 2 ? (number < 70 ? 2000 + number : 1900 + number) : number;
            continue;
        }
        if (month < 0 && token.size() >= 3) {
            const std::string m = config::lowerAscii(token.substr(0, 3));
            for (int k = 0; k < 12; ++k)
                if (m == kMonths[k])
                    month = k;
        }
    }
    // Fields never found are still -1 and fail here. Second 60 is let through for leap seconds and
    // counts as the start of the next minute.
    if (day < 1 || day > 31 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return -1;
    // A day past the month's end counts on into the next month, as the C library's conversion does.
    const std::chrono::sys_seconds time =
        std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month + 1)) /
                              std::chrono::day(static_cast<unsigned>(day))) +
        std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
    return static_cast<std::time_t>(time.time_since_epoch().count());
}

CookieJar::CookieJar()
    : m_clock([] { return std::time(nullptr); })
{
}

void CookieJar::receive(std::string_view headerValue, std::string_view host, std::string_view requestPath,
                        bool version2, Channel channel)
{
    // A plain Set-Cookie value is not split at commas, since an Expires date such as "Sun, 06 Nov
    // 1994" holds one.
    if (!version2) {
        store(headerValue, host, requestPath, channel);
        return;
    }
    for (const auto part : splitCookies2(headerValue))
        store(part, host, requestPath, channel);
}

void CookieJar::store(std::string_view text, std::string_view host, std::string_view requestPath,
                      Channel channel)
{
    if (auto received = readSetCookie(text, host, requestPath, channel, suffixes(), m_clock()))
        keep(std::move(*received), channel);
}

std::optional<CookieJar::Received> CookieJar::readSetCookie(std::string_view text, std::string_view host,
                                                            std::string_view requestPath, Channel channel,
                                                            const PublicSuffixList& suffixes, std::time_t now)
{
    // A control character (tab aside) in the value refuses the cookie: it would be sent back raw in a
    // request header line.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && u != '\t') || u == 0x7F;
        }))
        return std::nullopt;
    Received received;
    Cookie& cookie = received.cookie;
    const std::string requestHost = config::lowerAscii(host);
    const auto firstSemi = text.find(';');
    const std::string_view pair = config::trimBlanks(text.substr(0, firstSemi));
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return std::nullopt;
    cookie.name = std::string(config::trimBlanks(pair.substr(0, eq)));
    cookie.value = std::string(config::trimBlanks(pair.substr(eq + 1)));
    if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > MaxCookieBytes)
        return std::nullopt;

    const CookieAttributes attributes =
        readAttributes(firstSemi == std::string_view::npos ? std::string_view{} : text.substr(firstSemi + 1));
    // Over plain http anyone on the way could have set it.
    if (attributes.secure && channel != Channel::Encrypted)
        return std::nullopt;
    cookie.secure = attributes.secure;

    std::string domainAttr = attributes.domain;
    if (!domainAttr.empty() && domainAttr.front() == '.')
        domainAttr.erase(0, 1);
    const bool addressHost = isAddressHost(requestHost);
    if (!domainAttr.empty()) {
        if (!domainMatches(requestHost, domainAttr))
            return std::nullopt;
        // A public suffix would carry the cookie to every site below it; as the host's own name it is
        // only the host's cookie.
        if (!addressHost && suffixes.isPublicSuffix(domainAttr)) {
            if (domainAttr != requestHost)
                return std::nullopt;
            domainAttr.clear();
        }
    }
    if (domainAttr.empty()) {
        cookie.domain = requestHost;
        cookie.hostOnly = true;
    } else {
        cookie.domain = domainAttr;
        cookie.hostOnly = addressHost;
    }
    cookie.site = addressHost ? requestHost : suffixes.registrableDomain(cookie.domain);
    const std::string& pathAttr = attributes.path;
    cookie.path = !pathAttr.empty() && pathAttr.front() == '/' ? pathAttr : defaultPath(requestPath);

    if (attributes.haveMaxAge) {
        cookie.persistent = true;
        if (attributes.maxAge <= 0)
            received.expired = true;
        else
            cookie.expires =
                now + static_cast<std::time_t>(std::min<long long>(attributes.maxAge, 1LL << 40));
    } else if (attributes.expires != -1) {
        cookie.persistent = true;
        cookie.expires = attributes.expires;
        received.expired = attributes.expires <= now;
    }
    return received;
}

void CookieJar::keep(Received received, Channel channel)
{
    Cookie& cookie = received.cookie;
    // Leave Secure cookies alone: from plain http nothing may take the place of one, nor stand beside it
    // under its name on the requests it goes with.
    if (channel != Channel::Encrypted &&
        std::any_of(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) {
            return c.secure && c.name == cookie.name &&
                   (domainMatches(c.domain, cookie.domain) || domainMatches(cookie.domain, c.domain)) &&
                   pathMatches(cookie.path, c.path);
        }))
        return;

    auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    if (same != m_cookies.end()) {
        cookie.created = same->created;
        m_cookies.erase(same);
    } else {
        cookie.created = ++m_sequence;
    }
    if (received.expired)
        return;
    dropExpired();
    cookie.stored = ++m_sequence;
    const std::string site = cookie.site;
    m_cookies.push_back(std::move(cookie));
    enforceLimits(site);
}

const PublicSuffixList& CookieJar::suffixes() const
{
    // Read at the first cookie, on the thread that receives it: the list file is read from disk then.
    return m_suffixes != nullptr ? *m_suffixes : PublicSuffixList::system();
}

void CookieJar::enforceLimits(const std::string& site)
{
    const auto bytesOf = [](const Cookie& c) { return c.name.size() + c.value.size(); };
    const auto dropOldest = [this](const std::string& ofSite) {
        auto oldest = m_cookies.end();
        for (auto it = m_cookies.begin(); it != m_cookies.end(); ++it)
            if (it->site == ofSite && (oldest == m_cookies.end() || it->stored < oldest->stored))
                oldest = it;
        m_cookies.erase(oldest);
    };
    for (;;) {
        std::size_t count = 0;
        std::size_t bytes = 0;
        for (const Cookie& c : m_cookies)
            if (c.site == site) {
                ++count;
                bytes += bytesOf(c);
            }
        // The newest cookie alone always fits: it is at most MaxCookieBytes.
        if (count <= MaxCookiesPerSite && bytes <= MaxBytesPerSite)
            break;
        dropOldest(site);
    }
    while (m_cookies.size() > MaxCookies) {
        std::map<std::string_view, std::size_t> perSite;
        for (const Cookie& c : m_cookies)
            ++perSite[c.site];
        const auto largest = std::max_element(
            perSite.begin(), perSite.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        dropOldest(std::string(largest->first));
    }
}

// Const because headerFor() calls it; the list is mutable for that reason. Cookies without a
// lifetime are not persistent and stay.
void CookieJar::dropExpired() const
{
    const std::time_t now = m_clock();
    std::erase_if(m_cookies, [now](const Cookie& c) { return c.persistent && c.expires <= now; });
}

std::string CookieJar::headerFor(std::string_view host, std::string_view requestPath, Channel channel) const
{
    dropExpired();
    const std::string requestHost = config::lowerAscii(host);
    std::vector<const Cookie*> matching;
    for (const auto& c : m_cookies) {
        const bool hostOk = c.hostOnly ? requestHost == c.domain : domainMatches(requestHost, c.domain);
        if (hostOk && pathMatches(requestPath, c.path) && (!c.secure || channel == Channel::Encrypted))
            matching.push_back(&c);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* c : matching) {
        const std::size_t separator = header.empty() ? 0 : 2;
        if (header.size() + separator + c->name.size() + 1 + c->value.size() > MaxHeaderBytes)
            continue;
        if (separator != 0)
            header += "; ";
        header += c->name;
        header += '=';
        header += c->value;
    }
    return header;
}

} // namespace briefwart::check
