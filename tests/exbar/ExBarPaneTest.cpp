// The task pane control on the real widget (offscreen): layout, painting into its buffer, hover,
// clicks, the collapse animation, scrolling and the skin.
#include "SamplePane.h"
#include "TestMain.h"
#include "ui/exbar/ExBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace {

// Drives a real task pane through synthetic mouse events and direct calls, then checks layout
// rectangles, state fields and the pixels of the paint box's buffer. Expected positions are
// written out as sums of the layout's fixed distances, so a changed distance shows up in the test
// that depends on it. Input follows one path: a move picks the hot object, and a release over that
// same object acts as the click. Layout has to run before hit rectangles are usable, which is why
// the tests call EndUpdate or Repaint before aiming at anything.
const QColor BtnFace(0xD4, 0xD0, 0xC8);

// The event goes to the paint box, so x and y are in the coordinates of its buffer and of the hit
// rectangles. sendEvent delivers at once, and the result can be checked on the next line. A move
// has no button of its own; held buttons go into the separate state argument.
void sendMove(TExBar& bar, int x, int y, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = bar.PaintBox();
    const QPointF p(x, y);
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// On a press the button counts as already held, so it appears both as the cause and in the button
// state.
void sendPress(TExBar& bar, int x, int y, Qt::MouseButton button)
{
    QWidget* w = bar.PaintBox();
    const QPointF p(x, y);
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// On a release the button is named as the cause but is no longer part of the held state.
void sendRelease(TExBar& bar, int x, int y, Qt::MouseButton button)
{
    QWidget* w = bar.PaintBox();
    const QPointF p(x, y);
    QMouseEvent e(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sendLeave(TExBar& bar)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(bar.PaintBox(), &e);
}

// Right and Bottom are the first coordinates outside the rectangle. The header {12, 17, 206, 40}
// gives (109, 28).
QPoint centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

// A group whose body is exactly 100 pixels: two paddings of 8 and six tight single lines of 14.
TExGroup* addHundredPixelGroup(TExBar& bar)
{
    bar.BeginUpdate();
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("Hundert"), false);
    for (int i = 0; i < 6; ++i)
        group->AddLine(QStringLiteral("Zeile %1").arg(i), Qt::black, 0, false);
    bar.EndUpdate();
    // Makes sure the rectangles and the buffer are current, because callers read HeaderRect and
    // heights straight away.
    bar.Repaint();
    return group;
}

int countColor(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    // Clipping keeps pixelColor within the image. If nothing is left, bottom() is less than top()
    // and the count is 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

} // namespace

// init() and cleanup() surround each test and each row of a data table, so a test starts with a
// fresh pane and may change its size, skin or groups without restoring them.
class ExBarPaneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void construction();
    void emptyPane();
    void headerCaption_data();
    void headerCaption();
    void emptyGroupBody();
    void collapsedGroup();
    void itemGeometry_data();
    void itemGeometry();
    void itemWithoutIconList();
    void longCaptionWraps();
    void overlongWordIsCut();
    void lineSpacing();
    void singleLineEllipsized();
    void animationSteps_data();
    void animationSteps();
    void animationReverses();
    void animationWithRealTimer();
    void collapsingBodyFades();
    void toggleWithoutAnimation();
    void hoverRepaintsOnlyItsGroups();
    void hoverHeaderAndLeave();
    void clickOnSameItem_data();
    void clickOnSameItem();
    void pressAndReleaseOnDifferentItems();
    void releaseOverEmptySpace();
    void modifierPausesHover();
    void scrollBarAndRewrap();
    void skinColours();
    void skinnedRendering();
    void destroyedHotObjectIsForgotten();
    void lockedPaneNeitherMeasuresNorPaints();
    void paneIsNoTabStop();

private:
    std::unique_ptr<TExBar> m_bar;
    std::unique_ptr<TImageList> m_icons16;
    std::unique_ptr<TImageList> m_icons32;
};

void ExBarPaneTest::init()
{
    // Created without a parent and not shown; tests that need a visible window call show()
    // themselves.
    m_bar = std::make_unique<TExBar>(nullptr);
    m_icons16 = std::make_unique<TImageList>(16, 16);
    m_icons32 = std::make_unique<TImageList>(32, 32);
    exbar_sample::AddTestIcons(*m_icons16);
}

// The pane is handed raw pointers to the icon lists, so it goes first while they still exist.
// Plain member destruction would run in reverse order and take the lists away before the pane.
void ExBarPaneTest::cleanup() { m_bar.reset(); }

void ExBarPaneTest::construction()
{
    TExBar& bar = *m_bar;
    QCOMPARE(bar.size(), QSize(218, 300));
    QCOMPARE(bar.PaintBox()->parentWidget(), bar.viewport());
    // Before the first layout the surface already has the pane's width but is just one pixel high.
    QCOMPARE(bar.PaintBox()->geometry(), QRect(0, 0, 218, 1));
    // Qt's automatic scroll bar handling is off; the pane decides itself when the bar appears, as
    // scrollBarAndRewrap shows.
    QCOMPARE(bar.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(bar.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!bar.UpdateLocked);
    QVERIFY(bar.Animate);
    QVERIFY(bar.LayoutNeeded);
    QCOMPARE(bar.LastWidth, 218);
    QCOMPARE(bar.ContentHeight(), 0);
    QCOMPARE(bar.Skin(), nullptr);
    QCOMPARE(bar.BackgroundColor, QColor(Qt::white));
    QCOMPARE(bar.BodyFrameColor, BtnFace);
    QCOMPARE(bar.BodyColor, QColor(Qt::white));
    QCOMPARE(bar.HeaderTextColor, QColor(Qt::black));
    QCOMPARE(bar.SpecialHeaderTextColor, QColor(Qt::white));
    QCOMPARE(bar.Groups()->Count(), 0);

    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), true);
    QCOMPARE(group->Caption, QStringLiteral("G"));
    QVERIFY(group->Special);
    QCOMPARE(group->State, gsExpanded);
    QCOMPARE(group->ImageIndex, -1);
    // The pane's 218 pixels less a margin of 12 on both sides.
    QCOMPARE(group->GroupWidth, 194);
    QCOMPARE(group->AnimTimer->interval(), 30);
    QVERIFY(!group->AnimTimer->isActive());
    TExMenuItem* item = group->AddMenuItem(QStringLiteral("A"), QStringLiteral("B"), 4, -1);
    QCOMPARE(item->Group, group);
    // An item that has not been laid out has no place on the pane yet, and all four edges are -1.
    QCOMPARE(item->HitRect, (TRect{-1, -1, -1, -1}));
}

