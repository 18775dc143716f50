/*
 * Draws a scrolling pane of collapsible groups into an off-screen image and turns mouse input on
 * it into item clicks and group toggles. UpdateLayout() measures the groups and sizes the surface;
 * paneResize() then decides on the scroll bar, which can change the widths and start another
 * layout. Painting goes through PaintBuffer() or, for a hover change, paintGroupIntoBuffer(), and
 * leaves behind the rectangles that HitTest() reads, so hits follow the last painted picture.
 * Measuring and painting walk the same items and must agree on their heights. Groups and items
 * report their destruction to the bar, which then drops its pointers to them.
 */
#include "ui/exbar/ExBar.h"

#include "ui/exbar/ExBarAccessible.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace {

TShiftState shiftOf(const QMouseEvent* event)
{
    // buttons() holds what is still down after the event, so a release no longer carries its own
    // button. MouseMove() takes any value other than 0 as a reason to leave the hover alone.
    TShiftState shift = 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        shift |= ssShift;
    if (mods & Qt::AltModifier)
        shift |= ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= ssCtrl;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

} // namespace

// HitTest() fills either Item or Group, not both. Repainting works on whole groups, so an item hit
// is mapped to the group that holds the item.
TExGroup* TExHit::OwnerGroup() const noexcept { return Item ? Item->Group : Group; }

// --- TExCustomItem ---

TExCustomItem::TExCustomItem(TExGroup* group)
    : Group(group)
{
}

// The bar may still hold this item as the hovered one. The call goes through Group and Bar, so
// both have to outlive the item.
TExCustomItem::~TExCustomItem() { Group->Bar->objectGone(this); }

void TExCustomItem::Paint(TExCanvas& canvas, int x, int& y, int width)
{
    if (QPainter* painter = canvas.Painter()) {
        QPen pen(exbar_syscolor::BtnText);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The outline covers (x + 12, y + 2) up to, not including, (x + width - 12, y + 18).
        painter->drawRect(QRect(x + 12, y + 2, width - 24 - 1, 16 - 1));
    }
    PaintedRect = TRect{x + 12, y + 2, x + width - 12, y + 18};
    y += 20;
}

// Has to advance y by the same 20 pixels as Paint(), or the body height taken from measuring would
// not fit what is drawn.
void TExCustomItem::Measure(TExCanvas& /*canvas*/, int /*x*/, int& y, int /*width*/) { y += 20; }

// --- TExMenuItem ---

TExMenuItem::TExMenuItem(TExGroup* group)
    : TExCustomItem(group)
{
    if (!Group->Bar->UpdateLocked)
        Group->Bar->Repaint();
}

void TExMenuItem::Paint(TExCanvas& canvas, int x, int& y, int width) { layout(canvas, x, y, width, true); }

void TExMenuItem::Measure(TExCanvas& canvas, int x, int& y, int width) { layout(canvas, x, y, width, false); }

// Painting and measuring share this code so that both wrap the caption alike and arrive at the
// same y. Hit and painted rectangles are written only when drawing; a measuring pass leaves those
// of the last paint in force.
void TExMenuItem::layout(TExCanvas& canvas, int x, int& y, int width, bool draw)
{
    TExBar* bar = Group->Bar;
    const bool hot = draw && bar->m_hot.Item == this;
    canvas.SetFontStyle(hot ? fsUnderline : 0);
    canvas.SetFontColor(hot ? bar->HeaderHotTextColor : bar->HeaderTextColor);

    const int top = y;
    int textOffset = 12;
    int iconHeight = 0;
    const TImageList* icons = bar->m_itemIcons;
    if (ImageIndex != -1 && icons) {
        if (draw && canvas.Painter())
            icons->Draw(*canvas.Painter(), x + 12, top, ImageIndex);
        textOffset = icons->Width() + 18;
        iconHeight = icons->Height();
    }
    // The right edge starts where the text begins and grows with the widest line below. Bottom
    // keeps its old value until the height is known at the end.
    if (draw)
        HitRect = TRect{x + 12, top, x + textOffset, HitRect.Bottom};

    // A text line lower than the icon is centred on it. With an icon of 16 and a text height of
    // 13, the first line moves down by (16 - 13) / 2 = 1 pixel.
    const int th = canvas.TextHeight();
    if (th < iconHeight)
        y += (iconHeight - th) / 2;

    QString rest = Caption;
    // The loop body runs before the test, so an item with an empty caption still takes the height
    // of one line and keeps its place in the group.
    do {
        const QString line = WrapLine(canvas.Metrics(), rest, width - textOffset - 12);
        if (draw) {
            HitRect.Right = std::max(HitRect.Right, x + textOffset + canvas.TextWidth(line));
            canvas.TextOut(x + textOffset, y, line);
        }
        y += th + 1;
    } while (!rest.isEmpty());

    // An icon that reaches below the text sets the height. With the icon of 16 and text of 13, one
    // line ends at top + 1 + 14 = top + 15, so y moves to top + 16, and the gap below makes it top
    // + 20.
    if (top + iconHeight > y)
        y = top + iconHeight;
    if (draw) {
        HitRect.Bottom = y;
        PaintedRect = HitRect;
    }
    y += 4;
}

