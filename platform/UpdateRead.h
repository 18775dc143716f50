// What both implementations of updateFileAtomically do with a read before they build on it.
#pragma once

#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace briefwart::platform {

// Whether the update must read the file again before its change may run on what it read: the file was
// written during the read (it holds more or fewer bytes than when it was opened), or it is empty and changed
// less than kEmptiedFileSettle ago, as an editor saving in place leaves it for a moment. In the second case
// this waits for the rest of that time first. sinceChange is the time since the file's change time.
inline bool mustReadAgain(const FileContents& current, std::uint64_t sizeAtOpen,
                          std::chrono::nanoseconds sinceChange)
{
    if (current.status != ReadStatus::Ok)
        return false;
    if (current.bytes.size() != sizeAtOpen)
        return true;
    // A change time ahead of the clock (the clock was set back) does not hold the update up either.
    if (!current.bytes.empty() || sinceChange < std::chrono::nanoseconds::zero() ||
        sinceChange >= kEmptiedFileSettle)
        return false;
    std::this_thread::sleep_for(kEmptiedFileSettle - sinceChange);
    return true;
}

} // namespace briefwart::platform
