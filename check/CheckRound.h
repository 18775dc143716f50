// The check round as a service: asks every account on a worker thread and reports the rows it got.
#pragma once

#include "check/HttpClient.h"
#include "check/StatusReply.h"
#include "platform/Worker.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace briefwart::check {

// One answered account: its user name and the count its reply held.
struct RoundRow
{
    std::string user;
    StatusCount count;
};

// What one round found.
struct RoundResult
{
    // False when the round failed before it came to the accounts (the settings could not be read):
    // the list of the last round stays as it is.
    bool reachedAccounts = false;
    // The answered accounts in record order; when the round failed, the accounts before the failing one.
    std::vector<RoundRow> rows;
    // Every account was asked and answered.
    bool complete = false;
    // CheckRound::interrupt() ended the round before it was complete: what it found is no answer of the
    // accounts.
    bool interrupted = false;
};

// Sum of the non-negative counts; it stops at the largest 32-bit value instead of wrapping round.
std::int32_t addCount(std::int32_t total, std::int32_t count) noexcept;

// One round on the calling thread: reads the proxy settings and the account records from the settings
// file at configPath, then asks the accounts one after another with the client; the first account that
// fails ends the round. Throws nothing.
RoundResult runCheckRound(const std::string& configPath, HttpClient& client);

// Runs rounds on a worker thread with one HTTP client for the life of the service, so its kept
// connection and its cookies serve every round. One round at a time: start() is called again only after
// the previous round has reported.
class CheckRound
{
public:
    using Done = std::function<void(RoundResult)>;

    CheckRound() = default;
    // Wakes a round that waits on the network and waits for its thread: no hang on exit.
    ~CheckRound();
    CheckRound(const CheckRound&) = delete;
    CheckRound& operator=(const CheckRound&) = delete;

    // Waits of the HTTP client in milliseconds, applied from the next round on.
    void setTimeouts(int connectMs, int readMs);

    // Starts a round; done is called on the worker thread with its result. With dropConnection the kept
    // connection is closed first, so the round opens a fresh one.
    void start(std::string configPath, bool dropConnection, Done done);

    // Ends the round under way at once, wherever it waits (look-up, connect, send, receive): a kept
    // connection that died unseen would hold it until its read time-out. The round reports as
    // interrupted, its connection closed. Called on the thread that calls start(); without a round under
    // way it changes nothing.
    void interrupt() noexcept { m_client.abort(); }

private:
    struct Timeouts
    {
        int connectMs;
        int readMs;
    };

    HttpClient m_client; // used by the round's thread only
    std::optional<Timeouts> m_timeouts;
    platform::Worker m_worker;
};

} // namespace briefwart::check
