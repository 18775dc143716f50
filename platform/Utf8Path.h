// File-system paths from the program's UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace briefwart::platform {

// A path made from a narrow string is read in the ANSI code page on Windows, where a name with "ü" would
// not be found; from UTF-8 code units it is the same name on every system.
inline std::filesystem::path utf8Path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace briefwart::platform
