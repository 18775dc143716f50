// The desktop session's services on Windows without Qt: the taskbar style of a window, the shell's
// notification area, and a thread that watches for the machine's wake from sleep and the network's return.
#pragma once

#include "platform/windows/Win32.h"

#include <functional>
#include <memory>

namespace briefwart::platform::win {

// Takes the taskbar button away from a top-level window that is not shown yet. An owned window without
// WS_EX_APPWINDOW has none already and keeps its look; any other loses WS_EX_APPWINDOW and becomes a
// tool window. False when the window is gone or its style cannot be changed.
bool keepOffTheTaskbar(HWND window) noexcept;

// Whether the shell's taskbar, which holds the notification area, exists now.
bool shellTrayExists() noexcept;

// Which power broadcasts report a wake: the system sends PBT_APMRESUMEAUTOMATIC on every wake and,
// when a user woke it, PBT_APMRESUMESUSPEND after it; one wake is reported once.
class WakeReports
{
public:
    // Whether the broadcast with this event code is a wake not reported yet.
    bool onPowerBroadcast(WPARAM event) noexcept;

private:
    bool m_reportedSinceSuspend = false;
};

// Network reachability as a series of observations: only a return after an observed loss counts.
class ReturnReports
{
public:
    explicit ReturnReports(bool reachable) noexcept
        : m_reachable(reachable)
    {
    }
    // Whether this observation is a return of the network.
    bool observe(bool reachable) noexcept;

private:
    bool m_reachable;
};

// Whether the routing table holds a default route (IPv4 or IPv6) over an interface that is up.
bool networkReachable() noexcept;

// The window class of the hidden window that receives the power broadcasts.
inline constexpr wchar_t kWakeWindowClass[] = L"BriefwartWakeWatcher";

// Watches on a thread of its own: a hidden top-level window receives WM_POWERBROADCAST (message-only
// windows get no broadcasts) and the IP helper's change notifications tell when addresses or routes
// change. The callbacks run on that thread; none runs once stop() has returned.
class WakeThread
{
public:
    struct Callbacks
    {
        std::function<void()> resumed;
        std::function<void(bool sleepWatched, bool networkWatched)> ready;
    };

    // The time stop() waits for the thread before leaving it to end on its own.
    static constexpr DWORD kStopWaitMs = 2000;

    explicit WakeThread(Callbacks callbacks);
    ~WakeThread() { stop(); }
    WakeThread(const WakeThread&) = delete;
    WakeThread& operator=(const WakeThread&) = delete;

    // The hidden window once ready has been called; nullptr before, and when it could not be made.
    HWND window() const noexcept;
    // Ends the thread: the window goes and the notifications are cancelled. Waits at most kStopWaitMs.
    void stop() noexcept;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace briefwart::platform::win