void ExBarPaneTest::emptyPane()
{
    TExBar& bar = *m_bar;
    bar.show();
    bar.Repaint();
    // The content height is 8 for the top margin plus 40 and the body height for each group: 32
    // down to the body and 8 below it. Without groups the 8 remains.
    QCOMPARE(bar.ContentHeight(), 8);
    QVERIFY(!bar.ScrollBarShown());
    QVERIFY(!bar.verticalScrollBar()->isVisible());
    QCOMPARE(bar.PaintBox()->height(), 8);
    // The grid also covers negative positions and points past the right edge, so HitTest has to
    // answer with nothing there instead of relying on valid coordinates.
    for (int y = -5; y < 300; y += 7)
        for (int x = -5; x < 230; x += 11)
            QVERIFY(!bar.HitTest(x, y).IsSet());
    sendMove(bar, 100, 4);
    QVERIFY(!bar.Hot().IsSet());
}

void ExBarPaneTest::headerCaption_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("no icon: caption at X + 8") << false;
    QTest::newRow("group icon: caption at X + 40") << true;
}

// The caption is located by comparison: the same header is rendered with and without text, and the
// differing pixels are the text. This needs no knowledge of glyph shapes or smoothing.
void ExBarPaneTest::headerCaption()
{
    QFETCH(bool, withIcon);
    TImageList icons32(32, 32);
    exbar_sample::AddTestIcons(icons32);
    // The header slot of one group rendered with the given caption, without a skin.
    auto render = [&](const QString& caption) {
        // A separate pane for each call, so the two pictures differ in nothing but the caption.
        // The cropped copy has its own pixels and stays usable after the pane is gone.
        TExBar bar(nullptr);
        bar.SetGroupIcons(&icons32);
        TExGroup* group = bar.Groups()->AddGroup(caption, false);
        if (withIcon)
            group->ImageIndex = 0;
        bar.Repaint();
        return bar.PaintBox()->Buffer.copy(0, 0, 218, 48);
    };
    const QImage empty = render(QString());
    const QImage captioned = render(QStringLiteral("Zeitsynchronisierung und alle Einstellungen dazu"));

    // Where the caption is drawn: the pixels that differ from the header without one.
    QRect text;
    // Grows a rectangle around the differing pixels. It starts out empty, and if no caption were
    // drawn it would stay so and fail the checks below.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 218; ++x)
            if (captioned.pixel(x, y) != empty.pixel(x, y))
                text |= QRect(x, y, 1, 1);
    // The caption begins at 52 with an icon and at 20 without. The two pixels of tolerance allow
    // for the blank space a font may put before its first letter.
    const int captionLeft = withIcon ? 12 + 40 : 12 + 8;
    QVERIFY2(text.left() >= captionLeft && text.left() <= captionLeft + 2,
             qPrintable(QString::number(text.left())));
    // Cut off at X + W - 25, and not merely short: it runs up to that edge.
    const int clipRight = 12 + 194 - 25;
    QVERIFY2(text.right() < clipRight && text.right() >= clipRight - 8,
             qPrintable(QString::number(text.right())));
    // One line, vertically centred in the band: from Y + 8 + (24 - th) div 2, th = 13.
    QVERIFY(text.top() >= 8 + 8 + 5);
    // The slot starts at y 8, so the 13-pixel line takes rows 21 to 33.
    QVERIFY(text.bottom() < 8 + 8 + 5 + 13);

    if (withIcon) {
        // The icon stands at the slot's top-left corner and rises above the band.
        const QImage icon = icons32.Image(0).toImage();
        // The icon's corner is at (12, 8). Its pixel (8, 24) falls on y 32 inside the band, and
        // its pixel (16, 4) on y 12, above the band's top at 17. Together they show that the icon
        // covers the band and is not cut off at it.
        QCOMPARE(empty.pixelColor(12 + 8, 8 + 24), icon.pixelColor(8, 24));
        QCOMPARE(empty.pixelColor(12 + 16, 8 + 4), icon.pixelColor(16, 4));
    } else {
        // The same two points without an icon: the first shows the band, the second the background
        // above it.
        QCOMPARE(empty.pixelColor(12 + 8, 8 + 24), BtnFace);
        QCOMPARE(empty.pixelColor(12 + 16, 8 + 4), QColor(Qt::white));
    }
}

void ExBarPaneTest::emptyGroupBody()
{
    TExBar& bar = *m_bar;
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("Leer"), false);
    bar.Repaint();
    // A group without items still has a body, made up of the padding of 8 pixels above and below.
    QCOMPARE(group->FullHeight, 16);
    QCOMPARE(group->CurrentHeight, 16);
    QCOMPARE(bar.ContentHeight(), 8 + 32 + 16 + 8);
    // The slot starts at 8 and the band 9 lower at 17, with 23 rows. The body joins on directly at
    // 40.
    QCOMPARE(group->HeaderRect, (TRect{12, 17, 206, 40}));
    QCOMPARE(group->BodyRect, (TRect{12, 40, 206, 56}));

    const QImage& buf = bar.PaintBox()->Buffer;
    for (int y = 40; y < 56; ++y)
        for (int x = 12; x < 206; ++x) {
            // The frame runs down the left, along the bottom and up the right, with no line of its
            // own at the top. The right side begins one row lower than the left, so (205, 40)
            // still has the body colour.
            const bool frame = x == 12 || y == 55 || (x == 205 && y > 40);
            QCOMPARE(buf.pixelColor(x, y), frame ? BtnFace : QColor(Qt::white));
        }
    // The header band in the button face colour, the 12-pixel margins in the background.
    QCOMPARE(buf.pixelColor(12, 17), BtnFace);
    QCOMPARE(buf.pixelColor(205, 39), BtnFace);
    QCOMPARE(buf.pixelColor(11, 30), QColor(Qt::white));
    QCOMPARE(buf.pixelColor(206, 30), QColor(Qt::white));
    QCOMPARE(buf.pixelColor(100, 16), QColor(Qt::white));
}

