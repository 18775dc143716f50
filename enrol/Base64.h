// The Base64 decoder of the enrolment payload: lenient, it never fails.
#pragma once

#include <string>
#include <string_view>

namespace briefwart::enrol {

// Decodes standard-alphabet Base64 into bytes. Decoding stops at the first character outside the
// alphabet (so "=" padding, a blank, "-" or "%" end it); leftover bits fewer than a byte are dropped.
std::string DecodeBase64(std::string_view text);

} // namespace briefwart::enrol
