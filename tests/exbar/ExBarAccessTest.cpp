// The task pane as a screen reader sees it (offscreen): the tree of groups, headers, items and lines,
// their names, roles, states and screen rectangles, the press action and the change notifications.
#include "SamplePane.h"
#include "TestMain.h"
#include "ui/exbar/ExBar.h"
#include "ui/exbar/ExBarAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// Qt creates the interface on the first request and keeps it, so later calls for the same pane
// return the same pointer. Qt owns it; callers must not delete it.
QAccessibleInterface* paneOf(TExBar& bar) { return QAccessible::queryAccessibleInterface(&bar); }

// Null for a part that offers no action, such as a group or a line of text.
QAccessibleActionInterface* actionsOf(QAccessibleInterface* iface) { return iface->actionInterface(); }

// A mouse click as the user makes it: the pointer comes to rest on the point, then the button goes up.
void clickAt(TExBar& bar, const QPoint& global)
{
    // The events go to the paint box, not to the pane itself, so the screen point is mapped into
    // its coordinates.
    QWidget* w = bar.PaintBox();
    const QPointF p = w->mapFromGlobal(QPointF(global));
    QMouseEvent move(QEvent::MouseMove, p, QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    // No press event is sent, since the pane acts on the release. sendEvent() delivers directly,
    // so the pane's click handler has already run when clickAt() returns.
    QMouseEvent up(QEvent::MouseButtonRelease, p, QPointF(global), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

struct ExpectedChild
{
    QAccessible::Role role;
    QString name;
};

// A group as the tests expect it. Its header is not listed among the children, because the
// header's name is the caption and its place is child 0.
struct ExpectedGroup
{
    QString caption;
    std::vector<ExpectedChild> children; // after the header
};

// The pane that exbar_sample::Fill builds.
const std::vector<ExpectedGroup>& sampleTree()
{
    // Must match exbar_sample::Fill in order as well as in text, because
    // treeOfGroupsItemsAndLines() compares by index.
    static const std::vector<ExpectedGroup> tree = {
        {QStringLiteral("Willkommen"),
         {{QAccessible::Button, QStringLiteral("Willkommen")},
          {QAccessible::Button, QStringLiteral("Verstecken")}}},
        {QStringLiteral("Accounts"),
         {{QAccessible::Button, QStringLiteral("Anzeigen")},
          {QAccessible::Button, QStringLiteral("Hinzufügen")}}},
        {QStringLiteral("Optionen"),
         {{QAccessible::Button, QStringLiteral("Einstellungen")},
          {QAccessible::Button, QStringLiteral("Zeitsynchronisierung")},
          {QAccessible::Button, QStringLiteral("Info")}}},
        {QStringLiteral("Hilfe"),
         {{QAccessible::StaticText, QStringLiteral("Willkommen")},
          {QAccessible::StaticText, exbar_sample::WelcomeHelpText}}},
    };
    return tree;
}

// Every menu item of the pane with its interface, in tree order.
std::vector<std::pair<TExMenuItem*, QAccessibleInterface*>> menuItems(TExBar& bar)
{
    // Lines of text fail the cast and are left out. Child 0 of a group is its header, so item i is
    // child i + 1: the first item of a group is child 1. This holds while the groups are open, as
    // a closed one shows just its header.
    std::vector<std::pair<TExMenuItem*, QAccessibleInterface*>> items;
    QAccessibleInterface* pane = paneOf(bar);
    for (int g = 0; g < bar.Groups()->Count(); ++g) {
        TExGroup* group = bar.Groups()->Items(g);
        for (int i = 0; i < group->ItemCount(); ++i)
            if (auto* item = dynamic_cast<TExMenuItem*>(group->Item(i)))
                items.emplace_back(item, pane->child(g)->child(i + 1));
    }
    return items;
}

// Records the notifications the panes send while it lives (the offscreen platform has no accessibility
// bridge that would take them).
class EventRecorder
{
public:
    struct Event
    {
        QAccessible::Event type;
        QAccessibleInterface* iface;
        QAccessible::State changed;
    };

    EventRecorder()
    {
        // The list is static and outlives a recorder, so events of an earlier one have to go
        // before the sink is set.
        s_events.clear();
        TExBarAccess::SetEventSink(&EventRecorder::record);
    }
    // Takes the sink away again. Two recorders at a time would share one list, and the first to
    // end would silence the other, so a test may hold one.
    ~EventRecorder() { TExBarAccess::SetEventSink(nullptr); }
    // A copy would remove the sink when it is destroyed, while the first recorder still counts on
    // it.
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Refers to the shared list itself: Clear() and each new event invalidate iterators into it,
    // so finish a loop before causing more notifications.
    const std::vector<Event>& Events() const { return s_events; }
    void Clear() { s_events.clear(); }
    // Compares interface pointers, which works because a part keeps one interface as long as it
    // lives.
    int Count(QAccessible::Event type, QAccessibleInterface* iface) const
    {
        int n = 0;
        for (const Event& e : s_events)
            n += e.type == type && e.iface == iface;
        return n;
    }

private:
    // Static, because the sink is set as a plain function address without an object. It copies
    // what the tests compare and does not keep the event pointer.
    static void record(QAccessibleEvent* event)
    {
        QAccessible::State changed;
        // The cast is valid for this event type alone. For the others, changed keeps its default
        // with no flag set.
        if (event->type() == QAccessible::StateChanged)
            changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        s_events.push_back(Event{event->type(), event->accessibleInterface(), changed});
    }

    static inline std::vector<Event> s_events;
};

} // namespace

// Checks the accessibility tree of a TExBar against the pane's own data and against its mouse
// behaviour. Qt Test calls init() and cleanup() around each test and each data row, so a test may
// scroll, empty or even free its pane without touching the next one. Interface pointers are good
// just as long as the part they stand for.
class ExBarAccessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void paneKeepsWidgetName();
    void treeOfGroupsItemsAndLines();
    void navigationIsConsistent();
    void rectsAreWhereThePaneDrawsAndHits();
    void rectsFollowScrolling();
    void childAtFindsThePart();
    void pressOnItemClicksLikeTheMouse();
    void pressOnHeaderToggles_data();
    void pressOnHeaderToggles();
    void onlyMenuItemsAndHeadersHaveActions();
    void freedPartsLoseTheirInterfaces();
    void pressHandlerMayRebuildThePane();
    void notifiesContentStateAndNames();

private:
    std::unique_ptr<TExBar> m_bar;
    // The image lists handed to Fill() are declared after m_bar and would be destroyed before it;
    // cleanup() frees the pane first, while both still exist.
    std::unique_ptr<TImageList> m_icons16;
    std::unique_ptr<TImageList> m_icons32;
};

void ExBarAccessTest::init()
{
    m_bar = std::make_unique<TExBar>(nullptr);
    m_icons16 = std::make_unique<TImageList>(16, 16);
    m_icons32 = std::make_unique<TImageList>(32, 32);
    exbar_sample::AddTestIcons(*m_icons16);
    // Away from the screen's origin, so that mixing up pane and screen coordinates shows as a
    // wrong rectangle.
    m_bar->move(40, 30);
    m_bar->resize(218, 523);
    m_bar->show();
    exbar_sample::Fill(*m_bar, *m_icons16, *m_icons32, &ExBarProgramSkin());
}

// Also runs after a test that has already freed the pane; resetting an empty pointer does nothing.
void ExBarAccessTest::cleanup() { m_bar.reset(); }

void ExBarAccessTest::paneKeepsWidgetName()
{
    m_bar->setAccessibleName(QStringLiteral("Aufgabenbereich"));
    QAccessibleInterface* pane = paneOf(*m_bar);
    QVERIFY(pane);
    QCOMPARE(pane->object(), m_bar.get());
    QCOMPARE(pane->role(), QAccessible::Pane);
    QCOMPARE(pane->text(QAccessible::Name), QStringLiteral("Aufgabenbereich"));
    // Accessible rectangles are in screen coordinates, hence the mapping of the pane's corner.
    QCOMPARE(pane->rect(), QRect(m_bar->mapToGlobal(QPoint(0, 0)), m_bar->size()));
}

void ExBarAccessTest::treeOfGroupsItemsAndLines()
{
    QAccessibleInterface* pane = paneOf(*m_bar);
    const auto& tree = sampleTree();
    QCOMPARE(pane->childCount(), int(tree.size()));
    for (int g = 0; g < int(tree.size()); ++g) {
        const ExpectedGroup& want = tree[size_t(g)];
        QAccessibleInterface* group = pane->child(g);
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), want.caption);
        QVERIFY(group->state().expandable);
        QVERIFY(group->state().expanded);
        QVERIFY(!group->state().collapsed);
        // The header counts as a child: "Accounts" with its two items has three.
        QCOMPARE(group->childCount(), 1 + int(want.children.size()));

        QAccessibleInterface* header = group->child(0);
        QCOMPARE(header->role(), QAccessible::Button);
        QCOMPARE(header->text(QAccessible::Name), want.caption);
        QVERIFY(header->state().expandable);
        QVERIFY(header->state().expanded);
        QVERIFY(!header->state().collapsed);

        for (int c = 0; c < int(want.children.size()); ++c) {
            QAccessibleInterface* child = group->child(c + 1);
            QCOMPARE(child->role(), want.children[size_t(c)].role);
            QCOMPARE(child->text(QAccessible::Name), want.children[size_t(c)].name);
            QCOMPARE(child->childCount(), 0);
            QVERIFY(!child->state().invisible);
            QVERIFY(!child->state().offscreen);
        }
    }
    // The hint is what the tooltip says about a menu item.
    QCOMPARE(pane->child(1)->child(2)->text(QAccessible::Description),
             QStringLiteral("Fügt einen neuen Account hinzu"));
    // The first line of the help group: text that can be read but not edited.
    QVERIFY(pane->child(3)->child(1)->state().readOnly);
}

