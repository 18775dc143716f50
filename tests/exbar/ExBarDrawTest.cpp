// The drawing primitives on real 24-bit buffers: glyphs, tint, text fitting, header bands, the paint
// surface and the program's skin.
#include "ui/exbar/ExBarDraw.h"

#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Runs the drawing primitives on small in-memory RGB888 images and compares the result pixel by
// pixel with expectations built from literal colours, rectangles and character patterns. Most
// images are larger than the area under test, so a write outside the target shows up as a wrong
// margin pixel. The text tests measure their limits with the font they then pass on, so they hold
// for whatever metrics that font has. The paint surface tests instead count renders and watch the
// dirty flag, to pin down when the buffer is redrawn and when it is just copied.
QImage blank(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// The expected shape is spelled out here rather than read from the glyph images, so a damaged
// glyph cannot confirm itself. '#' is a painted pixel and '.' leaves the destination alone. Rows 4
// to 7 repeat rows 0 to 3.
const char* const UpRows[8] = {"....#...", "...###..", "..##.##.", ".##...##",
                               "....#...", "...###..", "..##.##.", ".##...##"};
// The same four rows as in UpRows in reverse order: row 0 here is row 3 there.
const char* const DownRows[8] = {".##...##", "..##.##.", "...###..", "....#...",
                                 ".##...##", "..##.##.", "...###..", "....#..."};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row and reads its columns
// with QFETCH.
class ExBarDrawTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void glyphs_data();
    void glyphs();
    void glyphClippedAtRightEdge();
    void glyphOutsideDrawsNothing();
    void tint_data();
    void tint();
    void tintStaysInsideClipBox();
    void wrapLine_data();
    void wrapLine();
    void wrapLineOverlongWord();
    void wrapLineAlwaysEnds();
    void ellipsize();
    void plainHeader_data();
    void plainHeader();
    void skinnedHeaderCopiesPieces_data();
    void skinnedHeaderCopiesPieces();
    void skinnedHeaderStretchesWithoutBlending();
    void programSkin();
    void surfaceRendersLazilyOnce();
    void surfaceRendersBeforeFirstShow();
    void surfaceDoesNotEraseBackground();
    void surfaceHandCursor();
};

void ExBarDrawTest::glyphs_data()
{
    QTest::addColumn<bool>("down");
    QTest::newRow("AR_UP") << false;
    QTest::newRow("AR_DN") << true;
}

void ExBarDrawTest::glyphs()
{
    QFETCH(bool, down);
    const QImage& glyph = down ? ArrowDownGlyph() : ArrowUpGlyph();
    QCOMPARE(glyph.size(), QSize(8, 8));
    QCOMPARE(glyph.format(), QImage::Format_Indexed8);
    // At (5, 6) the 8x8 glyph covers x 5 to 12 and y 6 to 13, which leaves white margin on all
    // four sides where a misplaced or oversized copy would be noticed.
    QImage dest = blank(20, 20, Qt::white);
    DrawArrowGlyph(dest, 5, 6, glyph, QColor(0x12, 0x34, 0x56));
    const char* const* rows = down ? DownRows : UpRows;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The range checks must come first: they keep y - 6 and x - 5 within 0 to 7 before the
            // pattern is indexed. For the up arrow, pixel (9, 6) reads row 0, column 4, which is
            // '#'.
            const bool inGlyph = x >= 5 && x < 13 && y >= 6 && y < 14 && rows[y - 6][x - 5] == '#';
            QCOMPARE(dest.pixelColor(x, y), inGlyph ? QColor(0x12, 0x34, 0x56) : QColor(Qt::white));
        }
}

