// The two slowest operations on config.ini with 200 accounts: deleting the first account, which moves every
// later record down, and applying the settings page. Each is one read, change and replace of the file with
// its flushes to the disk. Run: build/bench/store_bench
#include "TempProgramFolder.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/SettingsPages.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace briefwart::config;

namespace {

constexpr int kAccounts = 200;

// Settings and 200 accounts as a user's file holds them; the passwords stand in for sealed ones of the
// same length, since moving a record does not open its password.
std::string fileWithAccounts()
{
    std::string text =
        "[proxy]\r\nuseproxy=0\r\nserver=\r\nport=8080\r\n\r\n"
        "[aktion]\r\nshowwindow=1\r\nplaysound=1\r\nownsound=0\r\nownsound_src=\r\nlistsound=0\r\n\r\n"
        "[interval]\r\ninterval=3\r\n\r\n[accounts]\r\ncount=" +
        std::to_string(kAccounts - 1) + "\r\n";
    const std::string sealed(92, 'S');
    for (int n = 0; n < kAccounts; ++n) {
        const std::string number = std::to_string(n);
        text += "acc" + number + "_user=benutzer" + number + "\r\n";
        text += "acc" + number + "_pass=" + sealed + "\r\n";
        text += "acc" + number + "_url=http://127.0.0.1/notify/" + number + "\r\n";
    }
    return text;
}

void deleteFirstOf200(benchmark::State& state)
{
    TempProgramFolder dir;
    const std::string file = fileWithAccounts();
    IniStore store(dir.configPath());
    for (auto _ : state) {
        state.PauseTiming();
        dir.writeConfig(file);
        state.ResumeTiming();
        deleteAccount(store, "0");
    }
    if (store.readInteger("accounts", "count", -1) != kAccounts - 2)
        state.SkipWithError("the deletion did not remove one record");
}

void applySettingsPage(benchmark::State& state)
{
    TempProgramFolder dir;
    dir.writeConfig(fileWithAccounts());
    IniStore store(dir.configPath());
    PrefsPage page;
    page.useProxy = true;
    page.proxyServer = "proxy.intern";
    page.proxyPort = "3128";
    page.showWindow = true;
    page.playSound = true;
    page.ownSoundSource = "/home/user/klingel.mp3";
    page.listSound = 2;
    int interval = 0;
    for (auto _ : state) {
        // A new value each time, so that every apply really changes the file.
        page.interval = std::to_string(++interval % 60 + 1);
        benchmark::DoNotOptimize(applyPrefsPage(store, page));
    }
    if (store.readString("proxy", "server", "") != "proxy.intern")
        state.SkipWithError("the page was not written");
}

} // namespace

BENCHMARK(deleteFirstOf200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(applySettingsPage)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
