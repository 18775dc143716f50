// The floor for the start-up benchmark: an empty Qt window of the main window's size, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    // The main window's fixed client size.
    window.setFixedSize(703, 546);
    window.setWindowTitle(QStringLiteral("Leer"));
    window.show();
    return QApplication::exec();
}
