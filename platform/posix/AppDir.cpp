#include "platform/AppDir.h"

#include <climits>
#include <unistd.h>

namespace briefwart::platform {

namespace {
std::string& overrideDir()
{
    static std::string dir;
    return dir;
}
} // namespace

std::string appDir()
{
    if (!overrideDir().empty())
        return overrideDir();
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string configPath() { return appDir() + "config.ini"; }

void setAppDirForTesting(const std::string& dir)
{
    overrideDir() = dir;
    if (!dir.empty() && dir.back() != '/')
        overrideDir() += '/';
}

} // namespace briefwart::platform