void ExBarPaneTest::collapsedGroup()
{
    TExBar& bar = *m_bar;
    // Without animation Toggle() reaches its final state at once, and the heights can be checked
    // without driving a timer.
    bar.Animate = false;
    bar.BeginUpdate();
    TExGroup* first = bar.Groups()->AddGroup(QStringLiteral("Eins"), false);
    first->AddMenuItem(QStringLiteral("Punkt"), QString(), 1, -1);
    TExGroup* second = bar.Groups()->AddGroup(QStringLiteral("Zwei"), false);
    bar.EndUpdate();
    bar.Repaint();
    first->Toggle();
    QCOMPARE(first->State, gsCollapsed);
    // The collapsed group keeps 40 pixels, and the empty one below adds 32 + 16 + 8, which gives
    // 104 in all.
    QCOMPARE(bar.ContentHeight(), 8 + 40 + 32 + 16 + 8);
    QCOMPARE(first->BodyRect.Top, first->BodyRect.Bottom);
    QCOMPARE(second->HeaderRect.Top, 8 + 40 + 9);
    // The first band ends at 40 and the second starts at 57. Both points lie in the gap between,
    // so neither a header nor the item in the collapsed group may answer.
    QVERIFY(!bar.HitTest(50, 44).IsSet());
    QVERIFY(!bar.HitTest(30, 41).IsSet());
    QCOMPARE(bar.HitTest(50, 30).Group, first);
}

void ExBarPaneTest::itemGeometry_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("16x16 icon") << true;
    QTest::newRow("no icon") << false;
}

void ExBarPaneTest::itemGeometry()
{
    QFETCH(bool, withIcon);
    TExBar& bar = *m_bar;
    bar.BeginUpdate();
    bar.SetItemIcons(m_icons16.get());
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    TExMenuItem* a = group->AddMenuItem(QStringLiteral("Anzeigen"), QString(), 1, withIcon ? 0 : -1);
    TExMenuItem* b = group->AddMenuItem(QStringLiteral("Hinzufügen"), QString(), 2, withIcon ? 1 : -1);
    bar.EndUpdate();
    bar.Repaint();

    const QFontMetrics fm(ExBarDefaultFont());
    // Without an icon the text starts 12 pixels into the group, at 24. With one it starts after
    // the indent of 12, the icon's 16 and a gap of 6, at 46.
    const int textLeft = withIcon ? 12 + 16 + 18 : 12 + 12;
    // A text line takes 14 pixels; a 16-pixel icon is taller and then sets the height of the row.
    const int height = withIcon ? 16 : 14;
    // The rectangle begins at the indent, where the icon stands if there is one, and ends where
    // the text ends. The rest of the row up to the group's edge does not react to the mouse.
    QCOMPARE(a->HitRect,
             (TRect{24, 48, textLeft + fm.horizontalAdvance(QStringLiteral("Anzeigen")), 48 + height}));
    QCOMPARE(b->HitRect.Top, 48 + height + 4);
    QCOMPARE(b->HitRect.Bottom, 48 + 2 * height + 4);
    // The gap of 4 follows the last item too. With icons this makes 8 + 2 * 20 + 8 = 56, without
    // them 8 + 2 * 18 + 8 = 52.
    QCOMPARE(group->FullHeight, 8 + 2 * (height + 4) + 8);

    // The text starts at its offset: the columns between the icon and the text stay in the body colour.
    const QImage& buf = bar.PaintBox()->Buffer;
    // Goes column by column and returns the first one that contains a non-white pixel. With an
    // icon, columns up to 39 are skipped because the icon fills 24 to 39.
    const int firstText = [&] {
        for (int x = 24; x < 206; ++x)
            for (int y = a->HitRect.Top; y < a->HitRect.Bottom; ++y)
                if (x >= (withIcon ? 40 : 0) && buf.pixelColor(x, y) != QColor(Qt::white))
                    return x;
        return -1;
    }();
    QVERIFY(firstText >= textLeft && firstText <= textLeft + 2);
    if (withIcon)
        QCOMPARE(buf.pixelColor(24 + 8, 48 + 8), m_icons16->Image(0).toImage().pixelColor(8, 8));
}

void ExBarPaneTest::itemWithoutIconList()
{
    // Without an icon list an item is still added and shown, with its text at X + 12.
    TExBar& bar = *m_bar;
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    // The item names icon 3 although the pane has no icon list. It must be laid out as if it had
    // no icon, with a height of 14 and no room reserved for a picture.
    TExMenuItem* item = group->AddMenuItem(QStringLiteral("Info"), QStringLiteral("Hinweis"), 5, 3);
    QCOMPARE(group->ItemCount(), 1);
    bar.EndUpdate();
    bar.Repaint();
    QCOMPARE(item->HitRect.Left, 24);
    QCOMPARE(item->HitRect.Right,
             24 + QFontMetrics(ExBarDefaultFont()).horizontalAdvance(QStringLiteral("Info")));
    QCOMPARE(item->HitRect.Bottom - item->HitRect.Top, 14);
}

void ExBarPaneTest::longCaptionWraps()
{
    TExBar& bar = *m_bar;
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    TExMenuItem* item = group->AddMenuItem(
        QStringLiteral("Hier sehen Sie alle Accounts, die überprüft werden, und können sie entfernen"),
        QString(), 1, -1);
    bar.EndUpdate();
    bar.Repaint();
    const int lines = (item->HitRect.Bottom - item->HitRect.Top) / 14;
    // A wrapped caption is a whole number of 14-pixel lines, with no extra space between them.
    QCOMPARE((item->HitRect.Bottom - item->HitRect.Top) % 14, 0);
    QVERIFY(lines >= 3);
    // Each line is narrower than 194 - 12 - 12 = 170 pixels: the text stops 12 pixels short of the edge.
    QVERIFY(item->HitRect.Right - 24 < 170);
    // The strip covers the last 12 columns of the group, x 194 to 205. One of them is the
    // white-bodied group's grey frame, so one pixel per row may differ; any more would be text
    // that ran into the margin.
    QCOMPARE(countColor(bar.PaintBox()->Buffer, QRect(194, 48, 12, item->HitRect.Bottom - 48), Qt::white),
             12 * (item->HitRect.Bottom - 48) - (item->HitRect.Bottom - 48)); // only the frame column differs
}

