// What both implementations of updateFileAtomically do with a read before they build on it.
#pragma once

#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdint>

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

} // namespace briefwart::platform
