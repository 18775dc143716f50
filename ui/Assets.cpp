#include "ui/Assets.h"

#include "ui/Colours.h"
#include "ui/DrawnAssets.h"
#include "ui/exbar/TImageList.h"

#include <QImage>
#include <cstring>

namespace briefwart::ui {

QPixmap drawnAtBuild(const char* name, int width, int height)
{
    for (std::size_t i = 0; i < drawn::imageCount; ++i) {
        const drawn::Image& image = drawn::images[i];
        if (image.width == width && image.height == height && std::strcmp(image.name, name) == 0)
            return QPixmap::fromImage(QImage(image.pixels, image.width, image.height, image.width * 4,
                                             QImage::Format_ARGB32_Premultiplied));
    }
    return {};
}

namespace {

QPixmap drawnSquare(const char* name, int side) { return drawnAtBuild(name, side, side); }

} // namespace

QIcon applicationIcon()
{
    // Drawn once per process: the application, the main window, the about box and the desktop notification
    // share it (the notification's image is the largest). Never destroyed: its pixmaps must not be
    // destroyed after the application object.
    static const QIcon* const icon = [] {
        auto* drawn = new QIcon;
        for (int side : {16, 24, 32, 48, 64, 128})
            drawn->addPixmap(drawnSquare("app.svg", side));
        return drawn;
    }();
    return *icon;
}

void fillIcons16(TImageList& list)
{
    for (int i = 0; i < 14; ++i)
        list.Add(drawnSquare(
            QStringLiteral("icons16/%1.svg").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), 16));
}

void fillIcons32(TImageList& list)
{
    for (int i = 0; i < 4; ++i)
        list.Add(drawnSquare(QStringLiteral("icons32/%1.svg").arg(i).toLatin1().constData(), 32));
}

QIcon playIcon(const QColor& button)
{
    // The triangles' fill colours in play.svg and play-on-dark.svg: the one that stands out more wins.
    const QColor darkFill(0x80, 0x80, 0x80);
    const QColor lightFill(0xC0, 0xC0, 0xC0);
    const char* const name =
        contrastRatio(darkFill, button) >= contrastRatio(lightFill, button) ? "play.svg" : "play-on-dark.svg";
    // Twice the size as well, for screens that draw at twice the scale.
    QIcon icon(drawnSquare(name, 16));
    icon.addPixmap(drawnSquare(name, 32));
    return icon;
}

} // namespace briefwart::ui
