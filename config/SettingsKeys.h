// Every section and key of config.ini, spelled as stored files hold them, and each reader's default.
#pragma once

#include "config/IniStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace briefwart::config {

// One key of the file. Names are matched without regard to case and written as given here.
struct SettingKey
{
    std::string_view section;
    std::string_view name;
};

// A key as one reader reads it: an absent key, or a value that does not fit the reader's notation, gives
// the fallback. Readers of one key do not share a default: each has its own below.
template <typename T> struct Setting
{
    SettingKey key;
    T fallback;
};

namespace keys {

inline constexpr std::string_view kProxySection = "proxy";
inline constexpr SettingKey kUseProxy{kProxySection, "useproxy"};
inline constexpr SettingKey kProxyServer{kProxySection, "server"};
// Stored as typed on the settings page; each reader applies the integer rule with its own default.
inline constexpr SettingKey kProxyPort{kProxySection, "port"};

inline constexpr std::string_view kAktionSection = "aktion";
inline constexpr SettingKey kShowWindow{kAktionSection, "showwindow"};
inline constexpr SettingKey kPlaySound{kAktionSection, "playsound"};
inline constexpr SettingKey kOwnSound{kAktionSection, "ownsound"};
inline constexpr SettingKey kOwnSoundSource{kAktionSection, "ownsound_src"};
// The row of the chosen list sound, 0 to 5, or -1 when none is selected.
inline constexpr SettingKey kListSound{kAktionSection, "listsound"};

// Minutes between two check rounds, the one key of its section.
inline constexpr std::string_view kIntervalSection = "interval";
inline constexpr SettingKey kCheckInterval{kIntervalSection, "interval"};

inline constexpr std::string_view kTimeSection = "time";
inline constexpr SettingKey kSyncTime{kTimeSection, "synctime"};
inline constexpr SettingKey kTimeServer{kTimeSection, "server"};
// Stored as typed on the time page, like the proxy port.
inline constexpr SettingKey kTimePort{kTimeSection, "port"};

// The account records (AccountList.h): the count, and for each record number N the keys acc<N>_user,
// acc<N>_pass and acc<N>_url.
inline constexpr std::string_view kAccountsSection = "accounts";
inline constexpr SettingKey kAccountCount{kAccountsSection, "count"};
inline constexpr std::string_view kRecordPrefix = "acc";
inline constexpr std::string_view kRecordUser = "_user";
inline constexpr std::string_view kRecordPassword = "_pass";
inline constexpr std::string_view kRecordUrl = "_url";

} // namespace keys

// A public server that still answers the Time protocol on TCP port 37: the time server while none is set.
inline constexpr std::string_view kBuiltInTimeServer = "time.nist.gov";
inline constexpr std::int32_t kTimeProtocolPort = 37;

// ReadConfig filling the settings page.
namespace settingsPage {
inline constexpr Setting<bool> kUseProxy{keys::kUseProxy, false};
inline constexpr Setting<std::string_view> kProxyServer{keys::kProxyServer, ""};
// What the edit offers; the check round's own default is 0 (below).
inline constexpr Setting<std::int32_t> kProxyPort{keys::kProxyPort, 8080};
// Both ticked on a fresh installation, where the alert, whose defaults are off, does neither until the
// page has been applied once.
inline constexpr Setting<bool> kShowWindow{keys::kShowWindow, true};
inline constexpr Setting<bool> kPlaySound{keys::kPlaySound, true};
inline constexpr Setting<bool> kOwnSound{keys::kOwnSound, false};
inline constexpr Setting<std::string_view> kOwnSoundSource{keys::kOwnSoundSource, ""};
// A number here, for the list's row; the alert reads the same key as text.
inline constexpr Setting<std::int32_t> kListSound{keys::kListSound, 0};
// Read as text and then converted strictly: a value that is present but no number is an error, not "3".
inline constexpr Setting<std::string_view> kCheckInterval{keys::kCheckInterval, "3"};
} // namespace settingsPage

// ReadConfig filling the time page.
namespace timePage {
inline constexpr Setting<bool> kSyncTime{keys::kSyncTime, true};
inline constexpr Setting<std::string_view> kTimeServer{keys::kTimeServer, kBuiltInTimeServer};
inline constexpr Setting<std::int32_t> kTimePort{keys::kTimePort, kTimeProtocolPort};
} // namespace timePage

// The check round, before its first request.
namespace checkRound {
inline constexpr Setting<bool> kUseProxy{keys::kUseProxy, false};
inline constexpr Setting<std::string_view> kProxyServer{keys::kProxyServer, ""};
// The round guesses no port: with the proxy on, a port that is absent or no number sends every request to
// port 0 of the proxy, where it fails. The page's 8080 is only what its edit offers.
inline constexpr Setting<std::int32_t> kProxyPort{keys::kProxyPort, 0};
} // namespace checkRound

// The alert after a round with new mail.
namespace alert {
// showwindow and playsound are off, unlike on the settings page: a file without them brings no window up
// and plays no sound.
inline constexpr Setting<bool> kShowWindow{keys::kShowWindow, false};
inline constexpr Setting<bool> kPlaySound{keys::kPlaySound, false};
inline constexpr Setting<bool> kOwnSound{keys::kOwnSound, false};
inline constexpr Setting<std::string_view> kOwnSoundSource{keys::kOwnSoundSource, ""};
// Text, not the page's number: it goes into the sound's file name as it stands, so the -1 of no row names
// a file that is not there.
inline constexpr Setting<std::string_view> kListSound{keys::kListSound, "0"};
} // namespace alert

// The clock synchronisation, before each exchange; synctime is the time page's alone.
namespace clockSync {
inline constexpr Setting<std::string_view> kTimeServer{keys::kTimeServer, kBuiltInTimeServer};
inline constexpr Setting<std::int32_t> kTimePort{keys::kTimePort, kTimeProtocolPort};
} // namespace clockSync

// Every reader of the account records: the list, the round, the append and the delete.
namespace accountRecords {
// No count: no records.
inline constexpr Setting<std::int32_t> kCount{keys::kAccountCount, -1};
// Every key of a record; a round sends a missing user name or address as it stands.
inline constexpr std::string_view kMissing = "[#]";
} // namespace accountRecords

inline bool readSetting(const IniReader& store, const Setting<bool>& setting)
{
    return store.readBool(setting.key.section, setting.key.name, setting.fallback);
}

inline std::int32_t readSetting(const IniReader& store, const Setting<std::int32_t>& setting)
{
    return store.readInteger(setting.key.section, setting.key.name, setting.fallback);
}

inline std::string readSetting(const IniReader& store, const Setting<std::string_view>& setting)
{
    return store.readString(setting.key.section, setting.key.name, setting.fallback);
}

} // namespace briefwart::config
