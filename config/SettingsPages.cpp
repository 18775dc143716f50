#include "config/SettingsPages.h"

#include <optional>

namespace briefwart::config {

std::int32_t applyPrefsPage(IniStore& store, const PrefsPage& page)
{
    std::optional<std::int32_t> minutes;
    store.update([&](IniStore::Edit& edit) {
        edit.writeBool("proxy", "useproxy", page.useProxy);
        edit.writeString("proxy", "server", page.proxyServer);
        // The port is stored as typed; each reader applies the integer rule with its own default.
        edit.writeString("proxy", "port", page.proxyPort);
        edit.writeBool("aktion", "showwindow", page.showWindow);
        edit.writeBool("aktion", "playsound", page.playSound);
        edit.writeBool("aktion", "ownsound", page.ownSound);
        edit.writeString("aktion", "ownsound_src", page.ownSoundSource);
        edit.writeInteger("aktion", "listsound", page.listSound);
        // The keys above are kept when the interval is no number; the error follows once they are stored.
        minutes = parseInteger(page.interval);
        if (minutes)
            edit.writeInteger("interval", "interval", *minutes);
    });
    if (!minutes)
        return toIntegerStrict(page.interval);
    return *minutes;
}

void applyTimePage(IniStore& store, const TimePage& page)
{
    store.update([&](IniStore::Edit& edit) {
        edit.writeBool("time", "synctime", page.syncTime);
        edit.writeString("time", "server", page.server);
        edit.writeString("time", "port", page.port);
    });
}

} // namespace briefwart::config
