#include "platform/UpdateRead.h"

#include <thread>

namespace briefwart::platform {

UpdateReads::Step UpdateReads::take(const FileContents& current, std::uint64_t sizeAtOpen,
                                    std::chrono::nanoseconds sinceChange, const FileChange& change,
                                    UpdateResult& result, std::string& next)
{
    // A file that exists but cannot be read must not be replaced by one built from nothing.
    if (current.status == ReadStatus::Failed) {
        result.readFailure = current.failure;
        return Step::Finish;
    }
    const ReadVerdict verdict = judgeRead(current, sizeAtOpen, sinceChange);
    if (verdict == ReadVerdict::ReadAgain) {
        changed();
        return Step::ReadAgain;
    }
    if (verdict == ReadVerdict::Wait) {
        if (++m_polls <= kEmptiedFilePolls)
            std::this_thread::sleep_for(kEmptiedFilePoll);
        return Step::ReadAgain;
    }
    std::optional<std::string> built = change(current);
    if (!built) {
        result.ok = true;
        return Step::Finish;
    }
    // A file that no read takes in would leave every reader with its defaults from then on.
    if (built->size() > kMaxWholeFileBytes)
        return Step::Finish;
    next = std::move(*built);
    return Step::Write;
}

} // namespace briefwart::platform
