/*
 * Polls for unread bytes every 5 ms, looking before it checks the clock, so a timeout of 0 still
 * gets one look.
 */
#include "ConnectionProbe.h"

#include <chrono>
#include <thread>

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
