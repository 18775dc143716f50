#include "platform/AtomicFile.h"

#include "platform/UpdateRead.h"
#include "platform/windows/Win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// Paths arrive in UTF-8 and go to the wide calls, so any name works whatever the ANSI code page. Windows
// cannot lock a folder, so writers take turns on a lock file beside the settings file ("<name>.lock"),
// which stays: removing it would let a late writer lock a file that a newer one has already replaced.

namespace briefwart::platform {

namespace {

using win::Handle;
using win::widen;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring folderOf(const std::wstring& path)
{
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    if (cut == 0)
        return L".";
    // "C:\" and "\" keep their separator: without it "C:" means the drive's current folder.
    if (cut == 1 || (cut == 3 && path[1] == L':'))
        return path.substr(0, cut);
    return path.substr(0, cut - 1);
}

std::wstring nameOf(const std::wstring& path)
{
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    return path.substr(cut);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name)
{
    return !folder.empty() && isSeparator(folder.back()) ? folder + name : folder + L"\\" + name;
}

// The file that path stands for once symbolic links and junctions are followed, as opening it would; the
// path itself when it does not exist yet.
std::wstring followLinks(const std::wstring& path)
{
    const Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return path;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return path;
        if (n < final.size()) {
            final.resize(n);
            return final;
        }
        final.resize(n);
    }
}

// An exclusive lock on the lock file, held until destruction. LockFileEx on a handle opened for
// synchronous access waits until the lock is granted; handles of this process exclude each other too.
class FileLock
{
public:
    explicit FileLock(const std::wstring& path)
        : m_file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN, nullptr))
    {
        if (!m_file.valid())
            return;
        OVERLAPPED whole{};
        m_locked = ::LockFileEx(m_file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    }
    ~FileLock()
    {
        if (m_locked) {
            OVERLAPPED whole{};
            ::UnlockFileEx(m_file.get(), 0, MAXDWORD, MAXDWORD, &whole);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const noexcept { return m_locked; }

private:
    Handle m_file;
    bool m_locked = false;
};

constexpr std::wstring_view kTemporaryMark = L".tmp-";

std::wstring temporaryName(const std::wstring& name)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    return name + std::wstring(kTemporaryMark) + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++) + L"-" + std::to_wstring(rng() & 0xFFFFFFu);
}

// A temporary of `name` exists only while its writer holds the lock, so one found by the holder of the
// lock was left by a writer that died between creating and renaming it.
void removeStaleTemporaries(const std::wstring& folder, const std::wstring& name)
{
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = joined(folder, name + std::wstring(kTemporaryMark) + L"*");
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring leftover = joined(folder, found.cFileName);
        ::SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(leftover.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// A complete temporary file beside the target, flushed to the disk; its path, or empty on failure (with
// nothing left behind).
std::wstring writeTemporary(const std::wstring& folder, const std::wstring& name, std::string_view bytes)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring temporary = joined(folder, temporaryName(name));
        Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return {};
        }
        const bool ok = writeAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
        if (file.close() && ok)
            return temporary;
        ::DeleteFileW(temporary.c_str());
        return {};
    }
    return {};
}

FileContents failed(ReadFailure failure)
{
    FileContents result;
    result.status = ReadStatus::Failed;
    result.failure = failure;
    return result;
}

// Why opening or reading failed with the error from GetLastError.
ReadFailure failureOf(DWORD error)
{
    switch (error) {
    case ERROR_CANT_RESOLVE_FILENAME: // a chain of links that does not end
        return ReadFailure::LinkLoop;
    case ERROR_ACCESS_DENIED:
        return ReadFailure::NoAccess;
    default:
        return ReadFailure::ReadError;
    }
}

// What a file looked like: which file it is, its size and when it last changed. Any write to the file, a
// truncation included, moves its change time; the size covers changes within one tick of that clock.
struct FileState
{
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    std::uint64_t size = 0;
    std::int64_t changeTime = 0; // 100-nanosecond units since 1601

    bool operator==(const FileState&) const = default;
};

// The state of an open file; std::nullopt when the system does not tell it.
std::optional<FileState> stateOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(file, &info) ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    FileState state;
    state.volume = info.dwVolumeSerialNumber;
    state.indexHigh = info.nFileIndexHigh;
    state.indexLow = info.nFileIndexLow;
    state.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    state.changeTime = basic.ChangeTime.QuadPart;
    return state;
}

