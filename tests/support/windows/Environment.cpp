#include "Environment.h"

#include <cstdlib>

// The C runtime's copy of the environment, which getenv reads (as the TLS library does), and the
// process's own, which the system's calls read: _putenv_s sets both.
void setEnvironment(const std::string& name, const std::string& value)
{
    ::_putenv_s(name.c_str(), value.c_str());
}

void setUserConfigHome(const std::string& dir) { setEnvironment("APPDATA", dir); }
