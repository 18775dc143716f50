// The check round as a service: asks every account, on whatever thread runs it, and returns the rows it got.
#pragma once

#include "check/HttpClient.h"
#include "check/StatusReply.h"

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

// Runs rounds with one HTTP client for the life of the service, so its kept connection and its cookies
// serve every round. One round at a time: the next round is prepared only once the last one has returned.
class CheckRound
{
public:
    // A prepared round: runs the round on the thread that calls it and returns its result. Throws nothing.
    using Round = std::function<RoundResult()>;

    CheckRound() = default;
    CheckRound(const CheckRound&) = delete;
    CheckRound& operator=(const CheckRound&) = delete;

    // Waits of the HTTP client in milliseconds, applied from the next prepared round on.
    void setTimeouts(int connectMs, int readMs);

    // Prepares a round on the thread that owns the service: an interrupt() that came after the last
    // round's last wait is cleared, and the round takes the time-outs as they are now. The round may run
    // on any one thread, with this service's client; the service must outlive it. With dropConnection the
    // kept connection is closed first, so the round opens a fresh one.
    Round prepare(std::string configPath, bool dropConnection);

    // Ends the round under way at once, wherever it waits (look-up, connect, send, receive): a kept
    // connection that died unseen would hold it until its read time-out. The round returns as
    // interrupted, its connection closed. Callable from any thread, the owner's included while the round
    // runs elsewhere; between rounds it changes nothing, as the next prepare() clears it. The owner calls
    // it too before it waits for a round's thread at its end, so that quitting never waits on the network.
    void interrupt() noexcept { m_client.abort(); }

private:
    struct Timeouts
    {
        int connectMs;
        int readMs;
    };

    HttpClient m_client; // used by the prepared round only, on its thread
    std::optional<Timeouts> m_timeouts;
};

} // namespace briefwart::check
