/*
 * Builds the fixed-size main window: a menu bar on top, a task pane at the left and five pages
 * sharing the rectangle beside it. BuildForm comes first, creating the pages and filling the icon
 * lists and skin that CreateTaskPane hands to the pane. Controls are placed at design coordinates,
 * and PlacePages refits them once the pane's real width is known. A click in the pane passes its
 * numeric id to ItemClick, which calls the matching handler; the page handlers switch the visible
 * page and rewrite the pane's help group through UpdateHelp.
 */
#include "config/ConfigPlace.h"
#include "ui/Accessibility.h"
#include "ui/Assets.h"
#include "ui/Centring.h"
#include "ui/Colours.h"
#include "ui/ErrorDisplay.h"
#include "ui/Fonts.h"
#include "ui/LineLabel.h"
#include "ui/exbar/ExBar.h"
#include "ui/exbar/ExBarDraw.h"
#include "ui/untAbout.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTreeWidget>
#include <algorithm>
#include <string>

namespace briefwart::ui {

namespace {

const QColor kWindowColour(0x63, 0x75, 0xD6);

constexpr int kClientWidth = 703;
constexpr int kClientHeight = 546;
constexpr int kMenuHeight = 23;
// The pages' controls are placed on a surface of this size; the real pages are narrower beside the pane.
constexpr int kDesignWidth = 703;
// This equals the client height less the menu bar, 546 - 23 = 523, the height PlacePages gives
// each page. The three numbers must change together, or layoutPage starts stretching controls
// downwards.
constexpr int kDesignHeight = 523;
// The task pane's own default width, used until the pane exists.
constexpr int kPaneWidth = 218;

// The values are bits: 1 lets the width follow the page, 2 the height. RightDown is 3 because it
// sets both, and layoutPage tests the bits one by one.
enum Stretch { Fixed = 0, Right = 1, RightDown = 3 };

// Names of the dynamic properties that carry the layout data on each widget: place() writes them
// and layoutPage() reads them back, so no separate table of controls is needed.
const char* const kDesignRect = "briefwartDesignRect";
const char* const kStretch = "briefwartStretch";

// The parent owns the new widget and deletes it. The name goes through QLatin1String, so it must
// stay within Latin-1.
template <typename W> W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A picture that is drawn when its page is first shown, not while the window is built: most starts never
// show that page.
class PictureOnShow final : public QLabel
{
public:
    // The function is only stored here; the first show event calls it.
    PictureOnShow(QWidget* parent, QPixmap (*draw)())
        : QLabel(parent)
        , m_draw(draw)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The pointer doubles as the "not drawn yet" flag. Clearing it after the first call means
        // that later shows reuse the pixmap the label already holds.
        if (m_draw != nullptr) {
            setPixmap(m_draw());
            m_draw = nullptr;
        }
        // The base class handles the event last, when the picture is already set.
        QLabel::showEvent(event);
    }

private:
    QPixmap (*m_draw)();
};

// Gives the play button the glyph that stands out from its face, again whenever the desktop's palette or
// the style changes.
class PlayGlyph final : public QObject
{
public:
    // The button becomes the parent, so the filter lives exactly as long as the button it watches,
    // and the caller need not keep the pointer.
    explicit PlayGlyph(QPushButton* button)
        : QObject(button)
    {
        // The first glyph is set at once, since a button that never sees a palette or style change
        // would otherwise stay without one.
        apply(button);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast below relies on this filter being installed on nothing but the button passed to
        // the constructor.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            apply(static_cast<QPushButton*>(watched));
        // False lets the event travel on, so the button still reacts to the change itself.
        return false;
    }

private:
    static void apply(QPushButton* button)
    {
        button->setIcon(ui::playIcon(button->palette().color(QPalette::Button)));
    }
};

// Remembers a control's place on the design surface and how it follows the page's edges.
void place(QWidget* w, int x, int y, int width, int height, Stretch stretch = Fixed)
{
    // The design rectangle is kept apart from the current geometry, which layoutPage overwrites.
    // Changing a control's geometry directly therefore lasts only until the next layout; a lasting
    // change has to go through place().
    w->setProperty(kDesignRect, QRect(x, y, width, height));
    w->setProperty(kStretch, static_cast<int>(stretch));
    w->setGeometry(x, y, width, height);
}

// Controls that stretch keep their distance to the page's right (and bottom) edge; the rest keep their
// design position and size.
void layoutPage(QWidget* page)
{
    // Both differences are normally zero or negative. With a pane 218 pixels wide the page is 703
    // - 218 = 485 wide, so dw is -218, while dh is 523 - 523 = 0.
    const int dw = page->width() - kDesignWidth;
    const int dh = page->height() - kDesignHeight;
    // Direct children only: the inner widgets of lists and edits belong to those controls, which
    // arrange them themselves.
    for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child that never went through place() has no such property, gets an invalid variant
        // and keeps its geometry.
        const QVariant design = child->property(kDesignRect);
        if (!design.isValid())
            continue;
        // Each pass starts from the design rectangle and not from the present size, so repeated
        // calls with different pane widths do not add up. A heading 688 wide becomes 470 with dw =
        // -218, however often this runs.
        QRect r = design.toRect();
        const int stretch = child->property(kStretch).toInt();
        if (stretch & Right)
            r.setWidth(r.width() + dw);
        if (stretch & 2)
            r.setHeight(r.height() + dh);
        child->setGeometry(r);
    }
}

