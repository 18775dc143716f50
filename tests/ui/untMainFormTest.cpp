// The main window on the real forms: page commands from menu and task pane, help group, settings page rules,
// sound choice and preview, apply, geometry beside the pane, about box, images and accessible names.
#include "Controls.h"
#include "HelpGroup.h"
#include "ModalBoxes.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/Assets.h"
#include "ui/MpegPlayer.h"
#include "ui/exbar/ExBar.h"
#include "ui/untAbout.h"
#include "ui/untAdd.h"
#include "ui/untMain.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

using briefwart::ui::TBriefwart;

namespace {

// Message boxes are recorded and accepted; other modal windows go to `answer`, or are rejected without one. A
// window still open after ten seconds is closed and reported as timed out, so that a dialog the test cannot
// answer fails the test instead of hanging it.
ModalAnswers answering(std::function<void(QWidget*)> answer = rejectDialog)
{
    // The answer is moved into a fresh ModalAnswers each time, so nothing carries over between two
    // uses. Reaching the limit does not fail a test by itself: it only sets timedOut in the
    // ShownBoxes that whileModal returns, so a caller has to check that flag before it trusts the
    // boxes it counted.
    ModalAnswers answers;
    answers.other = std::move(answer);
    answers.limitMs = 10000;
    return answers;
}

// The three ways to give a command: its menu item, the pane's dispatch with its NavItemId, a click on its
// pane item.
enum class Route { Menu, Dispatch, Pane };
// One table feeds both addRouteRows() and pageCommand_data(), so a route added here is picked up
// by the page, info and hide tests together. It also needs a case in Fixture::command(), whose
// switch does nothing for a value it does not list.
const std::pair<Route, const char*> kRoutes[] = {
    {Route::Menu, "menu"}, {Route::Dispatch, "ItemClick"}, {Route::Pane, "pane click"}};

// The route travels through the test data as an int, and the tests cast it back to Route. The
// column name has to stay "route", because QFETCH finds the value by that name.
void addRouteRows()
{
    QTest::addColumn<int>("route");
    for (const auto& [route, name] : kRoutes)
        QTest::newRow(name) << static_cast<int>(route);
}

// One window on a temporary program folder, created and started like the program does it.
struct Fixture
{
    // `config` is written before the window reads it; "@DIR@" in it stands for the program folder.
    explicit Fixture(std::string config = "")
    {
        // The program folder is redirected before the window exists, so that whatever the
        // constructor and FormCreate() look up there comes from the temporary folder.
        briefwart::config::setAppDirForTesting(dir.dir());
        for (std::size_t at = config.find("@DIR@"); at != std::string::npos; at = config.find("@DIR@", at))
            config.replace(at, 5, dir.dir());
        // With an empty string the fixture writes no file at all, which is a different start from
        // a config file without the keys. Tests that read the file afterwards have to allow for
        // its absence or pass a config.
        if (!config.empty())
            dir.writeConfig(config);
        w = std::make_unique<TBriefwart>();
        w->FormCreate();
        w->CreateAboutBox();
        w->SetRegistered();
        w->show();
        // This only warns, so a window system that reports no exposure does not fail a test here.
        // The test goes on and its own checks decide.
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("the main window was not exposed");
    }
    // The window goes first, while the folder override still holds, so that anything it does on
    // destruction still refers to the temporary folder. Resetting the override first would point a
    // living window at another place. The folder itself goes last, as a member, after this body
    // has run.
    ~Fixture()
    {
        w.reset();
        briefwart::config::setAppDirForTesting("");
    }

    // Null stands for two failures, no page shown and more than one shown, so a non-null result
    // proves that exactly one page is up. The check uses isHidden(), which reports the page's own
    // state, and not isVisible(), which is false for every page once the window is hidden. That is
    // why hideKeepsPageAndHelp() can still ask for the page after the window went away.
    QWidget* visiblePage() const
    {
        QWidget* shown = nullptr;
        for (QWidget* page : pages())
            if (!page->isHidden()) {
                if (shown)
                    return nullptr;
                shown = page;
            }
        return shown;
    }
    QList<QWidget*> pages() const
    {
        // The order matters to pagesReadEachOptionOnce(), which joins the options of the pages in
        // this order and compares them with one list: the settings page's five come before the
        // time page's one. A page added to the window has to be added here too, or visiblePage()
        // would not notice it.
        return {control<QWidget>(*w, "pnlStart"), control<QWidget>(*w, "pnlAccounts"),
                control<QWidget>(*w, "pnlAdd"), control<QWidget>(*w, "pnlPrefs"),
                control<QWidget>(*w, "pnlTime")};
    }

    // The help group's lines as "text|style|colour" for comparison.
    QStringList help() const
    {
        // Each entry has four fields, with the word wrap flag after the colour, in the same layout
        // that helpLine() builds. An item of another type is kept as a marker rather than skipped,
        // so that the number of entries still matches the group and the comparison fails visibly.
        QStringList lines;
        for (int i = 0; i < helpGroup(*w)->ItemCount(); ++i) {
            auto* line = dynamic_cast<TExLine*>(helpGroup(*w)->Item(i));
            if (!line)
                lines << QStringLiteral("not a line");
            else
                lines << QStringLiteral("%1|%2|%3|%4")
                             .arg(line->Text)
                             .arg(line->FontStyle)
                             .arg(line->Color.name())
                             .arg(line->WordWrap);
        }
        return lines;
    }

    // The search runs through every group, and the cast passes over items that are not menu items,
    // such as the text lines of the help group. It returns the first item with the id, or null
    // when the pane has none.
    TExMenuItem* paneItem(int id) const
    {
        TExGroups* groups = control<TExBar>(*w, "ExBar")->Groups();
        for (int g = 0; g < groups->Count(); ++g)
            for (int i = 0; i < groups->Items(g)->ItemCount(); ++i)
                if (auto* item = dynamic_cast<TExMenuItem*>(groups->Items(g)->Item(i));
                    item && item->Id == id)
                    return item;
        return nullptr;
    }

