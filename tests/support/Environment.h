// Variables of the test process's environment, which the code under test and its libraries read.
#pragma once

#include <optional>
#include <string>
#include <vector>

void setEnvironment(const std::string& name, const std::string& value);
void unsetEnvironment(const std::string& name);
std::optional<std::string> environmentValue(const std::string& name);

// The variable that names the user's configuration folder, where the password key lives
// (XDG_CONFIG_HOME, APPDATA on Windows).
extern const char* const kUserConfigHomeVariable;
// Points that variable at dir from now on.
void setUserConfigHome(const std::string& dir);

// The C locales that tests of locale-independent text run under: "C", and a Turkish and a German one in each
// encoding the system's C runtime has (on Windows named by language and code page, and none in UTF-8).
std::vector<std::string> testLocales();
