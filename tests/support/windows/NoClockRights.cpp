/*
 * Removes the right to set the system time from the process's own token, then reads the token back
 * to see whether it is gone. The result is true as well if the token never held the privilege.
 */
#include "NoClockRights.h"

#include <vector>
#include <windows.h>

namespace {

// Whether the process's token still holds the privilege at all, enabled or not.
bool tokenHolds(HANDLE token, const LUID& privilege)
{
    DWORD size = 0;
    ::GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    // The first call only fetches the size needed. A list that cannot be read counts as holding
    // the privilege, so dropClockRights then reports false.
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
        return true;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& held = privileges->Privileges[i].Luid;
        if (held.LowPart == privilege.LowPart && held.HighPart == privilege.HighPart)
            return true;
    }
    return false;
}

} // namespace

// A privilege removed from a token cannot be enabled again in it.
bool dropClockRights()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    LUID privilege{};
    bool dropped = false;
    if (::LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &privilege)) {
        TOKEN_PRIVILEGES remove{};
        remove.PrivilegeCount = 1;
        remove.Privileges[0].Luid = privilege;
        remove.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
        ::AdjustTokenPrivileges(token, FALSE, &remove, 0, nullptr, nullptr);
        // AdjustTokenPrivileges can return success without having changed everything asked for, so
        // the token itself is examined.
        dropped = !tokenHolds(token, privilege);
    }
    ::CloseHandle(token);
    return dropped;
}
