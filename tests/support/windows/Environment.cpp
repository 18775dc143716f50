#include "Environment.h"

#include <cstdlib>
#include <windows.h>

namespace {

std::wstring wide(const std::string& text)
{
    std::wstring out(static_cast<std::size_t>(text.size()), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                        static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

} // namespace

// The C runtime's copies of the environment, which getenv reads (as the TLS library does), and the
// process's own, which the system's calls read: _wputenv_s sets all of them, from the UTF-8 text through
// the wide characters (the narrow call would read it in the ANSI code page), and an empty value removes
// the variable.
void setEnvironment(const std::string& name, const std::string& value)
{
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unsetEnvironment(const std::string& name) { ::_wputenv_s(wide(name).c_str(), L""); }

std::optional<std::string> environmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

const char* const kUserConfigHomeVariable = "APPDATA";

void setUserConfigHome(const std::string& dir) { setEnvironment(kUserConfigHomeVariable, dir); }

std::vector<std::string> testLocales() { return {"C", "Turkish_Turkey.1254", "German_Germany.1252"}; }
