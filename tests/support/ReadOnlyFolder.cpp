/*
 * Makes file writes fail on purpose while a guard object lives. ReadOnlyFolder changes a folder's
 * mode and, for root, the thread's effective capabilities; FileSizeLimit changes the process's
 * file size limit and its SIGXFSZ action. Both save the former state first, and a constructor that
 * fails half-way undoes its own changes, because no destructor runs then.
 */
#include "ReadOnlyFolder.h"

#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// glibc has no wrapper for capget/capset; the raw calls act on the calling thread only.
bool readCaps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setEffective(bool on)
{
    __user_cap_header_struct header{};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!readCaps(header, data))
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Capabilities are spread over 32-bit words: CAP_DAC_OVERRIDE is number 1, so it is mask 2
        // in word 0.
        const unsigned bit = 1u << (cap % 32);
        auto& word = data[cap / 32];
        // capset refuses effective bits that are not permitted, so raising is limited to the
        // permitted ones. Clearing leaves the permitted set alone, which is what lets the
        // destructor raise them again.
        if (on)
            word.effective |= word.permitted & bit;
        else
            word.effective &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string dir)
    : m_dir(std::move(dir))
{
    struct stat st
    {
    };
    if (::stat(m_dir.c_str(), &st) != 0)
        throw std::runtime_error("no folder " + m_dir);
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits, the part chmod
    // can give back.
    m_mode = st.st_mode & 07777;
    if (::chmod(m_dir.c_str(), 0555) != 0)
        throw std::runtime_error("chmod failed on " + m_dir);
    if (::geteuid() == 0) {
        if (!setEffective(false)) {
            ::chmod(m_dir.c_str(), m_mode);
            throw std::runtime_error("capset failed");
        }
        m_capsDropped = true;
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_capsDropped)
        setEffective(true);
    ::chmod(m_dir.c_str(), m_mode);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_limit) != 0)
        throw std::runtime_error("getrlimit failed");
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, &m_action) != 0)
        throw std::runtime_error("sigaction failed");
    struct rlimit lowered = m_limit;
    // Lowers the soft limit alone; the hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        ::sigaction(SIGXFSZ, &m_action, nullptr);
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_limit);
    ::sigaction(SIGXFSZ, &m_action, nullptr);
}
