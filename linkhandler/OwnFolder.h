// The folder of the running Windows executable, shared by Linkwart.exe and LinkwartSetup.exe.
#pragma once

#include <string>
#include <windows.h>

namespace linkwart {

// The folder with its trailing separator; empty when the path cannot be had whole, since a path cut short
// could name another program.
inline std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace linkwart