// --- TExLine ---

TExLine::TExLine(TExGroup* group)
    : TExCustomItem(group)
{
}

void TExLine::Paint(TExCanvas& canvas, int x, int& y, int width) { layout(canvas, x, y, width, true); }

void TExLine::Measure(TExCanvas& canvas, int x, int& y, int width) { layout(canvas, x, y, width, false); }

void TExLine::layout(TExCanvas& canvas, int x, int& y, int width, bool draw)
{
    canvas.SetFontStyle(FontStyle);
    canvas.SetFontColor(Color);
    const int th = canvas.TextHeight();
    const int top = y;
    int textRight = x + 12;
    if (WordWrap) {
        QString rest = Text;
        do {
            const QString line = WrapLine(canvas.Metrics(), rest, width - 24);
            if (draw) {
                canvas.TextOut(x + 12, y, line);
                textRight = std::max(textRight, x + 12 + canvas.TextWidth(line));
            }
            y += th + 1;
        } while (!rest.isEmpty());
        if (draw)
            PaintedRect = TRect{x + 12, top, textRight, y};
        y += 7;
        return;
    }

    const QString line = EllipsizeText(canvas.Metrics(), Text, width - 24);
    if (draw) {
        canvas.TextOut(x + 12, y, line);
        PaintedRect = TRect{x + 12, top, x + 12 + canvas.TextWidth(line), y + th + 1};
    }
    y += th + 1;
    // Consecutive single lines stand tight; anything else after one keeps a 7-pixel distance.
    const int count = Group->ItemCount();
    // The line looks itself up to learn what follows it. The bound leaves out the last position,
    // so a single line that ends the group adds no gap here; the group's own padding follows it.
    for (int i = 0; i + 1 < count; ++i) {
        if (Group->Item(i) != this)
            continue;
        if (!dynamic_cast<TExLine*>(Group->Item(i + 1)))
            y += 7;
        break;
    }
}

// --- TExGroup ---

TExGroup::TExGroup(TExBar* bar)
    : Bar(bar)
    , AnimTimer(std::make_unique<QTimer>())
    , GroupWidth(bar->ClientWidth() - 24)
{
    AnimTimer->setInterval(30);
    // The timer is also the context object of the connection, so destroying the timer ends the
    // calls into this group.
    QObject::connect(AnimTimer.get(), &QTimer::timeout, AnimTimer.get(), [this] { AnimTimerTimer(); });
}

TExGroup::~TExGroup()
{
    Bar->objectGone(this);
    // Items reach the bar through Group->Bar in their destructors, so they are destroyed here,
    // while the group's members still exist.
    m_items.clear();
    AnimTimer.reset();
}

TExMenuItem* TExGroup::AddMenuItem(const QString& caption, const QString& hint, int id, int imageIndex)
{
    // Added even when the pane has no item icons: painting and measuring handle an item without an
    // icon, and an item that silently vanishes would surprise the caller.
    auto item = std::make_unique<TExMenuItem>(this);
    item->Caption = caption;
    item->Hint = hint;
    item->Id = id;
    item->ImageIndex = imageIndex;
    TExMenuItem* raw = item.get();
    m_items.push_back(std::move(item));
    return raw;
}