void setTextColour(QWidget* w, const QColor& colour)
{
    // Works on a copy of the widget's palette, so its other colours stay as they are. Without a
    // colour group, setColor changes the active, inactive and disabled text alike.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

ui::LineLabel* heading(QWidget* page, const char* name, const QString& text)
{
    auto* l = new ui::LineLabel(page);
    l->setObjectName(QLatin1String(name));
    l->setText(text);
    l->setFont(ui::arialBold(21));
    setTextColour(l, Qt::white);
    place(l, 8, 8, 688, 25, Right);
    return l;
}

ui::LineLabel* sectionLine(QWidget* page, const char* name, const QString& text, int x, int y, int width)
{
    auto* l = new ui::LineLabel(page);
    l->setObjectName(QLatin1String(name));
    l->setText(text);
    l->setFont(ui::verdana(11));
    setTextColour(l, Qt::white);
    place(l, x, y, width, 14, Right);
    return l;
}

QLabel* fieldLabel(QWidget* page, const char* name, const QString& text, int x, int y)
{
    auto* l = make<QLabel>(page, name);
    l->setText(text);
    l->setFont(ui::verdana(11));
    setTextColour(l, Qt::white);
    // The size is taken only after text and font are set, because both decide it. place() then
    // records the measured size as the design size.
    l->adjustSize();
    place(l, x, y, l->width(), l->height());
    return l;
}

// The field label beside a check box or radio button: the box carries the same text as its name, so screen
// readers meet the box alone.
QLabel* boxLabel(QWidget* page, const char* name, const QString& text, int x, int y)
{
    QLabel* l = fieldLabel(page, name, text, x, y);
    ui::hideFromAccessibility(l);
    return l;
}

QLabel* bodyText(QWidget* page, const char* name, const QString& text, int x, int y, int width, int height)
{
    auto* l = make<QLabel>(page, name);
    l->setText(text);
    l->setFont(ui::verdana(13));
    setTextColour(l, Qt::white);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(l, x, y, width, height);
    return l;
}

// Check boxes and radio buttons carry no caption: the field label beside them names them, and a click on
// that label does not toggle them.
template <typename B> B* box(QWidget* page, const char* name, int x, int y, const QString& accessibleName)
{
    auto* b = make<B>(page, name);
    // Just room for the indicator. The visible text is a separate label, which the callers put 24
    // pixels further right and 2 pixels lower.
    place(b, x, y, 17, 17);
    b->setAccessibleName(accessibleName);
    return b;
}

QLineEdit* edit(QWidget* page, const char* name, int x, int y, int width, const QString& accessibleName)
{
    auto* e = make<QLineEdit>(page, name);
    place(e, x, y, width, 21);
    e->setAccessibleName(accessibleName);
    return e;
}

QWidget* makePage(QWidget* owner, const char* name, const QString& accessibleName)
{
    auto* page = make<QWidget>(owner, name);
    // The page paints its own background in the Window colour, which it inherits from the palette
    // BuildForm sets on the main window.
    page->setAutoFillBackground(true);
    page->setAccessibleName(accessibleName);
    return page;
}

// Sets up a tree widget as a flat table with fixed column order. The widths are in pixels, one for
// each column from the left; the minimum section size has to be lowered before they are applied,
// because the header raises a smaller width to that minimum.
void setupReportList(QTreeWidget* list, const QStringList& columns, const QList<int>& widths)
{
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->header()->setSectionsClickable(false);
    list->header()->setSectionsMovable(false);
    // Without this the last column would grow to fill the list and ignore its designed width.
    list->header()->setStretchLastSection(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The style's least column width follows its font and may exceed a designed width (the "#" column's
    // 25 pixels under Windows' fonts): it is lowered to the narrowest designed column.
    if (!widths.isEmpty())
        list->header()->setMinimumSectionSize(
            std::min(list->header()->minimumSectionSize(), *std::min_element(widths.begin(), widths.end())));
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths.at(i));
}

} // namespace

