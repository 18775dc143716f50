// The status reply: an XML document whose document element has a "status" child holding the count.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace briefwart::check {

// A reply that cannot be read. (A count that is no whole number raises config::ConversionError.)
class StatusReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct StatusCount
{
    // The text of the count element as received, entities and character references replaced.
    std::string text;
    std::int32_t value = 0;
};

// The text content of the first direct child named "status" of the document element. Bytes are taken
// one by one whatever encoding the document names. Throws StatusReplyError.
std::string readStatusText(std::string_view reply);

// readStatusText converted strictly; throws StatusReplyError or config::ConversionError.
StatusCount readStatusReply(std::string_view reply);

} // namespace briefwart::check
