/*
 * Turns a host name into its IPv4 and IPv6 addresses, kept in the order the system lists them;
 * every failure to find one ends in a SocketError, so a returned list is never empty.
 */
#include "platform/Resolver.h"

#include "platform/windows/Win32.h"

#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace briefwart::platform {

// The wide call takes names in any script; its failures are Winsock numbers already (11001 for a name
// that does not exist).
std::vector<IpAddress> systemLookup(const std::string& host)
{
    if (!win::startWinsock())
        throw SocketError(10050);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps an address from being listed once for each type.
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* result = nullptr;
    const std::wstring name = win::widen(host);
    const int rc = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr)
        throw SocketError(rc == 0 ? WSAHOST_NOT_FOUND : rc);
    std::vector<IpAddress> addresses;
    for (const ADDRINFOW* a = result; a != nullptr; a = a->ai_next) {
        IpAddress address;
        if (a->ai_family == AF_INET) {
            // Both address forms are already in network byte order, so they are copied unswapped.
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
    ::FreeAddrInfoW(result);
    // Reached with an empty list when every entry was of another family and skipped above.
    if (addresses.empty())
        throw SocketError(WSAHOST_NOT_FOUND);
    return addresses;
}

} // namespace briefwart::platform
