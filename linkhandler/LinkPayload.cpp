/*
 * Reduces a command line of exactly one link to its payload in two passes; the prefix goes first,
 * since its own slashes must still be there to match.
 */
#include "LinkPayload.h"

namespace linkwart {

namespace {

constexpr std::string_view kPrefix = "vavurevadedoda://";

} // namespace

std::string payloadOf(std::string_view link)
{
    std::string withoutPrefix;
    withoutPrefix.reserve(link.size());
    for (std::size_t i = 0; i < link.size();) {
        if (link.substr(i, kPrefix.size()) == kPrefix) {
            i += kPrefix.size();
            continue;
        }
        // Matching looks at the input only, so a prefix that forms when removal joins its two
        // halves stays, less its slashes.
        withoutPrefix.push_back(link[i++]);
    }
    std::string payload;
    payload.reserve(withoutPrefix.size());
    for (const char c : withoutPrefix)
        if (c != '/')
            payload.push_back(c);
    return payload;
}

std::optional<std::string> payloadOfArguments(const std::vector<std::string>& arguments)
{
    std::size_t count = 0;
    // {"x", "", "y"} counts 1 and yields x; {"", "x"} counts 0 and yields nothing.
    while (count < arguments.size() && !arguments[count].empty())
        ++count;
    if (count != 1)
        return std::nullopt;
    return payloadOf(arguments.front());
}

} // namespace linkwart
