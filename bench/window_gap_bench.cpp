// The longest gap between the ticks of a 10 ms timer on the window's thread while the window's check
// round or clock synchronisation waits: (a) a round on a server that accepts and stays silent for two
// seconds, (b) a round of 200 accounts on loopback, (c) a synchronisation on a silent time server.
// Prints each gap in milliseconds, and the gap with nothing running as the floor the machine gives;
// exits with 2 when one of the three is above 50 ms.
// Usage: window_gap_bench
#include "LoopbackHttpServer.h"
#include "LoopbackTimeServer.h"
#include "ModalBoxes.h"
#include "NoClockRights.h"
#include "TempProgramFolder.h"
#include "TimerEvent.h"
#include "WindowParts.h"
#include "config/ConfigPlace.h"
#include "ui/ErrorDisplay.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr int kAccounts = 200;
constexpr qint64 kGoalMs = 50;

struct Gap
{
    qint64 longestMs = 0;
    qint64 elapsedMs = 0;
    bool finished = false;
};

// Ticks a 10 ms timer, starts the work from the event loop and runs the loop until `done` holds or
// `limitMs` passed; returns the longest time between two ticks.
Gap measure(const std::function<void()>& start, const std::function<bool()>& done, int limitMs)
{
    Gap gap;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { gap.longestMs = std::max(gap.longestMs, sinceTick.restart()); });
    clock.start();
    sinceTick.start();
    ticker.start();
    QTimer::singleShot(20, start);
    while (clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (clock.elapsed() > 30 && done()) {
            gap.finished = true;
            break;
        }
    }
    gap.elapsedMs = clock.elapsed();
    ticker.stop();
    return gap;
}

bool report(const char* what, const Gap& gap)
{
    std::printf("%-52s longest gap %5lld ms  (%s after %lld ms)\n", what,
                static_cast<long long>(gap.longestMs), gap.finished ? "done" : "stopped",
                static_cast<long long>(gap.elapsedMs));
    return gap.longestMs <= kGoalMs;
}

// Shows the window with its timers stopped: only what a case starts runs.
void showQuiet(briefwart::ui::TBriefwart& window)
{
    bench::part<QTimer>(window, "tmrCheck")->stop();
    bench::part<QTimer>(window, "tmrSyncTime")->stop();
    window.show();
}

} // namespace

int main(int argc, char** argv)
{
    // The synchronisation must not set the clock of this machine, whatever it receives.
    if (!dropClockRights()) {
        std::fprintf(stderr, "cannot drop the right to set the clock\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempProgramFolder home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.dir()));
    QApplication app(argc, argv);
    TempProgramFolder dir;
    briefwart::config::setAppDirForTesting(dir.dir());
    bool met = true;

    {
        // The floor: the same window with nothing running; on a busy machine the scheduler alone makes gaps.
        briefwart::ui::TBriefwart window;
        showQuiet(window);
        report("(0) nothing running, for comparison", measure([] {}, [] { return false; }, 2500));
    }
    {
        // (a) The server takes the connection and says nothing for two seconds, then closes it.
        LoopbackHttpServer silent([](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            return LoopbackHttpServer::Reply{"", LoopbackHttpServer::Reply::After::Close};
        });
        dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + silent.base() +
                        "/n\n");
        briefwart::ui::TBriefwart window;
        showQuiet(window);
        const Gap gap =
            measure([&] { fire(bench::part<QTimer>(window, "tmrCheck")); }, [] { return false; }, 2500);
        met = report("(a) round on a server silent for 2 s", gap) && met;
    }
    {
        // (b) 200 accounts, each answering 1, on one kept connection.
        LoopbackHttpServer server([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
        });
        std::string ini = "[accounts]\ncount=" + std::to_string(kAccounts - 1) + "\n";
        for (int i = 0; i < kAccounts; ++i) {
            const std::string n = std::to_string(i);
            ini += "acc" + n + "_user=user" + n + "\nacc" + n + "_pass=secret" + n + "\nacc" + n +
                   "_url=" + server.base() + "/notify.php\n";
        }
        dir.writeConfig(ini);
        briefwart::ui::TBriefwart window;
        showQuiet(window);
        const QString summary = QStringLiteral("Sie haben %1 neue E-Mails.").arg(kAccounts);
        const Gap gap =
            measure([&] { fire(bench::part<QTimer>(window, "tmrCheck")); },
                    [&] { return bench::part<QLabel>(window, "lblNewMails")->text() == summary; }, 20000);
        met = report("(b) round of 200 accounts on loopback", gap) && gap.finished && met;
    }
    {
        // (c) The time server takes the connection and never sends; the error box that follows is
        // answered at once.
        LoopbackTimeServer silent({}, LoopbackTimeServer::Then::WaitForClient);
        dir.writeConfig("[time]\nserver=127.0.0.1\nport=" + std::to_string(silent.port()) + "\n");
        briefwart::ui::TBriefwart window;
        showQuiet(window);
        ModalBoxWatch watch(errorDisplayAnswers());
        const Gap gap = measure([&] { fire(bench::part<QTimer>(window, "tmrSyncTime")); },
                                [&] { return !watch.shown().empty(); }, 6000);
        met = report("(c) clock synchronisation on a silent time server", gap) && gap.finished && met;
    }
    briefwart::config::setAppDirForTesting({});
    std::printf("goal: no gap above %lld ms: %s\n", static_cast<long long>(kGoalMs), met ? "met" : "not met");
    return met ? 0 : 2;
}
