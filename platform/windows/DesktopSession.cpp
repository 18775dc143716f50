#include "platform/windows/DesktopSession.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <winsock2.h>
#include <ws2ipdef.h>
// After Winsock 2: the IP helper's declarations use its address types.
#include <iphlpapi.h>
#include <netioapi.h>

namespace briefwart::platform::win {

bool keepOffTheTaskbar(HWND window) noexcept
{
    if (window == nullptr || ::IsWindow(window) == 0)
        return false;
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    // The shell gives a button to an unowned window that is no tool window, and to any window with
    // WS_EX_APPWINDOW.
    LONG_PTR wanted = style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
    if (::GetWindow(window, GW_OWNER) == nullptr)
        wanted |= WS_EX_TOOLWINDOW;
    if (wanted == style)
        return true;
    ::SetLastError(ERROR_SUCCESS);
    if (::SetWindowLongPtrW(window, GWL_EXSTYLE, wanted) == 0 && ::GetLastError() != ERROR_SUCCESS)
        return false;
    // The frame is drawn from the cached styles until it is told that they changed.
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return ::GetWindowLongPtrW(window, GWL_EXSTYLE) == wanted;
}

bool shellTrayExists() noexcept
{
    // Explorer makes the taskbar anew when it restarts, so it is looked for each time.
    return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

bool WakeReports::onPowerBroadcast(WPARAM event) noexcept
{
    switch (event) {
    case PBT_APMSUSPEND:
        m_reportedSinceSuspend = false;
        return false;
    case PBT_APMRESUMEAUTOMATIC:
        // Comes on every wake, first: always a wake.
        m_reportedSinceSuspend = true;
        return true;
    case PBT_APMRESUMESUSPEND:
        // Follows PBT_APMRESUMEAUTOMATIC when a user woke the machine; counts only if that did not come.
        if (m_reportedSinceSuspend)
            return false;
        m_reportedSinceSuspend = true;
        return true;
    default:
        return false;
    }
}

bool ReturnReports::observe(bool reachable) noexcept
{
    const bool back = reachable && !m_reachable;
    m_reachable = reachable;
    return back;
}

bool networkReachable() noexcept
{
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    if (::GetIpForwardTable2(AF_UNSPEC, &table) != NO_ERROR || table == nullptr)
        return false;
    bool reachable = false;
    for (ULONG i = 0; i < table->NumEntries && !reachable; ++i) {
        const MIB_IPFORWARD_ROW2& route = table->Table[i];
        if (route.DestinationPrefix.PrefixLength != 0)
            continue;
        MIB_IF_ROW2 link{};
        link.InterfaceLuid = route.InterfaceLuid;
        reachable = ::GetIfEntry2(&link) == NO_ERROR && link.OperStatus == IfOperStatusUp &&
                    link.Type != IF_TYPE_SOFTWARE_LOOPBACK;
    }
    ::FreeMibTable(table);
    return reachable;
}

struct WakeThread::State
{
    std::mutex callbackMutex;
    bool stopped = false;
    Callbacks callbacks;
    Handle stopRequest{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle finished{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<HWND> hiddenWindow{nullptr};
    std::thread thread;

    void resumed()
    {
        const std::lock_guard lock(callbackMutex);
        if (!stopped && callbacks.resumed)
            callbacks.resumed();
    }
    void ready(bool sleepWatched, bool networkWatched)
    {
        const std::lock_guard lock(callbackMutex);
        if (!stopped && callbacks.ready)
            callbacks.ready(sleepWatched, networkWatched);
    }
    void run();
};

namespace {

// What the hidden window's procedure needs, kept in the window's user data.
struct WakeWindowData
{
    std::function<void()> resumed;
    WakeReports reports;
};

LRESULT CALLBACK wakeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* data = reinterpret_cast<WakeWindowData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_POWERBROADCAST:
        if (data != nullptr && data->reports.onPowerBroadcast(wParam))
            data->resumed();
        return TRUE;
    case WM_CLOSE:
        // Only the watcher's own end takes the window away.
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&wakeWindowProcedure), &module);
    return module;
}

bool registerWakeWindowClass(HINSTANCE module)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = wakeWindowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWakeWindowClass;
    // One class per process, registered by the first watcher.
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// One of the IP helper's change notifications, armed again after each change.
class ChangeNotification
{
public:
    using Arm = DWORD(WINAPI*)(PHANDLE, LPOVERLAPPED);

    explicit ChangeNotification(Arm arm)
        : m_arm(arm)
        , m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_overlapped.hEvent = m_event.get();
        m_armed = m_event.valid() && rearm();
    }
    ~ChangeNotification()
    {
        if (m_armed)
            ::CancelIPChangeNotify(&m_overlapped);
    }
    ChangeNotification(const ChangeNotification&) = delete;
    ChangeNotification& operator=(const ChangeNotification&) = delete;

    bool armed() const noexcept { return m_armed; }
    HANDLE event() const noexcept { return m_event.get(); }
    bool rearm() noexcept
    {
        ::ResetEvent(m_event.get());
        HANDLE unused = nullptr;
        m_armed = m_arm(&unused, &m_overlapped) == ERROR_IO_PENDING;
        return m_armed;
    }

private:
    Arm m_arm;
    Handle m_event;
    OVERLAPPED m_overlapped{};
    bool m_armed = false;
};

} // namespace

