// Times the account page with many accounts on the real main window: "Anzeigen" reads config.ini once and
// fills the list. Prints the median over the runs against the goal of one second; exits with 2 when it is
// above. Usage: account_page_bench [runs] [accounts]
#include "TempProgramFolder.h"
#include "platform/AppDir.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kGoalSeconds = 1.0;

std::string fileWithAccounts(int accounts)
{
    std::string text = "[interval]\r\ninterval=0\r\n[time]\r\nsynctime=0\r\n\r\n[accounts]\r\ncount=" +
                       std::to_string(accounts - 1) + "\r\n";
    // Sealed ten-character passwords: 100,000 accounts take 16.2 MB, below the read cap of 16 MiB.
    const std::string sealed(73, 'S');
    for (int n = 0; n < accounts; ++n) {
        const std::string number = std::to_string(n);
        text += "acc" + number + "_user=benutzer" + number + "\r\nacc" + number + "_pass=" + sealed +
                "\r\nacc" + number + "_url=http://127.0.0.1/notify/" + number + "\r\n";
    }
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int accounts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    TempProgramFolder home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.dir()));
    QApplication app(argc, argv);

    TempProgramFolder dir;
    briefwart::platform::setAppDirForTesting(dir.dir());
    dir.writeConfig(fileWithAccounts(accounts));

    briefwart::ui::TBriefwart window;
    window.tmrCheck->stop();
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        window.TBXItem1Click();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The processor time as well: on a machine shared with other work the time on the clock is longer.
        cpuTimes.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        if (window.lstAccounts->topLevelItemCount() != accounts) {
            std::fprintf(stderr, "listed %d rows\n", window.lstAccounts->topLevelItemCount());
            return 1;
        }
    }
    const double seconds = median(times);
    std::printf("account page, %d accounts, median of %d runs: %.0f ms, processor %.0f ms (goal %.0f ms)\n",
                accounts, runs, seconds * 1000, median(cpuTimes) * 1000, kGoalSeconds * 1000);
    briefwart::platform::setAppDirForTesting({});
    return seconds <= kGoalSeconds ? 0 : 2;
}