// Gives the five pages the same rectangle to the right of a pane of the given width and refits
// their controls. It may be called again at any time after BuildForm has created the pages, since
// layoutPage always starts from the design rectangles.
void TBriefwart::PlacePages(int paneWidth)
{
    for (QWidget* page : {pnlStart, pnlAccounts, pnlAdd, pnlPrefs, pnlTime}) {
        page->setGeometry(paneWidth, kMenuHeight, kClientWidth - paneWidth, kClientHeight - kMenuHeight);
        layoutPage(page);
    }
}

// Creates the window's contents except the task pane and the about box. The order matters: the
// icon lists are filled before the menu items take images from them, and the pages exist before
// the controls that are placed on them.
void TBriefwart::BuildForm()
{
    // One fixed style: the same look on every desktop and offscreen, close to classic themed controls.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    setWindowTitle(QStringLiteral("Briefwart"));
    // With CustomizeWindowHint the title bar gets only the parts named here. The maximise button
    // is left out, which suits a window of fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(ui::applicationIcon());
    setFont(ui::msSansSerif(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColour);
    setPalette(pal);
    setAutoFillBackground(true);
    ui::centreOnDesktopWhenFirstShown(this);

    ui::fillIcons16(Icons16);
    ui::fillIcons32(Icons32);
    // Kept in a member because CreateTaskPane later passes its address to the pane.
    imgRes1 = ExBarProgramSkin();

    // Menu bar
    TBXDock1 = make<QWidget>(this, "TBXDock1");
    TBXDock1->setGeometry(0, 0, kClientWidth, kMenuHeight);
    // The menu bar keeps the classic grey whatever the desktop's palette, and so its titles keep the classic
    // black on it.
    TBXDock1->setPalette(ui::withFixedColours(TBXDock1->palette(), ui::kButtonFace, ui::kWindowText));
    TBXDock1->setAutoFillBackground(true);
    TBXToolbar1 = make<QMenuBar>(TBXDock1, "TBXToolbar1");
    TBXToolbar1->setGeometry(0, 0, kClientWidth, kMenuHeight);
    // Keeps the bar inside the window on desktops that would move it to a global menu; the layout
    // reserves the top 23 pixels for it.
    TBXToolbar1->setNativeMenuBar(false);
    TBXToolbar1->setWindowTitle(QStringLiteral("Menü"));
    TBXToolbar1->setAccessibleName(QStringLiteral("Menü"));
    auto* menuWelcome = TBXToolbar1->addMenu(QStringLiteral("Willkommen"));
    auto* menuAccounts = TBXToolbar1->addMenu(QStringLiteral("Accounts"));
    auto* menuOptions = TBXToolbar1->addMenu(QStringLiteral("Optionen"));
    menuWelcome->setObjectName(QStringLiteral("menuWelcome"));
    menuAccounts->setObjectName(QStringLiteral("menuAccounts"));
    menuOptions->setObjectName(QStringLiteral("menuOptions"));
    // The last argument is an index into Icons16. The entries use the same indices as their
    // counterparts in CreateTaskPane, for example 13 for "Zeitsynchronisierung", so an icon change
    // has to be made in both places.
    auto item = [this](QMenu* menu, const char* name, const QString& caption, int image) {
        QAction* a = menu->addAction(QIcon(Icons16.Image(image)), caption);
        a->setObjectName(QLatin1String(name));
        a->setIconVisibleInMenu(true);
        return a;
    };
    TBXItem7 = item(menuWelcome, "TBXItem7", QStringLiteral("Willkommen"), 8);
    TBXItem6 = item(menuWelcome, "TBXItem6", QStringLiteral("Verstecken"), 9);
    TBXItem1 = item(menuAccounts, "TBXItem1", QStringLiteral("Anzeigen"), 0);
    TBXItem2 = item(menuAccounts, "TBXItem2", QStringLiteral("Hinzufügen"), 7);
    TBXItem5 = item(menuOptions, "TBXItem5", QStringLiteral("Einstellungen"), 4);
    TBXItem4 = item(menuOptions, "TBXItem4", QStringLiteral("Zeitsynchronisierung"), 13);
    TBXItem3 = item(menuOptions, "TBXItem3", QStringLiteral("Info"), 3);

    pnlStart = makePage(this, "pnlStart", QStringLiteral("Willkommen"));
    pnlAccounts = makePage(this, "pnlAccounts", QStringLiteral("Accounts"));
    pnlAdd = makePage(this, "pnlAdd", QStringLiteral("Account hinzufügen"));
    pnlPrefs = makePage(this, "pnlPrefs", QStringLiteral("Einstellungen"));
    pnlTime = makePage(this, "pnlTime", QStringLiteral("Zeitsynchronisierung"));

    // Welcome page
    heading(pnlStart, "TBXLabel1", QStringLiteral("Willkommen!"));
    imgMailIcon = make<QLabel>(pnlStart, "imgMailIcon");
    place(imgMailIcon, 40, 56, 32, 32);
    imgMailIcon->setAccessibleName(QStringLiteral("Briefwart-Symbol"));
    lblNewMails = make<QLabel>(pnlStart, "lblNewMails");
    lblNewMails->setFont(ui::verdana(13));
    setTextColour(lblNewMails, Qt::white);
    lblNewMails->setText(QStringLiteral("Bitte warten..."));
    // The label sizes to its text; it gets the room up to the page's right edge so longer totals fit.
    place(lblNewMails, 88, 62, 600, lblNewMails->sizeHint().height(), Right);
    auto* separator = new ui::LineLabel(pnlStart);
    separator->setObjectName(QStringLiteral("TBXLabel2"));
    // Only its line shows: nothing for a screen reader to read.
    ui::hideFromAccessibility(separator);
    place(separator, 8, 104, 688, 3, Right);
    lstNewMails = make<QTreeWidget>(pnlStart, "lstNewMails");
    // The columns take 365 + 100 = 465 pixels. Beside a pane of 218 the list is 688 - 218 = 470
    // wide, so both fit with little to spare.
    setupReportList(lstNewMails, {QStringLiteral("Account"), QStringLiteral("Neue Mails")}, {365, 100});
    lstNewMails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstNewMails->setAccessibleName(QStringLiteral("Neue Mails"));
    place(lstNewMails, 8, 120, 688, 389, RightDown);

    // Account list page
    heading(pnlAccounts, "TBXLabel12", QStringLiteral("Accounts"));
    lstAccounts = make<QTreeWidget>(pnlAccounts, "lstAccounts");
    // Again 25 + 220 + 220 = 465 pixels, to fit the 470 the list has beside a pane of 218. The 25
    // is also the upper limit setupReportList puts on the minimum section size.
    setupReportList(lstAccounts, {QStringLiteral("#"), QStringLiteral("Benutzer"), QStringLiteral("URL")},
                    {25, 220, 220});
    lstAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAccounts->setAccessibleName(QStringLiteral("Accounts"));
    place(lstAccounts, 8, 40, 688, 441, RightDown);
    Button4 = make<QPushButton>(pnlAccounts, "Button4");
    Button4->setText(QStringLiteral("Markierten Account löschen"));
    place(Button4, 8, 488, 689, 25, Right);

    // Add-account page
    heading(pnlAdd, "TBXLabel8", QStringLiteral("Account hinzufügen"));
    bodyText(pnlAdd, "Label9",
             QStringLiteral("Sie fügen einen neuen zu übeprüfenden Account hinzu, indem Sie sich zuerst mit "
                            "Ihrem Browser in Ihren E-Mail-Account einloggen und dann im linken Menü "
                            "\"Einstellungen\" wählen. Klicken Sie dann auf den Unterpunkt \"Briefwart\". Am "
                            "unteren Ende der Seite finden Sie einen Button (Add+). Klicken Sie auf diesen "
                            "Button, um den Account in den Briefwart einzutragen."),
             24, 56, 433, 113);
    // Its page is hidden at the end of BuildForm, so the picture is not drawn until TBXItem2Click
    // shows that page.
    auto* imgAdd = new PictureOnShow(pnlAdd, ui::addButtonPicture);
    imgAdd->setObjectName(QStringLiteral("imgAdd"));
    imgAdd->setAccessibleName(QStringLiteral("Button (Add+) auf der Einstellungsseite"));
    place(imgAdd, 24, 208, 435, 125);
    bodyText(
        pnlAdd, "Label10",
        QStringLiteral("Nach dem Klick auf den Button werden Sie sicherheitshalber noch einmal gefragt, "
                       "ob Sie den Account wirklich hinzufügen möchten. Durch einen Klick auf \"Ja\" wird "
                       "der Account ab sofort mit überprüft. Neue in diesem Account einegtroffene E-Mails "
                       "werden Ihnen sofort mitgeteilt."),
        24, 392, 433, 81);

    // Settings page
    heading(pnlPrefs, "TBXLabel3", QStringLiteral("Einstellungen"));
    sectionLine(pnlPrefs, "TBXLabel4", QStringLiteral("Proxy-Server"), 16, 48, 676);
    chkProxy = box<QCheckBox>(pnlPrefs, "chkProxy", 24, 72, QStringLiteral("Proxy-Server verwenden?"));
    boxLabel(pnlPrefs, "Label1", QStringLiteral("Proxy-Server verwenden?"), 48, 74);
    fieldLabel(pnlPrefs, "Label2", QStringLiteral("Server / Port:"), 24, 98);
    edServer = edit(pnlPrefs, "edServer", 24, 120, 345, QStringLiteral("Proxy-Server"));
    edPort = edit(pnlPrefs, "edPort", 376, 120, 65, QStringLiteral("Proxy-Port"));
    sectionLine(pnlPrefs, "TBXLabel5", QStringLiteral("Aktion bei neuer E-Mail"), 16, 160, 676);
    chkShowWindow =
        box<QCheckBox>(pnlPrefs, "chkShowWindow", 24, 184, QStringLiteral("Briefwart-Fenster anzeigen"));
    boxLabel(pnlPrefs, "Label3", QStringLiteral("Briefwart-Fenster anzeigen"), 48, 186);
    chkPlaySound = box<QCheckBox>(pnlPrefs, "chkPlaySound", 24, 208, QStringLiteral("Sound abspielen"));
    boxLabel(pnlPrefs, "Label4", QStringLiteral("Sound abspielen"), 48, 210);
    radioOwnSound = box<QRadioButton>(pnlPrefs, "radioOwnSound", 56, 232, QStringLiteral("Eigener Sound:"));
    boxLabel(pnlPrefs, "Label5", QStringLiteral("Eigener Sound:"), 80, 234);
    edOwnSound = edit(pnlPrefs, "edOwnSound", 80, 256, 329, QStringLiteral("Eigener Sound:"));
    // The path is not meant to be typed: btnBrowseClick fills the field from the file dialog.
    ui::makeReadOnly(edOwnSound);
    btnBrowse = make<QPushButton>(pnlPrefs, "btnBrowse");
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setAccessibleName(QStringLiteral("Eigenen Sound auswählen"));
    place(btnBrowse, 416, 256, 33, 22);
    radioListSound =
        box<QRadioButton>(pnlPrefs, "radioListSound", 56, 288, QStringLiteral("Sound aus der Liste:"));
    boxLabel(pnlPrefs, "Label6", QStringLiteral("Sound aus der Liste:"), 80, 290);
    // One group: exactly one of the two is selected.
    auto* soundChoice = new QButtonGroup(pnlPrefs);
    soundChoice->setObjectName(QStringLiteral("soundChoice"));
    soundChoice->addButton(radioOwnSound);
    soundChoice->addButton(radioListSound);
    ListBox1 = make<QListWidget>(pnlPrefs, "ListBox1");
    ListBox1->setFont(ui::verdana(11));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setAccessibleName(QStringLiteral("Sound aus der Liste:"));
    // The order is part of the program's data: Button3Click turns the row number into a file name,
    // so the first caption belongs to audio/0.mp3 and the sixth to audio/5.mp3. Inserting or
    // sorting rows would attach captions to other sounds.
    for (const char* caption :
         {"Achtung, Sie haben eine neue E-Mail erhalten!", "Achtung, Sie haben neue E-Mail erhalten!",
          "Achtung, Sie haben neue E-Mail erhalten! (2)", "Sie haben neue E-Mail erhalten", "Sie haben Post!",
          "Sie haben Post! (2)"}) {
        // Passing the list as parent appends the row to it and makes the list its owner.
        auto* row = new QListWidgetItem(QString::fromUtf8(caption), ListBox1);
        // The height is fixed at 13 pixels, so the six rows need 78 of the list's 81.
        row->setSizeHint(QSize(0, 13));
    }
    place(ListBox1, 80, 312, 329, 81);
    Button3 = make<QPushButton>(pnlPrefs, "Button3");
    // The pointer can be dropped, as the button owns the object.
    new PlayGlyph(Button3);
    Button3->setAccessibleName(QStringLiteral("Sound anhören"));
    Button3->setToolTip(QStringLiteral("Sound anhören"));
    place(Button3, 416, 312, 33, 25);
    sectionLine(pnlPrefs, "TBXLabel6", QStringLiteral("Intervall"), 16, 408, 676);
    fieldLabel(pnlPrefs, "Label7", QStringLiteral("E-Mails alle"), 24, 434);
    edInterval =
        edit(pnlPrefs, "edInterval", 96, 430, 41, QStringLiteral("E-Mails alle … Minuten überprüfen"));
    fieldLabel(pnlPrefs, "Label8", QStringLiteral("Minuten überprüfen"), 144, 434);
    sectionLine(pnlPrefs, "TBXLabel7", QStringLiteral("Speichern"), 16, 464, 676);
    Button2 = make<QPushButton>(pnlPrefs, "Button2");
    Button2->setText(QStringLiteral("Übernehmen"));
    place(Button2, 24, 488, 433, 25);

    // Time synchronisation page
    heading(pnlTime, "TBXLabel9", QStringLiteral("Zeitsynchronisierung"));
    bodyText(
        pnlTime, "Label11",
        QStringLiteral("Als kleines Extra-Feature bietet Ihnen der Briefwart die Funktion, die Uhr Ihres "
                       "Computers automatisch mit einer Atomuhr zu synchronisieren (über das Internet). "
                       "So geht Ihre Systemuhr immer auf die Sekunde genau!"),
        24, 56, 433, 73);
    sectionLine(pnlTime, "TBXLabel10", QStringLiteral("Einstellungen"), 24, 136, 671);
    CheckBox1 =
        box<QCheckBox>(pnlTime, "CheckBox1", 40, 160, QStringLiteral("Zeit automatisch synchronisieren"));
    boxLabel(pnlTime, "Label12", QStringLiteral("Zeit automatisch synchronisieren"), 64, 162);
    fieldLabel(pnlTime, "Label13", QStringLiteral("NTP-Server / Port:"), 40, 186);
    edNTPServer = edit(pnlTime, "edNTPServer", 40, 208, 345, QStringLiteral("NTP-Server"));
    edNTPPort = edit(pnlTime, "edNTPPort", 392, 208, 65, QStringLiteral("NTP-Port"));
    sectionLine(pnlTime, "TBXLabel11", QStringLiteral("Speichern"), 24, 248, 671);
    Button1 = make<QPushButton>(pnlTime, "Button1");
    Button1->setText(QStringLiteral("Übernehmen"));
    place(Button1, 40, 272, 409, 25);

    // A provisional layout with the pane's default width; CreateTaskPane repeats it with the real
    // one.
    PlacePages(kPaneWidth);
    // Only pnlStart is left to appear with the window. An explicitly hidden child stays hidden
    // when its parent is shown.
    pnlAccounts->hide();
    pnlAdd->hide();
    pnlPrefs->hide();
    pnlTime->hide();
}

// Needs BuildForm to have run, for the pages, the skin and both icon lists. The groups are added
// between BeginUpdate and EndUpdate, so the pane is filled as one update.
void TBriefwart::CreateTaskPane()
{
    ExBar = new TExBar(this);
    ExBar->setObjectName(QStringLiteral("ExBar"));
    ExBar->setAccessibleName(QStringLiteral("Aufgabenbereich"));
    ExBar->BeginUpdate();
    ExBar->SetSkin(&imgRes1);
    ExBar->SetGroupIcons(&Icons32);
    ExBar->SetItemIcons(&Icons16);
    ExBar->setGeometry(0, kMenuHeight, ExBar->width(), kClientHeight - kMenuHeight);
    // Clicks run under runGuarded, as does whatever handler ItemClick calls from here.
    ExBar->OnMenuItemClick = [this](TExBar* sender, int id) { runGuarded([&] { ItemClick(sender, id); }); };
    TExGroup* welcome = ExBar->Groups()->AddGroup(QStringLiteral("Willkommen"), false);
    // The number after the hint is the id that arrives in ItemClick, and the one after that the
    // image in Icons16. Here id 6 leads to TBXItem7Click and image 8 is shown.
    welcome->AddMenuItem(QStringLiteral("Willkommen"), QStringLiteral("Zeigt die \"Willkommen\"-Seite an"), 6,
                         8);
    welcome->AddMenuItem(QStringLiteral("Verstecken"), QStringLiteral("Versteckt den Briefwart"), 7, 9);
    TExGroup* accounts = ExBar->Groups()->AddGroup(QStringLiteral("Accounts"), false);
    accounts->AddMenuItem(QStringLiteral("Anzeigen"),
                          QStringLiteral("Zeigt alle zu überprüfenden Accounts an"), 1, 0);
    accounts->AddMenuItem(QStringLiteral("Hinzufügen"), QStringLiteral("Fügt einen neuen Account hinzu"), 2,
                          7);
    TExGroup* options = ExBar->Groups()->AddGroup(QStringLiteral("Optionen"), false);
    options->AddMenuItem(QStringLiteral("Einstellungen"), QStringLiteral("Konfiguriert den Briefwart"), 3, 4);
    options->AddMenuItem(QStringLiteral("Zeitsynchronisierung"),
                         QStringLiteral("Einstellungen zur Zeitsynchronisierung"), 4, 13);
    options->AddMenuItem(QStringLiteral("Info"), QStringLiteral("Info über Briefwart"), 5, 3);
    // Added empty and remembered: UpdateHelp fills it on each page change.
    m_helpGroup = ExBar->Groups()->AddGroup(QStringLiteral("Hilfe"), false);
    ExBar->EndUpdate();
    ExBar->show();
    // The pages now move to the pane's actual edge, whatever its width turned out to be.
    PlacePages(ExBar->width());
}

void TBriefwart::CreateAboutBox() { m_aboutBox = new TAboutBox(this); }

// Maps the ids given in CreateTaskPane to the handlers. The ids do not follow the handlers'
// numbers: id 3 calls TBXItem5Click and id 5 calls TBXItem3Click. An unknown id does nothing, so a
// new pane entry needs a case here as well.
void TBriefwart::ItemClick(QObject*, int navItemId)
{
    switch (navItemId) {
    case 1:
        TBXItem1Click();
        break;
    case 2:
        TBXItem2Click();
        break;
    case 3:
        TBXItem5Click();
        break;
    case 4:
        TBXItem4Click();
        break;
    case 5:
        TBXItem3Click();
        break;
    case 6:
        TBXItem7Click();
        break;
    case 7:
        TBXItem6Click();
        break;
    default:
        break;
    }
}

// Replaces the help group's content with a bold title and a plain text below it. Before
// CreateTaskPane has made the pane and its group the call returns without effect, so page handlers
// may run that early.
void TBriefwart::UpdateHelp(const QString& title, const QString& text)
{
    if (!ExBar || !m_helpGroup)
        return;
    ExBar->BeginUpdate();
    m_helpGroup->ClearItems();
    m_helpGroup->AddLine(title, Qt::black, fsBold, true);
    m_helpGroup->AddLine(text, Qt::black, 0, true);
    ExBar->EndUpdate();
    // A second, empty update round: the pane lays out its groups again once the new lines have their sizes.
    ExBar->BeginUpdate();
    ExBar->EndUpdate();
    ExBar->Repaint();
}

void TBriefwart::TBXItem1Click()
{
    // Runs before the page switch: should it throw, the page shown so far stays in place.
    ListAccounts();
    HideAllPages();
    pnlAccounts->show();
    UpdateHelp(QStringLiteral("Accounts"),
               QStringLiteral("Hier sehen Sie alle Accounts, die überprüft werden. Sie können hier auch "
                              "Accounts entfernen."));
}

void TBriefwart::TBXItem2Click()
{
    HideAllPages();
    pnlAdd->show();
    UpdateHelp(QStringLiteral("Account hinzufügen"),
               QStringLiteral("Hier erfahren Sie, wie Sie einen Account in die Liste der zu überprüfenden "
                              "Accounts einfügen."));
}

void TBriefwart::TBXItem3Click()
{
    // A null pointer casts to null, so nothing opens as long as there is no about box. exec()
    // returns only when the dialog is closed.
    if (auto* about = qobject_cast<QDialog*>(m_aboutBox))
        about->exec();
}

void TBriefwart::TBXItem4Click()
{
    HideAllPages();
    pnlTime->show();
    UpdateHelp(
        QStringLiteral("Zeitsynchronisierung"),
        QStringLiteral("Hier können Sie Einstellungen zur automatischen Zeitsynchronisierung vornehmen."));
}

void TBriefwart::TBXItem5Click()
{
    HideAllPages();
    pnlPrefs->show();
    UpdateHelp(QStringLiteral("Einstellungen"),
               QStringLiteral("Hier können Sie den Briefwart konfigurieren."));
}

void TBriefwart::TBXItem7Click()
{
    HideAllPages();
    pnlStart->show();
    UpdateHelp(QStringLiteral("Willkommen"),
               QStringLiteral("Herzlich Willkommen im Briefwart. Hier können Sie Ihre Accounts konfigurieren "
                              "und andere Einstellungen vornehmen."));
}

// Reads the box's present state, so a call without a click also brings the two fields into line,
// for instance after the box was set from code. Disabled fields keep their text.
void TBriefwart::chkProxyClick()
{
    edServer->setEnabled(chkProxy->isChecked());
    edPort->setEnabled(chkProxy->isChecked());
}

void TBriefwart::chkPlaySoundClick()
{
    const bool on = chkPlaySound->isChecked();
    // The list type is spelled out because the controls are of different classes, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{radioOwnSound, radioListSound, ListBox1, btnBrowse,
                                                      Button3, edOwnSound})
        w->setEnabled(on);
}