void ExBarPaneTest::overlongWordIsCut()
{
    TExBar& bar = *m_bar;
    // The pane is made narrow enough that the single word cannot fit: 150 - 24 = 126 for the
    // group, less 24 for the text.
    bar.resize(150, 300);
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    TExMenuItem* item =
        group->AddMenuItem(QStringLiteral("Zeitsynchronisierungseinstellungen"), QString(), 1, -1);
    bar.EndUpdate();
    bar.Repaint();
    QCOMPARE(group->GroupWidth, 126);
    // One line: the rest of the word is dropped, not carried over.
    QCOMPARE(item->HitRect.Bottom - item->HitRect.Top, 14);
    QVERIFY(item->HitRect.Right - 24 < 126 - 24);
}

void ExBarPaneTest::lineSpacing()
{
    TExBar& bar = *m_bar;
    TExGroup* tight = bar.Groups()->AddGroup(QStringLiteral("Zeilen"), false);
    // The last argument chooses between a single line (false) and a wrapped paragraph (true). The
    // spacing that follows depends on it.
    tight->AddLine(QStringLiteral("Eins"), Qt::black, 0, false);
    tight->AddLine(QStringLiteral("Zwei"), Qt::black, fsBold, false);
    TExMenuItem* afterLines = tight->AddMenuItem(QStringLiteral("Drei"), QString(), 1, -1);
    TExGroup* wrapped = bar.Groups()->AddGroup(QStringLiteral("Absatz"), false);
    wrapped->AddLine(QStringLiteral("Titel"), Qt::black, fsBold, true);
    TExMenuItem* afterParagraph = wrapped->AddMenuItem(QStringLiteral("Vier"), QString(), 2, -1);
    TExGroup* last = bar.Groups()->AddGroup(QStringLiteral("Ende"), false);
    last->AddLine(QStringLiteral("Letzte"), Qt::black, 0, true);
    bar.EndUpdate();
    bar.Repaint();

    // Two single lines 1 pixel apart (13 + 1), then 7 more before the menu item.
    QCOMPARE(afterLines->HitRect.Top, 48 + 14 + 14 + 7);
    // The gap of 7 appears because a menu item follows. Single lines at the end of a group get
    // none, as the 100-pixel group of six lines shows.
    QCOMPARE(tight->FullHeight, 8 + 14 + 14 + 7 + 14 + 4 + 8);
    // A wrapped paragraph is always followed by 7 pixels, also as the last item.
    QCOMPARE(afterParagraph->HitRect.Top, wrapped->BodyRect.Top + 8 + 14 + 7);
    // Gives 37: the paragraph keeps its 7 pixels even with nothing after it, in addition to the
    // bottom padding.
    QCOMPARE(last->FullHeight, 8 + 14 + 7 + 8);
}

void ExBarPaneTest::singleLineEllipsized()
{
    TExBar& bar = *m_bar;
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    group->AddLine(QStringLiteral("Sie haben 12 neue E-Mails in allen Ihren Accounts zusammen"), Qt::red, 0,
                   false);
    bar.EndUpdate();
    bar.Repaint();
    // The text stays on one line of 14 pixels however long it is, so the body is 30 high.
    QCOMPARE(group->FullHeight, 8 + 14 + 8);
    const QImage& buf = bar.PaintBox()->Buffer;
    // Smoothed letters blend red with white, so pixels are judged by how far red exceeds green.
    // The grey frame in column 205 has a difference of 4 and is not counted.
    auto reddish = [&](int x0, int x1) {
        int n = 0;
        for (int y = 48; y < 62; ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c = buf.pixelColor(x, y);
                n += c.red() > c.green() + 60;
            }
        return n;
    };
    QCOMPARE(reddish(194, 218), 0);
    // The "..." sits close to the limit.
    QVERIFY(reddish(180, 194) > 0);
}

// Collapsing subtracts a step that grows from 0 to 14: 100, 99, 97, 94 and so on until 9 - 14 is
// held at 0. Expanding adds the steps in falling order: 14, 27, 39 up to 99, then 99 + 3 is held
// at 100 while steps 2, 1 and 0 run out.
void ExBarPaneTest::animationSteps_data()
{
    QTest::addColumn<bool>("expand");
    QTest::addColumn<QList<int>>("heights");
    QTest::newRow("collapse") << false
                              << QList<int>{100, 99, 97, 94, 90, 85, 79, 72, 64, 55, 45, 34, 22, 9, 0};
    QTest::newRow("expand") << true
                            << QList<int>{14, 27, 39, 50, 60, 69, 77, 84, 90, 95, 99, 100, 100, 100, 100};
}

void ExBarPaneTest::animationSteps()
{
    QFETCH(bool, expand);
    QFETCH(QList<int>, heights);
    TExBar& bar = *m_bar;
    TExGroup* group = addHundredPixelGroup(bar);
    QCOMPARE(group->FullHeight, 100);
    if (expand) {
        // Brings the group to the collapsed state without an animation, so that the toggle below
        // starts an expansion from height 0.
        bar.Animate = false;
        group->Toggle();
        bar.Animate = true;
        QCOMPARE(group->State, gsCollapsed);
    }
    group->Toggle();
    QCOMPARE(group->State, expand ? gsExpanding : gsCollapsing);
    QVERIFY(group->AnimTimer->isActive());
    // The steps 0 to 14 add up to 105 and so cover the 100 pixels; 0 to 13 would reach just 91.
    QCOMPARE(group->AnimStepCount, 15);
    // Expanding begins with the largest step and counts down, collapsing begins at 0 and counts
    // up. The movement is thus fast near the closed position and slow near the open one.
    QCOMPARE(group->AnimStep, expand ? 14 : 0);
    QCOMPARE(group->TargetHeight, expand ? 100 : 0);
    QCOMPARE(group->CurrentHeight, expand ? 0 : 100);
    group->AnimTimer->stop(); // ticks are driven by hand below

    QList<int> seen;
    for (int tick = 0; tick < heights.size(); ++tick) {
        // The state has to last until the final tick, even when an expanding body has been at its
        // full height for several ticks.
        QCOMPARE(group->State, expand ? gsExpanding : gsCollapsing);
        group->AnimTimerTimer();
        seen << group->CurrentHeight;
        // Every tick lays out and repaints: the painted body follows the height.
        QCOMPARE(group->BodyRect.Bottom - group->BodyRect.Top, group->State == gsCollapsed ? 0 : seen.last());
    }
    QCOMPARE(seen, heights);
    QCOMPARE(group->State, expand ? gsExpanded : gsCollapsed);
    QVERIFY(!group->AnimTimer->isActive());
    // The expanded pane is 148 high; collapsed, the group keeps its slot of 40 below the top
    // margin.
    QCOMPARE(bar.ContentHeight(), expand ? 8 + 32 + 100 + 8 : 8 + 40);
}

