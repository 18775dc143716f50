// Time protocol (RFC 868) client over TCP: asks a server for the time and sets the local clock from it.
#pragma once

#include "platform/Clock.h"
#include "timesync/TimeDefaults.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace briefwart::timesync {

// A failed exchange that is not a socket failure: "Read Timeout" or "Connection Closed Gracefully.".
class TimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What one exchange received.
struct TimeAnswer
{
    std::uint32_t count = 0;           // seconds since 1900-01-01 00:00:00 UTC, as sent
    std::uint32_t halfRoundTripMs = 0; // half the time from the connection to the answer, rounded down
};

class TimeClient
{
public:
    TimeClient();

    const std::string& host() const noexcept { return m_host; }
    void setHost(std::string host) { m_host = std::move(host); }
    int port() const noexcept { return m_port; }
    void setPort(int port) noexcept { m_port = port; }
    // Longest silence of the server between two pieces of data, in milliseconds.
    int timeoutMs() const noexcept { return m_timeoutMs; }
    void setTimeoutMs(int timeoutMs) noexcept { m_timeoutMs = timeoutMs; }

    // The function that sets the clock; the system's clock unless replaced.
    void setClockSetter(platform::ClockSetter setter) { m_setClock = std::move(setter); }

    // Connects, reads the four-byte count and closes. std::nullopt when the server closed the connection
    // after fewer than four bytes. Throws platform::SocketError or TimeError.
    std::optional<TimeAnswer> exchange() const;

    // One synchronisation: the exchange, then the clock set to the answer in local time. An answer of 0
    // or a short one leaves the clock alone.
    void syncTime() const;

private:
    std::string m_host = kDefaultTimeServer;
    int m_port = kDefaultTimePort;
    int m_timeoutMs = 2500;
    platform::ClockSetter m_setClock;
};

} // namespace briefwart::timesync
