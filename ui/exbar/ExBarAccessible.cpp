#include "ui/exbar/ExBarAccessible.h"

#include "ui/exbar/ExBar.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

namespace {

// The surface moves inside the viewport as the pane scrolls, so mapping from the surface gives the
// screen position at the current scroll position.
QRect toScreen(const TExBar* bar, const TRect& r)
{
    const QRect local = r.ToQRect();
    if (local.isEmpty())
        return {};
    return QRect(bar->PaintBox()->mapToGlobal(local.topLeft()), local.size());
}

void setVisibility(QAccessible::State& state, const TExBar* bar, const QRect& onScreen)
{
    const QWidget* viewport = bar->viewport();
    if (!bar->isVisible() || onScreen.isEmpty())
        state.invisible = true;
    else if (!onScreen.intersects(QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size())))
        state.offscreen = true;
}

int groupIndex(TExBar* bar, const TExGroup* group)
{
    TExGroups* groups = bar->Groups();
    for (int i = 0; i < groups->Count(); ++i)
        if (groups->Items(i) == group)
            return i;
    return -1;
}

int itemIndex(const TExGroup* group, const TExCustomItem* item)
{
    for (int i = 0; i < group->ItemCount(); ++i)
        if (group->Item(i) == item)
            return i;
    return -1;
}

QAccessible::State openState(const TExGroup* group)
{
    QAccessible::State s;
    s.expandable = true;
    s.expanded = group->IsOpen();
    s.collapsed = !group->IsOpen();
    return s;
}

QAccessibleInterface* childContaining(const QAccessibleInterface* parent, int x, int y)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child && child->rect().contains(x, y))
            return child;
    }
    return nullptr;
}

// What the groups, headers and items have in common: no QObject of their own, the pane's window, and
// read-only texts. The registry frees each one before its part is freed.
class TExPartAccessible : public QAccessibleInterface
{
public:
    explicit TExPartAccessible(TExBar* bar)
        : m_bar(bar)
    {
    }

    TExBar* Bar() const noexcept { return m_bar; }
    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar->window()->windowHandle(); }
    QAccessibleInterface* childAt(int x, int y) const override { return childContaining(this, x, y); }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

protected:
    TExBar* m_bar;
};

// A part without children of its own; the header and the menu items are pressed.
class TExLeafAccessible : public TExPartAccessible, public QAccessibleActionInterface
{
public:
    using TExPartAccessible::TExPartAccessible;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

    // What pressing the part activates; unset for a part that is not pressed.
    virtual TExHit target() const = 0;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface && target().IsSet()
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }
    QStringList actionNames() const override
    {
        return target().IsSet() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& actionName) override
    {
        const TExHit hit = target();
        if (!hit.IsSet() || actionName != pressAction())
            return;
        // The click handler may rebuild the pane and free this interface with its part: nothing of
        // this object is used after the call.
        m_bar->Activate(hit);
    }

protected:
    // The pointer is over the part's target.
    bool hot() const
    {
        const TExHit hit = target();
        return hit.IsSet() && m_bar->Hot() == hit;
    }
};

// What a group and its header share: they stand for the group, are named by its caption and show
// whether it is open.
template <class Base> class TExGroupPart : public Base
{
public:
    TExGroupPart(TExBar* bar, TExGroup* group)
        : Base(bar)
        , m_group(group)
    {
    }

    TExGroup* Group() const noexcept { return m_group; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_group->Caption : QString();
    }

protected:
    // The open state with the visibility of rect(); hot marks the part hot-tracked.
    QAccessible::State groupState(bool hot) const
    {
        QAccessible::State s = openState(m_group);
        s.hotTracked = hot;
        setVisibility(s, this->m_bar, this->rect());
        return s;
    }

    TExGroup* m_group;
};

class TExGroupAccessible : public TExGroupPart<TExPartAccessible>
{
public:
    using TExGroupPart::TExGroupPart;

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    int childCount() const override { return 1 + (m_group->IsOpen() ? m_group->ItemCount() : 0); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (index == 0)
            return m_bar->Access().Header(m_group);
        return m_bar->Access().Item(m_group->Item(index - 1));
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QRect rect() const override
    {
        const TRect& header = m_group->HeaderRect;
        return toScreen(m_bar, TRect{header.Left, header.Top, header.Right, m_group->BodyRect.Bottom});
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return groupState(false); }
};

// The header band: a button that opens and closes its group.
class TExHeaderAccessible : public TExGroupPart<TExLeafAccessible>
{
public:
    using TExGroupPart::TExGroupPart;

    QAccessibleInterface* parent() const override { return m_bar->Access().Group(m_group); }
    QRect rect() const override { return toScreen(m_bar, m_group->HeaderRect); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return groupState(hot()); }
    TExHit target() const override { return TExHit{m_group, nullptr}; }
};

// A menu item (a button that reports its id), a text line, or a plain custom item.
class TExItemAccessible : public TExLeafAccessible
{
public:
    TExItemAccessible(TExBar* bar, TExCustomItem* item)
        : TExLeafAccessible(bar)
        , m_item(item)
        , m_menuItem(dynamic_cast<TExMenuItem*>(item))
        , m_line(dynamic_cast<TExLine*>(item))
    {
    }

    TExCustomItem* Item() const noexcept { return m_item; }

