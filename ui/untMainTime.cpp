#include "app/untMain.h"
#include "config/IniStore.h"
#include "platform/AppDir.h"
#include "timesync/TimeClient.h"
#include "timesync/TimeDefaults.h"

namespace briefwart {

void TBriefwart::tmrSyncTimeTimer()
{
    // Server and port are read afresh on every run, so a change on the time page counts at the next one.
    // Errors are not caught here: they go to the error display, and the timer keeps running.
    config::IniStore store(platform::configPath());
    IdTime1->setHost(store.readString("time", "server", timesync::kDefaultTimeServer));
    IdTime1->setPort(store.readInteger("time", "port", timesync::kDefaultTimePort));
    IdTime1->syncTime();
}

} // namespace briefwart