void ExBarAccessTest::navigationIsConsistent()
{
    QAccessibleInterface* pane = paneOf(*m_bar);
    // One step beyond either end gives null rather than a neighbour or a crash.
    QCOMPARE(pane->child(-1), nullptr);
    QCOMPARE(pane->child(pane->childCount()), nullptr);
    for (int g = 0; g < pane->childCount(); ++g) {
        QAccessibleInterface* group = pane->child(g);
        QCOMPARE(group, pane->child(g)); // one interface per part, kept
        QCOMPARE(group->parent(), pane);
        QCOMPARE(pane->indexOfChild(group), g);
        QCOMPARE(group->window(), m_bar->windowHandle());
        QCOMPARE(group->child(group->childCount()), nullptr);
        for (int c = 0; c < group->childCount(); ++c) {
            QAccessibleInterface* child = group->child(c);
            QCOMPARE(child->parent(), group);
            QCOMPARE(group->indexOfChild(child), c);
            // indexOfChild() knows direct children only, so the pane does not find a part that
            // sits inside a group.
            QCOMPARE(pane->indexOfChild(child), -1);
            // The id leads back to the same interface, which freedPartsLoseTheirInterfaces()
            // relies on when it looks parts up by id.
            QVERIFY(QAccessible::accessibleInterface(QAccessible::uniqueId(child)) == child);
            // A part of one group is no child of another.
            QCOMPARE(pane->child((g + 1) % pane->childCount())->indexOfChild(child), -1);
        }
    }
}

