/*
 * Turns a host name into its IPv4 and IPv6 addresses with a blocking getaddrinfo call, keeping the
 * order the system returns; a failed lookup, or one without a usable address, ends in a
 * SocketError with a Windows-style code.
 */
#include "platform/Resolver.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace briefwart::platform {

namespace {

// Resolver failures in the Windows numbering (host not found, try again, no recovery, no data).
int resolverErrorCode(int gaiError) noexcept
{
    switch (gaiError) {
    case EAI_NONAME:
        return 11001;
    case EAI_AGAIN:
        return 11002;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return 11004;
#endif
    // The real cause is in errno here, so this has to run before another call can overwrite it.
    case EAI_SYSTEM:
        return socketErrorCode(errno);
    default:
        return 11003;
    }
}

} // namespace

std::vector<IpAddress> systemLookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr)
        throw SocketError(resolverErrorCode(rc == 0 ? EAI_NONAME : rc));
    std::vector<IpAddress> addresses;
    for (const addrinfo* a = result; a != nullptr; a = a->ai_next) {
        IpAddress address;
        if (a->ai_family == AF_INET) {
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            address.family = IpAddress::Family::V6;
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                        16);
        } else {
            continue;
        }
        addresses.push_back(address);
    }
    ::freeaddrinfo(result);
    // An answer holding only other address families ends here and counts as host not found.
    if (addresses.empty())
        throw SocketError(11001);
    return addresses;
}

} // namespace briefwart::platform
