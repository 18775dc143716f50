// Drawing primitives of the task pane: the double-buffered paint surface, the arrow glyphs, the
// header bands, text fitting and the tint that fades a sliding group body.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;

// The classic system colours the pane falls back to without a skin. They are fixed values (the
// "Windows Standard" scheme with the grey #D4D0C8 button face), not the desktop theme's, so the pane
// renders the same everywhere.
namespace exbar_syscolor {
inline const QColor BtnFace{0xD4, 0xD0, 0xC8};
inline const QColor Window{0xFF, 0xFF, 0xFF};
inline const QColor CaptionText{0xFF, 0xFF, 0xFF};
inline const QColor BtnText{0x00, 0x00, 0x00};
inline const QColor ActiveCaption{0x0A, 0x24, 0x6A};
} // namespace exbar_syscolor

// A rectangle with exclusive right and bottom edges, as the pane's hit areas use them.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(int x, int y) const noexcept { return Left <= x && x < Right && Top <= y && y < Bottom; }
    QRect ToQRect() const noexcept { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const TRect&) const = default;
};

inline QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The two 8 x 8 arrow glyphs as 8-bit images; palette index 0 marks a glyph pixel.
const QImage& ArrowUpGlyph();
const QImage& ArrowDownGlyph();

// The font the pane draws all text in, before style changes: the classic 8-point dialog face.
QFont ExBarDefaultFont();

// The program's own 268 x 49 skin picture (24 bits per pixel).
const QImage& ExBarProgramSkin();

// The base font in its sixteen styles with their metrics, made on first use and kept.
class TExFontCache
{
public:
    explicit TExFontCache(const QFont& base)
        : m_base(base)
    {
    }
    const QFont& Font(TFontStyles style);
    const QFontMetrics& Metrics(TFontStyles style);

private:
    QFont m_base;
    std::array<std::unique_ptr<QFont>, 16> m_fonts;
    std::array<std::unique_ptr<QFontMetrics>, 16> m_metrics;
};

// Drawing state on a 24-bit buffer: a painter (absent when only measuring), the font with its style and
// colour, the brush colour and the clip box.
class TExCanvas
{
public:
    TExCanvas(QImage& bitmap, const QFont& baseFont, bool draw);
    TExCanvas(QImage& bitmap, TExFontCache& fonts, bool draw);
    ~TExCanvas();
    TExCanvas(const TExCanvas&) = delete;
    TExCanvas& operator=(const TExCanvas&) = delete;

    QImage& Bitmap() noexcept { return m_bitmap; }
    QPainter* Painter() noexcept { return m_painter.get(); }

    void SetFontStyle(TFontStyles style);
    TFontStyles FontStyle() const noexcept { return m_style; }
    void SetFontColor(const QColor& color) { m_fontColor = color; }
    const QFontMetrics& Metrics() const { return *m_currentMetrics; }
    // Height of "A" in the current font: the line height of the pane.
    int TextHeight() const { return Metrics().height(); }
    int TextWidth(const QString& text) const { return Metrics().horizontalAdvance(text); }
    // Draws text with its top-left corner at (x, y) in the font colour; nothing when only measuring.
    void TextOut(int x, int y, const QString& text);

    QColor BrushColor;
    void SetClip(const QRect& clip);
    void ClearClip();
    QRect ClipBox() const noexcept { return m_clip; }

private:
    QImage& m_bitmap;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<TExFontCache> m_ownFonts;
    TExFontCache& m_fonts;
    const QFontMetrics* m_currentMetrics = nullptr;
    TFontStyles m_style = 0;
    QColor m_fontColor{Qt::black};
    QRect m_clip;
};

// Paints the glyph pixels of glyph into dest in color, top-left corner at (x, y), clipped to dest.
void DrawArrowGlyph(QImage& dest, int x, int y, const QImage& glyph, const QColor& color);

// Mixes rect of a 24-bit bitmap towards color by factor (0: unchanged, 1: plain color), limited to
// clipBox; channel values round to the nearest integer, halves to the even neighbour.
void TintRect(QImage& bitmap, const QRect& rect, double factor, const QColor& color, const QRect& clipBox);
void TintRect(QImage& bitmap, const QRect& rect, double factor, const QColor& color);

// Takes the next line from rest so that it is narrower than maxWidth; a single word that is too wide
// is cut and ends in "...", and the rest of that word is dropped.
QString WrapLine(const QFontMetrics& metrics, QString& rest, int maxWidth);
// Shortens text and appends "..." until it is at most maxWidth wide.
QString EllipsizeText(const QFontMetrics& metrics, const QString& text, int maxWidth);

// Header bands; (x, y) is the top-left corner of the 32-pixel header slot, the band covers its rows 9 to 31.
void DrawPlainHeader(TExCanvas& canvas, int x, int y, int width, bool special, bool arrowDown,
                     const QColor& textColor);
void DrawSkinnedHeader(TExCanvas& canvas, const QImage& skin, int x, int y, int width, bool special,
                       bool arrowDown, bool hot);

// A windowed surface that shows an off-screen 24-bit buffer in one block copy. The buffer is rendered
// lazily through OnPaintBuffer when it is dirty; the background is never erased.
class TFlickerFreePaintBox : public QWidget
{
    Q_OBJECT

public:
    explicit TFlickerFreePaintBox(QWidget* owner);

    std::function<void(TFlickerFreePaintBox* sender, QImage& bitmap)> OnPaintBuffer;
    std::function<void(QMouseEvent* event)> OnMouseMove;
    std::function<void(QMouseEvent* event)> OnMouseUp;
    std::function<void()> OnMouseLeave;

    QImage Buffer;
    bool Painting = false;
    bool Dirty = true;
    // The surface's colour: the buffer's fill before each rendering.
    QColor Color{Qt::white};

    // Remakes the buffer at the surface's current size and marks it dirty; nothing is drawn.
    void Resize();
    // Renders the buffer and shows it.
    void Repaint();
    // Shows the buffer, rendering it first when it is dirty.
    void Paint();

    // 0: the default arrow; 1: the hand shown over clickable objects.
    void SetCursorNumber(int number);
    int CursorNumber() const noexcept { return m_cursorNumber; }
    int RenderCount() const noexcept { return m_renderCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_cursorNumber = 0;
    int m_renderCount = 0;
};
