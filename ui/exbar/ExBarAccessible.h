// The task pane as screen readers see it: the pane holds its groups, a group holds its header and, while
// open, its menu items and lines.
#pragma once

#include <QAccessible>
#include <functional>
#include <map>
#include <utility>

class QAccessibleInterface;
class TExBar;
class TExCustomItem;
class TExGroup;

// Keeps the accessible interfaces of one pane's groups, headers and items. Each part gets its interface
// on first request and keeps it (and its id) until the part is freed.
class TExBarAccess
{
public:
    explicit TExBarAccess(TExBar* bar);
    ~TExBarAccess();
    TExBarAccess(const TExBarAccess&) = delete;
    TExBarAccess& operator=(const TExBarAccess&) = delete;

    QAccessibleInterface* Group(TExGroup* group);
    QAccessibleInterface* Header(TExGroup* group);
    QAccessibleInterface* Item(TExCustomItem* item);

    // The group or item at object is being freed.
    void Forget(const void* object);

    // Tell assistive technology what changed.
    void ContentChanged();
    void Toggled(TExGroup* group);
    void CaptionChanged(TExGroup* group);

    // Where the notifications of all panes go. Empty (the default): to Qt, and only while assistive
    // technology listens. A platform without an accessibility bridge (offscreen) never listens, so
    // tests put a recorder here.
    using EventSink = std::function<void(QAccessibleEvent* event)>;
    static void SetEventSink(EventSink sink);

private:
    enum Kind { kGroup, kHeader, kItem };
    using Key = std::pair<const void*, Kind>;

    QAccessibleInterface* existing(const void* object, Kind kind) const;
    // The part's interface of that kind, made as an Accessible on the first request.
    template <class Accessible, class Part> QAccessibleInterface* interfaceOf(Part* part, Kind kind);
    static bool listening();
    static void send(QAccessibleEvent& event);

    TExBar* m_bar;
    std::map<Key, QAccessible::Id> m_ids;
};
