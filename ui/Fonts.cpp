/*
 * Builds fonts from a preferred family, one substitute and a height in pixels, all through make().
 */
#include "ui/Fonts.h"

#include <QStringList>

namespace briefwart::ui {

namespace {
QFont make(const QString& family, const QStringList& fallbacks, int pixelHeight)
{
    QFont f(family);
    // The order counts: the substitute serves only where the preferred family is missing.
    f.setFamilies(QStringList{family} + fallbacks);
    // Pixels, unlike points, do not scale with the screen's DPI.
    f.setPixelSize(pixelHeight);
    return f;
}
} // namespace

QFont verdana(int pixelHeight)
{
    return make(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")}, pixelHeight);
}

QFont arialBold(int pixelHeight)
{
    QFont f = make(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}, pixelHeight);
    f.setBold(true);
    return f;
}

QFont msSansSerif(int pixelHeight)
{
    return make(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans")}, pixelHeight);
}

} // namespace briefwart::ui