// Reads a file on a disk up to its end, or fails once more than kMaxWholeFileBytes have come: the count is
// kept while reading, so a file that grows meanwhile is refused as well. A folder is refused before any open
// (opening one for reading fails as a denied access would), and whatever else was opened (a pipe, a device)
// is refused before the first read, so nothing waits on it. seen receives the file's state when it was
// opened, before the first byte was read.
FileContents readFrom(const std::wstring& path, FileState& seen)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(ReadFailure::NotRegular);
    // Readers share delete access, so a writer can replace the file while it is being read.
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return failed(failureOf(error));
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return failed(ReadFailure::NotRegular);
    const std::optional<FileState> state = stateOf(file.get());
    if (!state)
        return failed(ReadFailure::ReadError);
    seen = *state;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        return failed(ReadFailure::ReadError);
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxWholeFileBytes)
        return failed(ReadFailure::TooLarge);
    FileContents result;
    result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return failed(failureOf(::GetLastError()));
        if (result.bytes.size() + n > kMaxWholeFileBytes)
            return failed(ReadFailure::TooLarge);
        if (n == 0)
            break;
        result.bytes.append(buffer.data(), n);
    }
    result.status = ReadStatus::Ok;
    return result;
}

// The user made the file read-only with its attribute; this process must be able to write it as well.
bool writable(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

// Whether the file at path is still the one that was read, in the state it had, or still missing when it
// was missing.
bool stillAsRead(const std::wstring& path, ReadStatus status, const FileState& seen)
{
    const Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        return status == ReadStatus::Missing &&
               (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    }
    return status == ReadStatus::Ok && stateOf(file.get()) == seen;
}

// The time since the file's change time, by the system's clock.
std::chrono::nanoseconds sinceChange(const FileState& seen)
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    return std::chrono::nanoseconds((ticks - seen.changeTime) * 100);
}

} // namespace

FileContents readWholeFile(const std::string& path)
{
    FileState seen;
    return readFrom(widen(path), seen);
}

UpdateResult updateFileAtomically(const std::string& path, const FileChange& change)
{
    UpdateResult result;
    const std::wstring target = followLinks(widen(path));
    const std::wstring folder = folderOf(target);
    const std::wstring name = nameOf(target);
    if (name.empty())
        return result;
    FileLock lock(joined(folder, name + L".lock"));
    if (!lock.locked())
        return result;
    removeStaleTemporaries(folder, name);

    UpdateReads reads;
    while (reads.another()) {
        FileState seen;
        const FileContents current = readFrom(target, seen);
        std::string next;
        const UpdateReads::Step step =
            reads.take(current, seen.size, sinceChange(seen), change, result, next);
        if (step == UpdateReads::Step::Finish)
            return result;
        if (step == UpdateReads::Step::ReadAgain)
            continue;
        if (current.status == ReadStatus::Ok && !writable(target)) {
            // A file that went away meanwhile is read again rather than found not writable.
            if (!stillAsRead(target, current.status, seen)) {
                reads.changed();
                continue;
            }
            return result;
        }

        const DWORD attributes = current.status == ReadStatus::Ok ? ::GetFileAttributesW(target.c_str()) : 0;
        const std::wstring temporary = writeTemporary(folder, name, next);
        if (temporary.empty())
            return result;
        // Another program changed the file after it was read: the contents are built again from what it
        // holds now, and the other program's change is kept.
        if (!stillAsRead(target, current.status, seen)) {
            ::DeleteFileW(temporary.c_str());
            reads.changed();
            continue;
        }
        // ReplaceFileW gives the new file the old one's attributes, security descriptor and creation time; a
        // file that is not there yet simply gets its name, and a file made meanwhile fails the move.
        const bool replaced =
            current.status == ReadStatus::Ok
                ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                 nullptr, nullptr) != 0
                : ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!replaced) {
            ::DeleteFileW(temporary.c_str());
            if (!stillAsRead(target, current.status, seen)) {
                reads.changed();
                continue;
            }
            return result;
        }
        // Wine's ReplaceFileW leaves the new file's attributes as they were: carry them over where they went
        // missing (hidden, system, ...), which changes nothing where the system kept them.
        constexpr DWORD kKept =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0 &&
            (::GetFileAttributesW(target.c_str()) & kKept) != (attributes & kKept))
            ::SetFileAttributesW(target.c_str(), attributes);
        result.ok = true;
        return result;
    }
    result.keptChanging = true;
    return result;
}

// The permission bits have no meaning here: files in the user's profile are the user's alone already.
bool createFileOnce(const std::string& path, std::string_view bytes, unsigned)
{
    const std::wstring target = widen(path);
    const std::wstring temporary = writeTemporary(folderOf(target), nameOf(target), bytes);
    if (temporary.empty())
        throw std::runtime_error("cannot create " + path);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing file: when two processes race, the
    // first file wins and both go on with it.
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    throw std::runtime_error("cannot create " + path);
}

// LockFileEx has no time-out of its own: it is tried without waiting until the deadline. Every handle of the
// file locks on its own, so threads of one process take turns as processes do.
LockFile::LockFile(const std::string& path, std::chrono::milliseconds timeout)
{
    Handle file(::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                         MAXDWORD, &whole)) {
            m_handle = reinterpret_cast<std::intptr_t>(file.release());
            return;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void LockFile::release() noexcept
{
    // Closing the only handle of the file releases its lock.
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

} // namespace briefwart::platform
