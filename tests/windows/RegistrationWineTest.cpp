// LinkwartSetup.exe registers the link scheme for the current user and takes it back. The keys are read
// back with the registry API. On a machine whose user has the scheme registered already the test does not
// run, so that it never takes away a real registration; under wine the registry is the test's own prefix.
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <windows.h>

namespace {

constexpr const wchar_t* kScheme = L"Software\\Classes\\vavurevadedoda";
constexpr const wchar_t* kCommand = L"Software\\Classes\\vavurevadedoda\\shell\\open\\command";

// A text value under HKEY_CURRENT_USER; nothing when the key or the value is missing.
std::optional<std::wstring> textValue(const wchar_t* key, const wchar_t* name)
{
    wchar_t value[2048] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

bool keyExists(const wchar_t* key)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(opened);
    return true;
}

class Registration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (keyExists(kScheme))
            GTEST_SKIP() << "the link scheme is registered on this machine already; it stays untouched";
        std::filesystem::copy_file(BRIEFWART_LINKWART_SETUP_EXE, setup());
    }
    void TearDown() override
    {
        if (!IsSkipped())
            ::RegDeleteTreeW(HKEY_CURRENT_USER, kScheme);
    }

    std::filesystem::path setup() const { return folder.path() / L"LinkwartSetup.exe"; }
    std::wstring handlerCommand() const
    {
        return L"\"" + (folder.path() / L"Linkwart.exe").wstring() + L"\" \"%1\"";
    }

    // Runs the setup program with one argument and returns its exit code.
    DWORD runSetup(const std::wstring& argument) const
    {
        std::wstring line = L"\"" + setup().wstring() + L"\" " + argument;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!::CreateProcessW(setup().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &started))
            throw std::runtime_error("cannot start LinkwartSetup");
        ::CloseHandle(started.hThread);
        // Bounds the test only.
        ::WaitForSingleObject(started.hProcess, 60000);
        DWORD code = 1;
        ::GetExitCodeProcess(started.hProcess, &code);
        ::CloseHandle(started.hProcess);
        return code;
    }

    TestFolder folder;
};

TEST_F(Registration, InstallWritesTheSchemeAndUninstallRemovesIt)
{
    ASSERT_EQ(runSetup(L"--install"), 0u);
    EXPECT_EQ(textValue(kScheme, L"URL Protocol"), std::wstring());
    EXPECT_EQ(textValue(kScheme, nullptr), L"URL:vavurevadedoda");
    EXPECT_EQ(textValue(kCommand, nullptr), handlerCommand());

    // A second install changes nothing.
    ASSERT_EQ(runSetup(L"--install"), 0u);
    EXPECT_EQ(textValue(kCommand, nullptr), handlerCommand());

    ASSERT_EQ(runSetup(L"--uninstall"), 0u);
    EXPECT_FALSE(keyExists(kScheme));
    // Nothing left to remove is no failure.
    EXPECT_EQ(runSetup(L"--uninstall"), 0u);
}

TEST_F(Registration, UninstallLeavesAnotherInstallationsRegistration)
{
    ASSERT_EQ(runSetup(L"--install"), 0u);
    const std::wstring other = L"\"C:\\Andere Installation\\Linkwart.exe\" \"%1\"";
    HKEY command = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kCommand, 0, KEY_SET_VALUE, &command), ERROR_SUCCESS);
    ::RegSetValueExW(command, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                     static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(command);

    EXPECT_EQ(runSetup(L"--uninstall"), 1u);
    EXPECT_EQ(textValue(kCommand, nullptr), other);
}

TEST_F(Registration, AnythingElseChangesNothing)
{
    for (const wchar_t* argument : {L"", L"--INSTALL", L"vavurevadedoda://abc/", L"--install --uninstall"}) {
        EXPECT_EQ(runSetup(argument), 2u) << "argument: " << std::filesystem::path(argument).string();
        EXPECT_FALSE(keyExists(kScheme));
    }
}

} // namespace
