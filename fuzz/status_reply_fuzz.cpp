// Feeds arbitrary bytes to the status reply reader.
#include "check/StatusReply.h"
#include "config/IniStore.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // These two error types are accepted answers to malformed input; any other exception escapes
    // and ends the run as a finding.
    try {
        (void)briefwart::check::readStatusReply(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const briefwart::check::StatusReplyError&) {
    } catch (const briefwart::config::ConversionError&) {
    }
    return 0;
}
