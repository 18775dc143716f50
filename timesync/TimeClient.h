// Time protocol (RFC 868) client over TCP: asks a server for the time and sets the local clock from it.
#pragma once

#include "config/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/Resolver.h"
#include "platform/Socket.h"
#include "timesync/TimeLimits.h"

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
    // Each connection attempt; a time-out fails with socket error 10060.
    int connectTimeoutMs() const noexcept { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) noexcept { m_connectTimeoutMs = ms; }
    // The name look-up and the connection attempts together. A look-up still under way when it passes
    // fails with socket error 11002, a connection attempt with 10060.
    int setupDeadlineMs() const noexcept { return m_setupDeadlineMs; }
    void setSetupDeadlineMs(int ms) noexcept { m_setupDeadlineMs = ms; }
    // The name look-up; the system's resolver unless replaced.
    void setLookup(platform::Lookup lookup) { m_lookup = std::move(lookup); }

    // Ends an exchange that waits on another thread at once, in whatever step it is: it fails with
    // platform::SocketError 10004. Callable from any thread. It is sticky: every later exchange fails the
    // same way without connecting, until resume(), called while no exchange runs (the synchronisation's
    // owner calls it before it hands out the next exchange).
    void abort() noexcept { m_abort.raise(); }
    void resume() noexcept { m_abort.clear(); }
    bool aborted() const noexcept { return m_abort.raised(); }

    // The function that sets the clock; the system's clock unless replaced.
    void setClockSetter(platform::ClockSetter setter) { m_setClock = std::move(setter); }

    // Connects, reads the four-byte count and closes. std::nullopt when the server closed the connection
    // after fewer than four bytes. Throws platform::SocketError or TimeError.
    std::optional<TimeAnswer> exchange() const;

    // One synchronisation: the exchange, then the clock set to the answer in local time. An answer of 0
    // or a short one leaves the clock alone.
    void syncTime() const;

private:
    std::string m_host{config::kBuiltInTimeServer};
    int m_port = config::kTimeProtocolPort;
    int m_timeoutMs = kTimeReadTimeoutMs;
    int m_connectTimeoutMs = kTimeConnectTimeoutMs;
    int m_setupDeadlineMs = kTimeSetupDeadlineMs;
    platform::ClockSetter m_setClock;
    platform::Lookup m_lookup = platform::systemLookup;
    platform::AbortSignal m_abort;
};

} // namespace briefwart::timesync
