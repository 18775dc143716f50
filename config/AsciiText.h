// Byte-level text rules for names in files and protocols: ASCII only, whatever the C locale says (Qt
// sets it from the environment, and a Turkish locale folds "I" to a dotless i).
#pragma once

#include <string>
#include <string_view>

namespace briefwart::config {

constexpr char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A to Z folded to a to z; every other byte as it stands.
std::string lowerAscii(std::string_view text);

// Equal when folded with lowerAscii.
bool equalsNoCase(std::string_view a, std::string_view b) noexcept;

constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Without the spaces and tabs at either end.
std::string_view trimBlanks(std::string_view text) noexcept;

} // namespace briefwart::config
