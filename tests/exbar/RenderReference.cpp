// Writes the reference picture of the program's pane to the path given as the only argument.
#include "SamplePane.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
        return 2;
    }
    return exbar_sample::RenderProgramPane().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
