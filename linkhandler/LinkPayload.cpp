#include "LinkPayload.h"

namespace linkwart {

namespace {

constexpr std::string_view kPrefix = "vavurevadedoda://";

bool separates(wchar_t c) { return c <= L' '; }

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
    while (count < arguments.size() && !arguments[count].empty())
        ++count;
    if (count != 1)
        return std::nullopt;
    return payloadOf(arguments.front());
}

std::vector<std::wstring> splitArguments(std::wstring_view line)
{
    std::vector<std::wstring> arguments;
    std::size_t i = 0;
    for (;;) {
        for (;;) {
            while (i < line.size() && separates(line[i]))
                ++i;
            if (line.substr(i, 2) != L"\"\"")
                break;
            i += 2;
        }
        if (i >= line.size())
            return arguments;
        std::wstring argument;
        while (i < line.size() && !separates(line[i])) {
            if (line[i] != L'"') {
                argument.push_back(line[i++]);
                continue;
            }
            for (++i; i < line.size() && line[i] != L'"'; ++i)
                argument.push_back(line[i]);
            if (i < line.size())
                ++i;
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace linkwart
