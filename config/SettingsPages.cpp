#include "config/SettingsPages.h"

#include "config/SettingsKeys.h"

#include <optional>

namespace briefwart::config {

std::int32_t applyPrefsPage(IniStore& store, const PrefsPage& page)
{
    using namespace keys;
    std::optional<std::int32_t> minutes;
    store.update([&](IniStore::Edit& edit) {
        edit.writeBool(kUseProxy.section, kUseProxy.name, page.useProxy);
        edit.writeString(kProxyServer.section, kProxyServer.name, page.proxyServer);
        // The port is stored as typed; each reader applies the integer rule with its own default.
        edit.writeString(kProxyPort.section, kProxyPort.name, page.proxyPort);
        edit.writeBool(kShowWindow.section, kShowWindow.name, page.showWindow);
        edit.writeBool(kPlaySound.section, kPlaySound.name, page.playSound);
        edit.writeBool(kOwnSound.section, kOwnSound.name, page.ownSound);
        edit.writeString(kOwnSoundSource.section, kOwnSoundSource.name, page.ownSoundSource);
        edit.writeInteger(kListSound.section, kListSound.name, page.listSound);
        // The keys above are kept when the interval is no number; the error follows once they are stored.
        minutes = parseInteger(page.interval);
        if (minutes)
            edit.writeInteger(kCheckInterval.section, kCheckInterval.name, *minutes);
    });
    if (!minutes)
        return toIntegerStrict(page.interval);
    return *minutes;
}

void applyTimePage(IniStore& store, const TimePage& page)
{
    using namespace keys;
    store.update([&](IniStore::Edit& edit) {
        edit.writeBool(kSyncTime.section, kSyncTime.name, page.syncTime);
        edit.writeString(kTimeServer.section, kTimeServer.name, page.server);
        edit.writeString(kTimePort.section, kTimePort.name, page.port);
    });
}

} // namespace briefwart::config
