#include "app/EnrolmentStart.h"
#include "app/ProcessEnd.h"
#include "app/RunMode.h"
#include "app/Wiring.h"
#include "platform/FontSetup.h"
#include "ui/Assets.h"
#include "ui/ErrorDisplay.h"
#include "ui/OneTaskbarEntry.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace {

constexpr int kWakeWatchDelayMs = 5000;

// Qt's own dialogs (message box buttons, file dialog) speak German like the rest of the program.
void installGermanTranslations(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

// The whole program; every object of its own is gone when this returns.
int runProgram(int argc, char* argv[])
{
    // Every run mode builds a window with text.
    const briefwart::platform::FontSetupAhead fonts;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto start = briefwart::app::decideRunMode(args);

    QApplication app(argc, argv);
    installGermanTranslations(app);
    QApplication::setWindowIcon(briefwart::ui::applicationIcon());
    briefwart::ui::keepDialogsOffTheTaskbar();

    if (start.mode == briefwart::app::RunMode::Enrolment) {
        // The application title goes into the name, not the display name: Qt appends a display name to
        // every window caption ("Info — Briefwart"), while the title shows only in the taskbar entry and
        // the error box, which reads it back through applicationDisplayName().
        QApplication::setApplicationName(QStringLiteral("VelkoBriefwart"));
        briefwart::ui::runGuarded([&] { briefwart::app::runEnrolment(start.payload); });
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("Briefwart"));
    briefwart::ui::TBriefwart window;
    // A failing start-up step ends the sequence; the window opens in the state it left.
    briefwart::ui::runGuarded([&] { window.FormCreate(); });
    window.SetRegistered();
    // The start-up round has just asked every account, so a wake in the first seconds needs no round of
    // its own: the watchers (the system bus, the network manager or the routing table) are made a little
    // later instead of at start.
    QTimer::singleShot(kWakeWatchDelayMs, &window, [&window] { briefwart::app::watchWake(window); });
    briefwart::ui::runGuarded([&] { window.CreateAboutBox(); });
    if (start.mode == briefwart::app::RunMode::Tray)
        window.StartInTray();
    else
        window.show();
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) { briefwart::app::endProcess(runProgram(argc, argv)); }
