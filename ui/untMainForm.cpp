#include "app/untMain.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace briefwart {

namespace {
template <typename W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

void TBriefwart::BuildForm()
{
    setWindowTitle(QStringLiteral("Briefwart"));
    TBXDock1 = make<QWidget>(this, "TBXDock1");
    TBXToolbar1 = make<QMenuBar>(TBXDock1, "TBXToolbar1");
    auto* menuWelcome = TBXToolbar1->addMenu(QStringLiteral("Willkommen"));
    auto* menuAccounts = TBXToolbar1->addMenu(QStringLiteral("Accounts"));
    auto* menuOptions = TBXToolbar1->addMenu(QStringLiteral("Optionen"));
    TBXItem7 = menuWelcome->addAction(QStringLiteral("Willkommen"));
    TBXItem6 = menuWelcome->addAction(QStringLiteral("Verstecken"));
    TBXItem1 = menuAccounts->addAction(QStringLiteral("Anzeigen"));
    TBXItem2 = menuAccounts->addAction(QStringLiteral("Hinzufügen"));
    TBXItem5 = menuOptions->addAction(QStringLiteral("Einstellungen"));
    TBXItem4 = menuOptions->addAction(QStringLiteral("Zeitsynchronisierung"));
    TBXItem3 = menuOptions->addAction(QStringLiteral("Info"));

    pnlStart = make<QWidget>(this, "pnlStart");
    pnlAccounts = make<QWidget>(this, "pnlAccounts");
    pnlAdd = make<QWidget>(this, "pnlAdd");
    pnlPrefs = make<QWidget>(this, "pnlPrefs");
    pnlTime = make<QWidget>(this, "pnlTime");
    pnlAccounts->hide();
    pnlAdd->hide();
    pnlPrefs->hide();
    pnlTime->hide();

    lblNewMails = make<QLabel>(pnlStart, "lblNewMails");
    lblNewMails->setText(QStringLiteral("Bitte warten..."));
    lstNewMails = make<QTreeWidget>(pnlStart, "lstNewMails");
    lstNewMails->setHeaderLabels({QStringLiteral("Account"), QStringLiteral("Neue Mails")});
    imgMailIcon = make<QLabel>(pnlStart, "imgMailIcon");

    lstAccounts = make<QTreeWidget>(pnlAccounts, "lstAccounts");
    lstAccounts->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Benutzer"), QStringLiteral("URL")});
    Button4 = make<QPushButton>(pnlAccounts, "Button4");
    Button4->setText(QStringLiteral("Markierten Account löschen"));

    chkProxy = make<QCheckBox>(pnlPrefs, "chkProxy");
    edServer = make<QLineEdit>(pnlPrefs, "edServer");
    edPort = make<QLineEdit>(pnlPrefs, "edPort");
    chkShowWindow = make<QCheckBox>(pnlPrefs, "chkShowWindow");
    chkPlaySound = make<QCheckBox>(pnlPrefs, "chkPlaySound");
    radioOwnSound = make<QRadioButton>(pnlPrefs, "radioOwnSound");
    edOwnSound = make<QLineEdit>(pnlPrefs, "edOwnSound");
    btnBrowse = make<QPushButton>(pnlPrefs, "btnBrowse");
    radioListSound = make<QRadioButton>(pnlPrefs, "radioListSound");
    ListBox1 = make<QListWidget>(pnlPrefs, "ListBox1");
    Button3 = make<QPushButton>(pnlPrefs, "Button3");
    edInterval = make<QLineEdit>(pnlPrefs, "edInterval");
    Button2 = make<QPushButton>(pnlPrefs, "Button2");

    CheckBox1 = make<QCheckBox>(pnlTime, "CheckBox1");
    edNTPServer = make<QLineEdit>(pnlTime, "edNTPServer");
    edNTPPort = make<QLineEdit>(pnlTime, "edNTPPort");
    Button1 = make<QPushButton>(pnlTime, "Button1");

    openWAV = make<QFileDialog>(this, "openWAV");
}

void TBriefwart::CreateTaskPane() {}
void TBriefwart::CreateAboutBox() {}
void TBriefwart::ItemClick(QObject*, int) {}
void TBriefwart::UpdateHelp(const QString&, const QString&) {}

void TBriefwart::TBXItem1Click()
{
    ListAccounts();
    HideAllPages();
    pnlAccounts->show();
}
void TBriefwart::TBXItem2Click()
{
    HideAllPages();
    pnlAdd->show();
}
void TBriefwart::TBXItem3Click() {}
void TBriefwart::TBXItem4Click()
{
    HideAllPages();
    pnlTime->show();
}
void TBriefwart::TBXItem5Click()
{
    HideAllPages();
    pnlPrefs->show();
}
void TBriefwart::TBXItem7Click()
{
    HideAllPages();
    pnlStart->show();
}
void TBriefwart::chkProxyClick() {}
void TBriefwart::chkPlaySoundClick() {}
void TBriefwart::btnBrowseClick() {}
void TBriefwart::Button3Click() {}

} // namespace briefwart