TExLine* TExGroup::AddLine(const QString& text, const QColor& color, TFontStyles style, bool wordWrap)
{
    auto line = std::make_unique<TExLine>(this);
    line->Text = text;
    line->Color = color;
    line->FontStyle = style;
    line->WordWrap = wordWrap;
    TExLine* raw = line.get();
    m_items.push_back(std::move(line));
    return raw;
}

// Neither lays out nor repaints. The destroyed items clear a hover on them through objectGone(),
// but the height follows only at the next UpdateLayout().
void TExGroup::ClearItems() { m_items.clear(); }

void TExGroup::SetCaption(const QString& caption)
{
    Caption = caption;
    Bar->Access().CaptionChanged(this);
    if (!Bar->UpdateLocked)
        Bar->Repaint();
}

void TExGroup::SetSpecial(bool special)
{
    Special = special;
    if (!Bar->UpdateLocked)
        Bar->Repaint();
}

void TExGroup::MeasureGroup(TExCanvas& canvas, int x, int& y)
{
    if (Bar->UpdateLocked)
        return;
    // The header slot takes 32 pixels, the body 8 above and 8 below its items, and another 8
    // separate the groups. A single item of 20 pixels gives FullHeight 8 + 20 + 8 = 36; the group
    // then advances y by 32 + 36 + 8 = 76 when expanded and by 40 when collapsed.
    y += 32;
    int itemY = y + 8;
    for (const auto& item : m_items)
        item->Measure(canvas, x, itemY, GroupWidth);
    itemY += 8;
    FullHeight = itemY - y;
    // An expanded body follows its content at once. A sliding one keeps its animated height and is
    // merely capped when the content has become lower than that.
    if (FullHeight < CurrentHeight || State == gsExpanded)
        CurrentHeight = FullHeight;
    // A collapsed or collapsing body takes no room in the layout.
    if (State == gsExpanded || State == gsExpanding)
        y = itemY;
    y += 8;
}

void TExGroup::PaintGroup(TExCanvas& canvas, int x, int& y)
{
    if (Bar->UpdateLocked)
        return;
    const int w = GroupWidth;
    const bool hot = Bar->m_hot.Group == this && !Bar->m_hot.Item;
    QPainter* painter = canvas.Painter();

    canvas.SetClip(RectLTRB(x, y, x + w, y + 32));
    const bool arrowDown = State == gsCollapsed || State == gsCollapsing;
    const QColor textColor = Special ? (hot ? Bar->SpecialHeaderHotTextColor : Bar->SpecialHeaderTextColor)
                                     : (hot ? Bar->HeaderHotTextColor : Bar->HeaderTextColor);
    if (Bar->m_skin)
        DrawSkinnedHeader(canvas, *Bar->m_skin, x, y, w, Special, arrowDown, hot);
    else
        DrawPlainHeader(canvas, x, y, w, Special, arrowDown, textColor);

    canvas.SetFontStyle(fsBold);
    canvas.SetFontColor(textColor);
    int captionLeft = x + 8;
    if (ImageIndex != -1 && Bar->m_groupIcons) {
        // The icon stands at the top of the slot and rises above the band.
        if (painter)
            Bar->m_groupIcons->Draw(*painter, x, y, ImageIndex);
        captionLeft = x + 40;
    }
    const int th = canvas.TextHeight();
    canvas.SetClip(RectLTRB(x, y, x + w - 25, y + 32).intersected(RectLTRB(x, y, x + w, y + 32)));
    // The caption is centred in the lower 24 pixels of the 32-pixel slot: a text height of 14 puts
    // it at y + 8 + 5 = y + 13.
    canvas.TextOut(captionLeft, y + 8 + (24 - th) / 2, Caption);
    canvas.ClearClip();
    // The rectangle starts 9 pixels below the top of the slot. paintGroupIntoBuffer() subtracts
    // the same 9 to find the slot again, so the two numbers have to change together.
    HeaderRect = TRect{x, y + 9, x + w, y + 32};

    y += 32;
    BodyRect.Left = x;
    BodyRect.Top = y;
    BodyRect.Right = x + w;
    if (State != gsCollapsed) {
        const QRect body = RectLTRB(x, y, x + w, y + CurrentHeight);
        canvas.SetClip(body);
        if (painter) {
            painter->fillRect(body, Bar->BodyColor);
            // Left, bottom and right edges as one open polyline; its end point, the top-right pixel,
            // is not drawn, and the top edge stays open against the header.
            if (CurrentHeight > 0 && w > 0) {
                painter->fillRect(RectLTRB(x, y, x + 1, y + CurrentHeight), Bar->BodyFrameColor);
                painter->fillRect(RectLTRB(x, y + CurrentHeight - 1, x + w, y + CurrentHeight),
                                  Bar->BodyFrameColor);
                painter->fillRect(RectLTRB(x + w - 1, y + 1, x + w, y + CurrentHeight), Bar->BodyFrameColor);
            }
        }
        // With FullHeight 100 and CurrentHeight 30 the items start 70 pixels higher, and after
        // them y stands 30 below the header, so the next group is drawn right after the visible
        // part. The clip set above keeps the raised items out of the header.
        const bool animating = State == gsExpanding || State == gsCollapsing;
        // While sliding, the items move with the body's lower edge and the upper ones disappear
        // under the header.
        if (animating)
            y = y - FullHeight + CurrentHeight;
        y += 8;
        for (const auto& item : m_items)
            item->Paint(canvas, x, y, w);
        y += 8;
        // The tint weakens as the body opens: at 25 of 100 pixels the factor is 0.75, at full
        // height 0. The test on FullHeight also keeps the division away from zero.
        if (animating && painter && FullHeight > 0) {
            canvas.BrushColor = Bar->BackgroundColor;
            TintRect(canvas.Bitmap(), body, 1.0 - static_cast<double>(CurrentHeight) / FullHeight,
                     canvas.BrushColor, canvas.ClipBox());
        }
        canvas.ClearClip();
    }
    // For a collapsed group y has not moved since Top was set, so the body has no height and
    // HitTest() does not reach the item rectangles left from an earlier paint.
    BodyRect.Bottom = y;
    y += 8;
}

