// What the tests' stand-in editors change at each save of config.ini.
#pragma once

#include <string>

// The file's bytes with the editor's own line, "; editor=save <saves>", first or in place of its earlier one;
// every other byte as read.
inline std::string withEditorLine(std::string bytes, int saves)
{
    const std::string mark = "; editor=save ";
    const std::string line = mark + std::to_string(saves) + "\r\n";
    const auto at = bytes.find(mark);
    if (at == std::string::npos)
        bytes.insert(0, line);
    else
        bytes.replace(at, bytes.find('\n', at) + 1 - at, line);
    return bytes;
}
