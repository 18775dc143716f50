// A secret store library that cannot be opened or lacks an entry point (the name comes from the build:
// one binary per name, as the library is opened once per process) counts as a session without a store:
// the password key goes into the 0600 file and sealing works, even while a store runs on the bus.
#include "MappedLibraries.h"
#include "PasswordKeyHome.h"
#include "PrivateBus.h"
#include "config/PasswordProtection.h"
#include "platform/SecretStore.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace briefwart::config;

namespace {

const std::string kSecrets = "org.freedesktop.secrets";

bool installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

class SecretMissing : public ::testing::Test
{
protected:
    // A private bus with an unlocked store daemon, where its programs are installed; without them the
    // session's bus address leads nowhere and the case still shows the fallback.
    void SetUp() override
    {
        briefwart::platform::SecretStore::useLibrary(BRIEFWART_SECRET_LIBRARY);
        if (!installed("dbus-daemon") || !installed("gnome-keyring-daemon"))
            return;
        const std::string folder = m_home.dir() + "/session";
        std::filesystem::create_directory(folder);
        m_bus = std::make_unique<PrivateBus>(folder);
        if (!m_bus->started())
            return;
        m_home.useBus(m_bus->address());
        m_storeRuns = m_bus->run("timeout 10 gnome-keyring-daemon --unlock --components=secrets",
                                 "login-passwort") == 0 &&
                      m_bus->waitForName(kSecrets, 5000);
    }

    void TearDown() override
    {
        if (m_storeRuns) {
            EXPECT_TRUE(m_bus->endOwner(kSecrets, 5000));
        }
    }

    PasswordKeyHome m_home;
    std::unique_ptr<PrivateBus> m_bus;
    bool m_storeRuns = false;
};

// The case is named by the build after the library it points at.
TEST_F(SecretMissing, BRIEFWART_SECRET_CASE)
{
    using std::chrono::seconds;
    EXPECT_EQ(briefwart::platform::SecretStore::open(seconds(5), seconds(5)), nullptr);
    const std::string stored = protectPassword("geheim");
    EXPECT_TRUE(isProtected(stored));
    EXPECT_EQ(unprotectPassword(stored), "geheim");

    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_home.keyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(libraryMapped("libsecret-1.so"));
    if (m_storeRuns && installed("secret-tool")) {
        EXPECT_TRUE(m_bus->output("timeout 10 secret-tool lookup name password-key").empty());
    }
}
