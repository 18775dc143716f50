// Which file the new-mail alert plays.
#pragma once

#include <string>

namespace briefwart::check {

// The user's own file when ownSound is set, else appDir + "audio/" + listSound + ".mp3" with the
// list text used as it stands (so "-1", no row chosen, names a file that is not one of the six).
std::string alertSoundPath(bool ownSound, const std::string& ownSoundSrc, const std::string& listSound,
                           const std::string& appDir);

// True when the path is not empty and names an existing regular file (not a folder).
bool isPlayableFile(const std::string& path);

} // namespace briefwart::check
