/*
 * Both cuts share one search and return views into the caller's text, which must outlive them.
 */
#include "enrol/OneLine.h"

namespace briefwart::enrol {

namespace {

std::string_view upToAny(std::string_view text, std::string_view stops)
{
    return text.substr(0, text.find_first_of(stops));
}

} // namespace

// The explicit length keeps the NUL in the stop set.
std::string_view upToNul(std::string_view text) { return upToAny(text, std::string_view("\0", 1)); }

std::string_view firstLine(std::string_view text) { return upToAny(text, std::string_view("\r\n\0", 3)); }

} // namespace briefwart::enrol