void ExBarDrawTest::glyphClippedAtRightEdge()
{
    // Three pixels from the right edge: only the first three columns land, nothing wraps into the next row.
    QImage dest = blank(10, 12, Qt::white);
    // Glyph columns 0 to 2 land on x 7 to 9. In the first row that is ".##", so x 8 and 9 turn
    // black at y 2. Pixels carried past the edge would appear at the left of a row, where the
    // expectation is white.
    DrawArrowGlyph(dest, 7, 2, ArrowDownGlyph(), Qt::black);
    int painted = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool expected = x >= 7 && y >= 2 && y < 10 && DownRows[y - 2][x - 7] == '#';
            QCOMPARE(dest.pixelColor(x, y) == QColor(Qt::black), expected);
            // Counts the expected pixels; since the comparison above has passed, it equals the
            // number really painted. The first three columns of the down pattern hold 2 + 1 + 0 +
            // 0 pixels, twice, which makes 6.
            painted += expected;
        }
    // Without this the loop could pass on a pattern that has no pixel in the visible columns, and
    // the clipping would go untested.
    QVERIFY(painted > 0);
    // Bottom edge as well: two rows left.
    QImage low = blank(12, 10, Qt::white);
    // Placed at y 8 in an image 10 high, glyph rows 0 and 1 fall on the last two lines and rows 2
    // to 7 are cut. Row 0 has its one pixel in column 4, so it appears at x 5.
    DrawArrowGlyph(low, 1, 8, ArrowUpGlyph(), Qt::black);
    for (int x = 0; x < 12; ++x) {
        QCOMPARE(low.pixelColor(x, 8) == QColor(Qt::black), x >= 1 && x < 9 && UpRows[0][x - 1] == '#');
        QCOMPARE(low.pixelColor(x, 9) == QColor(Qt::black), x >= 1 && x < 9 && UpRows[1][x - 1] == '#');
    }
}

void ExBarDrawTest::glyphOutsideDrawsNothing()
{
    const QImage before = blank(8, 8, Qt::white);
    // The four positions touch the image without overlapping it. At x = 8 the glyph starts one
    // column past the last one, at x = -8 it ends at column -1. An off-by-one in the clipping
    // would therefore leave a mark at one of the edges.
    for (const QPoint& at : {QPoint(8, 0), QPoint(0, 8), QPoint(-8, 0), QPoint(0, -8)}) {
        QImage dest = before;
        DrawArrowGlyph(dest, at.x(), at.y(), ArrowUpGlyph(), Qt::black);
        QCOMPARE(dest, before);
    }
}

// A tinted channel is (1 - factor) * pixel + factor * brush, rounded to the nearest integer with
// halves going to the even one. In the second row the blue value 5 gives 2.5 and so 2, where
// rounding halves up would give 3.
void ExBarDrawTest::tint_data()
{
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QColor>("expected");
    // 127.5 rounds to the even 128.
    QTest::newRow("half to even up") << QColor(255, 255, 255) << QColor(0, 0, 0) << 0.5
                                     << QColor(128, 128, 128);
    // 0.5 * 1 + 0.5 * 0 = 0.5 rounds to the even 0; 0.5 * 3 = 1.5 rounds to 2.
    QTest::newRow("half to even down") << QColor(1, 3, 5) << QColor(0, 0, 0) << 0.5 << QColor(0, 2, 2);
    // Red is 0.75 * 200 + 0.25 * 0 = 150, green stays at 100 and blue is 0.75 * 0 + 0.25 * 200 =
    // 50. With pixel and brush running in opposite directions, swapped channels give a different
    // colour.
    QTest::newRow("channels kept apart")
        << QColor(200, 100, 0) << QColor(0, 100, 200) << 0.25 << QColor(150, 100, 50);
    QTest::newRow("factor 1 fills") << QColor(1, 2, 3) << QColor(9, 8, 7) << 1.0 << QColor(9, 8, 7);
    // The factor is limited before blending. Taken literally, 1.5 would give -0.5 * 1 + 1.5 * 9 =
    // 13 for red instead of the brush's 9.
    QTest::newRow("above 1 fills") << QColor(1, 2, 3) << QColor(9, 8, 7) << 1.5 << QColor(9, 8, 7);
    QTest::newRow("factor 0 unchanged") << QColor(1, 2, 3) << QColor(9, 8, 7) << 0.0 << QColor(1, 2, 3);
    // The lower limit works likewise: a literal -0.5 would give 1.5 * 1 - 0.5 * 9 = -3 for red,
    // which is no valid channel value.
    QTest::newRow("negative unchanged") << QColor(1, 2, 3) << QColor(9, 8, 7) << -0.5 << QColor(1, 2, 3);
}

