// Shows the sample pane in a window of its own for the screen-reader test: each item click prints
// "click <id>" on a line of its own. Ends after a minute at the latest.
#include "SamplePane.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TImageList icons16(16, 16);
    TImageList icons32(32, 32);
    exbar_sample::AddTestIcons(icons16);
    TExBar bar(nullptr);
    bar.setAccessibleName(QStringLiteral("Aufgabenbereich"));
    bar.resize(218, 523);
    bar.show();
    exbar_sample::Fill(bar, icons16, icons32, &ExBarProgramSkin());
    bar.OnMenuItemClick = [](TExBar*, int id) {
        std::printf("click %d\n", id);
        std::fflush(stdout);
    };
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
