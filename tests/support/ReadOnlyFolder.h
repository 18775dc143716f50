// Makes a folder really read-only for the running test, also when the test runs as root.
#pragma once

#include <string>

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