void WakeThread::State::run()
{
    const HINSTANCE module = thisModule();
    WakeWindowData data{[this] { resumed(); }, {}};
    HWND window = nullptr;
    // Registered once for the process: watchers that start at the same time do not race for it.
    static const bool registered = registerWakeWindowClass(module);
    if (registered) {
        // No parent: a top-level window, never shown. A message-only window would get no broadcasts.
        window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWakeWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, module, &data);
    }
    hiddenWindow = window;

    ChangeNotification addresses(&::NotifyAddrChange);
    ChangeNotification routes(&::NotifyRouteChange);
    ReturnReports returns(networkReachable());
    ready(window != nullptr, addresses.armed() || routes.armed());

    bool running = true;
    while (running) {
        HANDLE waits[3] = {stopRequest.get()};
        DWORD count = 1;
        ChangeNotification* watched[3] = {};
        for (ChangeNotification* notification : {&addresses, &routes}) {
            if (notification->armed()) {
                watched[count] = notification;
                waits[count++] = notification->event();
            }
        }
        const DWORD woken =
            ::MsgWaitForMultipleObjectsEx(count, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            break;
        if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
            watched[woken - WAIT_OBJECT_0]->rearm();
            if (returns.observe(networkReachable()))
                resumed();
            continue;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            if (message.message == WM_QUIT) {
                running = false;
                break;
            }
            ::DispatchMessageW(&message);
        }
    }
    hiddenWindow = nullptr;
    if (window != nullptr)
        ::DestroyWindow(window);
}

WakeThread::WakeThread(Callbacks callbacks)
    : m_state(std::make_shared<State>())
{
    m_state->callbacks = std::move(callbacks);
    m_state->thread = std::thread([state = m_state] {
        state->run();
        ::SetEvent(state->finished.get());
    });
}

HWND WakeThread::window() const noexcept { return m_state ? m_state->hiddenWindow.load() : nullptr; }

void WakeThread::stop() noexcept
{
    if (!m_state || !m_state->thread.joinable())
        return;
    {
        const std::lock_guard lock(m_state->callbackMutex);
        m_state->stopped = true;
    }
    ::SetEvent(m_state->stopRequest.get());
    // The thread holds the state it shares until it ends, so one that is late is left to end on its own.
    if (::WaitForSingleObject(m_state->finished.get(), kStopWaitMs) == WAIT_OBJECT_0)
        m_state->thread.join();
    else
        m_state->thread.detach();
}

} // namespace briefwart::platform::win
