/*
 * Checks that a password sealed for storage opens again to the same bytes, and only with the key
 * it was sealed with. Each test gets a new fixture, whose key home decides which key sealing and
 * opening use; two tests repoint it between the two steps. Failures are compared by message, so
 * damage, a foreign key and a missing key must all read alike.
 */
#include "config/PasswordProtection.h"

#include "PasswordKeyHome.h"
#include "platform/Utf8Path.h"

#include <filesystem>
#include <gtest/gtest.h>

using briefwart::config::isProtected;
using briefwart::config::PasswordError;
using briefwart::config::protectPassword;
using briefwart::config::unprotectPassword;
using briefwart::platform::utf8Path;

namespace {

const std::string kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";

// Returns "no error" when opening succeeds, which never equals the expected message, so an
// unexpected success fails the comparison. Other exception types pass through and fail the test.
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

// The per-user key in a temporary configuration folder: the session's secret store where the system has
// one that needs no desktop session (the user's data protection on Windows), else the key file.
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
        EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
        // Searching for an empty string finds it at position 0, so the check would fail for the
        // empty password.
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
    // Index 10 lies beyond the five characters of "bwp1:", and the replacement always differs from
    // what stood there.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openError(flipped), kOpenError);
    EXPECT_EQ(openError(stored.substr(0, stored.size() - 8)), kOpenError);
    EXPECT_EQ(openError("bwp1:"), kOpenError);
    EXPECT_EQ(openError("bwp1:not base64!"), kOpenError);
    // Valid base64, but only three bytes long.
    EXPECT_EQ(openError("bwp1:AAAA"), kOpenError);
}

TEST_F(PasswordProtection, AnotherUsersKeyCannotOpenIt)
{
    const std::string stored = protectPassword("geheim");
    m_home.use(m_home.dir() + "/other");
    // Without this call the failure could come from a missing key instead of a different one.
    protectPassword("creates the other key");
    EXPECT_EQ(openError(stored), kOpenError);
}

TEST_F(PasswordProtection, MissingKeyCannotOpenAndIsNotCreatedByOpening)
{
    const std::string stored = protectPassword("geheim");
    m_home.use(m_home.dir() + "/empty");
    EXPECT_EQ(openError(stored), kOpenError);
    // Nothing was made for the user who has no key: no folder, no key, no lock.
    EXPECT_FALSE(std::filesystem::exists(utf8Path(m_home.keyFolder())));
}
