// Account values as config.ini can hold them: text without NUL bytes, the password on one line.
#pragma once

#include <string_view>

namespace briefwart::enrol {

// The text up to its first NUL byte: the file holds text, and a NUL would end a value early for any
// reader that takes it as a C string.
std::string_view upToNul(std::string_view text);

// The text up to its first line break (CR or LF) or NUL byte. The store cuts every value it writes at a line
// break, but a password is sealed first, so the cut has to happen before sealing or the line break would
// come back when the password is opened.
std::string_view firstLine(std::string_view text);

} // namespace briefwart::enrol
