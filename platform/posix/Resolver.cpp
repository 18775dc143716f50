#include "platform/Resolver.h"

#include "platform/NetLimits.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace briefwart::platform {

namespace {

// Resolver failures in the Windows numbering (host not found, try again, no recovery, no data).
int resolverErrorCode(int gaiError) noexcept
{
    switch (gaiError) {
    case EAI_NONAME:
        return 11001;
    case EAI_AGAIN:
        return 11002;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return 11004;
#endif
    case EAI_SYSTEM:
        return socketErrorCode(errno);
    default:
        return 11003;
    }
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

std::vector<IpAddress> systemLookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr)
        throw SocketError(resolverErrorCode(rc == 0 ? EAI_NONAME : rc));
    std::vector<IpAddress> addresses;
    for (const addrinfo* a = result; a != nullptr && addresses.size() < kMaxAddressesPerName;
         a = a->ai_next) {
        IpAddress address;
        if (a->ai_family == AF_INET) {
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            address.family = IpAddress::Family::V6;
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                        16);
        } else {
            continue;
        }
        addresses.push_back(address);
    }
    ::freeaddrinfo(result);
    if (addresses.empty())
        throw SocketError(11001);
    return addresses;
}

// getaddrinfo cannot be cancelled, and its asynchronous variant only reports through signals or threads
// of its own and calls the resolver inside the C library, where a stand-in cannot reach it. A detached
// thread per look-up is simpler: the caller waits for it with its bounds and, when they end the wait,
// leaves the thread to finish on its own.
std::vector<IpAddress> resolve(const std::string& host, const Lookup& lookup, WaitBounds bounds)
{
    if (::strcasecmp(host.c_str(), "localhost") == 0)
        return {IpAddress::loopbackV4()};
    IpAddress literal;
    if (IpAddress::parse(host, literal))
        return {literal};

    if (bounds.abort && bounds.abort->raised())
        throw SocketError(kAbortedCode);
    if (g_abandonedLookups.load() >= kMaxAbandonedLookups)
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
    if (pending->addresses.size() > kMaxAddressesPerName)
        pending->addresses.resize(kMaxAddressesPerName);
    return std::move(pending->addresses);
}

} // namespace briefwart::platform
