// The bounds on one exchange with the time server (Time protocol). The name look-up's bounds are in
// config/NameLookupLimits.h, shared with the check requests.
#pragma once

namespace briefwart::timesync {

// The longest silence of the time server between two pieces of its answer (the answer is four bytes,
// so at most four such waits).
inline constexpr int kTimeReadTimeoutMs = 2500;
// One connection attempt to the time server, as for the check requests.
inline constexpr int kTimeConnectTimeoutMs = 10000;
// The name look-up and every connection attempt together: room for a slow name server and two full
// attempts, and then a time server that cannot be reached shows its error box instead of holding on.
inline constexpr int kTimeSetupDeadlineMs = 30000;

} // namespace briefwart::timesync