void TExGroup::Toggle()
{
    // Without animation only the state changes here. UpdateLayout() below measures the group,
    // which sets CurrentHeight to the full height for an expanded one.
    if (!Bar->Animate) {
        if (State == gsExpanded)
            State = gsCollapsed;
        else if (State == gsCollapsed)
            State = gsExpanded;
    } else {
        bool newRun = false;
        switch (State) {
        case gsExpanded:
            TargetHeight = 0;
            CurrentHeight = FullHeight;
            State = gsCollapsing;
            AnimTimer->start();
            newRun = true;
            break;
        case gsCollapsed:
            TargetHeight = FullHeight;
            CurrentHeight = 0;
            State = gsExpanding;
            AnimTimer->start();
            newRun = true;
            break;
        // A click during a run turns it round from where it stands: the timer goes on, and
        // CurrentHeight, AnimStep and AnimStepCount are kept, so the body does not jump.
        case gsExpanding:
            TargetHeight = 0;
            State = gsCollapsing;
            break;
        case gsCollapsing:
            TargetHeight = FullHeight;
            State = gsExpanding;
            break;
        }
        CurrentHeight = std::min(CurrentHeight, FullHeight);
        if (newRun) {
            // The step grows by c per tick; the run ends once the step passes the value it reaches
            // when the summed steps first cover the full height.
            const int c = stepIncrement();
            // With FullHeight 36 and an increment of 4, r runs 1, 5, 9, 13, 17, 21 while d reaches
            // 45, so AnimStepCount is 21. A collapse then uses the steps 0, 4, 8 up to 20, an
            // expansion 20 down to 0: six ticks either way, slow near the closed position and fast
            // near the open one.
            int d = 0;
            int r = 1;
            while (d < FullHeight) {
                d += r;
                r += c;
            }
            AnimStepCount = r;
            AnimStep = State == gsExpanding ? AnimStepCount - 1 : 0;
        }
    }
    Bar->UpdateLayout();
    Bar->Repaint();
    Bar->Access().Toggled(this);
}

void TExGroup::AnimTimerTimer()
{
    const int c = stepIncrement();
    if (State == gsExpanding) {
        CurrentHeight = std::min(CurrentHeight + AnimStep, FullHeight);
        AnimStep -= c;
    } else if (State == gsCollapsing) {
        CurrentHeight = std::max(CurrentHeight - AnimStep, 0);
        AnimStep += c;
    }
    // The step ends the run, not the height. In the example of 36 pixels an expansion is at full
    // height after 20 + 16, on the second tick, yet stays in gsExpanding until the step falls
    // below 0. The assignment then sets the exact target, whatever the steps added up to.
    if (AnimStep >= AnimStepCount || AnimStep < 0) {
        CurrentHeight = TargetHeight;
        AnimTimer->stop();
        State = CurrentHeight == 0 ? gsCollapsed : gsExpanded;
    }
    Bar->UpdateLayout();
    Bar->Repaint();
}

