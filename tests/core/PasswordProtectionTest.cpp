/*
 * Checks that a sealed password opens again only with the key that sealed it. protectPassword
 * creates a key file below the fixture's home when none is there, and unprotectPassword reads that
 * key again, so the tests steer the outcome by switching the home or damaging the file between the
 * two calls. Failures are compared by their exact message.
 */
#include "config/PasswordProtection.h"

#include "PasswordKeyHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using briefwart::config::isProtected;
using briefwart::config::PasswordError;
using briefwart::config::protectPassword;
using briefwart::config::unprotectPassword;

namespace {

const std::string kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";

// Turns the outcome into text, so one comparison covers both the throw and its message. Other
// exception types escape and fail the test.
std::string openError(const std::string& stored)
{
    try {
        unprotectPassword(stored);
    } catch (const PasswordError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

class PasswordProtection : public ::testing::Test
{
protected:
    PasswordKeyHome m_home;
};

TEST_F(PasswordProtection, RoundTripsWithoutTheClearTextInTheStoredForm)
{
    for (const std::string& password :
         {std::string("geheim"), std::string(""), std::string("p\xE4ss w=rd;\"'"), std::string(300, 'x')}) {
        const std::string stored = protectPassword(password);
        EXPECT_TRUE(isProtected(stored));
        // The 300-character password makes the stored form long enough to expose an encoder that
        // wraps its lines.
        EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
        // find("") returns 0, not npos, so an empty password would fail the check below.
        if (!password.empty()) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        EXPECT_EQ(unprotectPassword(stored), password);
    }
}

TEST_F(PasswordProtection, EachProtectionUsesAFreshNonce)
{
    EXPECT_NE(protectPassword("geheim"), protectPassword("geheim"));
}

TEST_F(PasswordProtection, KeyIsCreatedOnFirstUseForTheOwnerOnly)
{
    struct stat st
    {
    };
    ASSERT_NE(::stat(m_home.keyPath().c_str(), &st), 0);
    const std::string stored = protectPassword("geheim");
    ASSERT_EQ(::stat(m_home.keyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat((m_home.dir() + "/briefwart").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The key stays: a second protection can still be opened with the first one's key.
    EXPECT_EQ(unprotectPassword(protectPassword("zwei")), "zwei");
    EXPECT_EQ(unprotectPassword(stored), "geheim");
}

TEST_F(PasswordProtection, ClearTextFromOlderFilesPassesThrough)
{
    EXPECT_FALSE(isProtected("geheim"));
    EXPECT_EQ(unprotectPassword("geheim"), "geheim");
    EXPECT_EQ(unprotectPassword(""), "");
    EXPECT_EQ(unprotectPassword("[#]"), "[#]");
}

TEST_F(PasswordProtection, DamagedValuesFail)
{
    const std::string stored = protectPassword("geheim");
    std::string flipped = stored;
    // Index 10 lies behind the five characters of "bwp1:", so the prefix stays intact. Choosing
    // between A and B guarantees that the character really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openError(flipped), kOpenError);
    EXPECT_EQ(openError(stored.substr(0, stored.size() - 8)), kOpenError);
    EXPECT_EQ(openError("bwp1:"), kOpenError);
    EXPECT_EQ(openError("bwp1:not base64!"), kOpenError);
    EXPECT_EQ(openError("bwp1:AAAA"), kOpenError);
}

TEST_F(PasswordProtection, AnotherUsersKeyCannotOpenIt)
{
    const std::string stored = protectPassword("geheim");
    m_home.use(m_home.dir() + "/other");
    // Without this call the new home would hold no key, and the test would show a missing key
    // instead of a different one.
    protectPassword("creates the other key");
    EXPECT_EQ(openError(stored), kOpenError);
}

TEST_F(PasswordProtection, MissingKeyCannotOpenAndIsNotCreatedByOpening)
{
    const std::string stored = protectPassword("geheim");
    m_home.use(m_home.dir() + "/empty");
    EXPECT_EQ(openError(stored), kOpenError);
    struct stat st
    {
    };
    EXPECT_NE(::stat((m_home.dir() + "/empty/briefwart/password.key").c_str(), &st), 0);
}

TEST_F(PasswordProtection, DamagedKeyFileFails)
{
    const std::string stored = protectPassword("geheim");
    // The temporary stream closes at the end of the statement, so the five bytes are on disk
    // before the key is read again.
    std::ofstream(m_home.keyPath(), std::ios::binary | std::ios::trunc) << "short";
    EXPECT_EQ(openError(stored), "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden");
    EXPECT_THROW(protectPassword("x"), PasswordError);
}
