// The desktop session's Windows side under wine: the taskbar style of real windows, the shell's tray
// window, and the wake watching thread receiving real WM_POWERBROADCAST messages.
#include "platform/windows/DesktopSession.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace win = briefwart::platform::win;

namespace {

// A top-level window of the test's own class, never shown, destroyed with its owner object.
class TestWindow
{
public:
    explicit TestWindow(const wchar_t* className, HWND owner = nullptr, DWORD exStyle = 0)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ::RegisterClassExW(&windowClass);
        m_window = ::CreateWindowExW(exStyle, className, L"Briefwart test", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                     100, owner, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() { close(); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND get() const { return m_window; }
    void close()
    {
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
        m_window = nullptr;
    }

private:
    HWND m_window = nullptr;
};

// Names a case of a table after its name field.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& test)
{
    return test.param.name;
}

LONG_PTR extendedStyle(HWND window) { return ::GetWindowLongPtrW(window, GWL_EXSTYLE); }

// --- Taskbar -------------------------------------------------------------------------------------------

struct TaskbarCase
{
    const char* name;
    bool owned;
    DWORD exStyle;
    bool toolWindowAfter;
};

class TaskbarStyle : public ::testing::TestWithParam<TaskbarCase>
{
};

TEST_P(TaskbarStyle, LeavesNoButtonAndKeepsTheRest)
{
    const TaskbarCase& c = GetParam();
    TestWindow owner(L"BriefwartTestOwner");
    ASSERT_NE(owner.get(), nullptr);
    TestWindow window(L"BriefwartTestWindow", c.owned ? owner.get() : nullptr, c.exStyle | WS_EX_CLIENTEDGE);
    ASSERT_NE(window.get(), nullptr);

    EXPECT_TRUE(win::keepOffTheTaskbar(window.get()));
    const LONG_PTR style = extendedStyle(window.get());
    EXPECT_EQ(style & WS_EX_APPWINDOW, 0);
    EXPECT_EQ((style & WS_EX_TOOLWINDOW) != 0, c.toolWindowAfter);
    EXPECT_NE(style & WS_EX_CLIENTEDGE, 0) << "other extended styles stay";
    EXPECT_EQ(::GetWindow(window.get(), GW_OWNER), c.owned ? owner.get() : nullptr);
    EXPECT_FALSE(::IsWindowVisible(window.get()));

    // A second call, at the next show, changes nothing more.
    EXPECT_TRUE(win::keepOffTheTaskbar(window.get()));
    EXPECT_EQ(extendedStyle(window.get()), style);
}

INSTANTIATE_TEST_SUITE_P(Windows, TaskbarStyle,
                         ::testing::Values(TaskbarCase{"TopLevel", false, 0, true},
                                           TaskbarCase{"TopLevelAppWindow", false, WS_EX_APPWINDOW, true},
                                           TaskbarCase{"TopLevelToolWindow", false, WS_EX_TOOLWINDOW, true},
                                           TaskbarCase{"OwnedKeepsItsLook", true, 0, false},
                                           TaskbarCase{"OwnedAppWindow", true, WS_EX_APPWINDOW, false}),
                         caseName<TaskbarCase>);

TEST(TaskbarStyle, NoWindowIsRefused)
{
    EXPECT_FALSE(win::keepOffTheTaskbar(nullptr));
    TestWindow window(L"BriefwartTestWindow");
    const HWND gone = window.get();
    window.close();
    EXPECT_FALSE(win::keepOffTheTaskbar(gone));
}

// --- The shell's tray ------------------------------------------------------------------------------------

TEST(ShellTray, FollowsTheTaskbarWindow)
{
    if (win::shellTrayExists())
        GTEST_SKIP() << "a shell taskbar runs in this session already";
    {
        TestWindow taskbar(L"Shell_TrayWnd");
        ASSERT_NE(taskbar.get(), nullptr);
        EXPECT_TRUE(win::shellTrayExists());
        taskbar.close();
        EXPECT_FALSE(win::shellTrayExists()) << "the shell has ended";
        // Explorer restarted: a new taskbar window counts again.
        TestWindow restarted(L"Shell_TrayWnd");
        EXPECT_TRUE(win::shellTrayExists());
    }
    EXPECT_FALSE(win::shellTrayExists());
}

// --- Which broadcasts report a wake ----------------------------------------------------------------------

struct PowerCase
{
    const char* name;
    std::vector<WPARAM> events;
    int wakes;
};

class WakeReports : public ::testing::TestWithParam<PowerCase>
{
};

TEST_P(WakeReports, OneReportPerWake)
{
    win::WakeReports reports;
    int wakes = 0;
    for (WPARAM event : GetParam().events)
        wakes += reports.onPowerBroadcast(event) ? 1 : 0;
    EXPECT_EQ(wakes, GetParam().wakes);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WakeReports,
    ::testing::Values(
        PowerCase{"Automatic", {PBT_APMRESUMEAUTOMATIC}, 1},
        PowerCase{"WokenByTheUser", {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
        PowerCase{"UserResumeAlone", {PBT_APMRESUMESUSPEND}, 1},
        PowerCase{"TwoSleeps",
                  {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_APMSUSPEND,
                   PBT_APMRESUMEAUTOMATIC},
                  2},
        PowerCase{"EveryAutomaticResumeCounts", {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMEAUTOMATIC}, 2},
        PowerCase{"UserResumeTwice", {PBT_APMRESUMESUSPEND, PBT_APMRESUMESUSPEND}, 1},
        PowerCase{"SleepOnly", {PBT_APMSUSPEND}, 0},
        PowerCase{"OtherEvents", {PBT_APMPOWERSTATUSCHANGE, PBT_POWERSETTINGCHANGE}, 0}),
    caseName<PowerCase>);

// --- Which reachability changes report the network's return ---------------------------------------------

struct ReturnCase
{
    const char* name;
    bool reachableAtStart;
    std::vector<bool> observed;
    int returns;
};

class ReturnReports : public ::testing::TestWithParam<ReturnCase>
{
};

TEST_P(ReturnReports, OnlyAReturnAfterALossCounts)
{
    win::ReturnReports reports(GetParam().reachableAtStart);
    int returns = 0;
    for (bool reachable : GetParam().observed)
        returns += reports.observe(reachable) ? 1 : 0;
    EXPECT_EQ(returns, GetParam().returns);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ReturnReports,
                         ::testing::Values(ReturnCase{"StaysUp", true, {true, true}, 0},
                                           ReturnCase{"LostAndBack", true, {false, true}, 1},
                                           ReturnCase{"DownAtStartThenUp", false, {true}, 1},
                                           ReturnCase{"AddressChangesWhileUp", false, {true, true, true}, 1},
                                           ReturnCase{
                                               "TwoLosses", true, {false, false, true, false, true}, 2},
                                           ReturnCase{"StaysDown", false, {false, false}, 0}),
                         caseName<ReturnCase>);

// --- The wake watching thread ----------------------------------------------------------------------------

// Counts the thread's reports; waits for them with a deadline.
class Reports
{
public:
    win::WakeThread::Callbacks callbacks()
    {
        return {[this] {
                    const std::lock_guard lock(m_mutex);
                    ++m_resumed;
                    m_changed.notify_all();
                },
                [this](bool sleepWatched, bool networkWatched) {
                    const std::lock_guard lock(m_mutex);
                    ++m_ready;
                    m_sleepWatched = sleepWatched;
                    m_networkWatched = networkWatched;
                    m_changed.notify_all();
                }};
    }
    bool waitForReady()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_ready > 0; });
    }
    bool waitForResumed(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_resumed >= count; });
    }
    int resumed()
    {
        const std::lock_guard lock(m_mutex);
        return m_resumed;
    }
    int ready()
    {
        const std::lock_guard lock(m_mutex);
        return m_ready;
    }
    bool sleepWatched()
    {
        const std::lock_guard lock(m_mutex);
        return m_sleepWatched;
    }
    bool networkWatched()
    {
        const std::lock_guard lock(m_mutex);
        return m_networkWatched;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_resumed = 0;
    int m_ready = 0;
    bool m_sleepWatched = false;
    bool m_networkWatched = false;
};

// The watcher's windows of this process, found by their class.
std::vector<HWND> wakeWindowsOfThisProcess()
{
    std::vector<HWND> found;
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, win::kWakeWindowClass, nullptr)) != nullptr) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId())
            found.push_back(window);
    }
    return found;
}

