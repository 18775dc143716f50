#include "config/ConfigPlace.h"

#include "PasswordKeyHome.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "config/AccountList.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using briefwart::config::configPath;
using briefwart::config::setAppDirForTesting;

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Sets or removes one environment variable for a test and puts it back afterwards.
class EnvVar
{
public:
    EnvVar(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    ~EnvVar() { set(m_old); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void set(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace

// The program folder of each case is a fresh temporary one; the user's configuration folder points into a
// temporary home.
class ConfigPlace : public ::testing::Test
{
protected:
    ~ConfigPlace() override { setAppDirForTesting({}); }

    std::string userFolder() const { return m_home.dir() + "/briefwart/"; }

    PasswordKeyHome m_home;
    TempProgramFolder m_program;
};

TEST_F(ConfigPlace, WritableProgramFolderKeepsTheFileBesideThePrograms)
{
    setAppDirForTesting(m_program.dir());
    EXPECT_EQ(configPath(), m_program.configPath());
    EXPECT_FALSE(std::filesystem::exists(userFolder()));
}

// A system-wide installation: the user may not write to the program folder, so the accounts, the password
// key and the writers' lock all go to the user's own folder, which only the user may enter.
TEST_F(ConfigPlace, ReadOnlyProgramFolderPutsEverythingInTheUsersFolder)
{
    const ReadOnlyFolder readOnly(m_program.dir());
    setAppDirForTesting(m_program.dir());
    ASSERT_EQ(configPath(), userFolder() + "config.ini");
    EXPECT_EQ(modeOf(userFolder()), 0700u);

    briefwart::config::IniStore store(configPath());
    briefwart::config::appendAccount(store, {"anna", "geheim", "http://127.0.0.1/notify"});
    EXPECT_EQ(briefwart::config::readAccount(store, 0).password, "geheim");
    EXPECT_TRUE(std::filesystem::exists(userFolder() + "config.ini"));
    EXPECT_TRUE(std::filesystem::exists(m_home.keyPath()));
    EXPECT_TRUE(std::filesystem::is_empty(m_program.dir()));
}

// Two processes of one installation choose alike, and a running one never switches files: a program folder
// that turns read-only later keeps the file (whose writes then fail), and a user folder that is deleted
// meanwhile is made again for the next write.
TEST_F(ConfigPlace, ThePlaceStaysWhatItWasAtTheFirstCall)
{
    setAppDirForTesting(m_program.dir());
    {
        const ReadOnlyFolder readOnly(m_program.dir());
        EXPECT_EQ(configPath(), m_program.configPath());
    }
    const ReadOnlyFolder readOnly(m_program.dir());
    setAppDirForTesting(m_program.dir());
    ASSERT_EQ(configPath(), userFolder() + "config.ini");
    std::filesystem::remove_all(userFolder());
    EXPECT_EQ(configPath(), userFolder() + "config.ini");
    EXPECT_EQ(modeOf(userFolder()), 0700u);
}

struct FolderCase
{
    const char* name;
    std::optional<std::string> xdgConfigHome; // relative to the temporary home unless absolute
    const char* expected;                     // relative to the temporary home
};

class UserFolderRule : public ::testing::TestWithParam<FolderCase>
{
};

// The user's folder follows the XDG rule: an absolute XDG_CONFIG_HOME, else ~/.config; missing parents are
// made readable by the owner only as well.
TEST_P(UserFolderRule, NamesTheFolderOfTheXdgRule)
{
    PasswordKeyHome home;
    TempProgramFolder program;
    std::optional<std::string> xdg = GetParam().xdgConfigHome;
    if (xdg && !xdg->empty() && xdg->front() == '+')
        xdg = home.dir() + "/" + xdg->substr(1);
    const EnvVar xdgVar("XDG_CONFIG_HOME", xdg);
    const EnvVar homeVar("HOME", home.dir() + "/home");
    const ReadOnlyFolder readOnly(program.dir());
    setAppDirForTesting(program.dir());
    const std::string expected = home.dir() + "/" + GetParam().expected;
    EXPECT_EQ(configPath(), expected + "config.ini");
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_EQ(modeOf(std::filesystem::path(expected).parent_path().parent_path().string()), 0700u);
    setAppDirForTesting({});
}

INSTANTIATE_TEST_SUITE_P(
    Environment, UserFolderRule,
    ::testing::Values(FolderCase{"Absolute", std::string("+xdg/conf"), "xdg/conf/briefwart/"},
                      FolderCase{"AbsoluteWithSlash", std::string("+xdg/"), "xdg/briefwart/"},
                      FolderCase{"Unset", std::nullopt, "home/.config/briefwart/"},
                      FolderCase{"Empty", std::string(""), "home/.config/briefwart/"},
                      FolderCase{"Relative", std::string("rel/conf"), "home/.config/briefwart/"}),
    [](const auto& c) { return std::string(c.param.name); });