void TBriefwart::btnBrowseClick()
{
    // The file dialog is made at the first browse: most runs never need it, and making it costs start-up
    // time and memory.
    if (openWAV == nullptr) {
        // The window owns the dialog, and the member keeps it for later calls, so the options
        // below are set once.
        openWAV = make<QFileDialog>(this, "openWAV");
        // Qt's own dialog, not the desktop's: it looks the same everywhere and tests can drive it.
        openWAV->setOption(QFileDialog::DontUseNativeDialog);
        openWAV->setFileMode(QFileDialog::ExistingFile);
        openWAV->setAcceptMode(QFileDialog::AcceptOpen);
        openWAV->setNameFilter(QStringLiteral("MP3-Dateien (*.mp3)"));
    }
    // Cancelling leaves the path already in the field untouched.
    if (openWAV->exec() != QDialog::Accepted)
        return;
    const QStringList files = openWAV->selectedFiles();
    if (files.isEmpty())
        return;
    // Qt reports paths with forward slashes; the field shows them the way the platform writes
    // them. Only the field changes here, nothing is saved.
    edOwnSound->setText(QDir::toNativeSeparators(files.first()));
}

void TBriefwart::Button3Click()
{
    // The selected row, not the current one: with nothing selected the path names "-1.mp3".
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    // With the third row selected the index is 2 and the file is audio/2.mp3. The path is joined
    // without a separator after appDir(), so that value has to end in one.
    const int index = selected.isEmpty() ? -1 : ListBox1->row(selected.first());
    PlaySoundFile(config::appDir() + "audio/" + std::to_string(index) + ".mp3");
}

} // namespace briefwart::ui
