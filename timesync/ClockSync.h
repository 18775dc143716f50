// The clock synchronisation as a service: asks the time server, on whatever thread runs the exchange, and
// returns the answer or the failure; the owner sets the clock from the answer.
#pragma once

#include "platform/Clock.h"
#include "timesync/TimeClient.h"

#include <functional>
#include <optional>
#include <string>

namespace briefwart::timesync {

// What one exchange with the time server gave.
struct SyncOutcome
{
    // The server and port read from the settings.
    std::string host;
    int port = 0;
    // The answer; empty when the server closed after fewer than four bytes, or on a failure.
    std::optional<TimeAnswer> answer;
    // The exchange failed; error is its message for the error display.
    bool failed = false;
    std::string error;
};

// One exchange on the calling thread: reads server and port from the settings file at configPath (the
// built-in server and port 37 by default) and asks the server with the client. Throws nothing.
SyncOutcome askTimeServer(const std::string& configPath, TimeClient& client);

// Runs exchanges with one time client, one at a time: the next exchange is prepared only once the last one
// has returned.
class ClockSync
{
public:
    // A prepared exchange: runs it on the thread that calls it and returns its outcome. Throws nothing.
    using Exchange = std::function<SyncOutcome()>;

    ClockSync();
    ClockSync(const ClockSync&) = delete;
    ClockSync& operator=(const ClockSync&) = delete;

    // The function that sets the clock; the system's clock unless replaced.
    void setClockSetter(platform::ClockSetter setter) { m_setClock = std::move(setter); }
    // Longest silence of the server, applied from the next prepared exchange on.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    // Prepares an exchange on the thread that owns the service: an interrupt() left from before is cleared,
    // and the exchange takes the time-out as it is now. The exchange may run on any one thread, with this
    // service's client; the service must outlive it.
    Exchange prepare(std::string configPath);

    // Ends the exchange under way at once, wherever it waits: it returns as failed. Callable from any
    // thread; the owner calls it before it waits for the exchange's thread at its end, so that quitting
    // never waits on the network.
    void interrupt() noexcept { m_client.abort(); }

    // Sets the clock to the answer in local time, on the calling thread. An answer of 0 sets nothing.
    // Throws platform::ClockError when the time zone cannot be read.
    void setClock(const TimeAnswer& answer) const;

private:
    TimeClient m_client; // used by the prepared exchange only, on its thread
    std::optional<int> m_timeoutMs;
    platform::ClockSetter m_setClock;
};

} // namespace briefwart::timesync
