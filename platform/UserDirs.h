// Per-user and per-machine places: the user's configuration folder and the machine's identity.
#pragma once

#include <string>

namespace briefwart::platform {

// The program's folder inside the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config),
// ending in "/". It is not created here.
std::string userConfigDir();

// Creates the folder and any missing parents, new ones readable by the owner only. Returns false when
// the folder does not exist afterwards.
bool makeUserDir(const std::string& dir);

// The machine's identity (/etc/machine-id); empty when the system has none.
std::string machineId();

} // namespace briefwart::platform
