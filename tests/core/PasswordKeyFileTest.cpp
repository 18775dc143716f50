// The password key kept in a file where the session has no secret store: created for its owner alone,
// and a damaged one fails.
#include "PasswordKeyHome.h"
#include "config/PasswordProtection.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using briefwart::config::PasswordError;
using briefwart::config::protectPassword;
using briefwart::config::unprotectPassword;

class PasswordKeyFile : public ::testing::Test
{
protected:
    PasswordKeyHome m_home;
};

TEST_F(PasswordKeyFile, KeyIsCreatedOnFirstUseForTheOwnerOnly)
{
    struct stat st
    {
    };
    ASSERT_NE(::stat(m_home.keyPath().c_str(), &st), 0);
    const std::string stored = protectPassword("geheim");
    ASSERT_EQ(::stat(m_home.keyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(m_home.keyFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The key stays: a second protection can still be opened with the first one's key.
    EXPECT_EQ(unprotectPassword(protectPassword("zwei")), "zwei");
    EXPECT_EQ(unprotectPassword(stored), "geheim");
}

TEST_F(PasswordKeyFile, DamagedKeyFileFails)
{
    const std::string stored = protectPassword("geheim");
    std::ofstream(m_home.keyPath(), std::ios::binary | std::ios::trunc) << "short";
    try {
        unprotectPassword(stored);
        ADD_FAILURE() << "opened with a damaged key";
    } catch (const PasswordError& e) {
        EXPECT_STREQ(e.what(), "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden");
    }
    EXPECT_THROW(protectPassword("x"), PasswordError);
}
