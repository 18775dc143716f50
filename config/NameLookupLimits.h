// The bounds on a name look-up, the same for the check requests and the time server.
#pragma once

#include "platform/Resolver.h"

namespace briefwart::config {

inline constexpr platform::LookupLimits kNameLookupLimits{
    // Addresses of one name tried in turn; a real name has a handful.
    .maxAddresses = 16,
    // The system resolver ends each look-up within its own time-outs, so a few are enough; the cap keeps a
    // resolver that never answers from piling up threads.
    .maxAbandoned = 4,
};

} // namespace briefwart::config
