// One job at a time on a thread of its own: run this there; the job itself reports back when it is done.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace briefwart::platform {

class Worker
{
public:
    Worker() = default;
    ~Worker() { join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the job on a new thread. A job still running is waited for first, so the caller starts a job
    // only once the previous one has reported back; what is left of it then is the thread's own end.
    void run(std::function<void()> job)
    {
        join();
        m_thread = std::thread(std::move(job));
    }

    // Waits for the job's thread to end; the owner wakes a waiting job before it calls this.
    void join() noexcept
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace briefwart::platform
