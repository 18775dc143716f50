// Fixtures that make writes into a program folder fail, as a full disk or a folder without rights does.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/resource.h>

// Makes a folder really read-only for the running test, also when the test runs as root.
// Sets the folder's mode to 0555. As root, whose rights bypass the mode, it also takes CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH out of the calling thread's effective capabilities (they stay permitted).
// The destructor gives back the capabilities and the folder's former mode.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::string dir);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string m_dir;
    unsigned m_mode = 0700;
    bool m_capsDropped = false;
};

// Lets files written by this process grow to at most `bytes` (RLIMIT_FSIZE), so that one write can fail
// half-way while earlier, smaller ones succeed. A write past the limit fails with EFBIG: SIGXFSZ, which
// would end the process, is ignored meanwhile. The destructor restores the limit and the signal's action.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_limit
    {
    };
    struct sigaction m_action
    {
    };
};
