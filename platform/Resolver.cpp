#include "platform/Resolver.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace briefwart::platform {

namespace {

// "localhost" in any letter case, compared byte by byte: the C locale may not be "C" here.
bool isLocalhost(const std::string& host)
{
    constexpr std::string_view kName = "localhost";
    if (host.size() != kName.size())
        return false;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i] >= 'A' && host[i] <= 'Z' ? static_cast<char>(host[i] - 'A' + 'a') : host[i];
        if (c != kName[i])
            return false;
    }
    return true;
}

// Look-ups whose caller stopped waiting and that still run.
std::atomic<int> g_abandonedLookups{0};

// What a look-up thread and its caller share. The caller may leave before the thread ends, so the
// thread holds its own reference.
struct PendingLookup
{
    // Raised by the thread when it has finished: a sticky event the caller can poll with its bounds.
    AbortSignal finished;
    std::mutex mutex;
    std::vector<IpAddress> addresses;
    std::exception_ptr error;
    bool done = false;
    bool abandoned = false;
};

void runLookup(const std::shared_ptr<PendingLookup>& pending, const Lookup& lookup, const std::string& host)
{
    std::vector<IpAddress> addresses;
    std::exception_ptr error;
    try {
        addresses = lookup(host);
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard lock(pending->mutex);
    pending->addresses = std::move(addresses);
    pending->error = error;
    pending->done = true;
    if (pending->abandoned)
        --g_abandonedLookups;
    pending->finished.raise();
}

} // namespace

// The system's look-up cannot be cancelled, and its asynchronous variants report through signals, threads
// or completion routines of their own and call the resolver where a stand-in cannot reach it. A detached
// thread per look-up is simpler: the caller waits for it with its bounds and, when they end the wait,
// leaves the thread to finish on its own.
std::vector<IpAddress> resolve(const std::string& host, const Lookup& lookup, WaitBounds bounds,
                               LookupLimits limits)
{
    if (isLocalhost(host))
        return {IpAddress::loopbackV4()};
    IpAddress literal;
    if (IpAddress::parse(host, literal))
        return {literal};

    if (bounds.abort && bounds.abort->raised())
        throw SocketError(kAbortedCode);
    if (g_abandonedLookups.load() >= limits.maxAbandoned)
        throw SocketError(kLookupUnfinishedCode);

    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, lookup, host] { runLookup(pending, lookup, host); }).detach();
    } catch (const std::system_error&) {
        throw SocketError(kLookupUnfinishedCode);
    }

    try {
        waitFor(pending->finished.handle(), Readiness::Readable, -1, bounds);
    } catch (const SocketError& e) {
        {
            std::lock_guard lock(pending->mutex);
            if (!pending->done) {
                pending->abandoned = true;
                ++g_abandonedLookups;
            }
        }
        throw SocketError(e.code() == kTimedOutCode ? kLookupUnfinishedCode : e.code());
    }

    std::lock_guard lock(pending->mutex);
    if (pending->error)
        std::rethrow_exception(pending->error);
    if (pending->addresses.empty())
        throw SocketError(11001);
    if (pending->addresses.size() > limits.maxAddresses)
        pending->addresses.resize(limits.maxAddresses);
    return std::move(pending->addresses);
}

} // namespace briefwart::platform
