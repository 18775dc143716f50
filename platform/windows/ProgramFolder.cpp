#include "platform/ProgramFolder.h"

#include "platform/windows/Win32.h"

#include <string>

namespace briefwart::platform {

namespace {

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

} // namespace

const char kFolderSeparator = '\\';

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

} // namespace briefwart::platform
