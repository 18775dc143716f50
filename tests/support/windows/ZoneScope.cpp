#include "ZoneScope.h"

#include <windows.h>

ZoneScope::ZoneScope(const char* zone)
{
    TIME_ZONE_INFORMATION info{};
    const DWORD kind = ::GetTimeZoneInformation(&info);
    // No offset and no change for summer: the system keeps UTC.
    const bool systemIsUtc = kind != TIME_ZONE_ID_INVALID && info.Bias == 0 && info.StandardBias == 0 &&
                             (info.DaylightDate.wMonth == 0 || info.DaylightBias == 0);
    m_applied = std::string(zone) == "UTC" && systemIsUtc;
}

ZoneScope::~ZoneScope() = default;