    // Clicks the task pane item of the command, as the user does: point at it, press, release.
    void clickPaneItem(int id) const
    {
        TExMenuItem* item = paneItem(id);
        // A failed QVERIFY returns from this helper only. The test is recorded as failed but its
        // body goes on, so the checks after a missing item still run against the page that was
        // shown before.
        QVERIFY(item);
        QWidget* surface = control<TExBar>(*w, "ExBar")->PaintBox();
        // HitRect is in the coordinates of the paint box, so the events have to go to that widget
        // and not to the bar. The first move goes one full item height below the centre, which is
        // outside the item: at a height of 20 the centre lies 10 from the top and the pointer goes
        // to 30, past the bottom edge.
        const QPoint at = item->HitRect.ToQRect().center();
        // The pane takes a click only on the item under the pointer. A move to where the pointer already
        // is (the last test's click) sends no event, so the pointer first moves off the item.
        QTest::mouseMove(surface, at + QPoint(0, item->HitRect.ToQRect().height()));
        QTest::mouseMove(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    }

    // What the task pane does with a click on an item: it reports the item's id.
    void dispatch(int id) const
    {
        TExBar* bar = control<TExBar>(*w, "ExBar");
        // The handler is called directly, with the bar as its sender, so no item has to exist for
        // the id. This makes it the one route that can carry ids such as 8 or INT_MIN. It needs a
        // window whose handler is already attached, which the fixture's constructor provides.
        bar->OnMenuItemClick(bar, id);
    }

    // The menu route needs an id from 1 to 7, since menuAction() returns null for others and the
    // result is used at once. Ids outside that range go through dispatch().
    void command(int id, Route route) const
    {
        switch (route) {
        case Route::Menu:
            menuAction(id)->trigger();
            break;
        case Route::Dispatch:
            dispatch(id);
            break;
        case Route::Pane:
            clickPaneItem(id);
            break;
        }
    }

    // The numbers in the action names do not follow the ids: 3 is TBXItem5, 5 is TBXItem3, 6 is
    // TBXItem7 and 7 is TBXItem6. Tests that trigger an action by name rely on the same pairs, so
    // TBXItem5 opens the settings page and TBXItem4 the time page.
    QAction* menuAction(int id) const
    {
        switch (id) {
        case 1:
            return control<QAction>(*w, "TBXItem1");
        case 2:
            return control<QAction>(*w, "TBXItem2");
        case 3:
            return control<QAction>(*w, "TBXItem5");
        case 4:
            return control<QAction>(*w, "TBXItem4");
        case 5:
            return control<QAction>(*w, "TBXItem3");
        case 6:
            return control<QAction>(*w, "TBXItem7");
        case 7:
            return control<QAction>(*w, "TBXItem6");
        }
        return nullptr;
    }

    // Declared before the window so that it is built first and destroyed last. Swapping the two
    // members would remove the folder while a window could still exist if the constructor were
    // left early.
    TempProgramFolder dir;
    std::unique_ptr<TBriefwart> w;
};

// Answers a file dialog as the user does: fills in its file name field and presses one of its buttons.
void answerFileDialog(QWidget* modal, const QString& path, QDialogButtonBox::StandardButton press)
{
    // "fileNameEdit" is the name Qt gives the field inside its own file dialog. A dialog drawn by
    // the platform has no such child, so the lookups give null and the helper takes the rejecting
    // branch below. Each lookup tests the one before it, so a modal window of another type passes
    // through without being dereferenced.
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    QPushButton* button = buttons ? buttons->button(press) : nullptr;
    if (!name || !button) {
        // Not the dialog the test expects: close it, and let the caller's checks fail.
        if (auto* other = qobject_cast<QDialog*>(modal))
            other->reject();
        // The path was not entered, so the caller has to check the outcome itself: the tests
        // compare the sound path or whether the expected dialog was seen.
        return;
    }
    // Set rather than typed: typing would open the field's completion pop-up, which takes the next click.
    name->setText(path);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The window stands in the middle of the screen's free area. The window system may add a frame around the
// client area after the window placed itself, so the frame's width is allowed on each side.
bool centredOnScreen(const QWidget* window)
{
    // Worked through: if the frame makes a 703 pixel wide window 711 wide, frame.width() is 8 and
    // the centre may be off by up to 9 pixels sideways. Without a frame the allowance is 1 pixel,
    // which absorbs the rounding of QRect::center() to whole pixels. Both points are in screen
    // coordinates, which holds only for a top-level window.
    const QPoint off =
        window->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    const QSize frame = window->frameGeometry().size() - window->size();
    return std::abs(off.x()) <= frame.width() + 1 && std::abs(off.y()) <= frame.height() + 1;
}

// The name a screen reader announces for the widget.
QString accessibleName(QWidget* w)
{
    // A widget without an accessible interface gives an empty name, so unnamedControls() reports
    // it just like one whose name is empty.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The controls under `root` that a user can operate but a screen reader could not name. The parts that Qt
// builds inside its own widgets (scroll bars, list headers, the file dialog) are named by Qt and left out.
QStringList unnamedControls(QWidget* root)
{
    // findChildren() returns descendants only, so the root is added by hand. It also returns
    // hidden widgets, which lets one call on the main window cover all five pages although only
    // one of them is shown.
    QStringList unnamed;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        bool qtsOwn = w->objectName().startsWith(QStringLiteral("qt_")) || qobject_cast<QHeaderView*>(w) ||
                      qobject_cast<QScrollBar*>(w);
        // The climb starts at the parent and stops at the first match or at the top. A button deep
        // inside a file dialog is therefore recognised through its ancestor, while the file dialog
        // itself, which is not its own ancestor, needs the separate test below.
        for (QWidget* up = w->parentWidget(); up && !qtsOwn; up = up->parentWidget())
            qtsOwn = qobject_cast<QFileDialog*>(up) || qobject_cast<QMessageBox*>(up);
        if (qtsOwn || qobject_cast<QFileDialog*>(w))
            continue;
        // The focus policy alone would miss controls that work by mouse but take no focus, so
        // buttons, menu bars and item views count whatever their policy is. A plain label with no
        // focus policy is not operable and may stay unnamed here; pagesReadEachOptionOnce() looks
        // at the texts.
        const bool operable = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w) ||
                              qobject_cast<QMenuBar*>(w) || qobject_cast<QAbstractItemView*>(w);
        if (operable && accessibleName(w).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
    }
    return unnamed;
}

// Builds an expected entry in the layout of Fixture::help(). Black and word wrap are fixed, so a
// help line in another colour or without wrapping fails the comparison even when its text is
// right. A bold title "Accounts" gives the text, the number of fsBold, #000000 and 1.
QString helpLine(const QString& text, int style)
{
    return QStringLiteral("%1|%2|#000000|1").arg(text).arg(style);
}

// The five page commands: NavItemId, the page they show and the two help lines they put into "Hilfe".
struct PageCommand
{
    // The id is the one that the menu, the pane and dispatch() share. Ids 5 and 7 have no entry,
    // because the about box and hiding leave the page and the help as they are.
    int id;
    const char* page;
    const char* title;
    const char* text;
};
// The welcome command has to stay at index 4, because kWelcome points to it by position. An entry
// inserted before it would make the start page test and the sequence test compare with the wrong
// page. The texts are UTF-8 literals and are converted with fromUtf8(), which keeps the umlauts
// intact.
const PageCommand kPageCommands[] = {
    {1, "pnlAccounts", "Accounts",
     "Hier sehen Sie alle Accounts, die überprüft werden. Sie können hier auch Accounts entfernen."},
    {2, "pnlAdd", "Account hinzufügen",
     "Hier erfahren Sie, wie Sie einen Account in die Liste der zu überprüfenden Accounts einfügen."},
    {3, "pnlPrefs", "Einstellungen", "Hier können Sie den Briefwart konfigurieren."},
    {4, "pnlTime", "Zeitsynchronisierung",
     "Hier können Sie Einstellungen zur automatischen Zeitsynchronisierung vornehmen."},
    {6, "pnlStart", "Willkommen",
     "Herzlich Willkommen im Briefwart. Hier können Sie Ihre Accounts konfigurieren und andere "
     "Einstellungen vornehmen."},
};

// The place of the welcome command, the one the window starts with, in kPageCommands.
constexpr std::size_t kWelcome = 4;

// The help group's content after the command: its title in bold, then its text.
QStringList helpLines(const PageCommand& c)
{
    return {helpLine(QString::fromUtf8(c.title), fsBold), helpLine(QString::fromUtf8(c.text), 0)};
}

} // namespace

// Each test builds its own Fixture, so page, help, config file and window start anew for every
// test and every data row. What lives on between tests belongs to the process: the application
// object, the environment, the pointer position and m_home. A new test should take its start state
// from the config string it passes and not from an earlier test.
class untMainFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, before the first test. The environment variable it sets holds
    // for the whole process, so the folder it names has to outlive every fixture.
    void initTestCase()
    {
        // As the program's entry does before it creates the window.
        QApplication::setApplicationName(QStringLiteral("Briefwart"));
        QApplication::setWindowIcon(briefwart::ui::applicationIcon());
        // Passwords are sealed with a per-user key: keep it inside the test's own folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
    }

    void startsOnTheWelcomePageWithItsHelp()
    {
        Fixture f;
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlStart"));
        QCOMPARE(f.help(), helpLines(kPageCommands[kWelcome]));
        QStringList groups;
        for (int g = 0; g < control<TExBar>(*f.w, "ExBar")->Groups()->Count(); ++g)
            groups << control<TExBar>(*f.w, "ExBar")->Groups()->Items(g)->Caption;
        QCOMPARE(groups, (QStringList{"Willkommen", "Accounts", "Optionen", "Hilfe"}));
        // The helper's group and the pane's fourth group must be the same object. This lets
        // paneItemsInOrder() stop after index 2 and leave the help lines to the help()
        // comparisons.
        QCOMPARE(helpGroup(*f.w), control<TExBar>(*f.w, "ExBar")->Groups()->Items(3));
    }

    void paneItemsInOrder()
    {
        Fixture f;
        QStringList items;
        TExGroups* groups = control<TExBar>(*f.w, "ExBar")->Groups();
        // Only the first three groups hold menu items. The fourth is the help group, whose entries
        // are text lines, and the cast below would fail on them.
        for (int g = 0; g < 3; ++g) {
            QVERIFY(!groups->Items(g)->Special);
            QCOMPARE(groups->Items(g)->ImageIndex, -1);
            for (int i = 0; i < groups->Items(g)->ItemCount(); ++i) {
                auto* item = dynamic_cast<TExMenuItem*>(groups->Items(g)->Item(i));
                QVERIFY(item);
                items << QStringLiteral("%1|%2|%3|%4")
                             .arg(item->Caption, item->Hint)
                             .arg(item->Id)
                             .arg(item->ImageIndex);
            }
        }
        // Each entry reads caption, hint, command id, image index. The ids do not follow the order
        // on the pane: the first entry, "Willkommen", has id 6 and image 8. The highest image
        // index is 13, so the pane's icon list needs at least 14 pictures, the count that
        // menuItemsCarryTheirImages() checks.
        QCOMPARE(items, (QStringList{
                            "Willkommen|Zeigt die \"Willkommen\"-Seite an|6|8",
                            "Verstecken|Versteckt den Briefwart|7|9",
                            "Anzeigen|Zeigt alle zu überprüfenden Accounts an|1|0",
                            "Hinzufügen|Fügt einen neuen Account hinzu|2|7",
                            "Einstellungen|Konfiguriert den Briefwart|3|4",
                            "Zeitsynchronisierung|Einstellungen zur Zeitsynchronisierung|4|13",
                            "Info|Info über Briefwart|5|3",
                        }));
    }

