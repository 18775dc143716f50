// Whole-file reads and crash-safe whole-file replacement for small settings files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace briefwart::platform {

enum class ReadStatus { Ok, Missing, Failed };

struct FileContents
{
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
};

// The file's bytes as they are now; Missing when there is no such file, Failed when it cannot be read.
FileContents readWholeFile(const std::string& path);

// Receives the current contents (Missing or Ok, never Failed) and returns the new contents, or
// std::nullopt to leave the file untouched.
using FileChange = std::function<std::optional<std::string>(const FileContents& current)>;

// Read-modify-write of one file under an exclusive advisory lock on its folder, so that writers in other
// processes take turns. The new contents go to a temporary file beside it, are flushed to the disk and
// then renamed over the file, so a reader sees either the old or the new file and never a torn one.
// Returns false when the file could not be read or the new contents did not reach the disk; the file is
// then unchanged.
bool updateFileAtomically(const std::string& path, const FileChange& change);

// Creates path with the given bytes and permission bits, complete or not at all. Returns false when a file
// of that name exists already (it is left alone); throws std::runtime_error when it cannot be created.
bool createFileOnce(const std::string& path, std::string_view bytes, unsigned mode);

} // namespace briefwart::platform
