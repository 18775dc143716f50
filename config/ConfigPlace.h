// Where the program's files lie and where its settings file config.ini is kept.
#pragma once

#include <string>

namespace briefwart::config {

// Folder of the running executable, ending in the path separator.
std::string appDir();

// Folder that holds config.ini, ending in the path separator. A program folder the user may write to holds
// it beside the programs; otherwise (a system-wide installation) it is the user's own folder
// (platform::userConfigDir()), created readable by the owner only when missing. The choice is made once per
// process, at the first call, so a running program never switches files; every process of one installation
// and one user makes the same choice.
std::string configDir();

// Path of the settings file: configDir() followed by config.ini.
std::string configPath();

// Tests point the program folder at a temporary folder; an empty path restores the real one. The place of
// config.ini is chosen anew for that folder, right here.
void setAppDirForTesting(const std::string& dir);

} // namespace briefwart::config