void ExBarAccessTest::rectsAreWhereThePaneDrawsAndHits()
{
    TExBar& bar = *m_bar;
    QAccessibleInterface* pane = paneOf(bar);
    const QPoint origin = bar.PaintBox()->mapToGlobal(QPoint(0, 0));
    // The paint box starts exactly at the pane's top left corner, so adding origin turns the
    // pane's own rectangles into screen ones.
    QCOMPARE(origin, bar.geometry().topLeft());
    QVERIFY(origin.x() >= 40 && origin.y() >= 30);
    // Lets the first group pass at any screen position from 0 down; after that each group has to
    // begin below the bottom of the one before.
    int previousBottom = -1;
    for (int g = 0; g < pane->childCount(); ++g) {
        TExGroup* group = bar.Groups()->Items(g);
        QAccessibleInterface* groupIface = pane->child(g);
        const QRect header = groupIface->child(0)->rect();
        QCOMPARE(header, group->HeaderRect.ToQRect().translated(origin));
        // The header's hit area is where the pane toggles the group.
        const QPoint inHeader = bar.PaintBox()->mapFromGlobal(header.center());
        // A hit on a header names the group and no item.
        QCOMPARE(bar.HitTest(inHeader.x(), inHeader.y()), (TExHit{group, nullptr}));
        // Groups stack downwards and hold their parts.
        const QRect whole = groupIface->rect();
        QVERIFY(whole.top() > previousBottom);
        previousBottom = whole.bottom();
        for (int c = 0; c < groupIface->childCount(); ++c)
            QVERIFY2(whole.contains(groupIface->child(c)->rect()),
                     qPrintable(groupIface->child(c)->text(QAccessible::Name)));
    }
    // Each menu item's rectangle is its hit area: a click in its middle reports its id.
    QList<int> clicked;
    // Collects the ids in the order of the clicks; the comparison after the loop then catches a
    // missed, doubled or misplaced click.
    bar.OnMenuItemClick = [&](TExBar*, int id) { clicked << id; };
    QList<int> expected;
    for (const auto& [item, iface] : menuItems(bar)) {
        QCOMPARE(iface->rect(), item->HitRect.ToQRect().translated(origin));
        clickAt(bar, iface->rect().center());
        expected << item->Id;
    }
    QCOMPARE(clicked, expected);
    // A line covers the text it shows: the wrapped help text takes several lines of the font.
    const QRect help = pane->child(3)->child(2)->rect();
    QVERIFY(help.height() > 2 * QFontMetrics(bar.Font()).height());
    QVERIFY(help.width() <= bar.Groups()->Items(3)->GroupWidth - 24);
}

