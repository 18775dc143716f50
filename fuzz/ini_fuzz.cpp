// Settings file contents from anywhere (a hand-edited or damaged config.ini): reading must not crash, a
// write followed by a read must give back what was written, whatever the file held before, and writing or
// removing one key must leave every other key's value as it was.
#include "config/IniStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace briefwart::config;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr std::array<std::string_view, 6> kSections = {"proxy", "PROXY", "accounts", "", "[x]", "a b"};
constexpr std::array<std::string_view, 4> kKeys = {"useproxy", "Count", "acc0_user", "k"};
using Values = std::array<std::array<std::optional<std::string>, kKeys.size()>, kSections.size()>;

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

Values readAll(std::string_view file)
{
    Values values;
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            values[s][k] = iniValue(file, kSections[s], kKeys[k]);
            if (values[s][k]) {
                require(values[s][k]->size() <= 2047);
                (void)parseInteger(*values[s][k]);
            }
        }
    }
    return values;
}

// Every value except the one of section/key is the same in both.
void requireOthersKept(const Values& before, const Values& after, std::string_view section,
                       std::string_view key)
{
    for (std::size_t s = 0; s < kSections.size(); ++s)
        for (std::size_t k = 0; k < kKeys.size(); ++k)
            if (!(sameName(kSections[s], section) && sameName(kKeys[k], key)))
                require(before[s][k] == after[s][k]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line, when there is one, is the value to write; the rest is the file.
    const auto nl = input.find('\n');
    const std::string_view value = nl == std::string_view::npos ? std::string_view() : input.substr(0, nl);
    const std::string_view file = nl == std::string_view::npos ? input : input.substr(nl + 1);
    const Values original = readAll(file);

    const std::string_view section = kSections[size % 3];
    const std::string_view key = kKeys[size % kKeys.size()];
    const std::string written = iniWithValue(file, section, key, value);
    const auto cut = value.find_first_of("\r\n");
    const std::string_view expected = value.substr(0, cut).substr(0, 2047);
    const auto back = iniValue(written, section, key);
    require(back.has_value() && *back == expected);
    requireOthersKept(original, readAll(written), section, key);
    // Writing the same again changes nothing more.
    require(iniWithValue(written, section, key, value) == written);

    const auto removed = iniWithoutKey(written, section, key);
    require(removed.has_value() && !iniValue(*removed, section, key).has_value());
    requireOthersKept(original, readAll(*removed), section, key);
    (void)parseInteger(value);
    return 0;
}
