#include "ConnectionProbe.h"

#include <chrono>
#include <thread>
#include <winsock2.h>

namespace {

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

} // namespace

bool waitForUnreadBytes(std::uint16_t peerPort, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (unreadOnAConnectionTo(peerPort))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
