// The task pane: a vertical stack of titled, collapsible groups of menu items and text lines.
#pragma once

#include "ui/exbar/ExBarDraw.h"
#include "ui/exbar/TImageList.h"

#include <QColor>
#include <QImage>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TExBar;
class TExBarAccess;
class TExGroup;
class TExGroups;
class TExMenuItem;

// Held modifier keys and mouse buttons of a mouse notification.
enum TShiftStateFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = int;

enum TGroupState : unsigned char { gsExpanded = 0, gsCollapsed = 1, gsExpanding = 2, gsCollapsing = 3 };

// A group whose header is under the pointer, a menu item under it, or nothing.
struct TExHit
{
    TExGroup* Group = nullptr;
    TExMenuItem* Item = nullptr;

    bool IsSet() const noexcept { return Group || Item; }
    // The group the object belongs to: a menu item stands for its group.
    TExGroup* OwnerGroup() const noexcept;
    bool operator==(const TExHit&) const = default;
};

class TExCustomItem
{
public:
    explicit TExCustomItem(TExGroup* group);
    virtual ~TExCustomItem();
    TExCustomItem(const TExCustomItem&) = delete;
    TExCustomItem& operator=(const TExCustomItem&) = delete;

    // Draws the item with its left reference at x; y enters as its top and leaves as the next item's top.
    virtual void Paint(TExCanvas& canvas, int x, int& y, int width);
    // Advances y exactly as Paint does, without drawing.
    virtual void Measure(TExCanvas& canvas, int x, int& y, int width);

    TExGroup* Group;
    // Where the item stood when it was last painted, in surface coordinates; empty before that.
    TRect PaintedRect{-1, -1, -1, -1};
};

class TExMenuItem : public TExCustomItem
{
public:
    explicit TExMenuItem(TExGroup* group);

    void Paint(TExCanvas& canvas, int x, int& y, int width) override;
    void Measure(TExCanvas& canvas, int x, int& y, int width) override;

    QString Caption = QStringLiteral("MenuItem");
    QString Hint = QStringLiteral("MenuItem");
    int ImageIndex = -1;
    int Id = -1;
    TRect HitRect{-1, -1, -1, -1};

private:
    void layout(TExCanvas& canvas, int x, int& y, int width, bool draw);
};

class TExLine : public TExCustomItem
{
public:
    explicit TExLine(TExGroup* group);

    void Paint(TExCanvas& canvas, int x, int& y, int width) override;
    void Measure(TExCanvas& canvas, int x, int& y, int width) override;

    QString Text = QStringLiteral("a line");
    QColor Color = exbar_syscolor::BtnText;
    TFontStyles FontStyle = 0;
    bool WordWrap = false;

private:
    void layout(TExCanvas& canvas, int x, int& y, int width, bool draw);
};

class TExGroup
{
public:
    explicit TExGroup(TExBar* bar);
    ~TExGroup();
    TExGroup(const TExGroup&) = delete;
    TExGroup& operator=(const TExGroup&) = delete;

    TExMenuItem* AddMenuItem(const QString& caption, const QString& hint, int id, int imageIndex);
    TExLine* AddLine(const QString& text, const QColor& color, TFontStyles style, bool wordWrap);
    // Frees all items; nothing is redrawn.
    void ClearItems();
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    TExCustomItem* Item(int i) const { return m_items.at(static_cast<size_t>(i)).get(); }

    // Set the caption or the header style and repaint the pane unless it is locked for changes.
    void SetCaption(const QString& caption);
    void SetSpecial(bool special);

    void MeasureGroup(TExCanvas& canvas, int x, int& y);
    void PaintGroup(TExCanvas& canvas, int x, int& y);
    void Toggle();
    // Expanded or on its way there: the state a click on the header would leave.
    bool IsOpen() const noexcept { return State == gsExpanded || State == gsExpanding; }
    // One 30 ms animation step.
    void AnimTimerTimer();

    int AnimStep = 0;
    int AnimStepCount = 0;
    int TargetHeight = 25;
    int CurrentHeight = 25;
    TExBar* Bar;
    int ImageIndex = -1;
    bool Special = false;
    TGroupState State = gsExpanded;
    std::unique_ptr<QTimer> AnimTimer;
    QString Caption;
    TRect HeaderRect;
    TRect BodyRect;
    int FullHeight = 25;
    int GroupWidth;

private:
    int stepIncrement() const noexcept { return FullHeight / 150 + 1; }

