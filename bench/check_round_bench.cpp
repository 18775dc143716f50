// Times one check round over 200 accounts (or as many as given) on the real main window against curl
// fetching the same addresses over one kept connection, both against the same loopback server. Prints the
// medians and the ratio "ours/curl" (curl's time includes starting its process). Both must use one
// connection for the whole set. Usage: check_round_bench [runs] [accounts]; exits with 2 when the ratio is
// above 1.
#include "CurlRun.h"
#include "LoopbackHttpServer.h"
#include "TempProgramFolder.h"
#include "TimerEvent.h"
#include "WindowParts.h"
#include "config/ConfigPlace.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int accounts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    TempProgramFolder home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.dir()));
    QApplication app(argc, argv);

    LoopbackHttpServer server([](const std::string&) {
        return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
    });

    TempProgramFolder dir;
    briefwart::config::setAppDirForTesting(dir.dir());
    std::string ini = "[accounts]\ncount=" + std::to_string(accounts - 1) + "\n";
    std::vector<std::string> urls;
    for (int i = 0; i < accounts; ++i) {
        const std::string n = std::to_string(i);
        const std::string url = server.base() + "/notify.php";
        ini += "acc" + n + "_user=user" + n + "\nacc" + n + "_pass=secret" + n + "\nacc" + n + "_url=" + url +
               "\n";
        urls.push_back(url + "?action=notify2&user=user" + n + "&pass=secret" + n);
    }
    dir.writeConfig(ini);

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int r = 0; r < runs; ++r) {
        {
            // A fresh window each run: the round opens its connection like the program's first round. The
            // window goes before curl runs: the server serves one connection at a time, and the window's
            // client keeps its connection open.
            briefwart::ui::TBriefwart window;
            QTimer* tmrCheck = bench::part<QTimer>(window, "tmrCheck");
            tmrCheck->stop();
            bool applied = false;
            QObject::connect(&window, &briefwart::ui::TBriefwart::roundApplied,
                             [&applied] { applied = true; });
            const int before = server.connections();
            const auto start = std::chrono::steady_clock::now();
            // The round runs on the window's worker; the time ends when its result is on the window.
            fire(tmrCheck);
            while (!applied)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ours.push_back(bench::secondsSince(start));
            const QTreeWidget* rows = bench::part<QTreeWidget>(window, "lstNewMails");
            if (rows->topLevelItemCount() != accounts || briefwart::ui::NewMailTotal != accounts) {
                std::fprintf(stderr, "round incomplete: %d rows\n", rows->topLevelItemCount());
                return 1;
            }
            if (server.connections() != before + 1) {
                std::fprintf(stderr, "round used %d connections\n", server.connections() - before);
                return 1;
            }
        }
        const int before = server.connections();
        const auto start = std::chrono::steady_clock::now();
        if (!bench::runCurl(urls)) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        theirs.push_back(bench::secondsSince(start));
        if (server.connections() != before + 1) {
            std::fprintf(stderr, "curl used %d connections\n", server.connections() - before);
            return 1;
        }
    }
    const double o = bench::median(ours);
    const double c = bench::median(theirs);
    std::printf("check round, %d accounts, median of %d runs: ours %.2f ms, curl %.2f ms\n", accounts, runs,
                o * 1000, c * 1000);
    std::printf("ours/curl %.2f\n", o / c);
    briefwart::config::setAppDirForTesting({});
    return o / c <= 1.0 ? 0 : 2;
}