void ExBarAccessTest::rectsFollowScrolling()
{
    TExBar& bar = *m_bar;
    // Too low for the whole content, so the scroll bar appears and "Info" lies below the visible
    // part.
    bar.resize(218, 200);
    QVERIFY(bar.ScrollBarShown());
    bar.Repaint();
    QAccessibleInterface* pane = paneOf(bar);
    QAccessibleInterface* first = pane->child(0)->child(0);
    QAccessibleInterface* info = pane->child(2)->child(3);
    QCOMPARE(info->text(QAccessible::Name), QStringLiteral("Info"));
    const QRect firstBefore = first->rect();
    const QRect infoBefore = info->rect();
    QVERIFY(!first->state().offscreen);
    QVERIFY(info->state().offscreen);

    // The distance that brings the bottom of "Info" to 150 pixels below the pane's top, inside its
    // 200. If it was at 400, by is 250.
    const int by = infoBefore.bottom() - bar.mapToGlobal(QPoint(0, 0)).y() - 150;
    // The scroll bar clamps values outside its range, and the rectangles would then move by less
    // than the test expects.
    QVERIFY(by > 0 && by <= bar.verticalScrollBar()->maximum());
    bar.verticalScrollBar()->setValue(by);
    // Scrolling down moves the content up, hence the minus. The interfaces are the ones fetched
    // before: they work out their rectangle anew on each call.
    QCOMPARE(info->rect(), infoBefore.translated(0, -by));
    QCOMPARE(first->rect(), firstBefore.translated(0, -by));
    QVERIFY(!info->state().offscreen);
    QVERIFY(first->state().offscreen);

    // The mouse agrees: a click on the scrolled rectangle clicks the item.
    QList<int> clicked;
    bar.OnMenuItemClick = [&](TExBar*, int id) { clicked << id; };
    clickAt(bar, info->rect().center());
    QCOMPARE(clicked, QList<int>{5});
}

