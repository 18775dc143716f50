// Writing the settings page and the time page to the file, each as one operation.
#pragma once

#include "config/IniStore.h"

#include <cstdint>
#include <string>

namespace briefwart::config {

// The settings page as its apply writes it; the texts are the edits' bytes as typed.
struct PrefsPage
{
    bool useProxy = false;
    std::string proxyServer;
    std::string proxyPort;
    bool showWindow = false;
    bool playSound = false;
    bool ownSound = false;
    std::string ownSoundSource;
    std::int32_t listSound = -1;
    std::string interval;
};

// The time page as its apply writes it.
struct TimePage
{
    bool syncTime = false;
    std::string server;
    std::string port;
};

// Writes proxy/useproxy, server, port, aktion/showwindow, playsound, ownsound, ownsound_src, listsound and
// interval/interval, in this order, in one replace of the file, and returns the interval in minutes.
// An interval that is not a whole number raises ConversionError once the keys before it are in the file;
// a file that cannot be replaced raises WriteError and keeps every key as it was.
std::int32_t applyPrefsPage(IniStore& store, const PrefsPage& page);

// Writes time/synctime, server and port in one replace of the file; WriteError when it cannot be replaced.
void applyTimePage(IniStore& store, const TimePage& page);

} // namespace briefwart::config
