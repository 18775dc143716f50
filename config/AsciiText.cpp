/*
 * Folds, compares and trims text byte by byte; trimBlanks returns a view into the caller's bytes,
 * which must outlive it.
 */
#include "config/AsciiText.h"

#include <algorithm>

namespace briefwart::config {

std::string lowerAscii(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = lowerAscii(c);
    return folded;
}

bool equalsNoCase(std::string_view a, std::string_view b) noexcept
{
    // Sizes are compared first because std::equal reads a.size() bytes from b and would overrun a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string_view trimBlanks(std::string_view text) noexcept
{
    // Text of blanks alone is used up here, so the second loop has nothing to do.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace briefwart::config
