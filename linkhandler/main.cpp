// Linkwart: turns an enrolment link into the payload and starts Briefwart from its own folder with it.
// It shows nothing, reports nothing and waits for nothing; the exit code is always 0.

#include <climits>
#include <spawn.h>
#include <string>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::string_view kPrefix = "vavurevadedoda://";

// Every occurrence of the scheme prefix, found left to right without overlaps and matched with its exact
// letter case, then every "/" wherever it stands.
std::string payloadOf(std::string_view link)
{
    std::string withoutPrefix;
    withoutPrefix.reserve(link.size());
    for (std::size_t i = 0; i < link.size();) {
        if (link.substr(i, kPrefix.size()) == kPrefix) {
            i += kPrefix.size();
            continue;
        }
        withoutPrefix.push_back(link[i++]);
    }
    std::string payload;
    payload.reserve(withoutPrefix.size());
    for (const char c : withoutPrefix)
        if (c != '/')
            payload.push_back(c);
    return payload;
}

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
    // Arguments count up to the first empty one, as on the platform the link handler comes from.
    int count = 0;
    while (count + 1 < argc && argv[count + 1][0] != '\0')
        ++count;
    if (count != 1)
        return 0;

    const std::string payload = payloadOf(argv[1]);
    const std::string folder = ownFolder();
    if (folder.empty())
        return 0;
    std::string program = folder + "Briefwart";
    std::string keyword = "addaccount";
    std::string argument = payload;
    // An argument vector, not a command line: whatever the payload holds arrives as exactly one argument.
    char* const childArgv[] = {program.data(), keyword.data(), argument.data(), nullptr};
    pid_t child = 0;
    // Linkwart ends right away; the started program is re-parented and never waited for.
    (void)::posix_spawn(&child, program.c_str(), nullptr, nullptr, childArgv, environ);
    return 0;
}
