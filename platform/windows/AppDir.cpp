#include "platform/AppDir.h"

#include "platform/UserDirs.h"
#include "platform/windows/Win32.h"

#include <mutex>
#include <optional>
#include <string>

namespace briefwart::platform {

namespace {

struct Places
{
    std::mutex mutex;
    std::string appDirOverride;
    // Empty until chosen: the program folder, or the user's folder when the program folder is not writable.
    std::optional<bool> besideProgram;
};

Places& places()
{
    static Places p;
    return p;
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
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::string executableDir()
{
    const std::wstring path = modulePath();
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return ".\\";
    return win::narrow(path.substr(0, slash + 1));
}

// Whether this process may create files in the folder. The rights of a folder come from its access list
// and the user's groups, so the answer comes from trying: a file of a name of its own, gone again when its
// handle closes. A folder under "Program Files" refuses an ordinary user here.
bool writableFolder(const std::string& dir)
{
    const std::wstring probe =
        win::widen(dir) + L".briefwart-write-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    const win::Handle file(
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

std::string appDirLocked(const Places& p)
{
    return p.appDirOverride.empty() ? executableDir() : p.appDirOverride;
}

bool chooseLocked(Places& p)
{
    if (!p.besideProgram)
        p.besideProgram = writableFolder(appDirLocked(p));
    return *p.besideProgram;
}

} // namespace

std::string appDir()
{
    const std::lock_guard lock(places().mutex);
    return appDirLocked(places());
}

std::string configDir()
{
    Places& p = places();
    {
        const std::lock_guard lock(p.mutex);
        if (chooseLocked(p))
            return appDirLocked(p);
    }
    // Made again when it has gone since the last call, so the next write finds its folder; a folder that
    // cannot be made shows up as the write error naming config.ini there.
    const std::string dir = userConfigDir();
    makeUserDir(dir);
    return dir;
}

std::string configPath() { return configDir() + "config.ini"; }

void setAppDirForTesting(const std::string& dir)
{
    Places& p = places();
    const std::lock_guard lock(p.mutex);
    p.appDirOverride = dir;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        p.appDirOverride += '\\';
    p.besideProgram.reset();
    if (!dir.empty())
        chooseLocked(p);
}

} // namespace briefwart::platform
