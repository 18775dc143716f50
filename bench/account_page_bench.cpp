// Times the account page with many accounts on the real main window, shown offscreen, as the user meets it:
// from the click on the task pane item "Anzeigen" (the welcome page is shown before) until the list on the
// accounts page has been filled and painted. Prints the median over the runs, wall and processor time,
// against the goal of one second; exits with 2 when it is above.
// Usage: account_page_bench [runs] [accounts]
#include "TempProgramFolder.h"
#include "WindowParts.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/exbar/ExBar.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QTest>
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
constexpr int kShowAccounts = 1; // NavItemId of "Anzeigen"
constexpr int kShowWelcome = 6;  // NavItemId of "Willkommen"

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

TExMenuItem* paneItem(briefwart::ui::TBriefwart& window, int id)
{
    TExGroups* groups = bench::part<TExBar>(window, "ExBar")->Groups();
    for (int g = 0; g < groups->Count(); ++g)
        for (int i = 0; i < groups->Items(g)->ItemCount(); ++i)
            if (auto* item = dynamic_cast<TExMenuItem*>(groups->Items(g)->Item(i)); item && item->Id == id)
                return item;
    return nullptr;
}

// Points at the pane item and clicks it, as the user does. The pane takes a click only on the item under the
// pointer, so the pointer first moves off it.
void clickPaneItem(briefwart::ui::TBriefwart& window, int id)
{
    TExMenuItem* item = paneItem(window, id);
    QWidget* surface = bench::part<TExBar>(window, "ExBar")->PaintBox();
    const QRect rect = item->HitRect.ToQRect();
    QTest::mouseMove(surface, rect.center() + QPoint(0, rect.height()));
    QTest::mouseMove(surface, rect.center());
    QTest::mouseClick(surface, Qt::LeftButton, {}, rect.center());
}

// Notes the list's paints that show the whole list on the visible accounts page.
class PaintWatch : public QObject
{
public:
    PaintWatch(briefwart::ui::TBriefwart& window, int accounts)
        : m_page(bench::part<QWidget>(window, "pnlAccounts"))
        , m_list(bench::part<QTreeWidget>(window, "lstAccounts"))
        , m_accounts(accounts)
    {
        m_list->viewport()->installEventFilter(this);
    }
    // Waits, up to two minutes, for a paint of the list with the given number of rows.
    bool waitFor(int accounts)
    {
        m_accounts = accounts;
        painted = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // A paint returns before processEvents does: once it has returned, the list is on the screen.
        while (!painted && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return painted;
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_page->isVisible() &&
            m_list->topLevelItemCount() == m_accounts)
            painted = true;
        return false;
    }

private:
    const QWidget* m_page;
    const QTreeWidget* m_list;
    int m_accounts;
};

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
    briefwart::config::setAppDirForTesting(dir.dir());
    dir.writeConfig(fileWithAccounts(accounts));

    briefwart::ui::TBriefwart window;
    // The start of the program: the pages read config.ini, the task pane is made and the first round runs
    // (it ends at the first account, whose address nobody answers on).
    window.FormCreate();
    bench::part<QTimer>(window, "tmrCheck")->stop();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(500);
    PaintWatch watch(window, accounts);
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int r = 0; r < runs; ++r) {
        // Each run starts from the welcome page, with the list of the last run still filled, as a user who
        // comes back to the page meets it.
        clickPaneItem(window, kShowWelcome);
        QTest::qWait(50);
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        clickPaneItem(window, kShowAccounts);
        const bool painted = watch.waitFor(accounts);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The processor time as well: on a machine shared with other work the time on the clock is longer.
        cpuTimes.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        if (!painted) {
            std::fprintf(stderr, "listed %d rows, not painted\n",
                         bench::part<QTreeWidget>(window, "lstAccounts")->topLevelItemCount());
            return 1;
        }
    }
    // Another process appends an account while the page is shown: the list follows the file. Timed from the
    // end of the write until the longer list has been painted; the list gathers the file's change signals
    // for 100 ms before it reads the file beside the window.
    briefwart::config::IniStore other(dir.configPath());
    other.update([&](briefwart::config::IniStore::Edit& edit) {
        const std::string number = std::to_string(accounts);
        edit.writeInteger("accounts", "count", accounts);
        edit.writeString("accounts", "acc" + number + "_user", "neu");
        edit.writeString("accounts", "acc" + number + "_url", "http://127.0.0.1/notify/neu");
    });
    const auto changed = std::chrono::steady_clock::now();
    if (!watch.waitFor(accounts + 1)) {
        std::fprintf(stderr, "the change was not listed: %d rows\n",
                     bench::part<QTreeWidget>(window, "lstAccounts")->topLevelItemCount());
        return 1;
    }
    const double refresh = std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count();
    const double seconds = median(times);
    // The first run fills an empty list; the later ones replace the rows of the run before.
    std::printf("account page, %d accounts, click to painted list, median of %d runs: %.0f ms, processor "
                "%.0f ms (first run %.0f ms; goal %.0f ms)\n",
                accounts, runs, seconds * 1000, median(cpuTimes) * 1000, times.front() * 1000,
                kGoalSeconds * 1000);
    std::printf("the list following an appended account: %.0f ms from the write to the painted list\n",
                refresh * 1000);
    briefwart::config::setAppDirForTesting({});
    return seconds <= kGoalSeconds ? 0 : 2;
}
