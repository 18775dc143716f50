/*
 * Joins the path of the alert's sound without touching the disk; only the second function looks
 * there.
 */
#include "check/AlertSound.h"

#include "platform/Utf8Path.h"

#include <filesystem>

namespace briefwart::check {

std::string alertSoundPath(bool ownSound, const std::string& ownSoundSrc, const std::string& listSound,
                           const std::string& appDir)
{
    if (ownSound)
        return ownSoundSrc;
    // No separator is added, so appDir must already end with one.
    return appDir + "audio/" + listSound + ".mp3";
}

bool isPlayableFile(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // With ec a failed lookup gives false instead of an exception.
    return std::filesystem::is_regular_file(platform::utf8Path(path), ec);
}

} // namespace briefwart::check