void ExBarPaneTest::animationReverses()
{
    TExBar& bar = *m_bar;
    TExGroup* group = addHundredPixelGroup(bar);
    // The timer is stopped right after the toggle, so no tick of its own can come between the
    // manual ones.
    group->Toggle();
    group->AnimTimer->stop();
    QList<int> seen;
    for (int i = 0; i < 5; ++i) {
        group->AnimTimerTimer();
        seen << group->CurrentHeight;
    }
    // Five ticks have subtracted 0, 1, 2, 3 and 4, which leaves 90 and the step counter at 5.
    QCOMPARE(seen, (QList<int>{100, 99, 97, 94, 90}));
    // A second click turns the same run round: the step and its bound stay.
    group->Toggle();
    QCOMPARE(group->State, gsExpanding);
    QCOMPARE(group->TargetHeight, 100);
    QCOMPARE(group->AnimStep, 5);
    QCOMPARE(group->AnimStepCount, 15);
    QCOMPARE(group->CurrentHeight, 90);
    seen.clear();
    // The size limit ends the loop if the state should fail to change, so a fault shows as a wrong
    // list and not as a hang.
    while (group->State == gsExpanding && seen.size() < 20) {
        group->AnimTimerTimer();
        seen << group->CurrentHeight;
    }
    // From 90 the remaining steps 5 and 4 give 95 and 99, step 3 reaches the limit of 100, and
    // steps 2, 1 and 0 change nothing more. The way back takes six ticks because the counter
    // resumes at 5 and not at 14.
    QCOMPARE(seen, (QList<int>{95, 99, 100, 100, 100, 100}));
    QCOMPARE(group->State, gsExpanded);
}

void ExBarPaneTest::animationWithRealTimer()
{
    TExBar& bar = *m_bar;
    bar.show();
    TExGroup* group = addHundredPixelGroup(bar);
    const QPoint header = centre(group->HeaderRect);
    // The move has to come first, since the click acts on the hot object and the pane learns of it
    // through a move.
    sendMove(bar, header.x(), header.y());
    QCOMPARE(bar.Hot().Group, group);
    sendPress(bar, header.x(), header.y(), Qt::LeftButton);
    sendRelease(bar, header.x(), header.y(), Qt::LeftButton);
    QCOMPARE(group->State, gsCollapsing);
    // Fifteen ticks of 30 ms take about half a second; the generous limit allows for a busy
    // machine.
    QTRY_COMPARE_WITH_TIMEOUT(group->State, gsCollapsed, 3000);
    QCOMPARE(group->CurrentHeight, 0);
    QVERIFY(!group->AnimTimer->isActive());
    QCOMPARE(bar.ContentHeight(), 48);
}

void ExBarPaneTest::collapsingBodyFades()
{
    TExBar& bar = *m_bar;
    bar.SetSkin(&ExBarProgramSkin());
    TExGroup* group = addHundredPixelGroup(bar);
    group->Toggle();
    group->AnimTimer->stop();
    // Ten ticks subtract 0 to 9, together 45, from the full height of 100.
    for (int i = 0; i < 10; ++i)
        group->AnimTimerTimer();
    QCOMPARE(group->CurrentHeight, 55);
    // The surface keeps the client height while the body collapses.
    QCOMPARE(bar.PaintBox()->height(), bar.ClientHeight() - 1);
    // The body's inside is tinted towards the background by 1 - 55/100.
    const QColor body(0xED, 0xF2, 0xFF), bg(0x7A, 0xA0, 0xE6);
    const double f = 1.0 - 55.0 / 100.0;
    // Rounds to nearest with halves to even, as the tint tests require of TintRect. The result
    // here is (185, 205, 244), for example 0.55 * 237 + 0.45 * 122 = 185.25 for red.
    const QColor expected(int(std::nearbyint((1 - f) * body.red() + f * bg.red())),
                          int(std::nearbyint((1 - f) * body.green() + f * bg.green())),
                          int(std::nearbyint((1 - f) * body.blue() + f * bg.blue())));
    // The shrunken body covers rows 40 to 94 and its bottom frame is row 94, so row 93 is the last
    // one inside. Column 200 lies right of the short lines and left of the frame.
    QCOMPARE(bar.PaintBox()->Buffer.pixelColor(200, 40 + 54 - 1), expected);
    QCOMPARE(group->BodyRect.Bottom, 40 + 55);
}

void ExBarPaneTest::toggleWithoutAnimation()
{
    TExBar& bar = *m_bar;
    bar.Animate = false;
    TExGroup* group = addHundredPixelGroup(bar);
    const QPoint header = centre(group->HeaderRect);
    sendMove(bar, header.x(), header.y());
    // No press is sent: the release over the hot header is enough to toggle the group.
    sendRelease(bar, header.x(), header.y(), Qt::LeftButton);
    QCOMPARE(group->State, gsCollapsed);
    QVERIFY(!group->AnimTimer->isActive());
    QCOMPARE(bar.ContentHeight(), 48);
    // The pointer has not moved and the header is still hot, so a second release toggles back
    // without another move.
    sendRelease(bar, header.x(), header.y(), Qt::LeftButton);
    QCOMPARE(group->State, gsExpanded);
    QCOMPARE(bar.ContentHeight(), 148);
    // A running animation is not affected by a toggle without animation.
    bar.Animate = true;
    // Stopping the timer freezes the run but leaves the group in its collapsing state, and it is
    // this state that makes the next toggle have no effect.
    group->Toggle();
    group->AnimTimer->stop();
    bar.Animate = false;
    group->Toggle();
    QCOMPARE(group->State, gsCollapsing);
}

