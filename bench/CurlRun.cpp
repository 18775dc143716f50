#include "CurlRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// The addresses as a curl config file: a command line of many thousand addresses is longer than the
// system lets a program start with. Each address gets its own output, as on the command line.
std::string writeUrlList(const std::vector<std::string>& urls)
{
    char name[] = "/tmp/curl-urls-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return {};
    std::string text;
    for (const auto& url : urls)
        text += "url = \"" + url + "\"\noutput = \"/dev/null\"\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) {
        ::unlink(name);
        return {};
    }
    return name;
}

} // namespace

bool runCurl(const std::vector<std::string>& urls, const std::vector<std::string>& options)
{
    const std::string list = writeUrlList(urls);
    if (list.empty())
        return false;
    // -q first: no personal curl settings; no proxy from the environment either.
    std::vector<std::string> args{"curl",     "-q",           "--noproxy", "*",
                                  "--silent", "--show-error", "--fail",    "--globoff"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--config");
    args.push_back(list);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) == 0;
    int status = 0;
    if (started)
        ::waitpid(pid, &status, 0);
    ::unlink(list.c_str());
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace bench