    QAccessibleInterface* parent() const override { return m_bar->Access().Group(m_item->Group); }
    QString text(QAccessible::Text t) const override
    {
        if (m_menuItem) {
            if (t == QAccessible::Name)
                return m_menuItem->Caption;
            if (t == QAccessible::Description)
                return m_menuItem->Hint;
        }
        if (m_line && t == QAccessible::Name)
            return m_line->Text;
        return {};
    }
    QRect rect() const override { return toScreen(m_bar, m_item->PaintedRect); }
    QAccessible::Role role() const override
    {
        if (m_menuItem)
            return QAccessible::Button;
        return m_line ? QAccessible::StaticText : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.hotTracked = hot();
        s.readOnly = !m_menuItem;
        setVisibility(s, m_bar, rect());
        return s;
    }
    // Only a menu item is pressed; the pane hits a menu item as {nullptr, item}.
    TExHit target() const override { return TExHit{nullptr, m_menuItem}; }

private:
    TExCustomItem* m_item;
    TExMenuItem* m_menuItem;
    TExLine* m_line;
};

int TExGroupAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (const auto* header = dynamic_cast<const TExHeaderAccessible*>(child))
        return header->Group() == m_group ? 0 : -1;
    const auto* item = dynamic_cast<const TExItemAccessible*>(child);
    if (!item || item->Item()->Group != m_group || !m_group->IsOpen())
        return -1;
    const int i = itemIndex(m_group, item->Item());
    return i < 0 ? -1 : i + 1;
}

// The pane keeps the widget's name, description and window, and shows its groups in place of the
// viewport and scroll bar widgets. childAt is Qt's own: the first group whose rect holds the point.
class TExBarAccessible : public QAccessibleWidget
{
public:
    explicit TExBarAccessible(TExBar* bar)
        : QAccessibleWidget(bar, QAccessible::Pane)
    {
    }

    int childCount() const override { return bar()->Groups()->Count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return bar()->Access().Group(bar()->Groups()->Items(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* group = dynamic_cast<const TExGroupAccessible*>(child);
        return group && group->Bar() == bar() ? groupIndex(bar(), group->Group()) : -1;
    }

private:
    TExBar* bar() const { return static_cast<TExBar*>(widget()); }
};

TExBarAccess::EventSink& eventSink()
{
    static TExBarAccess::EventSink sink;
    return sink;
}

QAccessibleInterface* exBarFactory(const QString& key, QObject* object)
{
    if (key != QLatin1String("TExBar"))
        return nullptr;
    auto* bar = qobject_cast<TExBar*>(object);
    return bar ? new TExBarAccessible(bar) : nullptr;
}

// Makes Qt build the pane's own interface for every TExBar; done once per process.
void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&exBarFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

TExBarAccess::TExBarAccess(TExBar* bar)
    : m_bar(bar)
{
    installFactory();
}

TExBarAccess::~TExBarAccess()
{
    for (const auto& [key, id] : m_ids)
        QAccessible::deleteAccessibleInterface(id);
}

void TExBarAccess::SetEventSink(EventSink sink) { eventSink() = std::move(sink); }

bool TExBarAccess::listening() { return eventSink() || QAccessible::isActive(); }

void TExBarAccess::send(QAccessibleEvent& event)
{
    if (eventSink())
        eventSink()(&event);
    else
        QAccessible::updateAccessibility(&event);
}

template <class Accessible, class Part> QAccessibleInterface* TExBarAccess::interfaceOf(Part* part, Kind kind)
{
    if (QAccessibleInterface* known = existing(part, kind))
        return known;
    auto* made = new Accessible(m_bar, part);
    m_ids[Key{part, kind}] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* TExBarAccess::Group(TExGroup* group)
{
    return interfaceOf<TExGroupAccessible>(group, kGroup);
}

QAccessibleInterface* TExBarAccess::Header(TExGroup* group)
{
    return interfaceOf<TExHeaderAccessible>(group, kHeader);
}

QAccessibleInterface* TExBarAccess::Item(TExCustomItem* item)
{
    return interfaceOf<TExItemAccessible>(item, kItem);
}

void TExBarAccess::Forget(const void* object)
{
    for (const Kind kind : {kGroup, kHeader, kItem}) {
        const auto it = m_ids.find(Key{object, kind});
        if (it == m_ids.end())
            continue;
        const QAccessible::Id id = it->second;
        m_ids.erase(it);
        QAccessible::deleteAccessibleInterface(id);
    }
}

void TExBarAccess::ContentChanged()
{
    if (!listening())
        return;
    QAccessibleEvent event(m_bar, QAccessible::ObjectReorder);
    send(event);
}

void TExBarAccess::Toggled(TExGroup* group)
{
    if (!listening())
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    for (const Kind kind : {kHeader, kGroup}) {
        if (QAccessibleInterface* iface = existing(group, kind)) {
            QAccessibleStateChangeEvent event(iface, changed);
            send(event);
        }
    }
    // Opening or closing adds or removes the group's items.
    if (QAccessibleInterface* iface = existing(group, kGroup)) {
        QAccessibleEvent event(iface, QAccessible::ObjectReorder);
        send(event);
    }
}

void TExBarAccess::CaptionChanged(TExGroup* group)
{
    if (!listening())
        return;
    for (const Kind kind : {kGroup, kHeader}) {
        if (QAccessibleInterface* iface = existing(group, kind)) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            send(event);
        }
    }
}

QAccessibleInterface* TExBarAccess::existing(const void* object, Kind kind) const
{
    const auto it = m_ids.find(Key{object, kind});
    return it == m_ids.end() ? nullptr : QAccessible::accessibleInterface(it->second);
}
