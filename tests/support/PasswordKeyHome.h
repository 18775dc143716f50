// Points the user's configuration folder at a temporary folder for one test, so the per-user password
// key is created there and never in the real profile, and the session bus at a socket that does not exist
// there, so the desktop's real secret store is never reached.
#pragma once

#include "Environment.h"
#include "TempProgramFolder.h"
#include "platform/UserDirs.h"

#include <optional>
#include <string>

class PasswordKeyHome
{
public:
    PasswordKeyHome()
        : m_old(environmentValue(kUserConfigHomeVariable))
        , m_oldBus(environmentValue("DBUS_SESSION_BUS_ADDRESS"))
    {
        // The folder's name without its closing separator, so that dir() + "/sub" names a folder in it.
        m_dir = m_folder.dir().substr(0, m_folder.dir().size() - 1);
        use(m_dir);
        useBus("unix:path=" + m_dir + "/no-bus");
    }
    ~PasswordKeyHome()
    {
        restore(kUserConfigHomeVariable, m_old);
        restore("DBUS_SESSION_BUS_ADDRESS", m_oldBus);
    }
    PasswordKeyHome(const PasswordKeyHome&) = delete;
    PasswordKeyHome& operator=(const PasswordKeyHome&) = delete;

    const std::string& dir() const { return m_dir; }
    // The program's own folder in the user's configuration folder now in use, and the key file there.
    std::string keyFolder() const { return briefwart::platform::userConfigDir(); }
    std::string keyPath() const { return keyFolder() + "password.key"; }
    // Switches to another (sub)folder, as another user would have.
    void use(const std::string& dir) const { setUserConfigHome(dir); }
    // Makes the given address the session bus for what the test runs in this process.
    void useBus(const std::string& address) const { setEnvironment("DBUS_SESSION_BUS_ADDRESS", address); }

private:
    static void restore(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setEnvironment(name, *value);
        else
            unsetEnvironment(name);
    }

    TempProgramFolder m_folder;
    std::string m_dir;
    std::optional<std::string> m_old;
    std::optional<std::string> m_oldBus;
};
