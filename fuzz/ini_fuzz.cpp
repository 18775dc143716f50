// Settings file contents from anywhere (a hand-edited or damaged config.ini): reading must not crash, and
// a write followed by a read must give back what was written, whatever the file held before.
#include "config/IniStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace briefwart::config;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line, when there is one, is the value to write; the rest is the file.
    const auto nl = input.find('\n');
    const std::string_view value = nl == std::string_view::npos ? std::string_view() : input.substr(0, nl);
    const std::string_view file = nl == std::string_view::npos ? input : input.substr(nl + 1);

    static constexpr std::string_view kSections[] = {"proxy", "PROXY", "accounts", "", "[x]", "a b"};
    static constexpr std::string_view kKeys[] = {"useproxy", "Count", "acc0_user", "k"};
    for (const auto section : kSections) {
        for (const auto key : kKeys) {
            if (const auto read = iniValue(file, section, key)) {
                require(read->size() <= 2047);
                (void)parseInteger(*read);
            }
        }
    }

    const std::string_view section = kSections[size % 3];
    const std::string_view key = kKeys[size % 4];
    const std::string written = iniWithValue(file, section, key, value);
    const auto cut = value.find_first_of("\r\n");
    const std::string_view expected = value.substr(0, cut).substr(0, 2047);
    const auto back = iniValue(written, section, key);
    require(back.has_value() && *back == expected);
    // Writing the same again changes nothing more.
    require(iniWithValue(written, section, key, value) == written);

    const auto removed = iniWithoutKey(written, section, key);
    require(removed.has_value() && !iniValue(*removed, section, key).has_value());
    (void)parseInteger(value);
    return 0;
}
