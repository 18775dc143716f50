#include "platform/UserDirs.h"

#include "platform/windows/Win32.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace briefwart::platform {

std::string userConfigDir()
{
    // %APPDATA%, the user's roaming application data, as every program finds it; where the variable is
    // missing or not an absolute path, the shell's own record of the folder.
    std::wstring base;
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    if (n > 2 && n < MAX_PATH && (buffer[1] == L':' || (buffer[0] == L'\\' && buffer[1] == L'\\')))
        base.assign(buffer, n);
    if (base.empty()) {
        PWSTR folder = nullptr;
        if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
            base = folder;
        ::CoTaskMemFree(folder);
    }
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    return win::narrow(base) + "\\Briefwart\\";
}

// New folders inherit the profile's permissions, which give the user alone access.
bool makeUserDir(const std::string& dir)
{
    const std::wstring wide = win::widen(dir);
    for (std::size_t pos = 0; pos <= wide.size();) {
        const auto slash = wide.find_first_of(L"\\/", pos);
        const auto end = slash == std::wstring::npos ? wide.size() : slash;
        const std::wstring partial = wide.substr(0, end);
        // Skip "", "\\server" style prefixes and drive roots ("C:"); they exist or cannot be made.
        if (!partial.empty() && partial.back() != L':' &&
            partial.find_first_not_of(L"\\/") != std::wstring::npos &&
            !::CreateDirectoryW(partial.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS &&
            ::GetLastError() != ERROR_ACCESS_DENIED)
            return false;
        if (slash == std::wstring::npos)
            break;
        pos = slash + 1;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The identity that Windows gives the installation; the 64-bit view, also for a 32-bit build.
std::string machineId()
{
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return win::narrow(value);
}

} // namespace briefwart::platform
