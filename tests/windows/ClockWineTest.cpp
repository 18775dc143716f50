// The real clock setter in a process whose token no longer holds the system-time privilege: it stops
// quietly and the clock stays where it was, although the requested time is years away.
#include "NoClockRights.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Seconds since 1601 as the system counts them now.
long long systemSeconds()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<long long>(
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000000ull);
}

} // namespace

TEST(WindowsClock, WithoutThePrivilegeNothingHappens)
{
    ASSERT_TRUE(dropClockRights());
    briefwart::platform::LocalTime target;
    target.year = 2001;
    target.month = 2;
    target.day = 3;
    target.hour = 4;
    target.minute = 5;
    target.second = 6;
    const long long before = systemSeconds();
    EXPECT_FALSE(briefwart::platform::setLocalTime(target));
    const long long moved = systemSeconds() - before;
    EXPECT_GE(moved, 0);
    EXPECT_LT(moved, 5);
}

TEST(WindowsClock, OffsetInForceIsTheSystemZones)
{
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    ASSERT_NE(kind, TIME_ZONE_ID_INVALID);
    const long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT   ? zone.DaylightBias
                                   : kind == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                   : 0);
    EXPECT_EQ(briefwart::platform::utcOffsetNow(), -60L * bias);
}