    void pageCommand_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Five commands by three routes give fifteen rows, tagged for example "pnlPrefs via pane
        // click". Each row is then checked against the same page and help text, so a route that
        // behaves differently shows up under its own name.
        for (const auto& c : kPageCommands)
            for (const auto& [route, routeName] : kRoutes)
                QTest::addRow("%s via %s", c.page, routeName)
                    << c.id << static_cast<int>(route) << QString::fromUtf8(c.page)
                    << QString::fromUtf8(c.title) << QString::fromUtf8(c.text);
    }

    void pageCommand()
    {
        QFETCH(int, id);
        QFETCH(int, route);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Fixture f;
        // Start from a page that none of the commands shows, except the welcome command itself.
        control<QAction>(*f.w, "TBXItem2")->trigger();
        // The command under test has to change the page, or a command that does nothing would
        // pass. Commands 1, 3, 4 and 6 start from pnlAdd; command 2 shows pnlAdd itself, so it
        // starts from pnlPrefs.
        if (id == 2)
            control<QAction>(*f.w, "TBXItem5")->trigger();
        f.command(id, static_cast<Route>(route));
        // Null is ruled out first, because the next line dereferences the page, and null also
        // covers two pages shown at once.
        QVERIFY(f.visiblePage());
        QCOMPARE(f.visiblePage()->objectName(), page);
        QCOMPARE(f.help(), (QStringList{helpLine(title, fsBold), helpLine(text, 0)}));
    }

    void anySequenceLeavesOnePageAndTheLastHelp()
    {
        Fixture f;
        // Repeats, returns to the page already shown, and "Info" (5) in between, from menu and pane by turns.
        const int sequence[] = {3, 3, 1, 5, 4, 2, 6, 1, 1, 5, 5, 4, 3, 6, 6, 2, 5};
        // Holds the last command that changes the page. The window starts as if the welcome
        // command had been given, so the expectation is valid even before the first step.
        const PageCommand* last = &kPageCommands[kWelcome];
        int step = 0;
        for (int id : sequence) {
            // The first step has step 0 and goes to the pane, the second goes to the menu. The
            // increment happens here, so the step in the failure text counts from one. The two 5s
            // in a row fall on steps 10 and 11, which opens the about box once from each side.
            const bool viaMenu = step++ % 2;
            // Every step runs inside whileModal(), because command 5 opens a modal box that would
            // otherwise block the loop. The default answer rejects it.
            const ShownBoxes shown =
                whileModal([&] { f.command(id, viaMenu ? Route::Menu : Route::Pane); }, answering());
            QVERIFY(!shown.timedOut);
            // Id 5 matches no entry, so `last` stays as it was: after 3, 3, 1, 5 the test still
            // expects pnlAccounts with its help.
            for (const PageCommand& c : kPageCommands)
                if (c.id == id)
                    last = &c;
            const QString where = QStringLiteral("step %1, command %2").arg(step).arg(id);
            QVERIFY2(f.visiblePage(), qPrintable(where));
            QCOMPARE(f.visiblePage()->objectName(), QString::fromUtf8(last->page));
            QCOMPARE(f.help(), helpLines(*last));
        }
    }

    void infoShowsTheAboutBoxAndKeepsPageAndHelp_data() { addRouteRows(); }

    void infoShowsTheAboutBoxAndKeepsPageAndHelp()
    {
        QFETCH(int, route);
        Fixture f;
        // The time page is neither the start page nor the first in any list, so a fall back to a
        // default page would be noticed.
        control<QAction>(*f.w, "TBXItem4")->trigger();
        const QStringList help = f.help();
        QString shownTitle;
        bool wasModal = false;
        const ShownBoxes shown =
            whileModal([&] { f.command(5, static_cast<Route>(route)); }, answering([&](QWidget* modal) {
                           // Title and modality are read while the box is open, since the call
                           // returns only after it has closed. If the OK button is not found,
                           // nothing closes the box here, and the time limit turns that into a
                           // failure.
                           shownTitle = modal->windowTitle();
                           wasModal = modal->isModal();
                           if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OKButton")))
                               QTest::mouseClick(ok, Qt::LeftButton);
                       }));
        QVERIFY(!shown.timedOut);
        // Only message boxes are counted. The about box goes to the answer callback instead, so a
        // count above zero would mean that an additional message appeared.
        QCOMPARE(shown.count(), 0);
        QCOMPARE(shownTitle, QStringLiteral("Info"));
        QVERIFY(wasModal);
        QVERIFY(control<QWidget>(*f.w, "AboutBox")->isHidden());
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlTime"));
        QCOMPARE(f.help(), help);
    }

    void aboutBoxIsCreatedOnceAndClosesByItsCloseButton()
    {
        Fixture f;
        // The pointer is kept so that identity can be compared: both rounds have to show this very
        // object, and the lookup afterwards has to find it again. A box rebuilt for each call, or
        // deleted on closing, would fail here even if it looked the same.
        QWidget* const created = control<QWidget>(*f.w, "AboutBox");
        QList<QWidget*> shown;
        QList<bool> centred;
        for (int round = 0; round < 2; ++round) {
            const ShownBoxes boxes = whileModal([&] { control<QAction>(*f.w, "TBXItem3")->trigger(); },
                                                answering([&](QWidget* modal) {
                                                    shown << modal;
                                                    // Measured while the box is open, once per round, so
                                                    // a box that is centred only the first time is
                                                    // caught as well.
                                                    centred << centredOnScreen(modal);
                                                    // The title bar's close button: a close request.
                                                    modal->close();
                                                }));
            QVERIFY(!boxes.timedOut);
        }
        QCOMPARE(shown, (QList<QWidget*>{created, created}));
        // Centred on the screen each time, wherever the main window is.
        QCOMPARE(centred, (QList<bool>{true, true}));
        QCOMPARE(control<QWidget>(*f.w, "AboutBox"), created);
        QVERIFY(created->isHidden());
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlStart"));
    }

    void hideKeepsPageAndHelp_data() { addRouteRows(); }

    void hideKeepsPageAndHelp()
    {
        QFETCH(int, route);
        Fixture f;
        // A page other than the start page is shown first, so that resetting to the welcome page
        // while hiding would be seen in both the page and the help comparison.
        control<QAction>(*f.w, "TBXItem5")->trigger();
        const QStringList help = f.help();
        QVERIFY(f.w->isVisible());
        f.command(7, static_cast<Route>(route));
        // Into the tray, or into the taskbar where there is no notification area (as offscreen).
        QVERIFY(!f.w->isVisible() || f.w->isMinimized());
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlPrefs"));
        QCOMPARE(f.help(), help);
    }

    void idsOutsideTheCommandsDoNothing_data()
    {
        // 0 and 8 are the direct neighbours of the valid range 1 to 7, and the extremes would
        // reveal an id used as an index or in arithmetic without a range check.
        QTest::addColumn<int>("id");
        QTest::newRow("0") << 0;
        QTest::newRow("8") << 8;
        QTest::newRow("-1") << -1;
        QTest::newRow("INT_MIN") << INT_MIN;
        QTest::newRow("INT_MAX") << INT_MAX;
    }

    void idsOutsideTheCommandsDoNothing()
    {
        QFETCH(int, id);
        Fixture f;
        control<QAction>(*f.w, "TBXItem2")->trigger();
        const QStringList help = f.help();
        // Dispatching runs inside whileModal() although no box is expected: an unexpected one is
        // then counted or timed out instead of stopping the test.
        const ShownBoxes shown = whileModal([&] { f.dispatch(id); }, answering());
        QVERIFY(!shown.timedOut);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlAdd"));
        QCOMPARE(f.help(), help);
        QVERIFY(f.w->isVisible());
        QVERIFY(!f.w->isMinimized());
    }

