// LinkwartSetup: registers the link scheme for the current user so that the browser hands its links to
// Linkwart.exe beside this program ("--install"), and takes the registration back ("--uninstall"). A step of
// the installation, apart from Linkwart itself, so that no link can change the registration.

#include "OwnFolder.h"

#include <shlobj.h>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

// Under HKEY_CURRENT_USER: the user's own classes, which need no administrator and win over the machine's.
constexpr const wchar_t* kSchemeKey = L"Software\\Classes\\vavurevadedoda";
constexpr const wchar_t* kCommandKey = L"Software\\Classes\\vavurevadedoda\\shell\\open\\command";

// An open registry key, closed with its owner.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& other) noexcept
        : m_key(other.m_key)
    {
        other.m_key = nullptr;
    }
    Key& operator=(Key&&) = delete;

    HKEY* out() noexcept { return &m_key; }
    HKEY get() const noexcept { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The command the shell runs for a link: the handler in quotes and the link as its one quoted argument.
std::wstring handlerCommand() { return L"\"" + linkwart::ownFolder() + L"Linkwart.exe\" \"%1\""; }

bool setText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool createKey(const wchar_t* path, Key& key)
{
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                             nullptr, key.out(), nullptr) == ERROR_SUCCESS;
}

// The command registered now; empty when there is none.
std::wstring registeredCommand()
{
    wchar_t value[4096] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, kCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

// A line for the user: wide characters to a console, UTF-8 to a file or pipe, so that "ö" arrives as such.
void say(std::wstring_view line)
{
    const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(out, &mode)) {
        ::WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), n, nullptr,
                          nullptr);
    ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Explorer and the browsers read the associations again.
void announce() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

int install()
{
    Key scheme;
    Key command;
    // The empty "URL Protocol" value is what marks the key as a link scheme.
    const bool ok = createKey(kSchemeKey, scheme) && setText(scheme.get(), nullptr, L"URL:vavurevadedoda") &&
                    setText(scheme.get(), L"URL Protocol", L"") && createKey(kCommandKey, command) &&
                    setText(command.get(), nullptr, handlerCommand());
    if (!ok) {
        say(L"Das Linkschema vavurevadedoda kann nicht angemeldet werden.\n");
        return 1;
    }
    announce();
    return 0;
}

int uninstall()
{
    const std::wstring registered = registeredCommand();
    // Another installation's registration stays: removing it would leave that one without its links.
    if (!registered.empty() &&
        ::CompareStringOrdinal(registered.c_str(), -1, handlerCommand().c_str(), -1, TRUE) != CSTR_EQUAL) {
        say(L"Das Linkschema vavurevadedoda gehört einer anderen Installation und bleibt.\n");
        return 1;
    }
    const LSTATUS rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        say(L"Das Linkschema vavurevadedoda kann nicht abgemeldet werden.\n");
        return 1;
    }
    announce();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    const std::wstring_view mode = argc == 2 ? argv[1] : L"";
    if (mode == L"--install")
        return install();
    if (mode == L"--uninstall")
        return uninstall();
    say(L"Aufruf: LinkwartSetup --install | --uninstall\n");
    return 2;
}
