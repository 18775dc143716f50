// Takes the right to set the system clock away from the calling thread (Linux: CAP_SYS_TIME) or the
// process (Windows: the system-time privilege of its token), so that no test can set it.
#pragma once

// True when the clock can no longer be set by the caller: the right is gone and cannot be taken back.
bool dropClockRights();
