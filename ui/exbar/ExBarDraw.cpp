/*
 * Draws the task pane's graphics into an off-screen QImage and shows that image in a widget. Text
 * goes through TExCanvas, which takes fonts and metrics from a TExFontCache and holds a painter
 * just when drawing is wanted, so layout code can measure with the same object. Arrow glyphs and
 * tints write pixels straight into the bitmap and so bypass the painter's clip; the header bands
 * combine painter calls with glyph and skin images. TFlickerFreePaintBox owns the buffer: Dirty
 * marks its content as stale, OnPaintBuffer refills it, and paintEvent copies the exposed part to
 * the screen.
 */
#include "ui/exbar/ExBarDraw.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

// A glyph asset as 8 bits per pixel with black at palette index 0, whatever depth the file has.
QImage loadGlyph(const QString& path)
{
    // Thresholding against a two-entry palette leaves one byte per pixel, 0 for the arrow and 1
    // for the background, which is what DrawArrowGlyph tests. An image that fails to load stays
    // null with zero height, so nothing is drawn from it.
    return QImage(path)
        .convertToFormat(QImage::Format_RGB32)
        .convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, Qt::ThresholdDither);
}

// Skin rows and piece columns (right edges exclusive).
constexpr int NormalRowTop = 1;
// The normal band covers rows 1 to 23, so one unused row separates it from this one.
constexpr int SpecialRowTop = 25;
constexpr int PieceHeight = 23;
constexpr int LeftCapX = 7, LeftCapW = 5;
// The pieces are also one column apart: the left cap ends before 12, the middle runs from 13 up to
// 163, and the first button starts at 164.
constexpr int MiddleX = 13, MiddleW = 150;
constexpr int ButtonW = 25;
constexpr int ButtonUpX = 164, ButtonUpHotX = 190, ButtonDownX = 216, ButtonDownHotX = 242;

} // namespace

const QImage& ArrowUpGlyph()
{
    static const QImage glyph = loadGlyph(QStringLiteral(":/exbar/AR_UP.bmp"));
    return glyph;
}

const QImage& ArrowDownGlyph()
{
    static const QImage glyph = loadGlyph(QStringLiteral(":/exbar/AR_DN.bmp"));
    return glyph;
}

const QImage& ExBarProgramSkin()
{
    // Converted once to the three-byte format the paint buffer uses; an alpha channel in the file
    // is dropped.
    static const QImage skin =
        QImage(QStringLiteral(":/exbar/skin.png")).convertToFormat(QImage::Format_RGB888);
    return skin;
}