// --- TExGroups ---

TExGroup* TExGroups::AddGroup(const QString& caption, bool special)
{
    auto group = std::make_unique<TExGroup>(Bar);
    group->SetCaption(caption);
    group->SetSpecial(special);
    TExGroup* raw = group.get();
    m_groups.push_back(std::move(group));
    // The group has not been measured yet. The flag makes the next Repaint() run UpdateLayout()
    // before it draws.
    Bar->LayoutNeeded = true;
    return raw;
}

// The index has to be from 0 to Count() - 1. The group destroys its items with it, and pointers to
// any of them are invalid afterwards.
void TExGroups::Delete(int i) { m_groups.erase(m_groups.begin() + i); }

void TExGroups::Clear() { m_groups.clear(); }

// --- TExBar ---

TExBar::TExBar(QWidget* owner)
    : QScrollArea(owner)
    , m_font(ExBarDefaultFont())
    , m_fonts(std::make_unique<TExFontCache>(m_font))
    , m_access(std::make_unique<TExBarAccess>(this))
{
    setFrameShape(QFrame::NoFrame);
    // No key does anything on the pane, so it is no Tab stop (a scroll area takes the focus by default): the
    // menu bar offers the same commands by keyboard, and screen readers press the items through the pane's
    // accessibility interface.
    setFocusPolicy(Qt::NoFocus);
    resize(218, 300);
    setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setTracking(true);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(true);

    m_paintBox = new TFlickerFreePaintBox(this);
    m_paintBox->setGeometry(0, 0, width(), 1);
    setWidget(m_paintBox);
    // The scroll area turns background filling on for its widget; the surface paints every pixel itself.
    m_paintBox->setAutoFillBackground(false);
    m_paintBox->Resize();
    m_paintBox->OnMouseMove = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        MouseMove(shiftOf(e), p.x(), p.y());
    };
    m_paintBox->OnMouseUp = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        MouseUp(e->button(), shiftOf(e), p.x(), p.y());
    };
    m_paintBox->OnMouseLeave = [this] { MouseLeave(); };
    m_paintBox->OnPaintBuffer = [this](TFlickerFreePaintBox* sender, QImage& bitmap) {
        PaintBuffer(sender, bitmap);
    };

    m_groups = std::make_unique<TExGroups>(this);
    // Comes after the paint box is made, because setOwnColor() writes the colour into it.
    SetSkin(nullptr);
}

TExBar::~TExBar()
{
    // The surface goes first, since its callbacks use this pane and its groups. The groups follow
    // while m_access still exists: their destructors call objectGone(), which uses it.
    delete takeWidget();
    m_paintBox = nullptr;
    m_groups.reset();
    m_skin.reset();
}

void TExBar::BeginUpdate() { UpdateLocked = true; }

void TExBar::EndUpdate()
{
    // The lock has to be lifted first, because MeasureGroup() returns without measuring while it
    // is set.
    UpdateLocked = false;
    UpdateLayout();
    m_access->ContentChanged();
}

void TExBar::SetSkin(const QImage* skin)
{
    if (skin) {
        if (!m_skin)
            m_skin = std::make_unique<QImage>();
        *m_skin = skin->convertToFormat(QImage::Format_RGB888);
        // The skin carries its colours in column 1, one every 6 rows from row 1 to row 37, so the
        // image needs at least 2 columns and 38 rows. They are read from the pane's own converted
        // copy.
        BackgroundColor = m_skin->pixelColor(1, 1);
        BodyColor = m_skin->pixelColor(1, 7);
        BodyFrameColor = m_skin->pixelColor(1, 13);
        HeaderTextColor = m_skin->pixelColor(1, 19);
        HeaderHotTextColor = m_skin->pixelColor(1, 25);
        SpecialHeaderTextColor = m_skin->pixelColor(1, 31);
        SpecialHeaderHotTextColor = m_skin->pixelColor(1, 37);
        setOwnColor(BackgroundColor);
        return;
    }
    m_skin.reset();
    BackgroundColor = QColor(0xFF, 0xFF, 0xFF);
    BodyFrameColor = exbar_syscolor::BtnFace;
    BodyColor = exbar_syscolor::Window;
    SpecialHeaderTextColor = exbar_syscolor::CaptionText;
    SpecialHeaderHotTextColor = exbar_syscolor::CaptionText;
    HeaderTextColor = exbar_syscolor::BtnText;
    HeaderHotTextColor = exbar_syscolor::BtnText;
    setOwnColor(BackgroundColor);
}

