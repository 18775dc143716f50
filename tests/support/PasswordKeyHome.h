// Points the user's configuration folder at a temporary folder for one test, so the per-user password
// key is created there and never in the real home, and the session bus at a socket that does not exist
// there, so the desktop's real secret store is never reached.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class PasswordKeyHome
{
public:
    PasswordKeyHome()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/briefwart-home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_oldBus = old;
        use(m_dir);
        useBus("unix:path=" + m_dir + "/no-bus");
    }
    ~PasswordKeyHome()
    {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (m_oldBus)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", m_oldBus->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    PasswordKeyHome(const PasswordKeyHome&) = delete;
    PasswordKeyHome& operator=(const PasswordKeyHome&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string keyPath() const { return m_dir + "/briefwart/password.key"; }
    // Switches to another (sub)folder, as another user would have.
    void use(const std::string& dir) const { ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
    // Makes the given address the session bus for what the test runs in this process.
    void useBus(const std::string& address) const
    {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

private:
    std::string m_dir;
    std::optional<std::string> m_old;
    std::optional<std::string> m_oldBus;
};