QFont ExBarDefaultFont()
{
    // The classic dialog face is 8 points at 96 dpi, 11 pixels; fontconfig maps the name to DejaVu Sans
    // where it is missing. A pixel size keeps the layout independent of the screen's dpi.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::PreferDefault);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// --- TExCanvas ---

const QFont& TExFontCache::Font(TFontStyles style)
{
    // Masking keeps the index within 0 to 15, one slot for each combination of the four style
    // bits. Slots are filled on first use and then kept, so returned references stay valid as long
    // as the cache does.
    style &= 15;
    if (!m_fonts[style]) {
        auto font = std::make_unique<QFont>(m_base);
        font->setBold(style & fsBold);
        font->setItalic(style & fsItalic);
        font->setUnderline(style & fsUnderline);
        font->setStrikeOut(style & fsStrikeOut);
        m_fonts[style] = std::move(font);
    }
    return *m_fonts[style];
}

const QFontMetrics& TExFontCache::Metrics(TFontStyles style)
{
    style &= 15;
    if (!m_metrics[style])
        m_metrics[style] = std::make_unique<QFontMetrics>(Font(style));
    return *m_metrics[style];
}

// This form makes a private font cache. m_fonts is a reference to *m_ownFonts, so m_ownFonts has
// to be initialised before it.
TExCanvas::TExCanvas(QImage& bitmap, const QFont& baseFont, bool draw)
    : m_bitmap(bitmap)
    , m_ownFonts(std::make_unique<TExFontCache>(baseFont))
    , m_fonts(*m_ownFonts)
    , m_clip(bitmap.rect())
{
    m_currentMetrics = &m_fonts.Metrics(0);
    // Without a painter the canvas only measures: metrics still work, and TextOut returns without
    // drawing.
    if (draw && !bitmap.isNull()) {
        m_painter = std::make_unique<QPainter>(&m_bitmap);
        m_painter->setFont(m_fonts.Font(0));
    }
}

// This form borrows a shared cache, which has to outlive the canvas because the metrics pointer
// refers into it.
TExCanvas::TExCanvas(QImage& bitmap, TExFontCache& fonts, bool draw)
    : m_bitmap(bitmap)
    , m_fonts(fonts)
    , m_clip(bitmap.rect())
{
    m_currentMetrics = &m_fonts.Metrics(0);
    if (draw && !bitmap.isNull()) {
        m_painter = std::make_unique<QPainter>(&m_bitmap);
        m_painter->setFont(m_fonts.Font(0));
    }
}

TExCanvas::~TExCanvas() = default;

void TExCanvas::SetFontStyle(TFontStyles style)
{
    m_style = style & 15;
    // Metrics change even when there is no painter, so a measuring pass wraps text just as the
    // drawing pass does.
    m_currentMetrics = &m_fonts.Metrics(m_style);
    if (m_painter)
        m_painter->setFont(m_fonts.Font(m_style));
}

void TExCanvas::TextOut(int x, int y, const QString& text)
{
    if (!m_painter || text.isEmpty())
        return;
    m_painter->setPen(m_fontColor);
    // Callers give the top of the text, but drawText expects the baseline: with y = 10 and an
    // ascent of 9 the baseline is at 19.
    m_painter->drawText(x, y + Metrics().ascent(), text);
}

void TExCanvas::SetClip(const QRect& clip)
{
    // The new clip replaces the previous one instead of narrowing it. The stored copy is cut to
    // the bitmap because the direct pixel code relies on it for its bounds.
    m_clip = clip.intersected(m_bitmap.rect());
    if (m_painter)
        m_painter->setClipRect(clip);
}

void TExCanvas::ClearClip()
{
    m_clip = m_bitmap.rect();
    if (m_painter)
        m_painter->setClipping(false);
}

// --- pixel routines ---

void DrawArrowGlyph(QImage& dest, int x, int y, const QImage& glyph, const QColor& color)
{
    if (y >= dest.height() || x >= dest.width())
        return;
    // Limits the loops at the bottom and right edges: a glyph 8 wide placed 3 pixels before the
    // right edge gets 3 columns. Negative positions are handled inside the loops, by skipping rows
    // and columns until the destination is reached.
    const int rows = std::min(glyph.height(), dest.height() - y);
    const int cols = std::min(glyph.width(), dest.width() - x);
    const bool rgb888 = dest.format() == QImage::Format_RGB888;
    for (int r = 0; r < rows; ++r) {
        if (y + r < 0)
            continue;
        const uchar* src = glyph.constScanLine(r);
        uchar* line = rgb888 ? dest.scanLine(y + r) : nullptr;
        for (int c = 0; c < cols; ++c) {
            // A non-zero index is background and leaves the destination pixel as it was.
            if (x + c < 0 || src[c] != 0)
                continue;
            if (line) {
                uchar* p = line + 3 * (x + c);
                p[0] = static_cast<uchar>(color.red());
                p[1] = static_cast<uchar>(color.green());
                p[2] = static_cast<uchar>(color.blue());
            } else {
                // Slower path for other formats, where the position of the colour bytes in a row
                // is not assumed.
                dest.setPixelColor(x + c, y + r, color);
            }
        }
    }
}

void TintRect(QImage& bitmap, const QRect& rect, double factor, const QColor& color, const QRect& clipBox)
{
    // Pixels are written without a painter, so the clip and the bitmap bounds have to be applied
    // here. A factor of 1 or more fills with the colour, 0 or less changes nothing, and values
    // between blend towards it.
    const QRect area = rect.intersected(clipBox).intersected(bitmap.rect());
    if (factor >= 1.0) {
        // Filled row by row: the caller usually holds a painter on the bitmap already.
        if (bitmap.format() != QImage::Format_RGB888)
            bitmap.convertTo(QImage::Format_RGB888);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uchar* p = bitmap.scanLine(y) + 3 * area.left();
            for (int x = area.left(); x <= area.right(); ++x, p += 3) {
                p[0] = static_cast<uchar>(color.red());
                p[1] = static_cast<uchar>(color.green());
                p[2] = static_cast<uchar>(color.blue());
            }
        }
        return;
    }
    if (factor <= 0.0)
        return;
    // The conversion happens in place and before the empty check, so the bitmap may change format
    // even when no pixel is tinted.
    if (bitmap.format() != QImage::Format_RGB888)
        bitmap.convertTo(QImage::Format_RGB888);
    if (area.isEmpty())
        return;

    // One table per channel: every pixel then costs three look-ups. std::nearbyint rounds halves to the
    // even neighbour in the default rounding mode.
    uchar table[3][256];
    // Example: with factor 0.25 and a target of 100, a channel value of 200 becomes 0.75 * 200 +
    // 0.25 * 100 = 175.
    const int target[3] = {color.red(), color.green(), color.blue()};
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 0; v < 256; ++v)
            table[ch][v] = static_cast<uchar>(std::nearbyint((1.0 - factor) * v + factor * target[ch]));

    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar* p = bitmap.scanLine(y) + 3 * area.left();
        for (int x = area.left(); x <= area.right(); ++x, p += 3) {
            p[0] = table[0][p[0]];
            p[1] = table[1][p[1]];
            p[2] = table[2][p[2]];
        }
    }
}

