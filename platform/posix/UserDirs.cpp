/*
 * Works out the user's configuration path from the environment or the password database, creates
 * directories level by level, and reads the machine's id, which is empty when no source has one.
 */
#include "platform/UserDirs.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace briefwart::platform {

namespace {

std::string homeDir()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return {};
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string userConfigDir()
{
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        base = xdg;
    else
        base = homeDir() + "/.config";
    // Keeps the join from doubling the slash: "/x/" becomes "/x/briefwart/".
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/briefwart/";
}

bool makeUserDir(const std::string& dir)
{
    std::string partial;
    std::size_t pos = 0;
    // Each round takes a longer prefix: "/a/b" gives "", which is skipped, then "/a" and "/a/b".
    while (pos <= dir.size()) {
        const auto slash = dir.find('/', pos);
        const auto end = slash == std::string::npos ? dir.size() : slash;
        partial = dir.substr(0, end);
        // Levels that exist already keep their mode; 0700 is for new ones only.
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    struct stat st
    {
    };
    // EEXIST also comes for a plain file, so the result is checked to be a directory.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string machineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const FileContents id = readWholeFile(path);
        // A file holding only line ends or spaces counts as having no id, and the next path is
        // tried.
        if (id.status == ReadStatus::Ok && !trimmed(id.bytes).empty())
            return trimmed(id.bytes);
    }
    return {};
}

} // namespace briefwart::platform
