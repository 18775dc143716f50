/*
 * Runs a dbus-daemon for one test and drives it through shell commands. The constructor writes the
 * configuration, starts the daemon with popen and reads the address and the process id from its
 * output. environment() turns the folders and that address into arguments for env, run() wraps a
 * command line in them, and output(), waitForName() and endOwner() build on run(). A failed start
 * leaves m_pid at -1 and a reason in m_failure, so started() has to be checked before commands are
 * sent.
 */
#include "PrivateBus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A bus on which nobody can start a service and everybody may own any name and send anything.
std::string closedConfig(const std::string& socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" +
           socket +
           "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
}

} // namespace

PrivateBus::PrivateBus(std::string folder)
    : m_folder(std::move(folder))
{
    ::mkdir((m_folder + "/home").c_str(), 0700);
    ::mkdir((m_folder + "/run").c_str(), 0700);
    const std::string socket = m_folder + "/bus";
    std::ofstream(m_folder + "/bus.conf") << closedConfig(socket);
    const std::string options = "--config-file=" + m_folder + "/bus.conf";
    // The daemon stays a child of this process and gets SIGTERM when it ends, also by a crash, so no
    // daemon outlives its test.
    const std::string command =
        "exec env -u DBUS_SESSION_BUS_ADDRESS " + environment() + " setpriv --pdeathsig TERM dbus-daemon " +
        options + " --nofork --print-address=1 --print-pid=1 </dev/null 2>" + m_folder + "/bus.log";
    // Through exec, the shell, env and setpriv are replaced in turn by the next program in the
    // same process, so the daemon itself is the child that pclose() waits for.
    m_pipe = ::popen(command.c_str(), "r");
    if (m_pipe == nullptr) {
        m_failure = "dbus-daemon could not be run";
        return;
    }
    // The daemon prints its address and its process id once it listens.
    char address[1024];
    char pid[64];
    if (std::fgets(address, sizeof address, m_pipe) == nullptr ||
        std::fgets(pid, sizeof pid, m_pipe) == nullptr) {
        m_failure = "dbus-daemon did not start, see " + m_folder + "/bus.log";
        ::pclose(m_pipe);
        m_pipe = nullptr;
        return;
    }
    m_address = address;
    // fgets keeps the line end, which would otherwise end up inside the command lines that
    // environment() builds.
    while (!m_address.empty() && m_address.back() == '\n')
        m_address.pop_back();
    m_pid = static_cast<pid_t>(std::stol(pid));
}

PrivateBus::~PrivateBus()
{
    // Whatever the bus started ends with it: the services lose their bus and quit.
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    // pclose() waits for the child to exit, so the SIGTERM has to be sent first; otherwise this
    // would block on a running daemon.
    if (m_pipe != nullptr)
        ::pclose(m_pipe);
}

std::string PrivateBus::environment() const
{
    const std::string home = m_folder + "/home";
    // The -u options stand before the assignments because env stops reading options at the first
    // assignment. The bus address is left out while it is still empty, as when the constructor
    // builds the daemon's own command.
    return "-u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SYSTEM_BUS_ADDRESS HOME=" + home +
           " XDG_DATA_HOME=" + home + "/data XDG_CONFIG_HOME=" + home + "/config XDG_CACHE_HOME=" + home +
           "/cache XDG_RUNTIME_DIR=" + m_folder + "/run" +
           (m_address.empty() ? "" : " DBUS_SESSION_BUS_ADDRESS=" + m_address);
}

int PrivateBus::run(const std::string& command, const std::string& input) const
{
    const std::string inputPath = m_folder + "/stdin";
    std::ofstream(inputPath, std::ios::binary | std::ios::trunc) << input;
    // The command goes between single quotes, so it may contain double quotes, as the query in
    // waitForName() does, but no single quote. What it prints is appended to run.log unless it
    // redirects its output itself.
    const std::string line = "env " + environment() + " sh -c '" + command + "' <" + inputPath + " >>" +
                             m_folder + "/run.log 2>&1";
    const int status = std::system(line.c_str());
    // system() returns a wait status, not the exit code: a normal exit with code 3 arrives here
    // packed and is returned as 3.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool PrivateBus::waitForName(const std::string& name, int timeoutMs, bool owned) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string query = "timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                              "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" +
                              name + " | grep -q \"boolean true\"";
    // The time is checked before a query starts, so a timeoutMs of 0 returns false without asking,
    // and a last query may end a little after the deadline.
    while (std::chrono::steady_clock::now() < until) {
        // The exit status of the pipeline is that of grep, so 0 means the name has an owner.
        // Comparing it with owned lets one loop wait for either state.
        if ((run(query) == 0) == owned)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string PrivateBus::output(const std::string& command) const
{
    // The redirection is part of the quoted command, so it takes stdout away from run.log while
    // stderr still goes there.
    const std::string path = m_folder + "/output";
    if (run(command + " >" + path) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PrivateBus::endOwner(const std::string& name, int timeoutMs, int signal) const
{
    const std::string reply = output(
        "timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:" +
        name);
    const auto at = reply.find("uint32 ");
    if (at == std::string::npos)
        return false;
    // The 7 skips "uint32 ", so a reply with "uint32 4711" gives 4711. kill() takes 0 and negative
    // numbers as process groups, hence the lower bound checked before the signal.
    const pid_t pid = static_cast<pid_t>(std::stol(reply.substr(at + 7)));
    // Only a program this bus started, in this test's own folders, is ended here.
    if (pid <= 1 || ::kill(pid, signal) != 0)
        return false;
    return waitForName(name, timeoutMs, false);
}
