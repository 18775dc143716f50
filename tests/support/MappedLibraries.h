// Which shared libraries this test process has mapped, read from /proc/self/maps.
#pragma once

#include <fstream>
#include <string>

// Whether a file whose name starts with prefix (e.g. "libsecret-1.so") is mapped into this process.
inline bool libraryMapped(const std::string& prefix)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}
