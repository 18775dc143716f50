// The system clock: a millisecond counter, the local offset in force now, and setting the local time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace briefwart::platform {

// A local calendar time and the offset from UTC (seconds east) that it was computed with.
struct LocalTime
{
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    long utcOffsetSeconds = 0;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The time-zone information could not be read; what() is the system's text for the error.
class ClockError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Milliseconds of a monotonic clock; differences are meant to be taken modulo 2^32.
std::uint32_t millisecondCounter() noexcept;

// Offset of local time from UTC in force now, in seconds east of Greenwich. Throws ClockError.
long utcOffsetNow();

// Sets the system clock to the given local time. Without the right to set the clock the call stops
// quietly and the clock stays as it was. True when the clock was set.
bool setLocalTime(const LocalTime& time) noexcept;

// What the synchronisation calls to set the clock; tests put a recording function in its place.
using ClockSetter = std::function<void(const LocalTime&)>;

// A ClockSetter that calls setLocalTime.
ClockSetter systemClockSetter();

} // namespace briefwart::platform
