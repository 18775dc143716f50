// Stand-ins for the name resolver: one that answers a fixed list, one that never answers until released.
#pragma once

#include "platform/Resolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Answers every name with the same addresses and counts the calls.
class FixedLookup
{
public:
    explicit FixedLookup(std::vector<briefwart::platform::IpAddress> addresses)
        : m_state(std::make_shared<State>())
    {
        m_state->addresses = std::move(addresses);
    }
    briefwart::platform::Lookup lookup() const
    {
        return [state = m_state](const std::string&) {
            ++state->calls;
            return state->addresses;
        };
    }
    int calls() const { return m_state->calls; }

private:
    struct State
    {
        std::vector<briefwart::platform::IpAddress> addresses;
        std::atomic<int> calls{0};
    };
    std::shared_ptr<State> m_state;
};

// A look-up that does not return until release() or the end of this object, as a name server that never
// answers. The look-up threads hold the shared state, so they may outlive this object safely.
class BlockingLookup
{
public:
    BlockingLookup()
        : m_state(std::make_shared<State>())
    {
    }
    ~BlockingLookup() { release(); }
    BlockingLookup(const BlockingLookup&) = delete;
    BlockingLookup& operator=(const BlockingLookup&) = delete;

    briefwart::platform::Lookup lookup() const
    {
        return [state = m_state](const std::string&) -> std::vector<briefwart::platform::IpAddress> {
            std::unique_lock lock(state->mutex);
            ++state->calls;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            return {briefwart::platform::IpAddress::loopbackV4()};
        };
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    // Waits (at most a few seconds) until the look-up has been called n times in all.
    bool waitForCalls(int n) const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_state->calls >= n; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};
