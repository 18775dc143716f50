#include "platform/ProgramFolder.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace briefwart::platform {

const char kFolderSeparator = '/';

std::string executableDir()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

// Asked with the effective ids, as the writes themselves will be made.
bool writableFolder(const std::string& dir)
{
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace briefwart::platform