void ExBarDrawTest::tint()
{
    QFETCH(QColor, pixel);
    QFETCH(QColor, brush);
    QFETCH(double, factor);
    QFETCH(QColor, expected);
    QImage image = blank(6, 5, Qt::red);
    // Covers x 1 to 3 and y 1 to 2. QRect's right() and bottom() are the last pixels inside, hence
    // the <= in the loops that prepare the area.
    const QRect rect(1, 1, 3, 2);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixelColor(x, y, pixel);
    TintRect(image, rect, factor, brush);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(image.pixelColor(x, y), rect.contains(x, y) ? expected : QColor(Qt::red));
}

void ExBarDrawTest::tintStaysInsideClipBox()
{
    // One factor blends and the other fills completely; both have to respect the clip box. At 0.5,
    // white becomes 128 grey, which still counts as not white in the comparison below.
    for (double factor : {0.5, 1.0}) {
        QImage image = blank(10, 10, Qt::white);
        // The rectangle reaches from -5 to 24 and so past the image on all sides, while the clip
        // box leaves x 2 to 5 and y 3 to 4. Just those eight pixels may change.
        TintRect(image, QRect(-5, -5, 30, 30), factor, Qt::black, QRect(2, 3, 4, 2));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(image.pixelColor(x, y) == QColor(Qt::white), !QRect(2, 3, 4, 2).contains(x, y));
    }
}

void ExBarDrawTest::wrapLine_data()
{
    const QFontMetrics fm(ExBarDefaultFont());
    // The trailing space is part of the measured width because WrapLine leaves it on the line it
    // returns and counts it against the limit.
    const int narrow = fm.horizontalAdvance(QStringLiteral("Hier sehen "));
    const int wide = fm.horizontalAdvance(QStringLiteral("Hier sehen Sie"));
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rest");
    QTest::newRow("keeps the space") << "Hier sehen Sie" << narrow + 1 << "Hier sehen "
                                     << "Sie";
    // The whole text is exactly as wide as this limit and so does not fit; the break falls back to
    // the last space. Together with the first row this covers both ends of the range of limits
    // that give the same break.
    QTest::newRow("upper bound") << "Hier sehen Sie" << wide << "Hier sehen "
                                 << "Sie";
    // The test is strict: a line exactly as wide as the limit does not fit.
    QTest::newRow("strictly narrower") << "Hier sehen Sie" << narrow << "Hier "
                                       << "sehen Sie";
    QTest::newRow("all fits") << "Hier sehen Sie" << wide + 1 << "Hier sehen Sie"
                              << "";
    // An empty text yields an empty line and an empty rest, so a caller that loops until the rest
    // is empty stops here too.
    QTest::newRow("empty") << "" << 100 << ""
                           << "";
}

void ExBarDrawTest::wrapLine()
{
    QFETCH(QString, text);
    QFETCH(int, maxWidth);
    QFETCH(QString, line);
    QFETCH(QString, rest);
    // WrapLine works on its argument in place: it returns the line and takes the consumed text off
    // the string passed in, which is why a modifiable copy is needed.
    QString remaining = text;
    QCOMPARE(WrapLine(QFontMetrics(ExBarDefaultFont()), remaining, maxWidth), line);
    QCOMPARE(remaining, rest);
}

void ExBarDrawTest::wrapLineOverlongWord()
{
    const QFontMetrics fm(ExBarDefaultFont());
    QString rest = QStringLiteral("Zeitsynchronisierung ist da");
    // The limit has room for the first seven letters less a hair, but the three dots must fit as
    // well, so the cut has to come earlier in the word.
    const int maxWidth = fm.horizontalAdvance(QStringLiteral("Zeitsyn"));
    const QString line = WrapLine(fm, rest, maxWidth);
    QVERIFY2(line.endsWith(QStringLiteral("...")), qPrintable(line));
    // Taking off the three dots must leave an unaltered beginning of the word.
    QVERIFY(QStringLiteral("Zeitsynchronisierung").startsWith(line.chopped(3)));
    QVERIFY(fm.horizontalAdvance(line) < maxWidth);
    // The longest cut that fits: one more character would not.
    const QString longer = QStringLiteral("Zeitsynchronisierung").left(line.size() - 3 + 1) + "...";
    QVERIFY(fm.horizontalAdvance(longer) >= maxWidth);
    // The rest of the word is dropped, the next word starts the next line.
    QCOMPARE(rest, QStringLiteral("ist da"));
}

