// The program folder, and what the choice of the settings file's folder asks of each system.
#pragma once

#include <string>

namespace briefwart::platform {

// The separator that ends the folders this system hands out.
extern const char kFolderSeparator;

// Folder of the running executable, ending in kFolderSeparator.
std::string executableDir();

// Whether this process may create files in the folder, asked as the writes themselves will be made.
bool writableFolder(const std::string& dir);

} // namespace briefwart::platform
