#include "CurlRun.h"

#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace bench {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

bool runCurl(const std::vector<std::string>& urls, const std::vector<std::string>& options)
{
    // -q first: no personal curl settings; no proxy from the environment either.
    std::vector<std::string> args{"curl",         "-q",     "--noproxy", "*",        "--silent",
                                  "--show-error", "--fail", "--globoff", "--output", "/dev/null"};
    args.insert(args.end(), options.begin(), options.end());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i > 0) {
            args.push_back("--output");
            args.push_back("/dev/null");
        }
        args.push_back(urls[i]);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace bench
