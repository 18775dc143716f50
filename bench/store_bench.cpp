// The heaviest operations on config.ini: deleting the first account, which moves every later record down,
// applying the settings page, and listing the accounts as the account page does. Deleting and applying are
// each one read, change and replace of the file with its flushes to the disk; listing is one read.
// 200 accounts is a user's file; 100,000 shows that an operation reads the file once, not once per key.
// Run: build/bench/store_bench
#include "TempProgramFolder.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/SettingsPages.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace briefwart::config;

namespace {

// Settings and the accounts as a user's file holds them; the passwords stand in for sealed ones of a
// ten-character password (73 characters), since moving or listing a record does not open its password.
// 100,000 such accounts take 16.2 MB, just below the read cap of 16 MiB.
std::string fileWithAccounts(int accounts)
{
    std::string text =
        "[proxy]\r\nuseproxy=0\r\nserver=\r\nport=8080\r\n\r\n"
        "[aktion]\r\nshowwindow=1\r\nplaysound=1\r\nownsound=0\r\nownsound_src=\r\nlistsound=0\r\n\r\n"
        "[interval]\r\ninterval=3\r\n\r\n[accounts]\r\ncount=" +
        std::to_string(accounts - 1) + "\r\n";
    const std::string sealed(73, 'S');
    for (int n = 0; n < accounts; ++n) {
        const std::string number = std::to_string(n);
        text += "acc" + number + "_user=benutzer" + number + "\r\n";
        text += "acc" + number + "_pass=" + sealed + "\r\n";
        text += "acc" + number + "_url=http://127.0.0.1/notify/" + number + "\r\n";
    }
    return text;
}

void deleteFirst(benchmark::State& state)
{
    const int accounts = static_cast<int>(state.range(0));
    TempProgramFolder dir;
    const std::string file = fileWithAccounts(accounts);
    IniStore store(dir.configPath());
    bool deleted = true;
    for (auto _ : state) {
        state.PauseTiming();
        dir.writeConfig(file);
        state.ResumeTiming();
        deleted = deleteAccount(store, {"0", "benutzer0", "http://127.0.0.1/notify/0"}).deleted && deleted;
    }
    if (!deleted || store.readInteger("accounts", "count", -1) != accounts - 2)
        state.SkipWithError("the deletion did not remove one record");
}

void applySettingsPage(benchmark::State& state)
{
    TempProgramFolder dir;
    dir.writeConfig(fileWithAccounts(200));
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

// The rows of the account page, from one reading of the file.
void listAccountPage(benchmark::State& state)
{
    const int accounts = static_cast<int>(state.range(0));
    TempProgramFolder dir;
    dir.writeConfig(fileWithAccounts(accounts));
    std::size_t rows = 0;
    for (auto _ : state) {
        const IniStore store(dir.configPath());
        const IniStore::Snapshot snapshot(store);
        rows = listAccounts(store).size();
    }
    if (rows != static_cast<std::size_t>(accounts))
        state.SkipWithError("the list misses records");
}

} // namespace

BENCHMARK(deleteFirst)->Arg(200)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(applySettingsPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listAccountPage)->Arg(200)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