void ExBarPaneTest::hoverRepaintsOnlyItsGroups()
{
    TExBar& bar = *m_bar;
    bar.show();
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
    TExGroup* accounts = bar.Groups()->Items(1);
    auto* item = static_cast<TExMenuItem*>(accounts->Item(0));
    // A separate copy, because the hover repaint draws into the very buffer it is later compared
    // with.
    const QImage before = bar.PaintBox()->Buffer.copy();
    // Hovering redraws the affected group directly in the buffer. An unchanged count shows that
    // the full render was not run for it.
    const int renders = bar.PaintBox()->RenderCount();
    const QRect itemArea = item->HitRect.ToQRect();
    // The hot colour must be absent at first, or finding it after the move would prove nothing.
    QCOMPARE(countColor(before, itemArea, bar.HeaderHotTextColor), 0);

    const QPoint p = centre(item->HitRect);
    sendMove(bar, p.x(), p.y());
    QCOMPARE(bar.Hot().Item, item);
    QCOMPARE(bar.PaintBox()->CursorNumber(), 1);
    QCOMPARE(bar.PaintBox()->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(bar.ShowHint());
    QCOMPARE(bar.toolTip(), QStringLiteral("Zeigt alle zu überprüfenden Accounts an"));
    QCOMPARE(bar.PaintBox()->RenderCount(), renders);
    const QImage after = bar.PaintBox()->Buffer;
    // The hot item is underlined in the hot colour; nothing outside its group changed.
    QVERIFY(countColor(after, itemArea, bar.HeaderHotTextColor) >= 10);
    // The slot begins 9 pixels above the band, and a group icon may reach into that space, so the
    // repainted area has to include it.
    const int groupTop = accounts->HeaderRect.Top - 9;
    for (int y = 0; y < after.height(); ++y)
        if (y < groupTop || y >= accounts->BodyRect.Bottom)
            for (int x = 0; x < after.width(); ++x)
                QCOMPARE(after.pixelColor(x, y), before.pixelColor(x, y));

    // Moving inside the hot item's rectangle changes nothing.
    sendMove(bar, item->HitRect.Left, item->HitRect.Top);
    QCOMPARE(bar.Hot().Item, item);

    // Into empty space: nothing is hot, the arrow and no tooltip.
    sendMove(bar, 3, 3);
    QVERIFY(!bar.Hot().IsSet());
    QCOMPARE(bar.PaintBox()->CursorNumber(), 0);
    QVERIFY(!bar.ShowHint());
    // Leaving the item must restore the earlier picture exactly, with no trace of the underline or
    // the hot text.
    QCOMPARE(bar.PaintBox()->Buffer, before);
    QCOMPARE(bar.PaintBox()->RenderCount(), renders);
}

void ExBarPaneTest::hoverHeaderAndLeave()
{
    TExBar& bar = *m_bar;
    bar.show();
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
    TExGroup* options = bar.Groups()->Items(2);
    const QImage before = bar.PaintBox()->Buffer.copy();
    const QPoint p = centre(options->HeaderRect);
    sendMove(bar, p.x(), p.y());
    QCOMPARE(bar.Hot().Group, options);
    // The header gets the hand cursor like an item but offers no tooltip.
    QVERIFY(!bar.ShowHint());
    // The hot header shows the hot button piece of the skin.
    const QImage& skin = ExBarProgramSkin();
    const QImage& buf = bar.PaintBox()->Buffer;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 25; ++x)
            QCOMPARE(buf.pixelColor(options->HeaderRect.Right - 25 + x, options->HeaderRect.Top + y),
                     skin.pixelColor(190 + x, 1 + y));

    sendLeave(bar);
    QVERIFY(!bar.Hot().IsSet());
    QCOMPARE(bar.PaintBox()->Buffer, before);
    // The cursor stays as it was until the next move.
    QCOMPARE(bar.PaintBox()->CursorNumber(), 1);
}

void ExBarPaneTest::clickOnSameItem_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void ExBarPaneTest::clickOnSameItem()
{
    QFETCH(Qt::MouseButton, button);
    TExBar& bar = *m_bar;
    bar.show();
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
    QList<int> ids;
    // The handler receives the pane and the number given to AddMenuItem, not the item itself.
    bar.OnMenuItemClick = [&](TExBar* sender, int id) {
        QCOMPARE(sender, &bar);
        ids << id;
    };
    auto* item = static_cast<TExMenuItem*>(bar.Groups()->Items(2)->Item(1));
    const QPoint p = centre(item->HitRect);
    sendMove(bar, p.x(), p.y());
    sendPress(bar, p.x(), p.y(), button);
    sendRelease(bar, p.x(), p.y(), button);
    // One entry in the list also shows that press and release together report a single click,
    // whichever of the three buttons was used.
    QCOMPARE(ids, QList<int>{4});
}

void ExBarPaneTest::pressAndReleaseOnDifferentItems()
{
    TExBar& bar = *m_bar;
    bar.show();
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
    int clicks = 0;
    bar.OnMenuItemClick = [&](TExBar*, int) { ++clicks; };
    auto* first = static_cast<TExMenuItem*>(bar.Groups()->Items(0)->Item(0));
    auto* other = static_cast<TExMenuItem*>(bar.Groups()->Items(1)->Item(1));
    const QPoint a = centre(first->HitRect);
    const QPoint b = centre(other->HitRect);
    sendMove(bar, a.x(), a.y());
    sendPress(bar, a.x(), a.y(), Qt::LeftButton);
    // While a button is held, moves do not change the hot object. The first item therefore stays
    // hot, and the release over the other one does not match it.
    sendMove(bar, b.x(), b.y(), Qt::LeftButton);
    QCOMPARE(bar.Hot().Item, first);
    sendRelease(bar, b.x(), b.y(), Qt::LeftButton);
    QCOMPARE(clicks, 0);
    // A later move without the button makes the other item hot, and a click there counts.
    sendMove(bar, b.x(), b.y());
    QCOMPARE(bar.Hot().Item, other);
    // Works without a press: what counts is that the object under the release is the hot one.
    sendRelease(bar, b.x(), b.y(), Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void ExBarPaneTest::releaseOverEmptySpace()
{
    TExBar& bar = *m_bar;
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, nullptr);
    int clicks = 0;
    bar.OnMenuItemClick = [&](TExBar*, int) { ++clicks; };
    auto* item = static_cast<TExMenuItem*>(bar.Groups()->Items(0)->Item(0));
    const QPoint a = centre(item->HitRect);
    sendMove(bar, a.x(), a.y());
    sendPress(bar, a.x(), a.y(), Qt::LeftButton);
    // Column 4 is in the left margin, so the hit test finds no object that could match the hot
    // item.
    sendRelease(bar, 4, a.y(), Qt::LeftButton);
    QCOMPARE(clicks, 0);
    // Without a handler a click does nothing at all.
    bar.OnMenuItemClick = nullptr;
    sendRelease(bar, a.x(), a.y(), Qt::LeftButton);
    QCOMPARE(clicks, 0);
}

void ExBarPaneTest::modifierPausesHover()
{
    TExBar& bar = *m_bar;
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, nullptr);
    auto* first = static_cast<TExMenuItem*>(bar.Groups()->Items(0)->Item(0));
    auto* second = static_cast<TExMenuItem*>(bar.Groups()->Items(0)->Item(1));
    const QPoint a = centre(first->HitRect);
    const QPoint b = centre(second->HitRect);
    sendMove(bar, a.x(), a.y());
    QCOMPARE(bar.Hot().Item, first);
    // With Shift or Control held, a move is ignored for hovering, whether it leads to another item
    // or into empty space. The first move without a modifier catches up.
    sendMove(bar, b.x(), b.y(), Qt::NoButton, Qt::ShiftModifier);
    QCOMPARE(bar.Hot().Item, first);
    sendMove(bar, 3, 3, Qt::NoButton, Qt::ControlModifier);
    QCOMPARE(bar.Hot().Item, first);
    sendMove(bar, b.x(), b.y());
    QCOMPARE(bar.Hot().Item, second);
}