// Lets the thread handle what was posted to it before the test looks.
void settle() { ::Sleep(200); }

TEST(WakeThread, ReadyOnceWithAHiddenTopLevelWindow)
{
    Reports reports;
    win::WakeThread thread(reports.callbacks());
    ASSERT_TRUE(reports.waitForReady());
    EXPECT_TRUE(reports.sleepWatched());
    EXPECT_TRUE(reports.networkWatched()) << "the IP helper's change notification could not be armed";

    const std::vector<HWND> windows = wakeWindowsOfThisProcess();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], thread.window());
    EXPECT_FALSE(::IsWindowVisible(windows[0]));
    EXPECT_EQ(::GetAncestor(windows[0], GA_PARENT), ::GetDesktopWindow()) << "not a top-level window";
    EXPECT_NE(::GetWindowThreadProcessId(windows[0], nullptr), ::GetCurrentThreadId());
    // A close from outside does not end the watching.
    ::SendMessageW(windows[0], WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(windows[0]));
    settle();
    EXPECT_EQ(reports.ready(), 1);
    EXPECT_EQ(reports.resumed(), 0);
}

// A watching thread that is ready, with its window.
class Watching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reports.waitForReady());
        window = thread.window();
        ASSERT_NE(window, nullptr);
    }

    Reports reports;
    win::WakeThread thread{reports.callbacks()};
    HWND window = nullptr;
};

