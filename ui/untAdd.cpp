#include "ui/untAdd.h"

#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "config/PasswordProtection.h"
#include "enrol/OneLine.h"
#include "ui/Accessibility.h"
#include "ui/Centring.h"
#include "ui/ErrorDisplay.h"
#include "ui/Fonts.h"
#include "ui/LineLabel.h"
#include "ui/RunThenApply.h"
#include "ui/Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace briefwart::ui {

namespace {

constexpr QColor kBackground(99, 117, 214);

QLabel* whiteLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                   int pixelHeight, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(ui::verdana(pixelHeight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAccessibleName(text);
    return label;
}

QLineEdit* readOnlyEdit(QWidget* parent, const QString& name, const QRect& geometry, QLabel* label)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    ui::makeReadOnly(edit);
    // The edits keep their design height in every style; some styles' frames leave too little room for it.
    ui::keepWholeLetters(edit);
    edit->setAccessibleName(label->text());
    label->setBuddy(edit);
    return edit;
}

} // namespace

TfrmAdd::TfrmAdd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAdd"));
    setWindowTitle(QStringLiteral("Account hinzufügen"));
    setAccessibleName(QStringLiteral("Account hinzufügen"));
    setFixedSize(439, 256);
    setFont(ui::msSansSerif(11));
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);
    setAutoFillBackground(true);

    imgMailIcon = new QLabel(this);
    imgMailIcon->setObjectName(QStringLiteral("imgMailIcon"));
    imgMailIcon->setGeometry(16, 8, 32, 32);
    imgMailIcon->setAccessibleName(QStringLiteral("Programmsymbol"));

    TBXLabel1 = new ui::LineLabel(this, Qt::white);
    TBXLabel1->setObjectName(QStringLiteral("TBXLabel1"));
    TBXLabel1->setText(QStringLiteral("Account hinzufügen"));
    TBXLabel1->setAccessibleName(TBXLabel1->text());
    TBXLabel1->setGeometry(64, 8, 345, 24);
    TBXLabel1->setFont(ui::verdana(19));
    QPalette hp = TBXLabel1->palette();
    hp.setColor(QPalette::WindowText, Qt::white);
    TBXLabel1->setPalette(hp);
    TBXLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = whiteLabel(this, QStringLiteral("Label2"),
                        QStringLiteral("Die Webseite hat angefordert, den folgenden Account in den "
                                       "Briefwart einzufügen."),
                        QRect(64, 42, 345, 31), 11, true);

    // An edit's caption stands just above it: its own height plus three pixels of spacing.
    m_lblUser = whiteLabel(this, QStringLiteral("edUserLabel"), QStringLiteral("Benutzername"),
                           QRect(64, 80, 345, 13), 11, false);
    edUser = readOnlyEdit(this, QStringLiteral("edUser"), QRect(64, 96, 345, 21), m_lblUser);
    m_lblURL = whiteLabel(this, QStringLiteral("edURLLabel"), QStringLiteral("URL"), QRect(64, 120, 345, 13),
                          11, false);
    edURL = readOnlyEdit(this, QStringLiteral("edURL"), QRect(64, 136, 345, 21), m_lblURL);

    Label1 = whiteLabel(this, QStringLiteral("Label1"),
                        QStringLiteral("Soll der oben genannte Account nun angelegt werden? Er wird dann ab "
                                       "sofort mit auf Mails überprüft."),
                        QRect(64, 170, 345, 31), 11, true);

    Button1 = new QPushButton(QStringLiteral("Ja"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 216, 121, 25);
    Button1->setAccessibleName(QStringLiteral("Ja"));
    // Enter presses the button that has the focus, and "Ja" when no button has it: a focused auto-default
    // button stands in for the dialog's default button while it holds the focus.
    Button1->setDefault(true);
    Button1->setAutoDefault(true);

    Button2 = new QPushButton(QStringLiteral("Nein"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(240, 216, 121, 25);
    Button2->setAccessibleName(QStringLiteral("Nein"));
    Button2->setAutoDefault(true);

    // The password travels in an edit that is never shown, so nothing on screen can reveal it.
    edPass = new QLineEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setGeometry(16, 48, 25, 21);
    edPass->setEchoMode(QLineEdit::Password);
    edPass->setAccessibleName(QStringLiteral("Passwort"));
    // Children become visible along with their dialog unless they were hidden explicitly, so this
    // call is what keeps the edit off the screen.
    edPass->setVisible(false);

    // Each call places its second widget after its first, so the pairs must follow the chain from
    // front to back. edPass closes the chain, but Tab skips it because it is hidden.
    setTabOrder(edUser, edURL);
    setTabOrder(edURL, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, edPass);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TfrmAdd::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TfrmAdd::Button2Click));

    // Comes after the widgets are built, since it sets the pixmap of imgMailIcon.
    FormCreate();
}

void TfrmAdd::FormCreate()
{
    const QIcon icon = QApplication::windowIcon();
    imgMailIcon->setPixmap(icon.pixmap(32, 32));
    setWindowIcon(icon);
    ui::centreOnDesktopWhenFirstShown(this);
}

// The password goes through a different filter from the other two values. Because Button1Click
// reads the edits and not these arguments, what gets stored is the filtered text. Call this before
// the user can answer the dialog.
void TfrmAdd::setAccount(std::string_view user, std::string_view password, std::string_view url)
{
    setEditBytes(edUser, enrol::upToNul(user));
    setEditBytes(edPass, enrol::firstLine(password));
    setEditBytes(edURL, enrol::upToNul(url));
}

// The read-only edits lead the tab order, so the focus is moved to "Ja" explicitly; Enter then
// confirms at once.
void TfrmAdd::FormShow() { Button1->setFocus(Qt::OtherFocusReason); }

void TfrmAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAdd::keyPressEvent(QKeyEvent* event)
{
    // Neither button cancels: Escape must not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAdd::Button1Click()
{
    // Another "Ja" after a refused keyring unlock asks for the unlock again.
    config::allowUnlockPrompt();
    // Sealing the password may wait on the keyring's unlock prompt and the file is flushed to the disk: the
    // append runs on a job's thread with copies of the values, and the dialog waits for it without blocking.
    const config::AccountRecord record{editBytes(edUser), editBytes(edPass), editBytes(edURL)};
    ui::runThenApply<bool>(
        this,
        [record, path = config::configPath()] {
            config::IniStore store(path);
            config::appendAccount(store, record);
            return true;
        },
        [this](const bool&) { confirmAdded(); }, {.buttons = {Button1, Button2}, .wake = {}, .done = {}});
}

// exec() blocks until the message is dismissed, so the dialog stays open behind it and ends with
// the Accepted result only afterwards.
void TfrmAdd::confirmAdded()
{
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Account hinzufügen"),
        QStringLiteral("Der Account wurde erfolgreich hinzugefügt und wird ab sofort mit überprüft."),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("successMessage"));
    box.exec();
    accept();
}

// There is no separate flag: a disabled Button1 stands for a running append. Disabling that
// button, or the whole dialog, for another reason would therefore also keep the window from
// closing.
bool TfrmAdd::appending() const { return !Button1->isEnabled(); }

void TfrmAdd::Button2Click() { reject(); }

// The title bar's close button stays usable while the two push buttons are disabled, so it needs
// this check of its own. Ignoring the event keeps the window open; otherwise the base class closes
// it as a rejection.
void TfrmAdd::closeEvent(QCloseEvent* event)
{
    // The dialog's end ends the process: not while the account is being written.
    if (appending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace briefwart::ui