    std::vector<std::unique_ptr<TExCustomItem>> m_items;
};

class TExGroups
{
public:
    explicit TExGroups(TExBar* bar)
        : Bar(bar)
    {
    }

    TExGroup* AddGroup(const QString& caption, bool special);
    int Count() const { return static_cast<int>(m_groups.size()); }
    TExGroup* Items(int i) const { return m_groups.at(static_cast<size_t>(i)).get(); }
    // Removes and frees the group at i.
    void Delete(int i);
    void Clear();

    TExBar* Bar;

private:
    std::vector<std::unique_ptr<TExGroup>> m_groups;
};

class TExBar : public QScrollArea
{
    Q_OBJECT

public:
    explicit TExBar(QWidget* owner);
    ~TExBar() override;

    void BeginUpdate();
    void EndUpdate();
    void SetSkin(const QImage* skin);
    void SetGroupIcons(const TImageList* icons) { m_groupIcons = icons; }
    void SetItemIcons(const TImageList* icons) { m_itemIcons = icons; }
    std::function<void(TExBar* sender, int id)> OnMenuItemClick;
    TExGroups* Groups() { return m_groups.get(); }
    void Repaint();
    int ContentHeight() const { return m_contentHeight; }

    void UpdateLayout();
    TExHit HitTest(int x, int y) const;
    void MouseMove(TShiftState shift, int x, int y);
    void MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
    void MouseLeave();
    // What a click on the object does: a menu item reports its id through OnMenuItemClick, a group
    // header toggles its group.
    void Activate(const TExHit& target);
    // Renders the content into bitmap: the paint surface's OnPaintBuffer.
    void PaintBuffer(TFlickerFreePaintBox* sender, QImage& bitmap);

    TFlickerFreePaintBox* PaintBox() const noexcept { return m_paintBox; }
    const QImage* Skin() const noexcept { return m_skin.get(); }
    const TImageList* GroupIcons() const noexcept { return m_groupIcons; }
    const TImageList* ItemIcons() const noexcept { return m_itemIcons; }
    TExHit Hot() const noexcept { return m_hot; }
    // The client area: the pane without the vertical scroll bar when that is shown.
    int ClientWidth() const;
    int ClientHeight() const;
    bool ScrollBarShown() const noexcept { return m_vbarShown; }
    // The hint text of the last hot menu item, and whether tooltips are switched on (then the pane's
    // toolTip() shows it).
    QString Hint() const { return m_hint; }
    bool ShowHint() const noexcept { return m_showHint; }
    // The font every canvas of the pane starts from.
    const QFont& Font() const noexcept { return m_font; }
    // The accessible view of the groups, items and lines, for screen readers.
    TExBarAccess& Access() const noexcept { return *m_access; }

    bool UpdateLocked = false;
    QColor BackgroundColor{0xFF, 0xFF, 0xFF};
    QColor BodyFrameColor = exbar_syscolor::BtnFace;
    QColor BodyColor = exbar_syscolor::Window;
    QColor SpecialHeaderTextColor = exbar_syscolor::CaptionText;
    QColor SpecialHeaderHotTextColor = exbar_syscolor::CaptionText;
    QColor HeaderTextColor = exbar_syscolor::BtnText;
    QColor HeaderHotTextColor = exbar_syscolor::BtnText;
    bool Animate = true;
    bool LayoutNeeded = true;
    int LastWidth = 218;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TExGroup;
    friend class TExMenuItem;
    friend class TExCustomItem;

    void paneResize();
    void setOwnColor(const QColor& color);
    void setCursorForHot();
    void paintGroupIntoBuffer(TExGroup* group);
    // A group or item is being freed: nothing may point at it any more.
    void objectGone(const void* object);

    std::unique_ptr<TExGroups> m_groups;
    TFlickerFreePaintBox* m_paintBox = nullptr;
    std::unique_ptr<QImage> m_skin;
    const TImageList* m_groupIcons = nullptr;
    const TImageList* m_itemIcons = nullptr;
    TExHit m_hot;
    int m_contentHeight = 0;
    bool m_vbarShown = false;
    bool m_showHint = false;
    QString m_hint;
    QFont m_font;
    std::unique_ptr<TExFontCache> m_fonts;
    std::unique_ptr<TExBarAccess> m_access;
};
