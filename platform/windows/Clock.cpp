#include "platform/Clock.h"

#include "platform/windows/Win32.h"

namespace briefwart::platform {

namespace {

constexpr long long kTicksPerSecond = 10000000; // FILETIME counts 100-nanosecond steps

// The system-time privilege enabled in the process token for the life of the object, and restored to what
// it was afterwards. enabled() is false when the token does not hold the privilege.
class SystemTimePrivilege
{
public:
    SystemTimePrivilege()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return;
        m_token = win::Handle(token);
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!::LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted.Privileges[0].Luid))
            return;
        DWORD size = sizeof m_previous;
        // AdjustTokenPrivileges succeeds without the privilege in the token and says so only here.
        m_enabled =
            ::AdjustTokenPrivileges(m_token.get(), FALSE, &wanted, sizeof m_previous, &m_previous, &size) &&
            ::GetLastError() == ERROR_SUCCESS;
    }
    ~SystemTimePrivilege()
    {
        if (m_enabled)
            ::AdjustTokenPrivileges(m_token.get(), FALSE, &m_previous, 0, nullptr, nullptr);
    }
    SystemTimePrivilege(const SystemTimePrivilege&) = delete;
    SystemTimePrivilege& operator=(const SystemTimePrivilege&) = delete;

    bool enabled() const noexcept { return m_enabled; }

private:
    win::Handle m_token;
    TOKEN_PRIVILEGES m_previous{};
    bool m_enabled = false;
};

} // namespace

std::uint32_t millisecondCounter() noexcept
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        return ::QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
    }();
    LARGE_INTEGER now{};
    if (frequency <= 0 || !::QueryPerformanceCounter(&now))
        return static_cast<std::uint32_t>(::GetTickCount64());
    // Whole seconds and the rest apart, so that the product cannot overflow on a machine that runs long.
    const auto seconds = static_cast<std::uint64_t>(now.QuadPart / frequency);
    const auto rest = static_cast<std::uint64_t>(now.QuadPart % frequency);
    return static_cast<std::uint32_t>(seconds * 1000u + rest * 1000u / static_cast<std::uint64_t>(frequency));
}

long utcOffsetNow()
{
    TIME_ZONE_INFORMATION zone{};
    // The bias is what to add to local time to get UTC; the offset east of Greenwich is its negative.
    switch (::GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_STANDARD:
        return -60L * (zone.Bias + zone.StandardBias);
    case TIME_ZONE_ID_DAYLIGHT:
        return -60L * (zone.Bias + zone.DaylightBias);
    case TIME_ZONE_ID_UNKNOWN:
        return -60L * zone.Bias;
    default:
        throw ClockError(win::systemMessage(::GetLastError()));
    }
}

bool setLocalTime(const LocalTime& time) noexcept
{
    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(time.year);
    fields.wMonth = static_cast<WORD>(time.month);
    fields.wDay = static_cast<WORD>(time.day);
    fields.wHour = static_cast<WORD>(time.hour);
    fields.wMinute = static_cast<WORD>(time.minute);
    fields.wSecond = static_cast<WORD>(time.second);
    fields.wMilliseconds = static_cast<WORD>(time.millisecond);
    // The clock is set in UTC with the offset the time was computed with, so that a change of the zone's
    // rules in between cannot shift it.
    FILETIME asFileTime{};
    if (!::SystemTimeToFileTime(&fields, &asFileTime))
        return false;
    ULARGE_INTEGER ticks{};
    ticks.LowPart = asFileTime.dwLowDateTime;
    ticks.HighPart = asFileTime.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(static_cast<long long>(time.utcOffsetSeconds) * kTicksPerSecond);
    asFileTime.dwLowDateTime = ticks.LowPart;
    asFileTime.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&asFileTime, &utc))
        return false;

    // Without the privilege nothing happens, as on a desktop where the user may not set the clock.
    const SystemTimePrivilege privilege;
    if (!privilege.enabled())
        return false;
    return ::SetSystemTime(&utc) != 0;
}

ClockSetter systemClockSetter()
{
    return [](const LocalTime& time) { setLocalTime(time); };
}

} // namespace briefwart::platform
