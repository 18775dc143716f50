// A D-Bus daemon of the test's own on a socket in a temporary folder: it stands in for the session or the
// system bus. Nothing can be started on it by activation; what the test runs in its environment gets a
// private HOME and runtime folder and no display.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/types.h>

class PrivateBus
{
public:
    // Starts the daemon in folder (which must exist and be empty of a "bus" socket). Check started().
    // Its private HOME is folder/home, its runtime folder folder/run.
    explicit PrivateBus(std::string folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool started() const { return m_pid > 0; }
    const std::string& address() const { return m_address; }
    // Why the daemon did not start, when it did not.
    const std::string& failure() const { return m_failure; }

    // Runs a shell command line in the bus's environment (private HOME, runtime folder, no display, this
    // bus as the session bus) with stdin from the text given; returns its exit status (-1 when it could not
    // be run). Every command is bounded by the caller through `timeout`.
    int run(const std::string& command, const std::string& input = {}) const;

    // What the command line printed on stdout; empty when it failed.
    std::string output(const std::string& command) const;

    // Whether the name has an owner on the bus, waiting up to timeoutMs for it to appear (or, with
    // owned false, to disappear).
    bool waitForName(const std::string& name, int timeoutMs, bool owned = true) const;

    // Ends the program that owns the name on the bus with the signal and waits up to timeoutMs for the
    // name to go.
    bool endOwner(const std::string& name, int timeoutMs, int signal = SIGTERM) const;

    // The environment assignments that make a command see the bus and the private folders.
    std::string environment() const;

private:
    std::string m_folder;
    std::string m_address;
    std::string m_failure;
    pid_t m_pid = -1;
    FILE* m_pipe = nullptr;
};
