#include "TestSession.h"

#include "Environment.h"

#include <cstdio>
#include <filesystem>
#include <process.h>
#include <system_error>

namespace fs = std::filesystem;

TestSession::TestSession(Display display)
{
    // wine hands no QT_ variable to a Windows process, so ctest chooses the platform by the program's
    // arguments as well; set here, it also holds for a program started by hand.
    if (display == Display::Offscreen)
        setEnvironment("QT_QPA_PLATFORM", "offscreen");
    // The user's application data, where the program keeps its per-user folder and the password key, in a
    // folder of the session's own rather than in the profile of the wine prefix, which outlives the run.
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        std::fprintf(stderr, "no temporary folder for the test session: %s\n", ec.message().c_str());
        return;
    }
    const fs::path folder = base / ("briefwart-session-" + std::to_string(::_getpid()));
    const fs::path roaming = folder / "Roaming";
    const fs::path local = folder / "Local";
    fs::remove_all(folder, ec);
    if (!fs::create_directories(roaming, ec) || !fs::create_directories(local, ec)) {
        std::fprintf(stderr, "no folder %s for the test session: %s\n", folder.string().c_str(),
                     ec.message().c_str());
        return;
    }
    m_folder = folder.string();
    setEnvironment("APPDATA", roaming.string());
    setEnvironment("LOCALAPPDATA", local.string());
    m_ready = true;
}