void ExBarPaneTest::scrollBarAndRewrap()
{
    TExBar& bar = *m_bar;
    bar.show();
    // The bar's width depends on the platform style, so it is asked for and the caption is fitted
    // to it.
    const int barWidth = bar.verticalScrollBar()->sizeHint().width();
    QVERIFY(barWidth > 0);
    // A caption that fits into 170 pixels but not into 170 minus the scroll bar.
    const QFontMetrics fm(ExBarDefaultFont());
    QString caption = QStringLiteral("Hier ");
    // Adds a narrow letter until the text is too wide for the pane with its bar. The check after
    // the loop makes sure that the last letter did not push it past 170.
    while (fm.horizontalAdvance(caption) < 170 - barWidth)
        caption += QLatin1Char('i');
    QVERIFY(fm.horizontalAdvance(caption) < 170);

    bar.BeginUpdate();
    TExGroup* group = bar.Groups()->AddGroup(QStringLiteral("G"), false);
    TExMenuItem* item = group->AddMenuItem(caption, QString(), 1, -1);
    for (int i = 0; i < 4; ++i)
        group->AddLine(QStringLiteral("Zeile"), Qt::black, 0, false);
    bar.EndUpdate();
    bar.Repaint();
    QVERIFY(!bar.ScrollBarShown());
    QCOMPARE(item->HitRect.Bottom - item->HitRect.Top, 14);

    const int content = bar.ContentHeight();
    // Twenty pixels too few for the content make the bar appear. That narrows the group, the
    // caption wraps, and the content grows by another line: layout and scroll bar influence each
    // other.
    bar.resize(218, content - 20);
    QVERIFY(bar.ScrollBarShown());
    QTRY_VERIFY(bar.verticalScrollBar()->isVisible());
    QCOMPARE(bar.viewport()->width(), bar.ClientWidth());
    QCOMPARE(bar.ClientWidth(), 218 - barWidth);
    // The groups follow the narrower client area, while the surface keeps its 218 pixels and runs
    // on beneath the bar.
    QCOMPARE(group->GroupWidth, 218 - barWidth - 24);
    QCOMPARE(bar.PaintBox()->width(), 218);
    QCOMPARE(item->HitRect.Bottom - item->HitRect.Top, 28);
    QCOMPARE(bar.ContentHeight(), content + 14);
    QCOMPARE(bar.verticalScrollBar()->maximum(), bar.PaintBox()->height() - bar.viewport()->height());

    // The way back must work as well: with room for the content the bar goes, and the caption
    // returns to one line instead of staying wrapped.
    bar.resize(218, 600);
    QVERIFY(!bar.ScrollBarShown());
    QCOMPARE(group->GroupWidth, 194);
    QCOMPARE(item->HitRect.Bottom - item->HitRect.Top, 14);
}

