#include "timesync/TimeConversion.h"

namespace briefwart::timesync {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

std::int64_t unixTimeFromCount(std::uint32_t count) noexcept
{
    std::int64_t seconds = count;
    // RFC 868 counts in 32 bits. Counts with the top bit clear lie before 1968, long before any server
    // that still answers; they are the count after its wrap in 2036.
    if (count < 0x80000000u)
        seconds += std::int64_t{1} << 32;
    return seconds - kSecondsFrom1900To1970;
}

platform::LocalTime localTimeAt(std::int64_t unixSeconds, long utcOffsetSeconds) noexcept
{
    const std::int64_t local = unixSeconds + utcOffsetSeconds;
    const std::int64_t days = floorDiv(local, kSecondsPerDay);
    const std::int64_t secondOfDay = local - days * kSecondsPerDay;

    // Days since 1970-01-01 to the proleptic Gregorian calendar, counted in 400-year eras that start on
    // 1 March so that the leap day falls at the end of each year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    platform::LocalTime t;
    t.year = static_cast<int>(year);
    t.month = static_cast<int>(month);
    t.day = static_cast<int>(day);
    t.hour = static_cast<int>(secondOfDay / 3600);
    t.minute = static_cast<int>(secondOfDay / 60 % 60);
    t.second = static_cast<int>(secondOfDay % 60);
    t.millisecond = 0;
    t.utcOffsetSeconds = utcOffsetSeconds;
    return t;
}

std::optional<platform::LocalTime> timeToSet(std::uint32_t count, std::uint32_t halfRoundTripMs,
                                             long utcOffsetSeconds) noexcept
{
    if (count == 0)
        return std::nullopt;
    const std::uint32_t seconds = count + halfRoundTripMs / 1000u;
    return localTimeAt(unixTimeFromCount(seconds), utcOffsetSeconds);
}

} // namespace briefwart::timesync