void ExBarDrawTest::wrapLineAlwaysEnds()
{
    // Even a limit below every width consumes one word per call and ends.
    const QFontMetrics fm(ExBarDefaultFont());
    QString rest = QStringLiteral("ab cd  ef");
    QStringList lines;
    // The counter turns a call that consumes nothing into a failed check instead of an endless
    // loop; four calls are enough for this text.
    for (int guard = 0; guard < 20 && !rest.isEmpty(); ++guard)
        lines << WrapLine(fm, rest, 0);
    QVERIFY(rest.isEmpty());
    // With a limit of 0 one letter is kept although it does not fit. The two spaces before "ef"
    // enclose an empty word, which takes a call of its own and gives the bare "...".
    QCOMPARE(lines, QStringList({"a...", "c...", "...", "e..."}));
}

// The limit is inclusive here, unlike in WrapLine, where a text exactly as wide as the limit is
// already too wide.
void ExBarDrawTest::ellipsize()
{
    const QFontMetrics fm(ExBarDefaultFont());
    const QString text = QStringLiteral("Zeigt alle Accounts an");
    const int width = fm.horizontalAdvance(text);
    // Accepted when exactly as wide as the limit.
    QCOMPARE(EllipsizeText(fm, text, width), text);
    const QString shorter = EllipsizeText(fm, text, width - 1);
    QVERIFY(shorter.endsWith(QStringLiteral("...")));
    QVERIFY(text.startsWith(shorter.chopped(3)));
    QVERIFY(fm.horizontalAdvance(shorter) <= width - 1);
    // One more letter before the dots would exceed the limit, which proves that no more was cut
    // than necessary.
    QVERIFY(fm.horizontalAdvance(text.left(shorter.size() - 3 + 1) + "...") > width - 1);
    // Nothing fits: one character stays.
    QCOMPARE(EllipsizeText(fm, text, 0), QStringLiteral("Z..."));
}

void ExBarDrawTest::plainHeader_data()
{
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("arrowDown");
    QTest::addColumn<QColor>("band");
    QTest::newRow("normal, up") << false << false << QColor(0xD4, 0xD0, 0xC8);
    QTest::newRow("normal, down") << false << true << QColor(0xD4, 0xD0, 0xC8);
    QTest::newRow("special, up") << true << false << QColor(0x0A, 0x24, 0x6A);
}

void ExBarDrawTest::plainHeader()
{
    QFETCH(bool, special);
    QFETCH(bool, arrowDown);
    QFETCH(QColor, band);
    // Differs from both band colours and from white, so glyph, band and background cannot be
    // mistaken for one another.
    const QColor text(0x11, 0x22, 0x33);
    QImage image = blank(218, 50, Qt::white);
    {
        TExCanvas canvas(image, ExBarDefaultFont(), true);
        // With Y = 5 the band starts 9 pixels lower at 14 and is 23 high, so it ends before 37.
        // The arrow starts 7 pixels below the band's top, at 21.
        DrawPlainHeader(canvas, 12, 5, 194, special, arrowDown, text);
    }
    const char* const* rows = arrowDown ? DownRows : UpRows;
    // The glyph's left edge is 24 pixels left of the band's right end: at width - 12 = 182.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 218; ++x) {
            QColor expected = Qt::white;
            if (x >= 12 && x < 206 && y >= 14 && y < 37)
                expected = band;
            // Comes after the band test because the arrow lies on the band and has to override its
            // colour.
            if (x >= 182 && x < 190 && y >= 21 && y < 29 && rows[y - 21][x - 182] == '#')
                expected = text;
            QCOMPARE(image.pixelColor(x, y), expected);
        }
}

// The button pieces are 25 pixels wide and start 26 apart in the skin: up, up hot, down, down hot.
// buttonLeft is the skin column where the chosen one begins.
void ExBarDrawTest::skinnedHeaderCopiesPieces_data()
{
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("arrowDown");
    QTest::addColumn<bool>("hot");
    QTest::addColumn<int>("buttonLeft");
    QTest::newRow("up") << false << false << false << 164;
    QTest::newRow("up hot") << false << false << true << 190;
    QTest::newRow("down") << false << true << false << 216;
    QTest::newRow("down hot special") << true << true << true << 242;
}

