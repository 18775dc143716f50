#include "config/ConfigPlace.h"

#include "platform/ProgramFolder.h"
#include "platform/UserDirs.h"

#include <mutex>
#include <optional>

namespace briefwart::config {

namespace {

struct Places
{
    std::mutex mutex;
    std::string appDirOverride;
    // Empty until chosen: the program folder, or the user's folder when the program folder is not writable.
    std::optional<bool> besideProgram;
};

Places& places()
{
    static Places p;
    return p;
}

std::string appDirLocked(const Places& p)
{
    return p.appDirOverride.empty() ? platform::executableDir() : p.appDirOverride;
}

bool chooseLocked(Places& p)
{
    if (!p.besideProgram)
        p.besideProgram = platform::writableFolder(appDirLocked(p));
    return *p.besideProgram;
}

} // namespace

std::string appDir()
{
    const std::lock_guard lock(places().mutex);
    return appDirLocked(places());
}

std::string configDir()
{
    Places& p = places();
    {
        const std::lock_guard lock(p.mutex);
        if (chooseLocked(p))
            return appDirLocked(p);
    }
    // Made again when it has gone since the last call, so the next write finds its folder; a folder that
    // cannot be made shows up as the write error naming config.ini there.
    const std::string dir = platform::userConfigDir();
    platform::makeUserDir(dir);
    return dir;
}

std::string configPath() { return configDir() + "config.ini"; }

void setAppDirForTesting(const std::string& dir)
{
    Places& p = places();
    const std::lock_guard lock(p.mutex);
    p.appDirOverride = dir;
    if (!dir.empty() && dir.back() != '/' && dir.back() != platform::kFolderSeparator)
        p.appDirOverride += platform::kFolderSeparator;
    p.besideProgram.reset();
    if (!dir.empty())
        chooseLocked(p);
}

} // namespace briefwart::config
