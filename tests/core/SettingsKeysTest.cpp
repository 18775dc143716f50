// Each reader's keys and defaults against config.ini as a user's file holds it: the key spelled there in
// its section, what the reader makes of the stored value, and what it gives when the file lacks the key.
#include "config/SettingsKeys.h"

#include "TempProgramFolder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace config = briefwart::config;

namespace {

std::string shown(bool value) { return value ? "true" : "false"; }
std::string shown(std::int32_t value) { return std::to_string(value); }
std::string shown(std::string value) { return value; }

template <const auto& setting> std::string readShown(const config::IniReader& store)
{
    return shown(config::readSetting(store, setting));
}

struct SettingCase
{
    const char* name;
    std::string (*read)(const config::IniReader&);
    // A file that holds the key, and where the name stands in two sections, the other one too.
    const char* file;
    const char* stored;
    const char* absent;
};

class SettingRead : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(SettingRead, FindsTheStoredKeyAndOtherwiseGivesItsDefault)
{
    TempProgramFolder dir;
    const config::IniStore store(dir.configPath());
    EXPECT_EQ(GetParam().read(store), GetParam().absent) << "without config.ini";
    dir.writeConfig(GetParam().file);
    EXPECT_EQ(GetParam().read(store), GetParam().stored);
}

constexpr const char* kProxyServerFile = "[time]\nserver=zeit.example\n[proxy]\nserver=proxy.example\n";
constexpr const char* kProxyPortFile = "[time]\nport=123\n[proxy]\nport=3128\n";
constexpr const char* kTimeServerFile = "[proxy]\nserver=proxy.example\n[time]\nserver=zeit.example\n";
constexpr const char* kTimePortFile = "[proxy]\nport=3128\n[time]\nport=123\n";
constexpr const char* kOwnSoundSourceFile = "[aktion]\nownsound_src=/musik/eigen.mp3\n";

// Key by key, its readers side by side: the settings and time pages as ReadConfig fills them, the check
// round, the alert, the clock synchronisation and the account records.
INSTANTIATE_TEST_SUITE_P(
    EveryReader, SettingRead,
    ::testing::Values(
        SettingCase{"PageUseProxy", readShown<config::settingsPage::kUseProxy>, "[proxy]\nuseproxy=1\n",
                    "true", "false"},
        SettingCase{"RoundUseProxy", readShown<config::checkRound::kUseProxy>, "[proxy]\nuseproxy=1\n",
                    "true", "false"},
        SettingCase{"PageProxyServer", readShown<config::settingsPage::kProxyServer>, kProxyServerFile,
                    "proxy.example", ""},
        SettingCase{"RoundProxyServer", readShown<config::checkRound::kProxyServer>, kProxyServerFile,
                    "proxy.example", ""},
        SettingCase{"PageProxyPort", readShown<config::settingsPage::kProxyPort>, kProxyPortFile, "3128",
                    "8080"},
        SettingCase{"RoundProxyPort", readShown<config::checkRound::kProxyPort>, kProxyPortFile, "3128", "0"},
        // The page shows both ticked on a fresh installation, where the alert does neither.
        SettingCase{"PageShowWindow", readShown<config::settingsPage::kShowWindow>,
                    "[aktion]\nshowwindow=0\n", "false", "true"},
        SettingCase{"AlertShowWindow", readShown<config::alert::kShowWindow>, "[aktion]\nshowwindow=1\n",
                    "true", "false"},
        SettingCase{"PagePlaySound", readShown<config::settingsPage::kPlaySound>, "[aktion]\nplaysound=0\n",
                    "false", "true"},
        SettingCase{"AlertPlaySound", readShown<config::alert::kPlaySound>, "[aktion]\nplaysound=1\n", "true",
                    "false"},
        SettingCase{"PageOwnSound", readShown<config::settingsPage::kOwnSound>, "[aktion]\nownsound=1\n",
                    "true", "false"},
        SettingCase{"AlertOwnSound", readShown<config::alert::kOwnSound>, "[aktion]\nownsound=1\n", "true",
                    "false"},
        SettingCase{"PageOwnSoundSource", readShown<config::settingsPage::kOwnSoundSource>,
                    kOwnSoundSourceFile, "/musik/eigen.mp3", ""},
        SettingCase{"AlertOwnSoundSource", readShown<config::alert::kOwnSoundSource>, kOwnSoundSourceFile,
                    "/musik/eigen.mp3", ""},
        // A number for the page's list, text for the alert's file name.
        SettingCase{"PageListSound", readShown<config::settingsPage::kListSound>, "[aktion]\nlistsound=04\n",
                    "4", "0"},
        SettingCase{"AlertListSound", readShown<config::alert::kListSound>, "[aktion]\nlistsound=04\n", "04",
                    "0"},
        SettingCase{"PageInterval", readShown<config::settingsPage::kCheckInterval>,
                    "[interval]\ninterval=010\n", "010", "3"},
        SettingCase{"PageSyncTime", readShown<config::timePage::kSyncTime>, "[time]\nsynctime=0\n", "false",
                    "true"},
        SettingCase{"PageTimeServer", readShown<config::timePage::kTimeServer>, kTimeServerFile,
                    "zeit.example", "time.nist.gov"},
        SettingCase{"SyncTimeServer", readShown<config::clockSync::kTimeServer>, kTimeServerFile,
                    "zeit.example", "time.nist.gov"},
        SettingCase{"PageTimePort", readShown<config::timePage::kTimePort>, kTimePortFile, "123", "37"},
        SettingCase{"SyncTimePort", readShown<config::clockSync::kTimePort>, kTimePortFile, "123", "37"},
        SettingCase{"AccountCount", readShown<config::accountRecords::kCount>, "[accounts]\ncount=2\n", "2",
                    "-1"}),
    [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
