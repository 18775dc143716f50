#include "TestSession.h"

#include "Environment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

TestSession::TestSession(Display display)
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    // mkdtemp makes the folder readable by its owner only.
    std::string folder = ((ec ? fs::path("/tmp") : base) / "briefwart-session-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "no temporary folder for the test session in %s: %s\n", base.c_str(),
                     std::strerror(errno));
        return;
    }
    m_folder = folder;
    const std::string home = m_folder + "/home";
    const std::string runtime = m_folder + "/runtime";
    for (const std::string& dir :
         {home + "/.config", home + "/.local/share", home + "/.cache", home + "/.local/state"})
        if (!fs::create_directories(dir, ec)) {
            std::fprintf(stderr, "no folder %s for the test session: %s\n", dir.c_str(),
                         ec.message().c_str());
            return;
        }
    setEnvironment("HOME", home);
    setEnvironment("XDG_CONFIG_HOME", home + "/.config");
    setEnvironment("XDG_DATA_HOME", home + "/.local/share");
    setEnvironment("XDG_CACHE_HOME", home + "/.cache");
    setEnvironment("XDG_STATE_HOME", home + "/.local/state");
    if (display == Display::Offscreen) {
        // Qt wants its runtime folder owner-only and makes one under /tmp when it finds none.
        if (::mkdir(runtime.c_str(), 0700) != 0 || ::chmod(runtime.c_str(), 0700) != 0) {
            std::fprintf(stderr, "no runtime folder %s for the test session: %s\n", runtime.c_str(),
                         std::strerror(errno));
            return;
        }
        setEnvironment("XDG_RUNTIME_DIR", runtime);
        // Nothing listens there, so the desktop's own keyring and notification server stay out of reach; a
        // test that needs a bus starts one of its own (PrivateBus).
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-bus");
        setEnvironment("QT_QPA_PLATFORM", "offscreen");
        // Neither what the tests start nor Qt's offscreen platform (which may open an X display for OpenGL)
        // reaches the user's display.
        unsetEnvironment("DISPLAY");
        unsetEnvironment("WAYLAND_DISPLAY");
    }
    m_ready = true;
}