void ExBarAccessTest::childAtFindsThePart()
{
    QAccessibleInterface* pane = paneOf(*m_bar);
    QAccessibleInterface* options = pane->child(2);
    QAccessibleInterface* timeSync = options->child(2);
    const QPoint p = timeSync->rect().center();
    // childAt() goes down one level at a time: the pane answers with the group, and the group with
    // the item.
    QCOMPARE(pane->childAt(p.x(), p.y()), options);
    QCOMPARE(options->childAt(p.x(), p.y()), timeSync);
    const QPoint h = options->child(0)->rect().center();
    QCOMPARE(options->childAt(h.x(), h.y()), options->child(0));
    // Left of the groups there is nothing.
    const QPoint margin = m_bar->mapToGlobal(QPoint(2, p.y() - m_bar->mapToGlobal(QPoint(0, 0)).y()));
    // The point is 2 pixels in from the pane's left edge at the height of the item, inside the
    // pane but beside the groups.
    QCOMPARE(pane->childAt(margin.x(), margin.y()), nullptr);
}

void ExBarAccessTest::pressOnItemClicksLikeTheMouse()
{
    TExBar& bar = *m_bar;
    QList<int> ids;
    bar.OnMenuItemClick = [&](TExBar* sender, int id) {
        QCOMPARE(sender, &bar);
        ids << id;
    };
    QList<int> expected;
    for (const auto& [item, iface] : menuItems(bar)) {
        QAccessibleActionInterface* actions = actionsOf(iface);
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        expected << item->Id;
    }
    // The literal list fixes the sample's ids in tree order, from 6 and 7 in the first group to 5
    // for "Info". The next comparison ties the same ids to the item objects.
    QCOMPARE(ids, (QList<int>{6, 7, 1, 2, 3, 4, 5}));
    QCOMPARE(ids, expected);
    // Other action names do nothing, and without a handler pressing is harmless.
    QAccessibleInterface* info = paneOf(bar)->child(2)->child(3);
    actionsOf(info)->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(ids.size(), 7);
    // From here on there is no handler; the press must return without calling one, and the count
    // stays at 7.
    bar.OnMenuItemClick = nullptr;
    actionsOf(info)->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(ids.size(), 7);
}

void ExBarAccessTest::pressOnHeaderToggles_data()
{
    QTest::addColumn<bool>("animate");
    QTest::newRow("at once") << false;
    QTest::newRow("animated") << true;
}

void ExBarAccessTest::pressOnHeaderToggles()
{
    QFETCH(bool, animate);
    TExBar& bar = *m_bar;
    bar.Animate = animate;
    TExGroup* accounts = bar.Groups()->Items(1);
    QAccessibleInterface* pane = paneOf(bar);
    QAccessibleInterface* group = pane->child(1);
    QAccessibleInterface* header = group->child(0);
    // Child 2 is the second item of "Accounts". The pointer is fetched while the group is open and
    // kept, to see that closing and reopening does not replace the interface.
    QAccessibleInterface* shown = group->child(2);
    int clicks = 0;
    bar.OnMenuItemClick = [&](TExBar*, int) { ++clicks; };

    actionsOf(header)->doAction(QAccessibleActionInterface::pressAction());
    // With animation the group is still closing at this point, yet its accessible state already
    // has to say collapsed: a screen reader hears the outcome, not the movement.
    QCOMPARE(accounts->State, animate ? gsCollapsing : gsCollapsed);
    QCOMPARE(clicks, 0);
    for (QAccessibleInterface* iface : {group, header}) {
        QVERIFY(iface->state().collapsed);
        QVERIFY(!iface->state().expanded);
    }
    // A closed group shows only its header; the pane keeps all groups.
    QCOMPARE(group->childCount(), 1);
    QCOMPARE(group->child(1), nullptr);
    // The item still exists, so its interface stays valid, but the closed group no longer counts
    // it as a child.
    QCOMPARE(group->indexOfChild(shown), -1);
    QCOMPARE(pane->childCount(), 4);
    // Runs the event loop while it waits, so the animation can go on. The position check that
    // follows needs the finished layout.
    QTRY_COMPARE(accounts->State, gsCollapsed);
    // The groups below moved up with the layout.
    QCOMPARE(pane->child(2)->child(0)->rect(), bar.Groups()->Items(2)->HeaderRect.ToQRect().translated(
                                                   bar.PaintBox()->mapToGlobal(QPoint(0, 0))));

    actionsOf(header)->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(header->state().expanded);
    QVERIFY(!header->state().collapsed);
    // The children are back at once, even while the animation still opens the group: the header
    // and two items.
    QCOMPARE(group->childCount(), 3);
    QCOMPARE(group->child(2), shown);
    QCOMPARE(group->indexOfChild(shown), 2);
    QTRY_COMPARE(accounts->State, gsExpanded);
}

