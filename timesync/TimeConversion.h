// Turning a Time-protocol answer into the local calendar time that the clock is set to.
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <optional>

namespace briefwart::timesync {

// Seconds from 1900-01-01 00:00:00 UTC, where the Time protocol counts from, to the Unix epoch.
inline constexpr std::int64_t kSecondsFrom1900To1970 = 2208988800;

// Unix time of a Time-protocol count. The 32-bit count wraps on 2036-02-07 06:28:16 UTC; a count below
// 2^31 (before 1968-01-20 03:14:08 UTC) is read as one of the next era, which covers 1968 to 2104.
std::int64_t unixTimeFromCount(std::uint32_t count) noexcept;

// Local calendar fields (millisecond 0) of a Unix time at the given offset from UTC, in seconds east.
platform::LocalTime localTimeAt(std::int64_t unixSeconds, long utcOffsetSeconds) noexcept;

// The local time to set for a received count and half the measured round trip in milliseconds: only
// whole seconds of the delay are added, to the count as a 32-bit sum. A count of 0 sets nothing.
std::optional<platform::LocalTime> timeToSet(std::uint32_t count, std::uint32_t halfRoundTripMs,
                                             long utcOffsetSeconds) noexcept;

} // namespace briefwart::timesync
