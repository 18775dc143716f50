// Whole-file reads and crash-safe whole-file replacement for small settings files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace briefwart::platform {

enum class ReadStatus { Ok, Missing, Failed };

// Why a file that exists could not be read.
enum class ReadFailure {
    None,
    NotRegular, // a folder, a pipe, a device or a socket, links followed
    TooLarge,   // more than kMaxWholeFileBytes
    LinkLoop,   // a chain of symbolic links that does not end
    NoAccess,   // no right to read it
    ReadError,  // the system could not read it
};

struct FileContents
{
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
    ReadFailure failure = ReadFailure::None; // set when status is Failed
};

// The most bytes a whole-file read takes in. The settings file with 200 accounts holds about 40 KB, so this
// leaves room for hand-written extras hundreds of times over, while a huge or endless file (by mistake, or
// a link to a device) cannot fill the memory of every process that reads the settings.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{16} * 1024 * 1024;

// The file's bytes as they are now; Missing when there is no such file, Failed when it cannot be read or
// holds more than kMaxWholeFileBytes. Only a regular file is read, after following links: anything else is
// Failed at once, so a pipe or a device put in the file's place is never waited on or read without end.
FileContents readWholeFile(const std::string& path);

// Receives the current contents (Missing or Ok, never Failed) and returns the new contents, or
// std::nullopt to leave the file untouched. It may run more than once in one update (see below), each time
// on the file as it is then, and must give its result from those contents alone.
using FileChange = std::function<std::optional<std::string>(const FileContents& current)>;

// How often one update reads the file and runs its change before it gives up on a file that keeps changing.
inline constexpr int kUpdateAttempts = 8;

// How long a file that an update finds empty must have stayed so before the update builds on it: an editor
// that saves in place empties the file before it writes it anew, and contents built from that moment would
// drop everything the editor is about to write back.
inline constexpr std::chrono::milliseconds kEmptiedFileSettle{200};

// Read-modify-write of one file under an exclusive advisory lock on its folder, so that writers in other
// processes and threads take turns with whole operations: the lock is held from the read to the replace.
// A symbolic link is followed and its target replaced in the target's own folder. The new contents are
// written to an unnamed file in that folder (a named temporary where the file system has no unnamed
// files), flushed to the disk, given the mode of the file they replace, and renamed over the file, so a
// reader sees either the old or the new file and never a torn one. Temporaries left behind by a writer
// that died between naming and renaming are removed by the next writer, under the lock. The file is read as
// readWholeFile reads it, so nothing waits on a pipe or a device while the lock is held.
//
// A writer that does not take the lock, such as an editor saving in place, can change the file between the
// read and the rename; renaming then would put contents built from an older (or half-written) file in place
// and send the editor's bytes to the file replaced. So just before the rename, under the lock, the file must
// still be the one that was read: the same file (device and inode, or volume and file index), the same size
// and the same change time, or still missing when it was missing. Otherwise the update reads the file again
// and runs change on what it holds now, up to kUpdateAttempts times in all. A file read empty that changed
// less than kEmptiedFileSettle ago is read again every few milliseconds until it has been written or has
// stayed empty that long, since an editor may have just emptied it to write it anew.
struct UpdateResult
{
    // The file holds the new contents, or was left as it was because change asked for that.
    bool ok = false;
    // Why the existing file could not be read, when that stopped the update; nothing replaces such a file.
    ReadFailure readFailure = ReadFailure::None;
    // The file changed after every one of the kUpdateAttempts reads, before its replace: another program
    // kept writing it. Nothing replaced it.
    bool keptChanging = false;
};

// Fails, with the file unchanged, when the file could not be read (readFailure says why), the new contents
// are above kMaxWholeFileBytes, the file is read-only for its owner or not writable for this process, or the
// new contents did not reach the disk (a file-size limit included: that is a failed write, not a killed
// process).
UpdateResult updateFileAtomically(const std::string& path, const FileChange& change);

// Creates path with the given bytes and permission bits, complete or not at all. Returns false when a file
// of that name exists already (it is left alone); throws std::runtime_error when it cannot be created.
bool createFileOnce(const std::string& path, std::string_view bytes, unsigned mode);

// An exclusive advisory lock on a lock file of its own, for work that spans more than one file or store:
// processes and threads that take the same file take turns. The file is created (mode 0600) when missing
// and stays. Held until destruction.
class LockFile
{
public:
    // Waits up to timeout for the lock; locked() says whether it was taken.
    LockFile(const std::string& path, std::chrono::milliseconds timeout);
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    LockFile(LockFile&& other) noexcept
        : m_handle(std::exchange(other.m_handle, -1))
    {
    }
    LockFile& operator=(LockFile&& other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, -1);
        }
        return *this;
    }

    bool locked() const noexcept { return m_handle != -1; }

private:
    void release() noexcept;
    // The lock file's descriptor, or its handle on Windows; -1 while no lock is held.
    std::intptr_t m_handle = -1;
};

} // namespace briefwart::platform
