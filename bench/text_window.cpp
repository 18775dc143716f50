// A second floor for the start-up benchmark: the empty window of empty_window.cpp with one line of text in
// the main window's font, which is what any window that shows text pays for the font set-up (the font
// configuration, matching and the first glyphs).
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(703, 546);
    window.setWindowTitle(QStringLiteral("Leer"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QLabel line(QStringLiteral("Sie haben 0 neue E-Mails."), &window);
    line.setFont(font);
    line.adjustSize();
    window.show();
    return QApplication::exec();
}