void TintRect(QImage& bitmap, const QRect& rect, double factor, const QColor& color)
{
    TintRect(bitmap, rect, factor, color, bitmap.rect());
}

// --- text fitting ---

QString WrapLine(const QFontMetrics& metrics, QString& rest, int maxWidth)
{
    static const QString ellipsis = QStringLiteral("...");
    QString line;
    while (!rest.isEmpty()) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        // A word keeps its trailing space, which therefore counts towards the width and may end
        // the returned line.
        const qsizetype take = space < 0 ? rest.size() : space + 1;
        QString word = rest.left(take);
        if (metrics.horizontalAdvance(line + word) < maxWidth) {
            rest.remove(0, take);
            line += word;
            continue;
        }
        // A word too wide for a line of its own is taken from rest whole and shortened, so its
        // tail is lost. Each call on a non-empty rest thus consumes something, and a loop that
        // runs until rest is empty ends. Shortening stops below two characters, so in a very
        // narrow space the result can still exceed maxWidth.
        if (line.isEmpty()) {
            rest.remove(0, take);
            do
                word.chop(1);
            while (!(metrics.horizontalAdvance(word + ellipsis) < maxWidth || word.size() < 2));
            return word + ellipsis;
        }
        // The word stays in rest and starts the next line.
        break;
    }
    return line;
}

