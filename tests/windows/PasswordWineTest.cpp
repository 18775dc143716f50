// The password key on Windows: sealed with the user's data protection in the user's folder (%APPDATA%),
// never kept as a key file; a changed sealed file fails and is not replaced by a new key.
#include "Environment.h"
#include "TestFolder.h"
#include "config/PasswordProtection.h"
#include "platform/AtomicFile.h"
#include "platform/SecretStore.h"
#include "platform/UserDirs.h"

#include <chrono>
#include <dpapi.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <wincrypt.h>

using briefwart::config::PasswordError;
using briefwart::config::protectPassword;
using briefwart::config::unprotectPassword;

namespace {

const std::string kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";
const std::string kKeyError = "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden";

std::string errorOf(void (*action)(const std::string&), const std::string& argument)
{
    try {
        action(argument);
    } catch (const PasswordError& e) {
        return e.what();
    }
    return "no error";
}

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user's configuration folder points into a folder of the test's own, named with an umlaut.
class WindowsPasswordKey : public ::testing::Test
{
protected:
    WindowsPasswordKey()
        : m_old(environmentValue(kUserConfigHomeVariable))
    {
        setUserConfigHome(m_home.utf8());
    }
    ~WindowsPasswordKey() override
    {
        if (m_old)
            setEnvironment(kUserConfigHomeVariable, *m_old);
        else
            unsetEnvironment(kUserConfigHomeVariable);
    }

    std::filesystem::path keyFolder() const { return m_home.path() / L"Briefwart"; }

    TestFolder m_home;
    std::optional<std::string> m_old;
};

} // namespace

TEST_F(WindowsPasswordKey, SecretIsSealedForTheUserAndNoKeyFileIsMade)
{
    const std::string stored = protectPassword("geh eim");
    EXPECT_EQ(unprotectPassword(stored), "geh eim");
    ASSERT_TRUE(std::filesystem::exists(keyFolder() / L"password-key.sealed"));
    EXPECT_FALSE(std::filesystem::exists(keyFolder() / L"password.key"));

    // The sealed file opens for this user to the secret's text (32 bytes in Base64), which the file does
    // not hold in the clear.
    const std::string sealed = bytesOf(keyFolder() / L"password-key.sealed");
    DATA_BLOB in{static_cast<DWORD>(sealed.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    ASSERT_TRUE(
        ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    const std::string text(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(sealed.find(text), std::string::npos);

    // Later protections use the same secret.
    EXPECT_EQ(unprotectPassword(protectPassword("zwei")), "zwei");
    EXPECT_EQ(unprotectPassword(stored), "geh eim");
    EXPECT_EQ(bytesOf(keyFolder() / L"password-key.sealed"), sealed);
}

TEST_F(WindowsPasswordKey, ChangedSealedFileFailsAndIsNotReplaced)
{
    const std::string stored = protectPassword("geheim");
    const std::filesystem::path file = keyFolder() / L"password-key.sealed";
    std::string sealed = bytesOf(file);
    ASSERT_FALSE(sealed.empty());
    // The last byte belongs to the blob's signature, which covers all the rest.
    sealed.back() = static_cast<char>(sealed.back() ^ 0x5A);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << sealed;

    EXPECT_EQ(errorOf([](const std::string& s) { unprotectPassword(s); }, stored), kOpenError);
    EXPECT_EQ(errorOf([](const std::string& s) { protectPassword(s); }, "neu"), kKeyError);
    EXPECT_EQ(bytesOf(file), sealed);
    EXPECT_FALSE(std::filesystem::exists(keyFolder() / L"password.key"));
}

TEST_F(WindowsPasswordKey, AnotherUsersFolderHasAnotherSecret)
{
    const std::string stored = protectPassword("geheim");
    setUserConfigHome(m_home.utf8() + "andere\\");
    protectPassword("makes the other secret");
    EXPECT_EQ(errorOf([](const std::string& s) { unprotectPassword(s); }, stored), kOpenError);
}

TEST(WindowsSecretStore, StoresLooksUpAndReplacesUnderAName)
{
    TestFolder home;
    const std::optional<std::string> old = environmentValue(kUserConfigHomeVariable);
    setUserConfigHome(home.utf8());
    {
        const auto store =
            briefwart::platform::SecretStore::open(std::chrono::seconds(1), std::chrono::seconds(1));
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->lookup("probe"), std::nullopt);
        store->store("probe", "Prüfung", "erstes Geheimnis");
        EXPECT_EQ(store->lookup("probe"), "erstes Geheimnis");
        store->store("probe", "Prüfung", std::string("zweites\0Geheimnis", 17));
        EXPECT_EQ(store->lookup("probe", briefwart::platform::Unlock::DoNotAsk),
                  std::string("zweites\0Geheimnis", 17));
    }
    if (old)
        setEnvironment(kUserConfigHomeVariable, *old);
    else
        unsetEnvironment(kUserConfigHomeVariable);
}