void ExBarDrawTest::skinnedHeaderCopiesPieces()
{
    QFETCH(bool, special);
    QFETCH(bool, arrowDown);
    QFETCH(bool, hot);
    QFETCH(int, buttonLeft);
    const QImage& skin = ExBarProgramSkin();
    // The skin holds two bands of 23 rows, the normal one in rows 1 to 23 and the special one in
    // rows 25 to 47.
    const int top = special ? 25 : 1;
    QImage image = blank(218, 40, Qt::black);
    {
        TExCanvas canvas(image, ExBarDefaultFont(), true);
        DrawSkinnedHeader(canvas, skin, 12, 0, 194, special, arrowDown, hot);
    }
    // The left piece is 5 pixels wide and the button 25, and both must arrive unscaled. The button
    // ends flush with the band: 12 + 194 - 25 = 181 is its first column. The stretched part
    // between them has its own test.
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 5; ++x)
            QCOMPARE(image.pixelColor(12 + x, 9 + y), skin.pixelColor(7 + x, top + y));
        for (int x = 0; x < 25; ++x)
            QCOMPARE(image.pixelColor(12 + 194 - 25 + x, 9 + y), skin.pixelColor(buttonLeft + x, top + y));
    }
    // Nothing above the band.
    for (int x = 0; x < 218; ++x)
        QCOMPARE(image.pixelColor(x, 8), QColor(Qt::black));
}

void ExBarDrawTest::skinnedHeaderStretchesWithoutBlending()
{
    // A skin whose middle piece alternates two colours column by column: stretched without blending,
    // the band shows only those two colours.
    QImage skin = ExBarProgramSkin().copy();
    // Works on a copy, since the program skin is shared by the other tests. Columns 13 to 162 are
    // the 150-pixel middle piece of the normal band.
    for (int y = 1; y < 24; ++y)
        for (int x = 13; x < 163; ++x)
            skin.setPixelColor(x, y, (x % 2) ? QColor(255, 0, 0) : QColor(0, 0, 255));
    // Less the 30 pixels of the two fixed pieces, the middle is drawn 70, 164 and 300 pixels wide.
    // From a source of 150 that covers shrinking, slight stretching and exact doubling.
    for (int width : {100, 194, 330}) {
        QImage image = blank(width + 24, 40, Qt::black);
        {
            TExCanvas canvas(image, ExBarDefaultFont(), true);
            DrawSkinnedHeader(canvas, skin, 12, 0, width, false, false, false);
        }
        for (int y = 9; y < 32; ++y)
            for (int x = 12 + 5; x < 12 + 5 + width - 30; ++x) {
                const QColor c = image.pixelColor(x, y);
                QVERIFY2(c == QColor(255, 0, 0) || c == QColor(0, 0, 255),
                         qPrintable(QStringLiteral("width %1 at %2,%3").arg(width).arg(x).arg(y)));
            }
    }
}