void TExBar::setOwnColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    viewport()->setPalette(pal);
    m_paintBox->Color = color;
}

int TExBar::ClientWidth() const
{
    // The scroll bar is counted from the flag, not from the viewport's geometry, so the result is
    // right as soon as paneResize() flips the flag. A pane 218 wide with a bar of 16 gives 202,
    // and groups of 202 - 24 = 178.
    return width() - (m_vbarShown ? verticalScrollBar()->sizeHint().width() : 0);
}

int TExBar::ClientHeight() const { return height(); }

void TExBar::Repaint()
{
    if (UpdateLocked)
        return;
    viewport()->update();
    if (LayoutNeeded) {
        UpdateLayout();
        LayoutNeeded = false;
    }
    m_paintBox->Repaint();
}

void TExBar::UpdateLayout()
{
    TExCanvas canvas(m_paintBox->Buffer, *m_fonts, false);
    int y = 8;
    bool collapsing = false;
    for (int i = 0; i < m_groups->Count(); ++i) {
        TExGroup* group = m_groups->Items(i);
        group->MeasureGroup(canvas, 12, y);
        collapsing = collapsing || group->State == gsCollapsing;
    }
    // While a body collapses the content shrinks at once, but the sliding body is still painted below:
    // the surface keeps covering the client area until the run ends.
    const int clientHeight = ClientHeight();
    // With a client height of 300 and content that shrinks to 120 during a collapse, the surface
    // stays 299 high; the first layout after the run brings it down to 120.
    const int h = (collapsing && y < clientHeight - 1) ? clientHeight - 1 : y;
    if (h != m_paintBox->height()) {
        m_paintBox->resize(m_paintBox->width(), h);
        if (m_paintBox->Buffer.size() != m_paintBox->size())
            m_paintBox->Resize();
    }
    // The true content height is kept here, not the stretched surface height, because paneResize()
    // decides on the scroll bar by it.
    m_contentHeight = y;
    paneResize();
}

void TExBar::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    paneResize();
}

void TExBar::paneResize()
{
    bool changed = false;
    const int clientHeight = ClientHeight();
    if (clientHeight >= m_contentHeight && m_vbarShown) {
        m_vbarShown = false;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        changed = true;
    } else if (clientHeight < m_contentHeight && !m_vbarShown) {
        m_vbarShown = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        changed = true;
    }
    if (width() != LastWidth) {
        LastWidth = width();
        // The surface takes the pane's full width, not its client width.
        m_paintBox->resize(width(), m_paintBox->height());
        if (m_paintBox->Buffer.size() != m_paintBox->size())
            m_paintBox->Resize();
        changed = true;
    }
    // UpdateLayout() and this method call each other. The recursion ends here, once a pass finds
    // both the scroll bar and the width as the previous one left them.
    if (!changed)
        return;
    for (int i = 0; i < m_groups->Count(); ++i)
        m_groups->Items(i)->GroupWidth = ClientWidth() - 24;
    UpdateLayout();
    Repaint();
}

void TExBar::PaintBuffer(TFlickerFreePaintBox* /*sender*/, QImage& bitmap)
{
    if (UpdateLocked)
        return;
    bitmap.fill(BackgroundColor);
    TExCanvas canvas(bitmap, *m_fonts, true);
    int y = 8;
    for (int i = 0; i < m_groups->Count(); ++i)
        m_groups->Items(i)->PaintGroup(canvas, 12, y);
}

