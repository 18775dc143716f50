// Name look-ups that a deadline or an abort signal can give up on, with a replaceable resolver.
#pragma once

#include "platform/Socket.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace briefwart::platform {

// A blocking look-up of a host name: every address, IPv6 and IPv4, in the resolver's order. It may take
// as long as it likes; it throws SocketError for a name it cannot resolve.
using Lookup = std::function<std::vector<IpAddress>(const std::string& host)>;

// The caller's bounds on resolve: the addresses it keeps, and the look-ups it leaves running.
struct LookupLimits
{
    // Addresses of one name returned at most, the first ones in the resolver's order.
    std::size_t maxAddresses;
    // Look-ups given up by their caller that may still run in the background before new ones are refused.
    int maxAbandoned;
};

// The system's resolver.
std::vector<IpAddress> systemLookup(const std::string& host);

// Resolves a host: "localhost" in any letter case is 127.0.0.1 without asking the resolver, a dotted
// IPv4 or textual IPv6 address is used as it is, every other name goes to lookup. The look-up runs on a
// helper thread of its own, so the caller's wait ends at the bounds' deadline (SocketError with
// kLookupUnfinishedCode) or abort signal (kAbortedCode) even while the look-up goes on; an abandoned
// look-up ends in its own time and its answer is dropped. At most limits.maxAbandoned may be under way
// beside the waited one; beyond that the look-up fails at once with kLookupUnfinishedCode. At most
// limits.maxAddresses addresses are returned.
std::vector<IpAddress> resolve(const std::string& host, const Lookup& lookup, WaitBounds bounds,
                               LookupLimits limits);

} // namespace briefwart::platform
