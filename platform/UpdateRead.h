// What both implementations of updateFileAtomically do with a read before they build on it, and how they
// count their reads.
#pragma once

#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace briefwart::platform {

// How often a file found empty just now is looked at again while the update waits for it to be written or
// to stay empty for kEmptiedFileSettle; and how many such looks one update takes at most, after which it
// counts as a file that keeps changing (an editor emptying it again and again).
inline constexpr std::chrono::milliseconds kEmptiedFilePoll{2};
inline constexpr int kEmptiedFilePolls = 2 * static_cast<int>(kEmptiedFileSettle / kEmptiedFilePoll);

enum class ReadVerdict {
    Use,       // build on it
    ReadAgain, // it was written during the read: counts as an attempt
    Wait,      // empty, and changed only just now: read again after kEmptiedFilePoll
};

// What the update does with a read. sizeAtOpen is the file's size when it was opened, sinceChange the time
// since its change time. A change time ahead of the clock (the clock was set back) holds nothing up.
inline ReadVerdict judgeRead(const FileContents& current, std::uint64_t sizeAtOpen,
                             std::chrono::nanoseconds sinceChange)
{
    if (current.status != ReadStatus::Ok)
        return ReadVerdict::Use;
    if (current.bytes.size() != sizeAtOpen)
        return ReadVerdict::ReadAgain;
    if (!current.bytes.empty() || sinceChange < std::chrono::nanoseconds::zero() ||
        sinceChange >= kEmptiedFileSettle)
        return ReadVerdict::Use;
    return ReadVerdict::Wait;
}

// The reads of one update: each is judged, and handed to the change once it is one to build on. Counts the
// reads that found the file changing and the looks at a file emptied just now.
class UpdateReads
{
public:
    enum class Step {
        Write,     // the new contents are built: write them
        ReadAgain, // read the file again, if another() still allows it
        Finish,    // the update ends with its result as it stands: nothing to write, or a failure
    };

    // Whether the file may be read once more; once not, it counts as a file that kept changing.
    bool another() const { return m_attempts < kUpdateAttempts && m_polls <= kEmptiedFilePolls; }
    // The file changed after it was read: the next read is another attempt.
    void changed() { ++m_attempts; }

    // Takes one read (sizeAtOpen and sinceChange as judgeRead takes them) as far as the new contents, which
    // go to next for Write. A read that cannot be used yet is counted, and an emptied file waited for, here.
    Step take(const FileContents& current, std::uint64_t sizeAtOpen, std::chrono::nanoseconds sinceChange,
              const FileChange& change, UpdateResult& result, std::string& next);

private:
    int m_attempts = 0;
    int m_polls = 0;
};

} // namespace briefwart::platform