TEST_F(Watching, ResumeMessagesReportEachWakeOnce)
{
    EXPECT_EQ(::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
    ASSERT_TRUE(reports.waitForResumed(1));
    // The same wake, now seen as the user's: not again.
    EXPECT_EQ(::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
    ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    settle();
    EXPECT_EQ(reports.resumed(), 1);

    // The next sleep and wake, with the messages posted rather than sent.
    ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    ASSERT_TRUE(reports.waitForResumed(2));
    settle();
    EXPECT_EQ(reports.resumed(), 2);
}

// The system broadcasts WM_POWERBROADCAST to every top-level window; the watchers of one process each
// get it through their own window.
TEST(WakeThread, BroadcastReachesEveryWatcher)
{
    Reports first;
    Reports second;
    win::WakeThread firstThread(first.callbacks());
    win::WakeThread secondThread(second.callbacks());
    ASSERT_TRUE(first.waitForReady());
    ASSERT_TRUE(second.waitForReady());
    EXPECT_EQ(wakeWindowsOfThisProcess().size(), 2u);

    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_ABORTIFHUNG,
                          2000, &result);
    ASSERT_TRUE(first.waitForResumed(1));
    ASSERT_TRUE(second.waitForResumed(1));
    settle();
    EXPECT_EQ(first.resumed(), 1);
    EXPECT_EQ(second.resumed(), 1);
}

TEST_F(Watching, StopEndsTheThreadPromptlyAndReportsNothingMore)
{
    const auto started = std::chrono::steady_clock::now();
    thread.stop();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(win::WakeThread::kStopWaitMs));
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(thread.window(), nullptr);
    EXPECT_TRUE(wakeWindowsOfThisProcess().empty());
    ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    settle();
    EXPECT_EQ(reports.resumed(), 0);
    // Stopping again, and the destructor's stop, do nothing.
    thread.stop();
}

TEST(WakeThread, StopRightAfterTheStart)
{
    for (int i = 0; i < 20; ++i) {
        Reports reports;
        const auto started = std::chrono::steady_clock::now();
        {
            win::WakeThread thread(reports.callbacks());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(win::WakeThread::kStopWaitMs));
        EXPECT_LE(reports.ready(), 1);
    }
    EXPECT_TRUE(wakeWindowsOfThisProcess().empty());
}

} // namespace
