/*
 * Finds the folder of the running executable, with a trailing separator so that configPath() can
 * append to it, unless setAppDirForTesting() has set another folder.
 */
#include "platform/AppDir.h"

#include "platform/windows/Win32.h"

namespace briefwart::platform {

namespace {
std::string& overrideDir()
{
    static std::string dir;
    return dir;
}

// The executable's full path; a buffer that the path fills is grown, since the call then cuts it short.
std::wstring modulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        // Sizes run 260, 520 and so on; 33280 is the last one tried.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}
} // namespace

std::string appDir()
{
    if (!overrideDir().empty())
        return overrideDir();
    const std::wstring path = modulePath();
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return ".\\";
    return win::narrow(path.substr(0, slash + 1));
}

std::string configPath() { return appDir() + "config.ini"; }

void setAppDirForTesting(const std::string& dir)
{
    overrideDir() = dir;
    // appDir() hands the override out unchanged, so the separator is added here; an empty dir
    // stays empty and switches the override off.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        overrideDir() += '\\';
}

} // namespace briefwart::platform
