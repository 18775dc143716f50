#include "ConnectionProbe.h"

#include <winsock2.h>

// A socket is a handle of this process, and handle values are small multiples of four: each value up to
// the bound is asked for its peer, which a value that is no socket refuses at once.
constexpr UINT_PTR kLastHandleValue = 65536;

bool unreadOnAConnectionTo(std::uint16_t peerPort)
{
    for (UINT_PTR value = 4; value <= kLastHandleValue; value += 4) {
        const SOCKET s = static_cast<SOCKET>(value);
        sockaddr_in peer{};
        int length = sizeof peer;
        if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != peerPort ||
            ntohl(peer.sin_addr.s_addr) != INADDR_LOOPBACK)
            continue;
        u_long waiting = 0;
        if (::ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting > 0)
            return true;
    }
    return false;
}
