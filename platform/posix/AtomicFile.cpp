#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace briefwart::platform {

namespace {

// A file descriptor that is closed with its owner.
class Fd
{
public:
    explicit Fd(int fd = -1) noexcept
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    int release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded (a delayed write error can show up here).
    bool close() noexcept
    {
        if (m_fd < 0)
            return true;
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }
    void reset() noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// An exclusive flock held until destruction.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!m_fd.valid())
            return;
        int rc;
        do
            rc = ::flock(m_fd.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        m_locked = rc == 0;
    }
    ~FolderLock()
    {
        if (m_locked)
            ::flock(m_fd.get(), LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const noexcept { return m_locked; }
    int fd() const noexcept { return m_fd.get(); }

private:
    Fd m_fd;
    bool m_locked = false;
};

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A fresh name beside the target; O_EXCL makes a collision with another writer harmless.
std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() & 0xFFFFFFu);
}

// Creates a temporary file beside path with the given bytes, flushed to the disk. Empty name on failure.
std::string writeTemporary(const std::string& path, std::string_view bytes, const struct stat* existing,
                           unsigned newMode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName(path);
        // The mode given to open is filtered by the umask, like any newly created file.
        Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        bool ok = true;
        // A replaced file keeps its permission bits.
        if (existing != nullptr && ::fchmod(fd.get(), existing->st_mode & 07777) != 0)
            ok = false;
        ok = ok && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
        ok = fd.close() && ok;
        if (!ok) {
            ::unlink(name.c_str());
            return {};
        }
        return name;
    }
    return {};
}

} // namespace

FileContents readWholeFile(const std::string& path)
{
    FileContents result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        result.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
        return result;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.status = ReadStatus::Failed;
            result.bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = ReadStatus::Ok;
    return result;
}

bool updateFileAtomically(const std::string& path, const FileChange& change)
{
    const std::string folder = folderOf(path);
    FolderLock lock(folder);
    if (!lock.locked())
        return false;

    const FileContents current = readWholeFile(path);
    // A file that exists but cannot be read must not be replaced by one built from nothing.
    if (current.status == ReadStatus::Failed)
        return false;
    const std::optional<std::string> next = change(current);
    if (!next)
        return true;

    struct stat existing
    {
    };
    const bool hasExisting = current.status == ReadStatus::Ok && ::stat(path.c_str(), &existing) == 0;
    const std::string temporary = writeTemporary(path, *next, hasExisting ? &existing : nullptr, 0666);
    if (temporary.empty())
        return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lives in the folder's entries: flush them too, so the new file survives a crash.
    ::fsync(lock.fd());
    return true;
}

bool createFileOnce(const std::string& path, std::string_view bytes, unsigned mode)
{
    const std::string temporary = writeTemporary(path, bytes, nullptr, mode);
    if (temporary.empty())
        throw std::runtime_error("cannot create " + path);
    // link() fails with EEXIST instead of replacing: when two processes race, the first file wins and
    // both go on with it.
    const int rc = ::link(temporary.c_str(), path.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    if (rc == 0) {
        Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid())
            ::fsync(folder.get());
        return true;
    }
    if (error == EEXIST)
        return false;
    throw std::runtime_error("cannot create " + path);
}

} // namespace briefwart::platform
