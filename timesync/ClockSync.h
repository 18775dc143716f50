// The clock synchronisation as a service: asks the time server on a worker thread and reports the answer
// or the failure; the owner sets the clock from the answer.
#pragma once

#include "platform/Clock.h"
#include "platform/Worker.h"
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

// Runs exchanges on a worker thread, one at a time: start() is called again only after the previous
// exchange has reported.
class ClockSync
{
public:
    using Done = std::function<void(SyncOutcome)>;

    ClockSync();
    // Wakes an exchange that waits on the network and waits for its thread: no hang on exit.
    ~ClockSync();
    ClockSync(const ClockSync&) = delete;
    ClockSync& operator=(const ClockSync&) = delete;

    // The function that sets the clock; the system's clock unless replaced.
    void setClockSetter(platform::ClockSetter setter) { m_setClock = std::move(setter); }
    // Longest silence of the server, applied from the next exchange on.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    // Starts an exchange; done is called on the worker thread with its outcome.
    void start(std::string configPath, Done done);

    // Sets the clock to the answer in local time, on the calling thread. An answer of 0 sets nothing.
    // Throws platform::ClockError when the time zone cannot be read.
    void setClock(const TimeAnswer& answer) const;

private:
    TimeClient m_client; // used by the exchange's thread only
    std::optional<int> m_timeoutMs;
    platform::ClockSetter m_setClock;
    platform::Worker m_worker;
};

} // namespace briefwart::timesync
