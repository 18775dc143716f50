// The per-user session a test program runs in, made before anything else in the program runs and removed
// at its end, so that a program run by hand behaves as under ctest and never reaches the user's desktop,
// keyring or settings.
#pragma once

#include <string>

class TestSession
{
public:
    enum class Display {
        // The tests of windows and the core: Qt's offscreen platform, no display, an owner-only runtime
        // folder of the session's own and a session bus address where nothing listens.
        Offscreen,
        // A program that a script runs on a display it started, with a bus of its own: the display, the
        // platform, the runtime folder and the session bus stay as the script gives them.
        GivenByCaller,
    };

    // On Linux: a temporary HOME with the XDG configuration, data, cache and state folders in it, and
    // what the display asks for. On Windows the offscreen platform and the user's application data
    // (APPDATA, LOCALAPPDATA) in a temporary folder; the registry stays the wine prefix's. Check ready().
    explicit TestSession(Display display = Display::Offscreen);
    ~TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    // False when the folders could not be made; the reason has been written to stderr.
    bool ready() const { return m_ready; }

private:
    std::string m_folder;
    bool m_ready = false;
};
