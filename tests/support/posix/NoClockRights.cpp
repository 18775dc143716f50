#include "NoClockRights.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Effective and permitted both clear: the calling thread can no longer gain CAP_SYS_TIME.
bool dropClockRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto index = CAP_TO_INDEX(CAP_SYS_TIME);
    const auto mask = CAP_TO_MASK(CAP_SYS_TIME);
    data[index].effective &= ~mask;
    data[index].permitted &= ~mask;
    data[index].inheritable &= ~mask;
    ::syscall(SYS_capset, &header, data);
    // Without CAP_SETPCAP this fails; the permitted set is what counts.
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);

    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, now) != 0)
        return false;
    return (now[index].effective & mask) == 0 && (now[index].permitted & mask) == 0;
}