QString EllipsizeText(const QFontMetrics& metrics, const QString& text, int maxWidth)
{
    static const QString ellipsis = QStringLiteral("...");
    // A text exactly maxWidth wide is kept here, whereas WrapLine requires it to be narrower.
    if (metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    QString line = text;
    do
        line.chop(1);
    while (!(metrics.horizontalAdvance(line + ellipsis) <= maxWidth || line.size() < 2));
    return line + ellipsis;
}

// --- header bands ---

void DrawPlainHeader(TExCanvas& canvas, int x, int y, int width, bool special, bool arrowDown,
                     const QColor& textColor)
{
    // The band starts 9 pixels below y, and its edges are 23 apart, the same height as a skin
    // piece, so both header styles take up equal space.
    canvas.BrushColor = special ? exbar_syscolor::ActiveCaption : exbar_syscolor::BtnFace;
    if (QPainter* painter = canvas.Painter())
        painter->fillRect(RectLTRB(x, y + 9, x + width, y + 32), canvas.BrushColor);
    canvas.BrushColor = textColor;
    // The glyph's left edge is taken from the width alone: groups always stand at x = 12, which puts it
    // 24 pixels left of the band's right end.
    const QRect glyphArea(width - 12, y + 16, 8, 8);
    // The glyph goes straight into the bitmap, where the painter's clip has no effect. This test
    // skips it when it lies wholly outside the clip; a partly covered glyph is drawn in full.
    if (glyphArea.intersects(canvas.ClipBox()))
        DrawArrowGlyph(canvas.Bitmap(), width - 12, y + 16, arrowDown ? ArrowDownGlyph() : ArrowUpGlyph(),
                       canvas.BrushColor);
}

void DrawSkinnedHeader(TExCanvas& canvas, const QImage& skin, int x, int y, int width, bool special,
                       bool arrowDown, bool hot)
{
    QPainter* painter = canvas.Painter();
    if (!painter)
        return;
    // Stretching repeats or drops whole pixels and never blends them.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int top = special ? SpecialRowTop : NormalRowTop;
    // The 5-pixel cap, the stretched middle and the 25-pixel button add up to the width: at 218
    // the middle is 188 wide and the button starts at x + 193. At 30 or less there is no room for
    // a middle and it is left out.
    painter->drawImage(QPoint(x, y + 9), skin, QRect(LeftCapX, top, LeftCapW, PieceHeight));
    if (width - 30 > 0)
        painter->drawImage(QRect(x + 5, y + 9, width - 30, PieceHeight), skin,
                           QRect(MiddleX, top, MiddleW, PieceHeight));
    const int buttonX = arrowDown ? (hot ? ButtonDownHotX : ButtonDownX) : (hot ? ButtonUpHotX : ButtonUpX);
    painter->drawImage(QPoint(x + width - 25, y + 9), skin, QRect(buttonX, top, ButtonW, PieceHeight));
}

// --- TFlickerFreePaintBox ---

TFlickerFreePaintBox::TFlickerFreePaintBox(QWidget* owner)
    : QWidget(owner)
{
    setFocusPolicy(Qt::NoFocus);
    // The buffer covers every pixel: Qt must neither erase nor fill the background before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    Buffer = QImage(std::max(0, width()), std::max(0, height()), QImage::Format_RGB888);
    Dirty = true;
    Painting = false;
}

void TFlickerFreePaintBox::Resize()
{
    // The buffer must not be replaced while paintEvent is copying from it.
    if (Painting)
        return;
    Buffer = QImage(std::max(0, width()), std::max(0, height()), QImage::Format_RGB888);
    // A newly allocated QImage has undefined content, so it has to be rendered before it is shown.
    Dirty = true;
}

// Renders at once, even if the buffer is current, and then schedules the copy to the screen.
void TFlickerFreePaintBox::Repaint()
{
    ++m_renderCount;
    Buffer.fill(Color);
    if (OnPaintBuffer)
        OnPaintBuffer(this, Buffer);
    // Cleared before Paint(), which would otherwise call Repaint() again without end.
    Dirty = false;
    Paint();
}

void TFlickerFreePaintBox::Paint()
{
    // A stale buffer is rendered first, and Repaint() comes back here with Dirty cleared to
    // schedule the update.
    if (Dirty) {
        Repaint();
        return;
    }
    update();
}

void TFlickerFreePaintBox::SetCursorNumber(int number)
{
    if (number == m_cursorNumber)
        return;
    m_cursorNumber = number;
    // Number 1 selects the hand; other numbers drop the widget's own cursor, so the parent's shows
    // through.
    if (number == 1)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TFlickerFreePaintBox::paintEvent(QPaintEvent* event)
{
    if (Dirty) {
        // Render without scheduling another paint: this event shows the result.
        ++m_renderCount;
        Buffer.fill(Color);
        if (OnPaintBuffer)
            OnPaintBuffer(this, Buffer);
        // Dirty stays set during the callback, so OnPaintBuffer must not call Paint() from here:
        // that would start another render inside this one.
        Dirty = false;
    }
    Painting = true;
    QPainter painter(this);
    const QRect area = event->rect();
    // Buffer and widget share coordinates, so the exposed rectangle serves as both source and
    // target.
    painter.drawImage(area.topLeft(), Buffer, area);
    Painting = false;
}

void TFlickerFreePaintBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only marks the new buffer as stale; the rendering waits for the next paint event or Paint()
    // call.
    Resize();
}

void TFlickerFreePaintBox::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void TFlickerFreePaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(event);
}

void TFlickerFreePaintBox::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave();
}
