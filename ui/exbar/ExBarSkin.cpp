// The program's skin picture, drawn once from a few colours so that it needs no binary asset: seven
// colour swatches down the left edge and two rows of header pieces (normal and special), separated by
// #FF00FF lines.
#include "ui/exbar/ExBarDraw.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int SkinWidth = 268;
constexpr int SkinHeight = 49;
const QColor Separator(0xFF, 0x00, 0xFF);
const QColor Background(0x7A, 0xA0, 0xE6);

struct RowLook
{
    QColor bandLeft;
    QColor bandRight;
    QColor disc;    // fill of the button's disc
    QColor ring;    // its outline
    QColor chevron; // chevrons of the plain button
    QColor chevronHot;
};

void drawChevrons(QImage& image, int left, int top, bool down, const QColor& color)
{
    // The button's chevrons are the arrow glyphs, centred on the disc.
    DrawArrowGlyph(image, left + 8, top + 7, down ? ArrowDownGlyph() : ArrowUpGlyph(), color);
}

void drawRow(QImage& image, int top, const RowLook& look)
{
    constexpr int h = 23;
    {
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        // Left cap and middle: one gradient from left to right over both.
        p.fillRect(QRect(7, top, 5, h), look.bandLeft);
        QLinearGradient middle(13, 0, 163, 0);
        middle.setColorAt(0.0, look.bandLeft);
        middle.setColorAt(1.0, look.bandRight);
        p.fillRect(QRect(13, top, 150, h), middle);

        const int buttons[4] = {164, 190, 216, 242};
        for (int i = 0; i < 4; ++i) {
            const int bx = buttons[i];
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(bx, top, 25, h), look.bandRight);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(look.ring, 1.0));
            p.setBrush(look.disc);
            p.drawEllipse(QRectF(bx + 3.5, top + 2.5, 17.0, 17.0));
            p.setPen(Qt::NoPen);
        }
    }
    drawChevrons(image, 164, top, false, look.chevron);
    drawChevrons(image, 190, top, false, look.chevronHot);
    drawChevrons(image, 216, top, true, look.chevron);
    drawChevrons(image, 242, top, true, look.chevronHot);

    // Rounded top corners: the outermost corner pixels show the pane's background.
    const int capLeft = 7;
    image.setPixelColor(capLeft, top, Background);
    image.setPixelColor(capLeft + 1, top, Background);
    image.setPixelColor(capLeft, top + 1, Background);
    for (int bx : {164, 190, 216, 242}) {
        const int right = bx + 24;
        image.setPixelColor(right, top, Background);
        image.setPixelColor(right - 1, top, Background);
        image.setPixelColor(right, top + 1, Background);
    }
}

QImage makeSkin()
{
    QImage image(SkinWidth, SkinHeight, QImage::Format_RGB32);
    image.fill(Separator);

    const QColor swatches[7] = {
        Background,               // pane background
        QColor(0xED, 0xF2, 0xFF), // group body
        QColor(0xFF, 0xFF, 0xFF), // body frame
        QColor(0x21, 0x5D, 0xC6), // header and item text
        QColor(0x42, 0x8E, 0xFF), // the same, hot
        QColor(0xFF, 0xFF, 0xFF), // special header text
        QColor(0x42, 0x8E, 0xFF), // the same, hot
    };
    {
        QPainter p(&image);
        for (int i = 0; i < 7; ++i)
            p.fillRect(QRect(1, 1 + 6 * i, 5, 5), swatches[i]);
    }

    drawRow(image, 1,
            RowLook{QColor(0xFF, 0xFF, 0xFF), QColor(0xD2, 0xDC, 0xF9), QColor(0xFF, 0xFF, 0xFF),
                    QColor(0xB4, 0xC4, 0xEE), QColor(0x21, 0x5D, 0xC6), QColor(0x42, 0x8E, 0xFF)});
    drawRow(image, 25,
            RowLook{QColor(0x00, 0x49, 0xB5), QColor(0x25, 0x5B, 0xCB), QColor(0x2C, 0x63, 0xD0),
                    QColor(0x5C, 0x86, 0xDA), QColor(0xFF, 0xFF, 0xFF), QColor(0x8C, 0xB4, 0xFF)});
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

const QImage& ExBarProgramSkin()
{
    static const QImage skin = makeSkin();
    return skin;
}
