// The program folder: where the running executable lies, with a trailing separator.
#pragma once

#include <string>

namespace briefwart::platform {

// Folder of the running executable, ending in the path separator.
std::string appDir();

// Path of the settings file in the program folder.
std::string configPath();

// Tests point the program folder at a temporary folder; an empty path restores the real one.
void setAppDirForTesting(const std::string& dir);

} // namespace briefwart::platform