void ExBarDrawTest::programSkin()
{
    const QImage& skin = ExBarProgramSkin();
    QCOMPARE(skin.size(), QSize(268, 49));
    QCOMPARE(skin.format(), QImage::Format_RGB888);
    // The swatches stand 6 pixels apart in column 1. Their order matches the colours
    // ExBarPaneTest::skinColours expects: background, body, body frame, header text, hot header
    // text, then the two special header text colours.
    const QPair<QPoint, QColor> swatches[] = {
        {{1, 1}, QColor(0x7A, 0xA0, 0xE6)},  {{1, 7}, QColor(0xED, 0xF2, 0xFF)},
        {{1, 13}, QColor(0xFF, 0xFF, 0xFF)}, {{1, 19}, QColor(0x21, 0x5D, 0xC6)},
        {{1, 25}, QColor(0x42, 0x8E, 0xFF)}, {{1, 31}, QColor(0xFF, 0xFF, 0xFF)},
        {{1, 37}, QColor(0x42, 0x8E, 0xFF)}};
    for (const auto& [at, color] : swatches)
        QCOMPARE(skin.pixelColor(at), color);
    // Rounded top corners in the background colour; bands from white and from dark blue.
    for (int top : {1, 25}) {
        QCOMPARE(skin.pixelColor(7, top), QColor(0x7A, 0xA0, 0xE6));
        // Column button + 24 is the last of a 25-pixel button piece, so the right corner is
        // checked in all four pieces of both bands.
        for (int button : {164, 190, 216, 242})
            QCOMPARE(skin.pixelColor(button + 24, top), QColor(0x7A, 0xA0, 0xE6));
    }
    QCOMPARE(skin.pixelColor(13, 12), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(skin.pixelColor(13, 36), QColor(0x00, 0x49, 0xB5));
    QCOMPARE(skin.pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
}

void ExBarDrawTest::surfaceRendersLazilyOnce()
{
    QWidget owner;
    owner.resize(300, 300);
    auto* box = new TFlickerFreePaintBox(&owner);
    box->setGeometry(0, 0, 100, 50);
    int renders = 0;
    // The buffer arrives already at the size of the box. A failing QCOMPARE leaves just this
    // lambda, so the counter would then stay behind and the outer checks would fail as well.
    box->OnPaintBuffer = [&](TFlickerFreePaintBox* sender, QImage& bitmap) {
        QCOMPARE(sender, box);
        QCOMPARE(bitmap.size(), box->size());
        bitmap.fill(Qt::green);
        ++renders;
    };
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // The first paint comes through the event loop, so the check is repeated until it has
    // happened.
    QTRY_COMPARE(renders, 1);
    QVERIFY(!box->Dirty);

    box->resize(120, 60);
    box->resize(140, 70);
    // After three resizes the buffer has the final size but has not been rendered again; the box
    // is merely marked dirty. A series of resizes thus costs one render.
    box->resize(160, 80);
    QVERIFY(box->Dirty);
    QCOMPARE(renders, 1);
    QCOMPARE(box->Buffer.size(), QSize(160, 80));
    QCOMPARE(box->Buffer.format(), QImage::Format_RGB888);
    // grab() paints the widget at once, and that paint brings the dirty buffer up to date first.
    const QImage shown = box->grab().toImage();
    QCOMPARE(renders, 2);
    QCOMPARE(shown.pixelColor(159, 79), QColor(Qt::green));

    // Showing a clean buffer copies it without rendering.
    box->Paint();
    box->grab();
    QCOMPARE(renders, 2);
    // Unlike Paint(), Repaint() renders even though the buffer is clean.
    box->Repaint();
    QCOMPARE(renders, 3);
}

void ExBarDrawTest::surfaceRendersBeforeFirstShow()
{
    QWidget owner;
    auto* box = new TFlickerFreePaintBox(&owner);
    box->setGeometry(0, 0, 30, 20);
    // Qt holds back the resize event of a widget that has not been shown, so the handler is called
    // directly to set up the buffer.
    box->Resize();
    // Set after the buffer got its size: the colour must be picked up when rendering, not when
    // resizing.
    box->Color = QColor(1, 2, 3);
    QVERIFY(box->Dirty);
    QVERIFY(!box->Painting);
    QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    // Without a renderer the buffer shows its colour.
    box->Paint();
    QVERIFY(!box->Dirty);
    // The plain colour fill counts as a render too, although no OnPaintBuffer is set.
    QCOMPARE(box->RenderCount(), 1);
    QCOMPARE(box->Buffer.pixelColor(29, 19), QColor(1, 2, 3));
}

void ExBarDrawTest::surfaceDoesNotEraseBackground()
{
    QWidget owner;
    auto* box = new TFlickerFreePaintBox(&owner);
    // The attribute stops Qt from clearing the widget before a paint event, which would flash
    // between two copies of the buffer. In return the surface has to cover its whole rectangle
    // itself.
    QVERIFY(box->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(!box->autoFillBackground());
}

void ExBarDrawTest::surfaceHandCursor()
{
    QWidget owner;
    auto* box = new TFlickerFreePaintBox(&owner);
    QCOMPARE(box->CursorNumber(), 0);
    box->SetCursorNumber(1);
    QCOMPARE(box->cursor().shape(), Qt::PointingHandCursor);
    box->SetCursorNumber(0);
    QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);
}

BRIEFWART_TEST_MAIN(ExBarDrawTest)
#include "ExBarDrawTest.moc"
