/*
 * Reads and changes the process-wide environment through the C library, so a change reaches later
 * readers in every thread.
 */
#include "Environment.h"

#include <cstdlib>

void setEnvironment(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

std::optional<std::string> environmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing gives an empty string, not nullopt; the copy outlives later setenv
    // calls.
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

const char* const kUserConfigHomeVariable = "XDG_CONFIG_HOME";

void setUserConfigHome(const std::string& dir) { setEnvironment(kUserConfigHomeVariable, dir); }

std::vector<std::string> testLocales()
{
    return {"C", "tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.UTF-8", "de_DE.ISO-8859-1"};
}
