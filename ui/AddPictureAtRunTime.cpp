#include "ui/Assets.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: nothing references their object file, so the linker would
// drop it unless the initialiser is called by name. Q_INIT_RESOURCE must stand outside any namespace.
static void initAssetResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    (void)done;
}

namespace briefwart::ui {

QPixmap addButtonPicture()
{
    initAssetResources();
    QSvgRenderer renderer(QStringLiteral(":/briefwart/add.svg"));
    QPixmap pixmap(kAddPictureWidth, kAddPictureHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    return pixmap;
}

} // namespace briefwart::ui
