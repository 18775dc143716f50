// The real clock setter without the right to set the clock, in a child process of its own (fork): it stops
// quietly and the clock stays where it was.
#include "NoClockRights.h"
#include "platform/Clock.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

briefwart::platform::LocalTime at(int year, int month, int day, int hour, int minute, int second)
{
    briefwart::platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

} // namespace

TEST(ClockService, WithoutTheRightToSetTheClockNothingHappens)
{
    // In a child process that has given up CAP_SYS_TIME (and checked that it did), the real setter must
    // stop quietly: the clock stays where it was although the requested time is years away.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!dropClockRights())
            ::_exit(77);
        timespec before{};
        ::clock_gettime(CLOCK_REALTIME, &before);
        const bool set = briefwart::platform::setLocalTime(at(2001, 2, 3, 4, 5, 6));
        timespec after{};
        ::clock_gettime(CLOCK_REALTIME, &after);
        const long moved = static_cast<long>(after.tv_sec - before.tv_sec);
        ::_exit(!set && moved >= 0 && moved < 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "could not give up CAP_SYS_TIME";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