void ExBarAccessTest::onlyMenuItemsAndHeadersHaveActions()
{
    QAccessibleInterface* pane = paneOf(*m_bar);
    QAccessibleInterface* help = pane->child(3);
    // Neither the group nor its lines offer an action; toggling belongs to the header, which is
    // child 0.
    QCOMPARE(actionsOf(help), nullptr);
    QCOMPARE(actionsOf(help->child(1)), nullptr);
    QCOMPARE(actionsOf(help->child(2)), nullptr);
    QCOMPARE(actionsOf(help->child(0))->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
    QCOMPARE(actionsOf(help->child(0))->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{});
}

void ExBarAccessTest::freedPartsLoseTheirInterfaces()
{
    TExBar& bar = *m_bar;
    QAccessibleInterface* pane = paneOf(bar);
    TExGroup* help = bar.Groups()->Items(3);
    // Ids are kept instead of pointers: the pointers dangle once the parts are freed, while
    // looking up an id then safely gives null.
    const QAccessible::Id lineId = QAccessible::uniqueId(pane->child(3)->child(2));
    const QAccessible::Id groupId = QAccessible::uniqueId(pane->child(0));
    const QAccessible::Id headerId = QAccessible::uniqueId(pane->child(0)->child(0));

    bar.BeginUpdate();
    help->ClearItems();
    help->AddLine(QStringLiteral("Neu"), Qt::black, 0, false);
    bar.EndUpdate();
    bar.Repaint();
    QCOMPARE(QAccessible::accessibleInterface(lineId), nullptr);
    // The header and the new line.
    QCOMPARE(pane->child(3)->childCount(), 2);
    QCOMPARE(pane->child(3)->child(1)->text(QAccessible::Name), QStringLiteral("Neu"));
    QVERIFY(!pane->child(3)->child(1)->rect().isEmpty());

    bar.BeginUpdate();
    // Takes the header's interface along with the group's, and the groups behind move up:
    // "Accounts" goes from index 1 to 0.
    bar.Groups()->Delete(0);
    bar.EndUpdate();
    QCOMPARE(QAccessible::accessibleInterface(groupId), nullptr);
    QCOMPARE(QAccessible::accessibleInterface(headerId), nullptr);
    QCOMPARE(pane->childCount(), 3);
    QCOMPARE(pane->child(0)->text(QAccessible::Name), QStringLiteral("Accounts"));

    // Freeing the pane frees the rest.
    const QAccessible::Id itemId = QAccessible::uniqueId(pane->child(0)->child(1));
    // Freed here rather than in cleanup(), and pane dangles from now on, so the last check goes by
    // id.
    m_bar.reset();
    QCOMPARE(QAccessible::accessibleInterface(itemId), nullptr);
}

void ExBarAccessTest::pressHandlerMayRebuildThePane()
{
    // The program's own handler refills the help group on every click; the item pressed may be freed
    // while its press is still running.
    TExBar& bar = *m_bar;
    TExGroup* help = bar.Groups()->Items(3);
    // The group already holds two lines, so after the header this item becomes child 3.
    help->AddMenuItem(QStringLiteral("Mehr"), QString(), 9, -1);
    bar.Repaint();
    QList<int> ids;
    bar.OnMenuItemClick = [&](TExBar* sender, int id) {
        ids << id;
        sender->BeginUpdate();
        // Frees the item whose press called this handler, so the code that runs after the handler
        // returns must not touch that item again.
        help->ClearItems();
        help->AddLine(QStringLiteral("Erledigt"), Qt::black, 0, true);
        sender->EndUpdate();
        sender->Repaint();
    };
    QAccessibleInterface* more = paneOf(bar)->child(3)->child(3);
    QCOMPARE(more->text(QAccessible::Name), QStringLiteral("Mehr"));
    const QAccessible::Id moreId = QAccessible::uniqueId(more);
    actionsOf(more)->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(ids, QList<int>{9});
    // The item's interface is gone as well, so more must not be used after the press; the checks
    // below ask the pane again.
    QCOMPARE(QAccessible::accessibleInterface(moreId), nullptr);
    QCOMPARE(paneOf(bar)->child(3)->childCount(), 2);
    QCOMPARE(paneOf(bar)->child(3)->child(1)->text(QAccessible::Name), QStringLiteral("Erledigt"));
}

void ExBarAccessTest::notifiesContentStateAndNames()
{
    TExBar& bar = *m_bar;
    // Without animation a press reaches its final state at once, so the events can be counted
    // straight after it.
    bar.Animate = false;
    QAccessibleInterface* pane = paneOf(bar);
    // Fetched before the recorder starts, because parts without an interface stay silent, as the
    // end of this test shows.
    QAccessibleInterface* group = pane->child(2);
    QAccessibleInterface* header = group->child(0);
    EventRecorder recorder;

    bar.BeginUpdate();
    bar.Groups()->Items(3)->ClearItems();
    bar.EndUpdate();
    // Emptying the help group within one update counts as a single change of the pane's content.
    QCOMPARE(recorder.Count(QAccessible::ObjectReorder, pane), 1);

    recorder.Clear();
    actionsOf(header)->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(recorder.Count(QAccessible::StateChanged, header), 1);
    QCOMPARE(recorder.Count(QAccessible::StateChanged, group), 1);
    // Closing hides the items, so the group also reports that its children have changed.
    QCOMPARE(recorder.Count(QAccessible::ObjectReorder, group), 1);
    for (const auto& e : recorder.Events()) {
        if (e.type == QAccessible::StateChanged) {
            // Both flags have to be marked: closing clears expanded and sets collapsed.
            QVERIFY(e.changed.expanded);
            QVERIFY(e.changed.collapsed);
        }
    }
    // A mouse click on the header notifies the same way.
    recorder.Clear();
    // The group was closed by the press above, so this click opens it again.
    clickAt(bar, header->rect().center());
    QVERIFY(header->state().expanded);
    QCOMPARE(recorder.Count(QAccessible::StateChanged, header), 1);

    recorder.Clear();
    // The caption names both the group and its header, so one change gives a notification for
    // each. The "&" has to reach the name as it is.
    bar.Groups()->Items(2)->SetCaption(QStringLiteral("Einstellungen & mehr"));
    QCOMPARE(recorder.Count(QAccessible::NameChanged, group), 1);
    QCOMPARE(recorder.Count(QAccessible::NameChanged, header), 1);
    QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Einstellungen & mehr"));
    // A group nobody has asked about yet makes no interface just to announce itself.
    recorder.Clear();
    bar.Groups()->Items(0)->SetCaption(QStringLiteral("Hallo"));
    QCOMPARE(int(recorder.Events().size()), 0);
}

BRIEFWART_TEST_MAIN(ExBarAccessTest)
#include "ExBarAccessTest.moc"
