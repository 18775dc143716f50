#include "enrol/SplitFns.h"

namespace briefwart::enrol {

void FetchToken(std::string_view s, char delimiter, std::size_t& pos, std::string& token)
{
    token.clear();
    while (pos < s.size() && s[pos] == delimiter)
        ++pos;
    if (pos >= s.size())
        return;
    std::size_t end = pos;
    while (end < s.size() && s[end] != delimiter)
        ++end;
    token.assign(s.substr(pos, end - pos));
    pos = end + 1;
}

void SplitString(std::string_view s, char delimiter, std::vector<std::string>& list)
{
    std::size_t pos = 0;
    std::string token;
    while (pos < s.size()) {
        FetchToken(s, delimiter, pos, token);
        // An empty token appears only when nothing but delimiters was left; it is kept on purpose.
        list.push_back(token);
    }
}

} // namespace briefwart::enrol