TExHit TExBar::HitTest(int x, int y) const
{
    // The header is tested before the body. Plain lines, gaps and padding inside a body give an
    // empty hit, as does the space between groups.
    for (int i = 0; i < m_groups->Count(); ++i) {
        TExGroup* group = m_groups->Items(i);
        if (group->HeaderRect.Contains(x, y))
            return TExHit{group, nullptr};
        if (!group->BodyRect.Contains(x, y))
            continue;
        for (int j = 0; j < group->ItemCount(); ++j) {
            auto* item = dynamic_cast<TExMenuItem*>(group->Item(j));
            if (item && item->HitRect.Contains(x, y))
                return TExHit{nullptr, item};
        }
    }
    return {};
}

void TExBar::paintGroupIntoBuffer(TExGroup* group)
{
    if (UpdateLocked || m_paintBox->Buffer.isNull())
        return;
    // Redraws one group over its old picture without clearing the rest of the image. This holds as
    // long as the layout has not changed since the last paint, because the position comes from the
    // rectangles stored then.
    TExCanvas canvas(m_paintBox->Buffer, *m_fonts, true);
    int y = group->HeaderRect.Top - 9;
    group->PaintGroup(canvas, group->HeaderRect.Left, y);
}

void TExBar::setCursorForHot() { m_paintBox->SetCursorNumber(m_hot.IsSet() ? 1 : 0); }

void TExBar::MouseMove(TShiftState shift, int x, int y)
{
    // Hover tracking pauses while a button or a modifier key is held.
    if (shift != 0)
        return;
    // Most moves stay on the same target; these two tests settle them without walking the groups.
    if (m_hot.Item && m_hot.Item->HitRect.Contains(x, y))
        return;
    if (m_hot.Group && m_hot.Group->HeaderRect.Contains(x, y))
        return;
    const TExHit now = HitTest(x, y);
    if (now == m_hot)
        return;
    const TExHit old = m_hot;
    // Has to be set before the repaints below, since the groups and items read m_hot to choose
    // their colours and the underline. The old hit is kept so that its group can be drawn plain
    // again.
    m_hot = now;

    if (now.Item && !now.Item->Hint.isEmpty()) {
        m_hint = now.Item->Hint;
        m_showHint = true;
        setToolTip(m_hint);
        m_paintBox->setToolTip(m_hint);
    } else {
        m_showHint = false;
        setToolTip(QString());
        m_paintBox->setToolTip(QString());
        QToolTip::hideText();
    }

    TExGroup* oldGroup = old.OwnerGroup();
    TExGroup* newGroup = now.OwnerGroup();
    if (oldGroup)
        paintGroupIntoBuffer(oldGroup);
    // A move between two items of one group repaints that group once, which covers both the old
    // and the new item.
    if (newGroup && newGroup != oldGroup)
        paintGroupIntoBuffer(newGroup);
    setCursorForHot();
    m_paintBox->Paint();
}

void TExBar::MouseUp(Qt::MouseButton /*button*/, TShiftState /*shift*/, int x, int y)
{
    const TExHit target = HitTest(x, y);
    // Hover tracking stands still while a button is held, so m_hot is still the target from before
    // the press. Pressing on one item and releasing over another therefore does nothing.
    if (target.IsSet() && target == m_hot)
        Activate(target);
    // The click handler may have removed groups or items. Their destructors have then emptied
    // m_hot, so this reads the state as it is now; target must not be followed any more.
    setCursorForHot();
    Repaint();
}

void TExBar::Activate(const TExHit& target)
{
    if (target.Item) {
        if (OnMenuItemClick)
            OnMenuItemClick(this, target.Item->Id);
    } else if (target.Group) {
        target.Group->Toggle();
    }
}

void TExBar::MouseLeave()
{
    // A leave can arrive from both the surface and the pane itself; the second one finds nothing
    // hovered and ends here.
    if (!m_hot.IsSet())
        return;
    // The group is fetched before m_hot is emptied, and painted afterwards so that it comes out
    // without its highlight.
    TExGroup* group = m_hot.OwnerGroup();
    m_hot = {};
    paintGroupIntoBuffer(group);
    m_paintBox->Paint();
}

void TExBar::leaveEvent(QEvent* event)
{
    QScrollArea::leaveEvent(event);
    MouseLeave();
}

void TExBar::objectGone(const void* object)
{
    // Called from destructors, so the pointer serves here only for comparing addresses and is not
    // followed.
    if (m_hot.Group == object || m_hot.Item == object)
        m_hot = {};
    m_access->Forget(object);
}
