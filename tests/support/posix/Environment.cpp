/*
 * Sets environment variables of the test process itself, replacing any value already there.
 */
#include "Environment.h"

#include <cstdlib>

void setEnvironment(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

void setUserConfigHome(const std::string& dir) { setEnvironment("XDG_CONFIG_HOME", dir); }