    void accountListIsRebuiltFromTheFileEachTime()
    {
        // The stored count is the highest account index and not the number of accounts: count=0
        // lists one account, and count=-1 further down lists none. The addresses are on the
        // loopback host.
        Fixture f("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=x\nacc0_url=http://127.0.0.1:1/\n");
        control<QAction>(*f.w, "TBXItem1")->trigger();
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItemCount(), 1);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItem(0)->text(1), QStringLiteral("anna"));
        {
            // A second process appends an account meanwhile.
            briefwart::config::IniStore store(f.dir.configPath());
            // The store lives only in this block, so it is gone before the window lists the
            // accounts again. The window is not told about the change, so the second row can come
            // only from reading the file anew.
            briefwart::config::appendAccount(store, {"bert", "geheim", "http://127.0.0.1:2/"});
        }
        f.dispatch(1);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItemCount(), 2);
        // The first column shows the index counted from zero, so the second account reads "1".
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItem(1)->text(0), QStringLiteral("1"));
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItem(1)->text(1), QStringLiteral("bert"));
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItem(1)->text(2),
                 QStringLiteral("http://127.0.0.1:2/"));

        // The file loses its accounts by hand: the next listing drops the rows too, nothing is kept.
        f.dir.writeConfig("[accounts]\ncount=-1\n");
        control<QAction>(*f.w, "TBXItem1")->trigger();
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->topLevelItemCount(), 0);
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlAccounts"));
    }

    void proxyFieldsFollowOnlyTheProxyBox()
    {
        Fixture f("[proxy]\nuseproxy=0\n[time]\nsynctime=0\n");
        control<QAction>(*f.w, "TBXItem5")->trigger();
        // Both fields start disabled because the stored value is 0. That gives the clicks on the
        // time page's box something to disturb.
        QVERIFY(!control<QLineEdit>(*f.w, "edServer")->isEnabled());
        QVERIFY(!control<QLineEdit>(*f.w, "edPort")->isEnabled());

        control<QAction>(*f.w, "TBXItem4")->trigger();
        // Without a position, mouseClick() hits the centre of the widget. The boxes are only 17 by
        // 17 pixels, with their captions in separate labels, so the centre lies on the box itself.
        QTest::mouseClick(control<QCheckBox>(*f.w, "CheckBox1"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>(*f.w, "CheckBox1")->isChecked());
        QVERIFY(!control<QLineEdit>(*f.w, "edServer")->isEnabled());
        QVERIFY(!control<QLineEdit>(*f.w, "edPort")->isEnabled());
        QVERIFY(control<QLineEdit>(*f.w, "edNTPServer")->isEnabled());
        QVERIFY(control<QLineEdit>(*f.w, "edNTPPort")->isEnabled());
        QTest::mouseClick(control<QCheckBox>(*f.w, "CheckBox1"), Qt::LeftButton);
        // Checked again after the second click: the time server's fields stay enabled in both
        // states of the box.
        QVERIFY(control<QLineEdit>(*f.w, "edNTPServer")->isEnabled());
        QVERIFY(control<QLineEdit>(*f.w, "edNTPPort")->isEnabled());

        control<QAction>(*f.w, "TBXItem5")->trigger();
        QTest::mouseClick(control<QCheckBox>(*f.w, "chkProxy"), Qt::LeftButton);
        QVERIFY(control<QLineEdit>(*f.w, "edServer")->isEnabled());
        QVERIFY(control<QLineEdit>(*f.w, "edPort")->isEnabled());

        // The time page's box re-applies the proxy box's state, whatever changed it meanwhile.
        control<QCheckBox>(*f.w, "chkProxy")->setChecked(false);
        // Changing the box from code leaves the fields enabled although it is now unchecked, so
        // the fields follow clicks and not every change of state. Code that sets the box itself
        // has to update the fields separately.
        QVERIFY(control<QLineEdit>(*f.w, "edServer")->isEnabled());
        control<QAction>(*f.w, "TBXItem4")->trigger();
        QTest::mouseClick(control<QCheckBox>(*f.w, "CheckBox1"), Qt::LeftButton);
        QVERIFY(!control<QLineEdit>(*f.w, "edServer")->isEnabled());
        QVERIFY(!control<QLineEdit>(*f.w, "edPort")->isEnabled());
    }

    void proxyFieldsStartEnabledWhenStoredOn()
    {
        Fixture f("[proxy]\nuseproxy=1\n");
        // No click happens before this check, so the enabled state has to come from loading the
        // settings.
        QVERIFY(control<QLineEdit>(*f.w, "edServer")->isEnabled());
        QVERIFY(control<QLineEdit>(*f.w, "edPort")->isEnabled());
    }

    void soundControlsFollowThePlayBox()
    {
        Fixture f("[aktion]\nplaysound=0\n");
        control<QAction>(*f.w, "TBXItem5")->trigger();
        // One list serves all three rounds, disabled at the start, enabled after one click and
        // disabled after the second. A control that joins this group belongs in the list.
        const QList<QWidget*> controls{
            control<QRadioButton>(*f.w, "radioOwnSound"), control<QRadioButton>(*f.w, "radioListSound"),
            control<QListWidget>(*f.w, "ListBox1"),       control<QPushButton>(*f.w, "btnBrowse"),
            control<QPushButton>(*f.w, "Button3"),        control<QLineEdit>(*f.w, "edOwnSound")};
        for (QWidget* c : controls)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        auto* label = control<QWidget>(*f.w, "pnlPrefs")->findChild<QLabel*>(QStringLiteral("Label5"));
        QVERIFY(label && label->isEnabled());

        QTest::mouseClick(control<QCheckBox>(*f.w, "chkPlaySound"), Qt::LeftButton);
        for (QWidget* c : controls)
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        QTest::mouseClick(control<QCheckBox>(*f.w, "chkPlaySound"), Qt::LeftButton);
        for (QWidget* c : controls)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(label->isEnabled());
        // Clicking the box twice must not write to the file. The comparison is with the exact text
        // that the fixture wrote, so even a rewrite with the same values in another layout would
        // fail.
        QVERIFY(!f.dir.configExists() || f.dir.readConfig() == "[aktion]\nplaysound=0\n");
    }

    void clickingAFieldLabelDoesNotToggleItsBox()
    {
        Fixture f("[proxy]\nuseproxy=0\n");
        control<QAction>(*f.w, "TBXItem5")->trigger();
        auto* label = control<QWidget>(*f.w, "pnlPrefs")->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(!control<QCheckBox>(*f.w, "chkProxy")->isChecked());
        auto* listLabel = control<QWidget>(*f.w, "pnlPrefs")->findChild<QLabel*>(QStringLiteral("Label6"));
        // The config does not set the sound choice here, so the state before the click is recorded
        // instead of assumed.
        const bool listChosen = control<QRadioButton>(*f.w, "radioListSound")->isChecked();
        QTest::mouseClick(listLabel, Qt::LeftButton);
        QCOMPARE(control<QRadioButton>(*f.w, "radioListSound")->isChecked(), listChosen);
    }

    void browseCancelledChangesNothing()
    {
        Fixture f("[aktion]\nplaysound=1\nownsound=1\nownsound_src=/alt/klang.mp3\n");
        f.dir.writeFile("klaenge/neu.mp3", "ID3");
        // Read after the window has started, so the comparison covers only what happens from
        // browsing on.
        const std::string before = f.dir.readConfig();
        bool dialogSeen = false;
        const ShownBoxes shown =
            whileModal([&] { QTest::mouseClick(control<QPushButton>(*f.w, "btnBrowse"), Qt::LeftButton); },
                       answering([&](QWidget* modal) {
                           // Compared by identity, which proves that the button opens the window's
                           // own dialog object and not a new one.
                           dialogSeen = modal == control<QFileDialog>(*f.w, "openWAV");
                           // A file is typed, then the user thinks better of it.
                           answerFileDialog(modal, QString::fromStdString(f.dir.dir()) + "klaenge/neu.mp3",
                                            QDialogButtonBox::Cancel);
                       }));
        QVERIFY(!shown.timedOut);
        QVERIFY(dialogSeen);
        QCOMPARE(control<QLineEdit>(*f.w, "edOwnSound")->text(), QStringLiteral("/alt/klang.mp3"));
        QVERIFY(control<QRadioButton>(*f.w, "radioOwnSound")->isChecked());
        QCOMPARE(f.dir.readConfig(), before);
    }

    void browseConfirmedReplacesOnlyTheOwnSoundPath()
    {
        Fixture f("[aktion]\nplaysound=1\nownsound=0\nownsound_src=/alt/klang.mp3\n");
        // The file is put on disk before the dialog is confirmed, so that there is an existing
        // file to open. A message from the dialog about a missing file would show up in the count
        // of boxes below.
        f.dir.writeFile("klaenge/neu.mp3", "ID3");
        const std::string before = f.dir.readConfig();
        const QString chosen = QString::fromStdString(f.dir.dir() + "klaenge/neu.mp3");
        QStringList filters;
        const ShownBoxes shown =
            whileModal([&] { QTest::mouseClick(control<QPushButton>(*f.w, "btnBrowse"), Qt::LeftButton); },
                       answering([&](QWidget* modal) {
                           if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                               filters = dialog->nameFilters();
                           answerFileDialog(modal, chosen, QDialogButtonBox::Open);
                       }));
        QVERIFY(!shown.timedOut);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(filters, QStringList{QStringLiteral("MP3-Dateien (*.mp3)")});
        // As the system writes paths: with backslashes on Windows.
        QCOMPARE(control<QLineEdit>(*f.w, "edOwnSound")->text(), QDir::toNativeSeparators(chosen));
        // The config chose the list sound, and picking a file must leave that choice alone. The
        // new path stands in the field but reaches the file only through apply, which the last
        // comparison confirms.
        QVERIFY(control<QRadioButton>(*f.w, "radioListSound")->isChecked());
        QVERIFY(!control<QRadioButton>(*f.w, "radioOwnSound")->isChecked());
        QCOMPARE(f.dir.readConfig(), before);
    }

    void previewPlaysTheSelectedListSound_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("file");
        QTest::newRow("row 2") << 2 << "audio/2.mp3";
        QTest::newRow("row 0") << 0 << "audio/0.mp3";
        // The file name is the selected row number with ".mp3" after it. Without a selection the
        // row is -1, and the test fixes that this number is passed on as it is, giving
        // "audio/-1.mp3".
        QTest::newRow("none selected") << -1 << "audio/-1.mp3";
    }

    void previewPlaysTheSelectedListSound()
    {
        QFETCH(int, row);
        QFETCH(QString, file);
        // The own sound is chosen and exists; the preview still names the list file, which is missing here.
        Fixture f("[aktion]\nplaysound=1\nownsound=1\nownsound_src=@DIR@own.mp3\n");
        f.dir.writeFile("own.mp3", "ID3");
        QVERIFY(control<QRadioButton>(*f.w, "radioOwnSound")->isChecked());
        QCOMPARE(control<QLineEdit>(*f.w, "edOwnSound")->text(),
                 QString::fromStdString(f.dir.dir() + "own.mp3"));
        control<QAction>(*f.w, "TBXItem5")->trigger();
        // Loading the settings may have selected a row. Clearing it gives the row -1 its meaning
        // and makes the other rows depend on the click alone.
        control<QListWidget>(*f.w, "ListBox1")->clearSelection();
        if (row >= 0)
            QTest::mouseClick(control<QListWidget>(*f.w, "ListBox1")->viewport(), Qt::LeftButton, {},
                              control<QListWidget>(*f.w, "ListBox1")
                                  ->visualItemRect(control<QListWidget>(*f.w, "ListBox1")->item(row))
                                  .center());
        const ShownBoxes shown = whileModal(
            [&] { QTest::mouseClick(control<QPushButton>(*f.w, "Button3"), Qt::LeftButton); }, answering());
        QVERIFY(!shown.timedOut);
        // The stream name is kept even though opening failed, so it shows which file was asked for
        // without having to play a sound. The own sound's path would appear here if the preview
        // followed the radio button.
        QCOMPARE(QString::fromStdString(f.w->SoundPlayer()->StreamName()),
                 QString::fromStdString(f.dir.dir()) + file);
        // The one box that appears comes from the failed attempt to open the list file. A second
        // box would mean that the failure was reported twice.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.last().title, QStringLiteral("Briefwart"));
        QCOMPARE(shown.last().text, QStringLiteral("Input stream error."));
    }

    void editKeptAcrossPageSwitchIsWrittenByApply()
    {
        Fixture f("[proxy]\nuseproxy=1\n[interval]\ninterval=5\n");
        control<QAction>(*f.w, "TBXItem5")->trigger();
        // Clearing and typing sends real key events to the field, so the edit takes the same path
        // as a user's input.
        control<QLineEdit>(*f.w, "edServer")->clear();
        QTest::keyClicks(control<QLineEdit>(*f.w, "edServer"), QStringLiteral("proxy.intern"));
        control<QAction>(*f.w, "TBXItem7")->trigger();
        control<QAction>(*f.w, "TBXItem4")->trigger();
        control<QAction>(*f.w, "TBXItem5")->trigger();
        QCOMPARE(control<QLineEdit>(*f.w, "edServer")->text(), QStringLiteral("proxy.intern"));
        // Leaving the page must keep the text only in the field. If the file already had it, the
        // check after apply would prove nothing.
        QVERIFY(f.dir.readConfig().find("proxy.intern") == std::string::npos);
        const ShownBoxes shown = whileModal(
            [&] {
                // Click and wait share one whileModal() call, because the result box appears only
                // once the job is done. If the call ended after the click, the box would come up
                // with nobody there to answer it.
                QTest::mouseClick(control<QPushButton>(*f.w, "Button2"), Qt::LeftButton);
                // The apply runs on a job thread; the button is enabled again when its result is shown.
                QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(*f.w, "Button2")->isEnabled(), 10000);
            },
            answering());
        QVERIFY(!shown.timedOut);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.last().title, QStringLiteral("Übernehmen"));
        QCOMPARE(shown.last().text, QStringLiteral("Die Einstellungen wurden übernommen."));
        // A new store reads the file from disk, so the values are those that were written and not
        // what the window holds in memory. The interval was not edited, and it has to come through
        // the apply as 5.
        const briefwart::config::IniStore store(f.dir.configPath());
        QCOMPARE(QString::fromStdString(store.readString("proxy", "server", "")),
                 QStringLiteral("proxy.intern"));
        QCOMPARE(store.readInteger("interval", "interval", 0), 5);
    }

    void invalidIntervalWritesTheKeysBeforeItAndShowsTheError()
    {
        // Every control of the page is changed from its stored value, then the interval is not a number.
        Fixture f("[proxy]\nuseproxy=0\nserver=alt\nport=1\n[aktion]\nshowwindow=0\nplaysound=0\nownsound=1\n"
                  "ownsound_src=/alt.mp3\nlistsound=1\n[interval]\ninterval=5\n");
        // Recorded before anything is changed, so the last check can prove that a rejected
        // interval leaves the running timer alone.
        const int periodBefore = control<QTimer>(*f.w, "tmrCheck")->interval();
        control<QAction>(*f.w, "TBXItem5")->trigger();
        // The box is clicked before the fields are filled, because the server and port fields are
        // disabled while the proxy is off and would not take the keys.
        QTest::mouseClick(control<QCheckBox>(*f.w, "chkProxy"), Qt::LeftButton);
        control<QLineEdit>(*f.w, "edServer")->clear();
        QTest::keyClicks(control<QLineEdit>(*f.w, "edServer"), QStringLiteral("proxy.intern"));
        control<QLineEdit>(*f.w, "edPort")->clear();
        QTest::keyClicks(control<QLineEdit>(*f.w, "edPort"), QStringLiteral("8080"));
        QTest::mouseClick(control<QCheckBox>(*f.w, "chkShowWindow"), Qt::LeftButton);
        // Sound has to be switched on first for the same reason: with playsound=0 the radio
        // buttons and the list are disabled and ignore the clicks that follow.
        QTest::mouseClick(control<QCheckBox>(*f.w, "chkPlaySound"), Qt::LeftButton);
        QTest::mouseClick(control<QRadioButton>(*f.w, "radioListSound"), Qt::LeftButton);
        // Item rectangles are relative to the list's viewport, so the click goes there and not to
        // the list widget. Row 4 is the value expected for listsound below.
        QTest::mouseClick(control<QListWidget>(*f.w, "ListBox1")->viewport(), Qt::LeftButton, {},
                          control<QListWidget>(*f.w, "ListBox1")
                              ->visualItemRect(control<QListWidget>(*f.w, "ListBox1")->item(4))
                              .center());
        control<QLineEdit>(*f.w, "edInterval")->clear();
        QTest::keyClicks(control<QLineEdit>(*f.w, "edInterval"), QStringLiteral("zehn"));
        const ShownBoxes shown = whileModal(
            [&] {
                QTest::mouseClick(control<QPushButton>(*f.w, "Button2"), Qt::LeftButton);
                // The apply runs on a job thread; the button is enabled again when its result is shown.
                QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(*f.w, "Button2")->isEnabled(), 10000);
            },
            answering());
        QVERIFY(!shown.timedOut);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.last().title, QStringLiteral("Briefwart"));
        QCOMPARE(shown.last().text, QStringLiteral("'zehn' ist kein gültiger Integerwert."));
        const briefwart::config::IniStore store(f.dir.configPath());
        // The defaults passed to the reads differ from the expected values, such as -7 where 4 is
        // expected or true where false is. A key that was never written therefore fails instead of
        // passing by its default. The own sound path was not edited and keeps its stored text.
        QCOMPARE(store.readBool("proxy", "useproxy", false), true);
        QCOMPARE(store.readString("proxy", "server", ""), std::string("proxy.intern"));
        QCOMPARE(store.readString("proxy", "port", ""), std::string("8080"));
        QCOMPARE(store.readBool("aktion", "showwindow", false), true);
        QCOMPARE(store.readBool("aktion", "playsound", false), true);
        QCOMPARE(store.readBool("aktion", "ownsound", true), false);
        QCOMPARE(store.readString("aktion", "ownsound_src", ""), std::string("/alt.mp3"));
        QCOMPARE(store.readInteger("aktion", "listsound", -7), 4);
        // The interval is the last value in the order of writing and the only one that fails, so
        // the old 5 stays in the file while the values before it are already new. Moving the
        // interval check ahead of the writes would break this expectation.
        QCOMPARE(store.readString("interval", "interval", ""), std::string("5"));
        QCOMPARE(control<QTimer>(*f.w, "tmrCheck")->interval(), periodBefore);
    }

    void windowFrame()
    {
        Fixture f;
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Briefwart"));
        // Minimum and maximum equal the size, which makes the window fixed. The page and control
        // positions tested below are plain numbers and depend on that.
        QCOMPARE(f.w->size(), QSize(703, 546));
        QCOMPARE(f.w->minimumSize(), QSize(703, 546));
        QCOMPARE(f.w->maximumSize(), QSize(703, 546));
        QVERIFY(centredOnScreen(f.w.get()));
        QVERIFY(!(f.w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(f.w->windowFlags() & Qt::WindowCloseButtonHint);
        const QColor blue(0x63, 0x75, 0xD6);
        QCOMPARE(f.w->palette().color(QPalette::Window), blue);
        for (QWidget* page : f.pages()) {
            QVERIFY(page->autoFillBackground());
            QCOMPARE(page->palette().color(QPalette::Window), blue);
            // The parts fill the window without a gap: 218 for the pane and 485 for the page make
            // 703 across, and 23 for the menu and 523 for the page make 546 down.
            QCOMPARE(page->geometry(), QRect(218, 23, 485, 523));
        }
        QCOMPARE(control<QWidget>(*f.w, "TBXDock1")->geometry(), QRect(0, 0, 703, 23));
        QCOMPARE(control<QMenuBar>(*f.w, "TBXToolbar1")->geometry(), QRect(0, 0, 703, 23));
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->geometry(), QRect(0, 23, 218, 523));
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->parentWidget(), f.w.get());
    }

    void controlGeometry_data()
    {
        // The positions are relative to the parent of each control. The heading, for example,
        // starts 8 pixels in and is 470 wide on a 485 pixel page, which leaves 7 on the right.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        // Stretching controls lose the pane's 218 pixels of width; the others keep their design place.
        QTest::newRow("heading") << "TBXLabel1" << QRect(8, 8, 470, 25);
        QTest::newRow("mail icon") << "imgMailIcon" << QRect(40, 56, 32, 32);
        QTest::newRow("separator") << "TBXLabel2" << QRect(8, 104, 470, 3);
        QTest::newRow("new mails") << "lstNewMails" << QRect(8, 120, 470, 389);
        QTest::newRow("accounts") << "lstAccounts" << QRect(8, 40, 470, 441);
        QTest::newRow("delete") << "Button4" << QRect(8, 488, 471, 25);
        QTest::newRow("Label9") << "Label9" << QRect(24, 56, 433, 113);
        QTest::newRow("imgAdd") << "imgAdd" << QRect(24, 208, 435, 125);
        QTest::newRow("Label10") << "Label10" << QRect(24, 392, 433, 81);
        QTest::newRow("proxy line") << "TBXLabel4" << QRect(16, 48, 458, 14);
        QTest::newRow("chkProxy") << "chkProxy" << QRect(24, 72, 17, 17);
        QTest::newRow("edServer") << "edServer" << QRect(24, 120, 345, 21);
        QTest::newRow("edPort") << "edPort" << QRect(376, 120, 65, 21);
        QTest::newRow("radioOwnSound") << "radioOwnSound" << QRect(56, 232, 17, 17);
        QTest::newRow("edOwnSound") << "edOwnSound" << QRect(80, 256, 329, 21);
        QTest::newRow("btnBrowse") << "btnBrowse" << QRect(416, 256, 33, 22);
        QTest::newRow("ListBox1") << "ListBox1" << QRect(80, 312, 329, 81);
        QTest::newRow("Button3") << "Button3" << QRect(416, 312, 33, 25);
        QTest::newRow("edInterval") << "edInterval" << QRect(96, 430, 41, 21);
        QTest::newRow("save line") << "TBXLabel7" << QRect(16, 464, 458, 14);
        QTest::newRow("Button2") << "Button2" << QRect(24, 488, 433, 25);
        QTest::newRow("time settings line") << "TBXLabel10" << QRect(24, 136, 453, 14);
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(40, 160, 17, 17);
        QTest::newRow("edNTPPort") << "edNTPPort" << QRect(392, 208, 65, 21);
        QTest::newRow("Button1") << "Button1" << QRect(40, 272, 409, 25);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        Fixture f;
        // The local variable hides the control() helper inside this function. Looking the widget
        // up by name alone finds it on whatever page it stands, shown or not, so no page has to be
        // opened first.
        QWidget* control = f.w->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), rect);
    }

    void fieldLabelsStandBesideTheirBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1" << QPoint(48, 74) << "Proxy-Server verwenden?";
        QTest::newRow("Label5") << "Label5" << QPoint(80, 234) << "Eigener Sound:";
        QTest::newRow("Label8") << "Label8" << QPoint(144, 434) << "Minuten überprüfen";
        QTest::newRow("Label13") << "Label13" << QPoint(40, 186) << "NTP-Server / Port:";
    }

    void fieldLabelsStandBesideTheirBoxes()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, at);
        QFETCH(QString, text);
        Fixture f;
        auto* label = f.w->findChild<QLabel*>(name);
        QVERIFY(label);
        // The position is relative to the page. Label1 starts at x 48, while its box, chkProxy,
        // covers 24 to 40, so the two do not overlap and a click on one cannot land on the other.
        QCOMPARE(label->pos(), at);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void listsAreReadOnlyReports()
    {
        Fixture f;
        QCOMPARE(control<QTreeWidget>(*f.w, "lstNewMails")->headerItem()->text(0), QStringLiteral("Account"));
        QCOMPARE(control<QTreeWidget>(*f.w, "lstNewMails")->headerItem()->text(1),
                 QStringLiteral("Neue Mails"));
        // The widths 365 and 100 make 465, as do 25, 220 and 220 for the accounts. Both sums fit
        // into the list width of 470, so the columns need no horizontal scrolling at these sizes.
        QCOMPARE(control<QTreeWidget>(*f.w, "lstNewMails")->columnWidth(0), 365);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstNewMails")->columnWidth(1), 100);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->columnCount(), 3);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->columnWidth(0), 25);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->columnWidth(1), 220);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->columnWidth(2), 220);
        QCOMPARE(control<QTreeWidget>(*f.w, "lstAccounts")->selectionMode(),
                 QAbstractItemView::SingleSelection);
        for (QTreeWidget* list :
             {control<QTreeWidget>(*f.w, "lstNewMails"), control<QTreeWidget>(*f.w, "lstAccounts")}) {
            // Rows can be selected as a whole, but nothing in them can be edited, and the headers
            // do not react to clicks.
            QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
            QVERIFY(!list->rootIsDecorated());
            QVERIFY(!list->header()->sectionsClickable());
        }
        QStringList rows;
        for (int i = 0; i < control<QListWidget>(*f.w, "ListBox1")->count(); ++i) {
            rows << control<QListWidget>(*f.w, "ListBox1")->item(i)->text();
            // Six rows of 13 pixels make 78, which fits into the list's height of 81, so all
            // sounds are in view at once.
            QCOMPARE(control<QListWidget>(*f.w, "ListBox1")
                         ->visualItemRect(control<QListWidget>(*f.w, "ListBox1")->item(i))
                         .height(),
                     13);
        }
        // The order is part of the stored data: the row number is written as listsound and also
        // names the audio file. Inserting a text in the middle would make an existing setting
        // select another sound.
        QCOMPARE(rows,
                 (QStringList{"Achtung, Sie haben eine neue E-Mail erhalten!",
                              "Achtung, Sie haben neue E-Mail erhalten!",
                              "Achtung, Sie haben neue E-Mail erhalten! (2)",
                              "Sie haben neue E-Mail erhalten", "Sie haben Post!", "Sie haben Post! (2)"}));
    }

    void menuItemsCarryTheirImages()
    {
        Fixture f;
        // Fourteen pictures cover the indexes 0 to 13, and the pane's time entry uses the last
        // one. Reading Image(13) and Image(3) therefore checks the end of each list.
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->ItemIcons()->Count(), 14);
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->GroupIcons()->Count(), 4);
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->ItemIcons()->Image(13).size(), QSize(16, 16));
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->GroupIcons()->Image(3).size(), QSize(32, 32));
        QCOMPARE(control<TExBar>(*f.w, "ExBar")->Skin()->size(), QSize(268, 49));
        const std::pair<QAction*, QString> items[] = {
            {control<QAction>(*f.w, "TBXItem7"), "Willkommen"},
            {control<QAction>(*f.w, "TBXItem6"), "Verstecken"},
            {control<QAction>(*f.w, "TBXItem1"), "Anzeigen"},
            {control<QAction>(*f.w, "TBXItem2"), "Hinzufügen"},
            {control<QAction>(*f.w, "TBXItem5"), "Einstellungen"},
            {control<QAction>(*f.w, "TBXItem4"), "Zeitsynchronisierung"},
            {control<QAction>(*f.w, "TBXItem3"), "Info"}};
        for (const auto& [action, text] : items) {
            QCOMPARE(action->text(), text);
            QVERIFY(!action->icon().isNull());
            QVERIFY(action->shortcut().isEmpty());
        }
        QStringList menus;
        for (QAction* menu : control<QMenuBar>(*f.w, "TBXToolbar1")->actions())
            menus << menu->text();
        // The menu bar has the pane's first three groups only. The help group has no commands and
        // so no menu. keyboardNeverStopsOnThePane() counts its menu positions in this order.
        QCOMPARE(menus, (QStringList{"Willkommen", "Accounts", "Optionen"}));
        QVERIFY(!briefwart::ui::applicationIcon().isNull());
        // The pixels are compared, not the cache keys, because two requests for a pixmap of the
        // icon need not return the same object.
        QCOMPARE(control<QLabel>(*f.w, "imgMailIcon")->pixmap().toImage(),
                 briefwart::ui::applicationIcon().pixmap(32, 32).toImage());
    }

    // The add page's picture is drawn when that page is first shown, and then shows the add button picture.
    void addPagePictureAppearsWithItsPage()
    {
        Fixture f;
        auto* imgAdd = control<QWidget>(*f.w, "pnlAdd")->findChild<QLabel*>(QStringLiteral("imgAdd"));
        QVERIFY(imgAdd);
        QVERIFY(!control<QWidget>(*f.w, "pnlAdd")->isVisible());
        // The window is already shown here, so an empty picture proves that neither creating nor
        // showing the window draws it, only opening the page does.
        QVERIFY(imgAdd->pixmap().isNull());
        control<QAction>(*f.w, "TBXItem2")->trigger();
        QCOMPARE(f.visiblePage(), control<QWidget>(*f.w, "pnlAdd"));
        QCOMPARE(imgAdd->pixmap().toImage(), briefwart::ui::addButtonPicture().toImage());
        // The cache key identifies the pixmap's data. A picture drawn again would look the same
        // but get another key, which is how the test tells keeping from redrawing.
        const qint64 drawn = imgAdd->pixmap().cacheKey();
        // Shown again, the page keeps the picture it drew.
        control<QAction>(*f.w, "TBXItem1")->trigger();
        control<QAction>(*f.w, "TBXItem2")->trigger();
        QCOMPARE(imgAdd->pixmap().cacheKey(), drawn);
    }

    // The application, the main window and the about box share one icon, drawn once.
    void applicationIconIsDrawnOnce()
    {
        Fixture f;
        QCOMPARE(briefwart::ui::applicationIcon().cacheKey(), briefwart::ui::applicationIcon().cacheKey());
        // The keys match only if the window uses the shared icon. An icon built a second time from
        // the same drawing would have a key of its own.
        QCOMPARE(f.w->windowIcon().cacheKey(), briefwart::ui::applicationIcon().cacheKey());
    }

    void aboutBoxContent()
    {
        Fixture f;
        // The typed pointer is needed for the box's members below, and the cast is checked before
        // they are used.
        auto* about = qobject_cast<briefwart::ui::TAboutBox*>(control<QWidget>(*f.w, "AboutBox"));
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(about->size(), QSize(273, 167));
        QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(about->ProductName->text(), QStringLiteral("Briefwart"));
        QCOMPARE(about->Version->text(), QStringLiteral("Version 2.0"));
        QCOMPARE(about->Version->pos(), QPoint(64, 24));
        QCOMPARE(about->Comments->geometry(), QRect(8, 80, 249, 33));
        QCOMPARE(about->OKButton->geometry(), QRect(103, 132, 75, 25));
        QVERIFY(about->OKButton->isDefault());
        QVERIFY(!about->ProgramIcon->pixmap().isNull());
        // -1 is neither Accepted nor Rejected, so a result that was never set cannot pass for
        // either of them.
        int result = -1;
        // The key press is queued before exec(), which then blocks in its own event loop, and the
        // timer fires inside that loop. Queued afterwards it would come too late. Return presses
        // the default button, so the accepted result depends on OK being the default.
        QTimer::singleShot(0, about, [&] { QTest::keyClick(about, Qt::Key_Return); });
        result = about->exec();
        QCOMPARE(result, static_cast<int>(QDialog::Accepted));
    }

    void everyControlHasAnAccessibleName()
    {
        Fixture f;
        QCOMPARE(unnamedControls(f.w.get()), QStringList{});
        QCOMPARE(unnamedControls(control<QWidget>(*f.w, "AboutBox")), QStringList{});
        // This dialog is created on its own without a parent, so the search under the main window
        // cannot reach it and it needs its own check.
        briefwart::ui::TfrmAdd add;
        QCOMPARE(unnamedControls(&add), QStringList{});
    }

    // What a screen reader's review of each page meets: no unnamed text (the welcome page's separator only
    // draws a line), and each check box and radio button once, by its name, without the field label beside it
    // that shows the same text.
    void pagesReadEachOptionOnce()
    {
        Fixture f;
        QStringList boxes;
        for (QWidget* page : f.pages()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page);
            QVERIFY(iface);
            QStringList texts;
            QStringList options;
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface* child = iface->child(i);
                QVERIFY(child);
                // Index and child have to agree in both directions, and the child has to name this
                // page as its parent. Where a page leaves out some labels, a mismatch here would
                // send a screen reader to the wrong neighbour.
                QCOMPARE(iface->indexOfChild(child), i);
                QCOMPARE(child->parent(), iface);
                const QString name = child->text(QAccessible::Name);
                if (child->role() == QAccessible::StaticText)
                    texts << name;
                if (child->role() == QAccessible::CheckBox || child->role() == QAccessible::RadioButton)
                    options << name;
            }
            QVERIFY2(!texts.contains(QString()), qPrintable(page->objectName()));
            // A label such as "Proxy-Server verwenden?" repeats the name of its check box. If it
            // were exposed as text as well, the option would be read twice, so none of the option
            // names may appear among the texts.
            for (const QString& option : std::as_const(options))
                QVERIFY2(!texts.contains(option), qPrintable(option));
            boxes += options;
        }
        QCOMPARE(boxes,
                 (QStringList{"Proxy-Server verwenden?", "Briefwart-Fenster anzeigen", "Sound abspielen",
                              "Eigener Sound:", "Sound aus der Liste:", "Zeit automatisch synchronisieren"}));
        // The labels still show beside their boxes, and the line under the welcome heading still shows.
        for (const char* name : {"Label1", "Label3", "Label4", "Label5", "Label6", "Label12", "TBXLabel2"}) {
            // Leaving a widget out of the accessible tree must not hide it from view. The check
            // uses isHidden(), since the pages other than the first are not on screen.
            auto* w = f.w->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(w && !w->isHidden(), name);
        }
        QCOMPARE(f.w->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Proxy-Server verwenden?"));
    }

    // Read-only edits report read-only and not editable, offer their text to read and select, and no way to
    // change it; the other edits stay editable.
    void readOnlyEditsReportOneState_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("dialog edUser") << "edUser" << true;
        QTest::newRow("dialog edURL") << "edURL" << true;
        QTest::newRow("edOwnSound") << "edOwnSound" << true;
        QTest::newRow("edServer") << "edServer" << false;
    }

    void readOnlyEditsReportOneState()
    {
        QFETCH(QString, edit);
        QFETCH(bool, readOnly);
        // Sound and proxy are switched on so that both main window fields are enabled, and both
        // get a text longer than five characters, which the selection and the character checks
        // below need.
        Fixture f("[aktion]\nplaysound=1\nownsound_src=/home/anna/Musik/Gong.mp3\n"
                  "[proxy]\nuseproxy=1\nserver=proxy.example\n");
        briefwart::ui::TfrmAdd dialog;
        dialog.setAccount("carla.berg", "Geheim1", "https://mail.example/notify.php");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The dialog is searched first and the main window only if the name is not found there, so
        // one test body covers edits of both windows.
        auto* e = dialog.findChild<QLineEdit*>(edit);
        if (!e)
            e = f.w->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        // An edit of the main window needs its page in view, because the places of its characters
        // are compared with the screen below. The dialog's edits are already exposed.
        if (e->window() == f.w.get())
            control<QAction>(*f.w, "TBXItem5")->trigger();
        QCOMPARE(e->isReadOnly(), readOnly);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(e);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->state().readOnly, readOnly);
        QCOMPARE(iface->state().editable, !readOnly);
        // A null editable interface is how the edit withdraws every way to change its text, so the
        // comparison itself has to equal the read-only flag.
        QCOMPARE(iface->editableTextInterface() == nullptr, readOnly);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), e->text().size());
        QCOMPARE(text->text(0, text->characterCount()), e->text());
        QCOMPARE(iface->text(QAccessible::Value), e->text());
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());

        // Selecting through the interface selects in the edit, and the text stays as it was.
        const QString before = e->text();
        // The end offset is exclusive: 2 to 5 selects three characters, which in "proxy.example"
        // are "oxy". The same pair has to come back from selection() below.
        text->setSelection(0, 2, 5);
        QCOMPARE(e->selectedText(), before.mid(2, 3));
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 2);
        QCOMPARE(end, 5);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(e->text(), before);

        // Each character's place on the screen lies in the edit, left to right, and leads back to it.
        const QRect onScreen(e->mapToGlobal(QPoint(0, 0)), e->size());
        int lastLeft = -1;
        for (int i = 0; i < 5; ++i) {
            const QRect r = text->characterRect(i);
            QVERIFY2(onScreen.contains(r.center()), qPrintable(QString::number(i)));
            QVERIFY(r.left() > lastLeft);
            lastLeft = r.left();
            // The point lies a quarter of the width left of the centre, well inside the left half
            // of the character. On its right half, a position could be rounded to the gap after it
            // and give the next index. For a width of 8 it is 2 pixels left of the centre.
            QCOMPARE(text->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), i);
        }
        // The offset behind the last character is valid for a cursor but has no character, so its
        // rectangle is empty.
        QCOMPARE(text->characterRect(text->characterCount()), QRect());
    }

    void boxesAndEditsAreNamedAfterTheirFieldLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("chkProxy") << "chkProxy"
                                  << "Proxy-Server verwenden?";
        QTest::newRow("edServer") << "edServer"
                                  << "Proxy-Server";
        QTest::newRow("edPort") << "edPort"
                                << "Proxy-Port";
        QTest::newRow("chkShowWindow") << "chkShowWindow"
                                       << "Briefwart-Fenster anzeigen";
        QTest::newRow("chkPlaySound") << "chkPlaySound"
                                      << "Sound abspielen";
        QTest::newRow("radioOwnSound") << "radioOwnSound"
                                       << "Eigener Sound:";
        QTest::newRow("edOwnSound") << "edOwnSound"
                                    << "Eigener Sound:";
        QTest::newRow("radioListSound") << "radioListSound"
                                        << "Sound aus der Liste:";
        QTest::newRow("ListBox1") << "ListBox1"
                                  << "Sound aus der Liste:";
        QTest::newRow("edInterval") << "edInterval"
                                    << "E-Mails alle … Minuten überprüfen";
        QTest::newRow("CheckBox1") << "CheckBox1"
                                   << "Zeit automatisch synchronisieren";
        QTest::newRow("edNTPServer") << "edNTPServer"
                                     << "NTP-Server";
        QTest::newRow("edNTPPort") << "edNTPPort"
                                   << "NTP-Port";
        QTest::newRow("lstNewMails") << "lstNewMails"
                                     << "Neue Mails";
        QTest::newRow("lstAccounts") << "lstAccounts"
                                     << "Accounts";
        QTest::newRow("btnBrowse") << "btnBrowse"
                                   << "Eigenen Sound auswählen";
        QTest::newRow("Button3") << "Button3"
                                 << "Sound anhören";
        QTest::newRow("Button2") << "Button2"
                                 << "Übernehmen";
        QTest::newRow("Button4") << "Button4"
                                 << "Markierten Account löschen";
    }

    void boxesAndEditsAreNamedAfterTheirFieldLabels()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        Fixture f;
        // The data column named "control" hides the helper of the same name in this function, so
        // the widget is found with findChild(). The name has to match exactly, including a colon
        // taken over from the label.
        auto* widget = f.w->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(accessibleName(widget), name);
    }

    void keyboardNeverStopsOnThePane_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("page");
        // The page commands with the place of their menu item: the menu's and the item's index.
        QTest::newRow("pnlStart") << 6 << 0 << 0 << "pnlStart";
        QTest::newRow("pnlAccounts") << 1 << 1 << 0 << "pnlAccounts";
        QTest::newRow("pnlAdd") << 2 << 1 << 1 << "pnlAdd";
        QTest::newRow("pnlPrefs") << 3 << 2 << 0 << "pnlPrefs";
        QTest::newRow("pnlTime") << 4 << 2 << 1 << "pnlTime";
    }

    // No key does anything on the task pane, so Tab and Backtab run through the controls of the page shown
    // and never stop on the pane; the menu bar reaches the same page by keyboard.
    void keyboardNeverStopsOnThePane()
    {
        QFETCH(int, id);
        QFETCH(int, menu);
        QFETCH(int, item);
        QFETCH(QString, page);
        // Sound and proxy are on, so the controls that depend on them can take the focus and Tab
        // passes through them too.
        Fixture f("[aktion]\nplaysound=1\n[proxy]\nuseproxy=1\n");
        // Keyboard focus exists only in the active window. Without this wait focusWidget() could
        // stay null and the test would see no stops at all.
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.command(id, Route::Dispatch);
        QWidget* shown = f.visiblePage();
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), page);
        // No hidden control keeps the focus.
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->isVisible());
        QWidget* const window = f.w.get();
        // The add page has nothing to focus, so there the keys go to the window itself. The
        // receiver is looked up anew for each key, because each Tab may move the focus.
        auto receiver = [window] {
            return QApplication::focusWidget() ? QApplication::focusWidget() : window;
        };
        QSet<QWidget*> visited;
        // Forty steps forward and then twenty back, so that both directions are exercised. Only
        // the set of stops matters, not their order or how often each is reached.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(receiver(), i < 40 ? Qt::Key_Tab : Qt::Key_Backtab);
            if (QWidget* focused = QApplication::focusWidget())
                visited.insert(focused);
        }
        QStringList outside;
        for (QWidget* w : std::as_const(visited))
            if (!shown->isAncestorOf(w))
                outside << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
        // Every page but the instructions has controls to stop on.
        QCOMPARE(visited.isEmpty(), page == QStringLiteral("pnlAdd"));

        // From the menu bar, by keyboard, back to the page after another one was shown.
        f.command(id == 2 ? 3 : 2, Route::Dispatch);
        QTest::keyClick(receiver(), Qt::Key_Alt);
        // Alt puts the focus on the first menu, Right moves along the bar and Down opens the menu
        // on its first item. For pnlTime that is Right twice to "Optionen", Down to open it, Down
        // once more and Return.
        for (int i = 0; i < menu; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The pop-up is waited for, because the keys that follow are sent to it and there would be
        // no receiver before it opens.
        QTRY_VERIFY(QApplication::activePopupWidget());
        for (int i = 0; i < item; ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(f.visiblePage());
        QCOMPARE(f.visiblePage()->objectName(), page);
    }

    void listColumnsAreNamedForScreenReaders()
    {
        Fixture f;
        const std::pair<QTreeWidget*, QStringList> lists[] = {
            {control<QTreeWidget>(*f.w, "lstNewMails"), {"Account", "Neue Mails"}},
            {control<QTreeWidget>(*f.w, "lstAccounts"), {"#", "Benutzer", "URL"}},
        };
        for (const auto& [list, columns] : lists) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
            // Both are checked before the loop, since a list without a table interface offers a
            // screen reader no column names at all.
            QVERIFY(iface && iface->tableInterface());
            QStringList described;
            for (int c = 0; c < iface->tableInterface()->columnCount(); ++c)
                described << iface->tableInterface()->columnDescription(c);
            QCOMPARE(described, columns);
        }
    }

private:
    // Separate from the folder of each fixture, and a member of the test object, so the key folder
    // named in initTestCase() exists until the last test has ended.
    TempProgramFolder m_home;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that include the class's meta-object code would be missing
// at link time.
BRIEFWART_TEST_MAIN(untMainFormTest)
#include "untMainFormTest.moc"
