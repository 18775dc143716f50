// Drives the real sound player from a script of steps given on the command line, so that an end-to-end
// test can record what the default output plays while this program's main thread is busy.
//
//   sound_probe STEP...
//     play FILE   plays FILE; prints the player's message and ends with 2 when it fails
//     run MS      lets the main thread's event loop run for MS milliseconds
//     block MS    keeps the main thread busy for MS milliseconds, with no event processed
//
// After the last step the program ends at once, also while a sound still plays, and prints how long
// ending the player took: "player ended in N ms". It ends the way Briefwart does; when the process's exit
// handlers run, the last line is "exit handlers ran".
#include "app/ProcessEnd.h"
#include "ui/MpegPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds from 0 to one minute; -1 for anything else.
int milliseconds(const std::string& text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 60000)
        return -1;
    return value;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The thread sleeps rather than spins: to the event loop a stuck handler and a sleeping one are the same,
// and the test leaves the cores to the player.
void keepBusy(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int usage()
{
    std::fputs("usage: sound_probe {play FILE | run MS | block MS}...\n", stderr);
    return 64;
}

void reportExitHandlers() { std::puts("exit handlers ran"); }

int runProbe(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args.size() % 2 != 0)
        return usage();

    auto player = std::make_unique<briefwart::ui::MpegPlayer>();
    try {
        player->init();
    } catch (const briefwart::check::PlayerError& e) {
        std::fprintf(stderr, "init: %s\n", e.what());
        return 2;
    }
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& step = args[i];
        const std::string& value = args[i + 1];
        if (step == "play") {
            try {
                player->play(value);
            } catch (const briefwart::check::PlayerError& e) {
                std::fprintf(stderr, "play %s: %s\n", value.c_str(), e.what());
                return 2;
            }
        } else if ((step == "run" || step == "block") && milliseconds(value) >= 0) {
            if (step == "run")
                runEventLoop(milliseconds(value));
            else
                keepBusy(milliseconds(value));
        } else {
            return usage();
        }
    }
    QElapsedTimer ending;
    ending.start();
    player.reset();
    std::printf("player ended in %lld ms\n", static_cast<long long>(ending.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::atexit(reportExitHandlers);
    briefwart::app::endProcess(runProbe(argc, argv));
}
