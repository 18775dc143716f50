// Built-in defaults of the clock synchronisation, shared by the settings page and the synchronisation.
#pragma once

namespace briefwart::timesync {

// A public server that still answers the Time protocol on TCP port 37.
inline constexpr const char* kDefaultTimeServer = "time.nist.gov";
inline constexpr int kDefaultTimePort = 37;

} // namespace briefwart::timesync
