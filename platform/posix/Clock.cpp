#include "platform/Clock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace briefwart::platform {

namespace {

// The capability sets of the calling thread, read and written with the raw system calls so that the
// program needs no capability library.
struct Capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
    bool has(__u32 __user_cap_data_struct::*set, int cap) const
    {
        return (data[CAP_TO_INDEX(cap)].*set & CAP_TO_MASK(cap)) != 0;
    }
    void raise(__u32 __user_cap_data_struct::*set, int cap)
    {
        data[CAP_TO_INDEX(cap)].*set |= CAP_TO_MASK(cap);
    }
};

} // namespace

std::uint32_t millisecondCounter() noexcept
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

long utcOffsetNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    errno = 0;
    if (::localtime_r(&now, &local) == nullptr)
        throw ClockError(std::strerror(errno != 0 ? errno : EOVERFLOW));
    return local.tm_gmtoff;
}

bool setLocalTime(const LocalTime& time) noexcept
{
    // Setting the clock needs CAP_SYS_TIME. A capability that is permitted but not effective is raised
    // for the call and dropped again afterwards; without it in the permitted set nothing happens.
    Capabilities caps;
    if (!caps.read() || !caps.has(&__user_cap_data_struct::permitted, CAP_SYS_TIME))
        return false;
    const Capabilities previous = caps;
    const bool raised = !caps.has(&__user_cap_data_struct::effective, CAP_SYS_TIME);
    if (raised) {
        caps.raise(&__user_cap_data_struct::effective, CAP_SYS_TIME);
        if (!caps.write())
            return false;
    }

    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    // timegm reads the fields as UTC; the offset they were made with turns them back into UTC.
    const std::time_t asUtc = ::timegm(&fields);
    timespec ts{};
    ts.tv_sec = asUtc - time.utcOffsetSeconds;
    ts.tv_nsec = static_cast<long>(time.millisecond) * 1000000L;
    const bool set = ::clock_settime(CLOCK_REALTIME, &ts) == 0;

    if (raised) {
        Capabilities restore = previous;
        restore.write();
    }
    return set;
}

ClockSetter systemClockSetter()
{
    return [](const LocalTime& time) { setLocalTime(time); };
}

} // namespace briefwart::platform