void ExBarPaneTest::skinColours()
{
    TExBar& bar = *m_bar;
    bar.SetSkin(&ExBarProgramSkin());
    QVERIFY(bar.Skin());
    QCOMPARE(bar.BackgroundColor, QColor(0x7A, 0xA0, 0xE6));
    QCOMPARE(bar.BodyColor, QColor(0xED, 0xF2, 0xFF));
    QCOMPARE(bar.BodyFrameColor, QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(bar.HeaderTextColor, QColor(0x21, 0x5D, 0xC6));
    QCOMPARE(bar.HeaderHotTextColor, QColor(0x42, 0x8E, 0xFF));
    QCOMPARE(bar.SpecialHeaderTextColor, QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(bar.SpecialHeaderHotTextColor, QColor(0x42, 0x8E, 0xFF));
    // The window colour follows the skin because it is what shows below the paint box.
    QCOMPARE(bar.palette().color(QPalette::Window), QColor(0x7A, 0xA0, 0xE6));

    // The pane keeps its own copy.
    QImage skin = ExBarProgramSkin().copy();
    skin.setPixelColor(1, 1, QColor(1, 2, 3));
    bar.SetSkin(&skin);
    // Changing the caller's image after SetSkin must not reach the pane, so callers are free to
    // alter or drop the image they passed.
    skin.setPixelColor(1, 1, QColor(4, 5, 6));
    QCOMPARE(bar.Skin()->pixelColor(1, 1), QColor(1, 2, 3));
    QCOMPARE(bar.BackgroundColor, QColor(1, 2, 3));

    // Passing null returns all colours to the plain look. Without a skin the hot text colours
    // equal the normal ones.
    bar.SetSkin(nullptr);
    QCOMPARE(bar.Skin(), nullptr);
    QCOMPARE(bar.BackgroundColor, QColor(Qt::white));
    QCOMPARE(bar.BodyColor, QColor(Qt::white));
    QCOMPARE(bar.BodyFrameColor, BtnFace);
    QCOMPARE(bar.HeaderTextColor, QColor(Qt::black));
    QCOMPARE(bar.HeaderHotTextColor, QColor(Qt::black));
    QCOMPARE(bar.SpecialHeaderTextColor, QColor(Qt::white));
    QCOMPARE(bar.SpecialHeaderHotTextColor, QColor(Qt::white));
    QCOMPARE(bar.palette().color(QPalette::Window), QColor(Qt::white));
}

void ExBarPaneTest::skinnedRendering()
{
    TExBar& bar = *m_bar;
    bar.resize(218, 523);
    bar.show();
    exbar_sample::Fill(bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
    const QImage& buf = bar.PaintBox()->Buffer;
    TExGroup* first = bar.Groups()->Items(0);
    // One sample each from the margin, the left frame column of the first body and the padding
    // just above its bottom frame.
    QCOMPARE(buf.pixelColor(2, 2), QColor(0x7A, 0xA0, 0xE6));
    QCOMPARE(buf.pixelColor(12, 41), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(buf.pixelColor(100, first->BodyRect.Bottom - 3), QColor(0xED, 0xF2, 0xFF));
    // The shown pane is the buffer.
    const QImage shown = bar.PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    QCOMPARE(shown, buf);
    // Below the content the pane's own colour shows.
    const QImage whole = bar.grab().toImage();
    QCOMPARE(whole.pixelColor(100, bar.height() - 2), QColor(0x7A, 0xA0, 0xE6));
}

void ExBarPaneTest::destroyedHotObjectIsForgotten()
{
    TExBar& bar = *m_bar;
    TExGroup* help = exbar_sample::Fill(bar, *m_icons16, *m_icons32, nullptr);
    TExGroup* first = bar.Groups()->Items(0);
    const QPoint item = centre(static_cast<TExMenuItem*>(first->Item(1))->HitRect);
    sendMove(bar, item.x(), item.y());
    QVERIFY(bar.Hot().Item);
    // Destroys the item that is hot at this moment. The pane has to drop its reference at once, or
    // the leave event that follows would work on a deleted object.
    first->ClearItems();
    QVERIFY(!bar.Hot().IsSet());
    QCOMPARE(first->ItemCount(), 0);
    sendLeave(bar);
    bar.EndUpdate();
    // Removing the items changed the layout, so the header's position is read after the new one is
    // in place.
    bar.Repaint();

    const QPoint header = centre(first->HeaderRect);
    sendMove(bar, header.x(), header.y());
    QCOMPARE(bar.Hot().Group, first);
    // The same for a whole group whose header is hot. The later groups move up one index, which
    // puts help at 2.
    bar.Groups()->Delete(0);
    QVERIFY(!bar.Hot().IsSet());
    QCOMPARE(bar.Groups()->Items(2), help);
    // Both events would go through the previous hot object if the pane still held it.
    sendMove(bar, 5, 5);
    sendLeave(bar);
    bar.LayoutNeeded = true;
    bar.Repaint();
    // From the end of one body to the next band there are 8 pixels of distance and the 9 at the
    // top of the slot.
    QCOMPARE(help->HeaderRect.Top, bar.Groups()->Items(1)->BodyRect.Bottom + 8 + 9);
}

void ExBarPaneTest::lockedPaneNeitherMeasuresNorPaints()
{
    TExBar& bar = *m_bar;
    TExGroup* help = exbar_sample::Fill(bar, *m_icons16, *m_icons32, nullptr);
    const int height = bar.ContentHeight();
    const int renders = bar.PaintBox()->RenderCount();
    bar.BeginUpdate();
    help->ClearItems();
    help->AddLine(QStringLiteral("Titel"), Qt::black, fsBold, true);
    help->AddLine(QStringLiteral("Ein Text, der umbricht und umbricht und umbricht."), Qt::black, 0, true);
    // Under the lock an explicit Repaint() must do nothing either. The old content height stays
    // readable although the items have already been replaced.
    bar.Repaint();
    QCOMPARE(bar.PaintBox()->RenderCount(), renders);
    QCOMPARE(bar.ContentHeight(), height);
    bar.EndUpdate();
    // EndUpdate() lays out at once, so the new height is there without a further Repaint().
    QVERIFY(bar.ContentHeight() != height);
    QCOMPARE(bar.ContentHeight(), help->BodyRect.Top + help->FullHeight + 8);
}

// No key does anything on the pane: Tab passes it by, with or without its scroll bar, and a click on an
// item leaves the focus where it was.
void ExBarPaneTest::paneIsNoTabStop()
{
    // The sample content fits the first height, while the second forces a scroll bar, which could
    // take the focus on its own.
    for (const int height : {523, 120}) {
        QWidget window;
        window.resize(400, 523);
        auto* before = new QLineEdit(&window);
        before->setGeometry(230, 10, 100, 21);
        // Qt's tab order follows the order of creation, so the pane is created between the two
        // edits to stand where a tab would reach it.
        auto* bar = new TExBar(&window);
        bar->setGeometry(0, 0, 218, height);
        auto* after = new QLineEdit(&window);
        after->setGeometry(230, 40, 100, 21);
        TImageList icons16(16, 16);
        TImageList icons32(32, 32);
        exbar_sample::AddTestIcons(icons16);
        exbar_sample::Fill(*bar, icons16, icons32, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->verticalScrollBar()->isVisible(), height < bar->ContentHeight());
        before->setFocus();
        // Starting at the first edit, four tabs go round twice. If the pane or its bar took the
        // focus, it would appear in place of an edit.
        QWidget* expected[] = {after, before, after, before};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Backwards from the first edit the order wraps to the second, again passing the pane by.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), after);

        auto* item = static_cast<TExMenuItem*>(bar->Groups()->Items(0)->Item(0));
        const QPoint at = centre(item->HitRect);
        int clicks = 0;
        bar->OnMenuItemClick = [&](TExBar*, int) { ++clicks; };
        sendMove(*bar, at.x(), at.y());
        sendPress(*bar, at.x(), at.y(), Qt::LeftButton);
        sendRelease(*bar, at.x(), at.y(), Qt::LeftButton);
        // Makes sure the click did reach the item; otherwise the unchanged focus below would mean
        // little.
        QCOMPARE(clicks, 1);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    }
}

BRIEFWART_TEST_MAIN(ExBarPaneTest)
#include "ExBarPaneTest.moc"
