// Linkwart: turns an enrolment link into the payload and starts Briefwart from its own folder with it.
// It shows nothing, reports nothing and waits for nothing; the exit code is always 0.

#include "LinkPayload.h"

#include <climits>
#include <optional>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string ownFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // A path that fills the buffer may have been cut short: better start nothing than the wrong program.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer - 1)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<std::string> payload = linkwart::payloadOfArguments({argv + 1, argv + argc});
    if (!payload)
        return 0;
    const std::string folder = ownFolder();
    if (folder.empty())
        return 0;
    std::string program = folder + "Briefwart";
    std::string keyword = "addaccount";
    std::string argument = *payload;
    // An argument vector, not a command line: whatever the payload holds arrives as exactly one argument.
    char* const childArgv[] = {program.data(), keyword.data(), argument.data(), nullptr};
    pid_t child = 0;
    // Linkwart ends right away; the started program is re-parented and never waited for.
    (void)::posix_spawn(&child, program.c_str(), nullptr, nullptr, childArgv, environ);
    return 0;
}
