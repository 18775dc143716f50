#include "platform/AtomicFile.h"

#include "platform/UpdateRead.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that path stands for once symbolic links are followed, as opening it would; std::nullopt for a
// chain of links that does not end (more hops than the system follows) or a link that cannot be read.
std::optional<std::string> followLinks(std::string path)
{
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return std::nullopt;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// A fresh name beside the target; O_EXCL makes a collision with another writer harmless.
std::string temporaryName(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    return name + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           "-" + std::to_string(rng() & 0xFFFFFFu);
}

// A temporary of `name` exists only while its writer holds the folder's lock, so one found by the holder
// of the lock was left by a writer that died between naming it and renaming it.
void removeStaleTemporaries(int dirFd, const std::string& name)
{
    const std::string prefix = name + std::string(kTemporaryMark);
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
    ::closedir(dir);
}

// Keeps SIGXFSZ from ending the process while this thread writes: a write past the file-size limit then
// fails with EFBIG, and the signal it raised is taken off again before the thread's mask is restored.
class FileSizeSignalBlock
{
public:
    FileSizeSignalBlock() noexcept
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~FileSizeSignalBlock()
    {
        sigset_t pending;
        if (!sigismember(&m_previous, SIGXFSZ) && sigpending(&pending) == 0 &&
            sigismember(&pending, SIGXFSZ)) {
            const timespec now{};
            ::sigtimedwait(&m_set, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

private:
    sigset_t m_set{};
    sigset_t m_previous{};
};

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

// The bytes, the permission bits (when given) and a flush to the disk.
bool fill(int fd, std::string_view bytes, std::optional<unsigned> mode)
{
    if (mode && ::fchmod(fd, *mode) != 0)
        return false;
    const FileSizeSignalBlock block;
    return writeAll(fd, bytes) && ::fsync(fd) == 0;
}

// Gives an unnamed file a name in the folder; fails with EEXIST when the name is taken.
bool linkUnnamed(int fd, int dirFd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_EMPTY_PATH needs a capability that an ordinary process lacks; /proc does the same for everyone.
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ||
           ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives an unnamed file a fresh temporary name in the folder; empty when it cannot be linked.
std::string nameUnnamed(int fd, int dirFd, const std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temporary = temporaryName(name);
        if (linkUnnamed(fd, dirFd, temporary))
            return temporary;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

enum class Written { Ok, Failed, Unsupported };

// Writes the bytes to a file without a name and names it only when it is complete and on the disk, so a
// writer killed before that leaves nothing behind.
Written writeUnnamed(int dirFd, const std::string& name, std::string_view bytes, std::optional<unsigned> mode,
                     unsigned createMode, std::string& temporary)
{
#ifdef O_TMPFILE
    Fd fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (!fd.valid())
        return Written::Unsupported;
    if (!fill(fd.get(), bytes, mode))
        return Written::Failed;
    temporary = nameUnnamed(fd.get(), dirFd, name);
    if (temporary.empty())
        return Written::Unsupported;
    if (!fd.close()) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return Written::Failed;
    }
    return Written::Ok;
#else
    (void)dirFd, (void)name, (void)bytes, (void)mode, (void)createMode, (void)temporary;
    return Written::Unsupported;
#endif
}

bool writeNamed(int dirFd, const std::string& name, std::string_view bytes, std::optional<unsigned> mode,
                unsigned createMode, std::string& temporary)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(name);
        // The mode given to open is filtered by the umask, like any newly created file.
        Fd fd(::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool ok = fill(fd.get(), bytes, mode);
        if (fd.close() && ok)
            return true;
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return false;
    }
    return false;
}

// A complete temporary file in the folder, flushed to the disk, with the given mode or, without one, the
// creation mode filtered by the umask. Its name, or empty on failure.
std::string writeTemporary(int dirFd, const std::string& name, std::string_view bytes,
                           std::optional<unsigned> mode, unsigned createMode)
{
    std::string temporary;
    switch (writeUnnamed(dirFd, name, bytes, mode, createMode, temporary)) {
    case Written::Ok:
        return temporary;
    case Written::Failed:
        return {};
    case Written::Unsupported:
        break;
    }
    if (writeNamed(dirFd, name, bytes, mode, createMode, temporary))
        return temporary;
    return {};
}

FileContents failed(ReadFailure failure)
{
    FileContents result;
    result.status = ReadStatus::Failed;
    result.failure = failure;
    return result;
}

// Why opening or reading failed with the error in errno.
ReadFailure failureOf(int error)
{
    switch (error) {
    case ELOOP:
        return ReadFailure::LinkLoop;
    case EACCES:
    case EPERM:
        return ReadFailure::NoAccess;
    case ENXIO:  // a socket, or a device without its driver
    case EISDIR: // a folder
        return ReadFailure::NotRegular;
    default:
        return ReadFailure::ReadError;
    }
}

// Opens name in the folder dirFd for reading when it is a regular file, links followed. The type is looked
// at before the open, so that opening a device has no effect of its own, and again on what was opened, in
// case the name was replaced meanwhile. The open does not block: a pipe without a writer would wait for one.
// A missing file leaves fd invalid with status Missing. st receives what the opened file looked like.
FileContents openRegular(int dirFd, const char* name, Fd& fd, struct stat& st)
{
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return failed(failureOf(errno));
    }
    if (!S_ISREG(st.st_mode))
        return failed(ReadFailure::NotRegular);
    fd = Fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return failed(failureOf(errno));
    }
    if (::fstat(fd.get(), &st) != 0)
        return failed(ReadFailure::ReadError);
    if (!S_ISREG(st.st_mode))
        return failed(ReadFailure::NotRegular);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileBytes)
        return failed(ReadFailure::TooLarge);
    FileContents result;
    result.status = ReadStatus::Ok;
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    return result;
}

// Reads a regular file up to its end, or fails once more than kMaxWholeFileBytes have come: the count is
// kept while reading, so a file that grows meanwhile is refused as well. seen receives what the file looked
// like when it was opened, before the first byte was read.
FileContents readRegular(int dirFd, const char* name, struct stat& seen)
{
    Fd fd;
    FileContents result = openRegular(dirFd, name, fd, seen);
    if (result.status != ReadStatus::Ok)
        return result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(failureOf(errno));
        if (result.bytes.size() + static_cast<std::size_t>(n) > kMaxWholeFileBytes)
            return failed(ReadFailure::TooLarge);
        if (n == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

// The user made the file read-only when its owner may not write it; this process must be able to write it
// as well. The owner's bit is looked at on its own because rights such as root's pass over it.
bool writable(int dirFd, const std::string& name, const struct stat& file)
{
    if ((file.st_mode & S_IWUSR) == 0)
        return false;
    return ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether name in the folder is still the file that was read: the same file, size and change time, or still
// missing when it was missing. Any write to the file, a truncation included, moves its change time; the size
// covers changes that fall within one tick of the file system's clock.
bool stillAsRead(int dirFd, const std::string& name, ReadStatus status, const struct stat& seen)
{
    struct stat now
    {
    };
    if (::fstatat(dirFd, name.c_str(), &now, 0) != 0)
        return status == ReadStatus::Missing && errno == ENOENT;
    return status == ReadStatus::Ok && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           now.st_size == seen.st_size && sameTime(now.st_ctim, seen.st_ctim);
}

// The time since the file's change time, by the system's clock.
std::chrono::nanoseconds sinceChange(const struct stat& seen)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec - seen.st_ctim.tv_sec) +
           std::chrono::nanoseconds(now.tv_nsec - seen.st_ctim.tv_nsec);
}

// Puts the temporary in place of name. A file that was missing must still be missing: where the system can
// rename without replacing, a file made meanwhile fails the rename with EEXIST.
bool putInPlace(int dirFd, const std::string& temporary, const std::string& name, ReadStatus status)
{
#ifdef RENAME_NOREPLACE
    if (status == ReadStatus::Missing) {
        if (::renameat2(dirFd, temporary.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
    }
#else
    (void)status;
#endif
    return ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0;
}

} // namespace

FileContents readWholeFile(const std::string& path)
{
    struct stat seen
    {
    };
    return readRegular(AT_FDCWD, path.c_str(), seen);
}

UpdateResult updateFileAtomically(const std::string& path, const FileChange& change)
{
    UpdateResult result;
    const std::optional<std::string> target = followLinks(path);
    if (!target) {
        result.readFailure = ReadFailure::LinkLoop;
        return result;
    }
    const std::string name = nameOf(*target);
    FolderLock lock(folderOf(*target));
    if (!lock.locked())
        return result;
    removeStaleTemporaries(lock.fd(), name);

    UpdateReads reads;
    while (reads.another()) {
        // The read does not wait on a pipe or a device: the lock is held across no wait but the bounded looks
        // at a file emptied just now (UpdateReads).
        struct stat seen
        {
        };
        const FileContents current = readRegular(lock.fd(), name.c_str(), seen);
        std::string next;
        const UpdateReads::Step step = reads.take(current, static_cast<std::uint64_t>(seen.st_size),
                                                  sinceChange(seen), change, result, next);
        if (step == UpdateReads::Step::Finish)
            return result;
        if (step == UpdateReads::Step::ReadAgain)
            continue;

        std::optional<unsigned> mode;
        if (current.status == ReadStatus::Ok) {
            // A file that went away meanwhile is read again rather than found not writable.
            if (!writable(lock.fd(), name, seen)) {
                if (!stillAsRead(lock.fd(), name, current.status, seen)) {
                    reads.changed();
                    continue;
                }
                return result;
            }
            // A replaced file keeps its permission bits.
            mode = seen.st_mode & 07777;
        }
        const std::string temporary = writeTemporary(lock.fd(), name, next, mode, 0666);
        if (temporary.empty())
            return result;
        // Another program changed the file after it was read: the contents are built again from what it
        // holds now, and the other program's change is kept.
        if (!stillAsRead(lock.fd(), name, current.status, seen)) {
            ::unlinkat(lock.fd(), temporary.c_str(), 0);
            reads.changed();
            continue;
        }
        if (!putInPlace(lock.fd(), temporary, name, current.status)) {
            const bool madeMeanwhile = errno == EEXIST;
            ::unlinkat(lock.fd(), temporary.c_str(), 0);
            if (madeMeanwhile) {
                reads.changed();
                continue;
            }
            return result;
        }
        // The rename itself lives in the folder's entries: flush them too, so the new file survives a crash.
        ::fsync(lock.fd());
        result.ok = true;
        return result;
    }
    result.keptChanging = true;
    return result;
}

bool createFileOnce(const std::string& path, std::string_view bytes, unsigned mode)
{
    const std::string name = nameOf(path);
    const Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw std::runtime_error("cannot create " + path);
#ifdef O_TMPFILE
    // An unnamed file linked straight to its name: the name stands for a complete file or for none, and a
    // writer killed on the way leaves nothing. linkat fails with EEXIST when the file exists already.
    const Fd unnamed(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (unnamed.valid()) {
        if (!fill(unnamed.get(), bytes, std::nullopt))
            throw std::runtime_error("cannot create " + path);
        if (linkUnnamed(unnamed.get(), folder.get(), name)) {
            ::fsync(folder.get());
            return true;
        }
        if (errno == EEXIST)
            return false;
    }
#endif
    const std::string temporary = writeTemporary(folder.get(), name, bytes, std::nullopt, mode);
    if (temporary.empty())
        throw std::runtime_error("cannot create " + path);
    // link() fails with EEXIST instead of replacing: when two processes race, the first file wins and
    // both go on with it.
    const int rc = ::linkat(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0);
    const int error = errno;
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    if (rc == 0) {
        ::fsync(folder.get());
        return true;
    }
    if (error == EEXIST)
        return false;
    throw std::runtime_error("cannot create " + path);
}

LockFile::LockFile(const std::string& path, std::chrono::milliseconds timeout)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return;
    // flock has no time-out of its own: try without waiting until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            m_handle = fd.release();
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void LockFile::release() noexcept
{
    // Closing the only descriptor of the open file releases its lock.
    if (m_handle != -1)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

} // namespace briefwart::platform
