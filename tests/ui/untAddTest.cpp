/*
 * Drives the dialog with synthetic keys and clicks and checks what the window shows, how it closes
 * and what config.ini then holds. A new program folder is set up before each case and dropped
 * after it, so no case meets accounts stored by another. "Ja" appends off the window's thread: a
 * case starts a box watch, presses, waits for appendDone and only then reads the store. The later
 * cases hand a payload to runEnrolment, which returns once the dialog is gone, so timers queued
 * beforehand have to inspect the dialog and close it.
 */
#include "ui/untAdd.h"

#include "ModalBoxes.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "app/EnrolmentStart.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "config/PasswordProtection.h"
#include "ui/Assets.h"
#include "ui/LineLabel.h"
#include "ui/OneTaskbarEntry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using briefwart::ui::TaskbarOwner;
using briefwart::ui::TfrmAdd;

namespace {

// Answers the next message box with OK and records it; stops on its own after a few seconds.
ModalAnswers okOnce()
{
    ModalAnswers answers;
    answers.box = clickOk;
    answers.most = 1;
    answers.watchMs = 5000;
    return answers;
}

// The box watch records failure boxes as well, so a recorded box alone does not prove success.
// Cases compare the text with this one.
const QString kSuccess =
    QStringLiteral("Der Account wurde erfolgreich hinzugefügt und wird ab sofort mit überprüft.");

// "Ja" appends on a job thread. Its outcome is back and answered once the dialog has closed, or once its
// buttons are enabled again with no box open over it.
bool appendDone(const TfrmAdd& dialog)
{
    // Also true before "Ja" is pressed, so it says something only after a press has disabled the
    // buttons. On a failed write the dialog stays visible, and the modal check keeps the wait
    // going until the error box has been answered.
    return !dialog.isVisible() ||
           (dialog.Button1->isEnabled() && QApplication::activeModalWidget() == nullptr);
}

// An upper bound, not a delay: the QTRY macros poll and go on as soon as the condition holds. It
// is longer than the 5000 ms in okOnce and the 5 seconds of the held lock, so those limits run out
// first.
constexpr int kAppendMs = 10000;

// An exclusive flock on the program folder: the lock under which the store changes config.ini, taken as
// another writer would take it. Were the append to wait for it on the window's thread, the test could never
// let it go: a watch lets it go after `most` instead, and says so.
class HeldFolderLock
{
public:
    // A directory can be opened read-only and still carry an flock. The lock belongs to this one
    // open of the folder, so it also blocks an flock taken through a separate open within the same
    // process.
    HeldFolderLock(const std::string& dir, std::chrono::milliseconds most)
        : m_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A failed open skips the flock and leaves m_locked false. Without LOCK_NB the call blocks
        // until another holder lets go, so the constructor may wait.
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
        // Started last, when the descriptor and m_locked are set, because the thread reads members
        // through this.
        m_watch = std::thread([this, most] {
            std::unique_lock guard(m_mutex);
            // The predicate is tested before the first wait, so a release() that comes earlier
            // than this thread is not missed, and a failed open ends the thread at once. False
            // means that the time ran out with the folder still locked. With 5 seconds and a
            // release after 200 ms it returns true, and m_watchReleased stays false.
            if (!m_released.wait_for(guard, most, [this] { return m_fd < 0; })) {
                // wait_for returns with the mutex held again, so other threads see the flag and
                // the closed descriptor change together.
                m_watchReleased = true;
                closeLocked();
            }
        });
    }
    ~HeldFolderLock()
    {
        // Must come before the join: the thread would otherwise sleep out the rest of its time,
        // and the destructor with it.
        release();
        m_watch.join();
    }
    // The thread keeps a pointer to this object and the descriptor must be closed once, so the
    // object can be neither copied nor moved.
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

    // Tells whether the lock was obtained, not whether it is still held: it stays true after
    // release(). It needs no mutex because it is written only before the thread starts.
    bool locked() const { return m_locked; }
    bool watchReleased()
    {
        // The watch thread may be writing the flag at this moment.
        const std::lock_guard guard(m_mutex);
        return m_watchReleased;
    }
    void release()
    {
        {
            // The inner scope gives the mutex back before the notify, so the woken thread can take
            // it straight away. A second call, such as the destructor's after an explicit
            // release(), closes nothing.
            const std::lock_guard guard(m_mutex);
            closeLocked();
        }
        m_released.notify_all();
    }

private:
    // The caller must hold m_mutex, since both the watch thread and release() get here.
    void closeLocked()
    {
        // Closing the descriptor drops the flock with it. Setting it to -1 afterwards is the
        // signal the watch waits for, and it prevents a second close from hitting a number the
        // system has since given to another file.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
    // Guarded by m_mutex once the thread runs. -1 stands both for a failed open and for a lock
    // already let go.
    int m_fd;
    bool m_locked = false;
    bool m_watchReleased = false;
    // Has to be joined before it is destroyed: destroying a std::thread that is still joinable
    // terminates the program.
    std::thread m_watch;
};

} // namespace

// QtTest calls init() and cleanup() around each test function and around each row of its table,
// and a slot ending in _data fills the table for the slot of the same name. A failed QVERIFY or
// QCOMPARE returns from the function it stands in, so whatever must be undone belongs in
// cleanup(), in a destructor or ahead of the checks.
class untAddTest : public QObject
{
    Q_OBJECT

private:
    // Exists from init() to cleanup(). The cases reach config.ini through it, either as raw text
    // or by its path.
    std::unique_ptr<TempProgramFolder> m_program;

    // Fills the dialog, shows it and makes it the active window without running it modally, so the
    // case keeps control. Cases create their ModalBoxWatch after this dialog, so the watch is
    // destroyed first.
    std::unique_ptr<TfrmAdd> shownDialog(std::string_view user, std::string_view pass, std::string_view url)
    {
        auto dialog = std::make_unique<TfrmAdd>();
        dialog->setAccount(user, pass, url);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // QApplication::focusWidget() is null while no window of the application is active, and
        // several cases send their keys to that widget. A timeout only warns, because checks of
        // geometry and text do not need the focus.
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qWarning("dialog did not become active");
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The cases expect this name as the title of the error box and of the window that holds
        // the taskbar entry.
        QApplication::setApplicationName(QStringLiteral("VelkoBriefwart"));
        // Set before a dialog exists, because look() compares the dialog's icon with this one.
        QApplication::setWindowIcon(briefwart::ui::applicationIcon());
        // The offscreen platform has no taskbar; the cases below see the dialog as X11 and Windows show it,
        // above the window that holds the taskbar entry, except where a case says otherwise.
        TaskbarOwner::setWantedForTesting(true);
    }

    void cleanupTestCase() { TaskbarOwner::setWantedForTesting(std::nullopt); }

    void init()
    {
        // The folder has to exist before the configuration code is pointed at it.
        m_program = std::make_unique<TempProgramFolder>();
        briefwart::config::setAppDirForTesting(m_program->dir());
    }

    void cleanup()
    {
        // The reverse order of init(): the configuration code lets go of the path before the
        // folder's owner is destroyed.
        briefwart::config::setAppDirForTesting({});
        m_program.reset();
    }

    void controls_data()
    {
        // The name is the object name that controls() searches for. The geometry is relative to
        // the parent widget and reads x, y, width, height.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<bool>("visible");

        QTest::newRow("imgMailIcon") << "imgMailIcon" << QRect(16, 8, 32, 32) << ""
                                     << "Programmsymbol" << true;
        QTest::newRow("TBXLabel1") << "TBXLabel1" << QRect(64, 8, 345, 24) << "Account hinzufügen"
                                   << "Account hinzufügen" << true;
        const QString label2 = QStringLiteral(
            "Die Webseite hat angefordert, den folgenden Account in den Briefwart einzufügen.");
        QTest::newRow("Label2") << "Label2" << QRect(64, 42, 345, 31) << label2 << label2 << true;
        QTest::newRow("edUser") << "edUser" << QRect(64, 96, 345, 21) << ""
                                << "Benutzername" << true;
        QTest::newRow("edURL") << "edURL" << QRect(64, 136, 345, 21) << ""
                               << "URL" << true;
        const QString label1 =
            QStringLiteral("Soll der oben genannte Account nun angelegt werden? Er wird dann ab "
                           "sofort mit auf Mails überprüft.");
        QTest::newRow("Label1") << "Label1" << QRect(64, 170, 345, 31) << label1 << label1 << true;
        QTest::newRow("Button1") << "Button1" << QRect(112, 216, 121, 25) << "Ja"
                                 << "Ja" << true;
        QTest::newRow("Button2") << "Button2" << QRect(240, 216, 121, 25) << "Nein"
                                 << "Nein" << true;
        // The one row that expects a hidden widget: the dialog keeps the password in an edit of
        // its own, and the user does not get to see it.
        QTest::newRow("edPass") << "edPass" << QRect(16, 48, 25, 21) << ""
                                << "Passwort" << false;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, accessibleName);
        QFETCH(bool, visible);
        auto dialog = shownDialog("", "", "");
        auto* w = dialog->findChild<QWidget*>(name);
        QVERIFY(w != nullptr);
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(w->accessibleName(), accessibleName);
        QCOMPARE(w->isVisible(), visible);
        // An empty text in the row skips the comparison for a label, as for the icon. Edits match
        // neither cast, so their text is not compared here.
        if (auto* label = qobject_cast<QLabel*>(w); label && !text.isEmpty())
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(w))
            QCOMPARE(button->text(), text);
    }

    void look()
    {
        auto dialog = shownDialog("", "", "");
        QCOMPARE(dialog->objectName(), QStringLiteral("frmAdd"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Account hinzufügen"));
        QCOMPARE(dialog->size(), QSize(439, 256));
        // With the minimum and the maximum both equal to the size, the user cannot resize the
        // window.
        QCOMPARE(dialog->minimumSize(), QSize(439, 256));
        QCOMPARE(dialog->maximumSize(), QSize(439, 256));
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::center() rounds to whole pixels, so the two centres may differ by one even when
        // the dialog is centred.
        QVERIFY(qAbs(dialog->frameGeometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(dialog->frameGeometry().center().y() - desktop.center().y()) <= 1);
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor(99, 117, 214));
        // The palette only tells which colour is set; the grabbed pixel shows that it is painted.
        // Point (5, 5) lies outside the widgets listed in controls_data, which begin at x 16 and y
        // 8.
        QCOMPARE(dialog->grab().toImage().pixelColor(5, 5), QColor(99, 117, 214));
        QCOMPARE(dialog->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(dialog->font().pixelSize(), 11);
        QCOMPARE(dialog->TBXLabel1->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(dialog->TBXLabel1->font().pixelSize(), 19);
        QCOMPARE(dialog->TBXLabel1->palette().color(QPalette::WindowText), QColor(Qt::white));
        // The heading is underlined in white along its whole width.
        const QImage heading = dialog->TBXLabel1->grab().toImage();
        // Looks at the left end, the middle and the right end of the lowest pixel row. For a
        // heading 345 wide and 24 high, grabbed at a pixel ratio of 1, these are columns 0, 172
        // and 344 of row 23.
        for (int x : {0, heading.width() / 2, heading.width() - 1})
            QCOMPARE(heading.pixelColor(x, heading.height() - 1), QColor(Qt::white));
        for (const char* name : {"Label1", "Label2", "edUserLabel", "edURLLabel"}) {
            auto* label = dialog->findChild<QLabel*>(name);
            QVERIFY(label != nullptr);
            QCOMPARE(label->font().family(), QStringLiteral("Verdana"));
            QCOMPARE(label->font().pixelSize(), 11);
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        }
        QVERIFY(dialog->Label1->wordWrap());
        QVERIFY(dialog->Label2->wordWrap());

        // Each edit has its caption just above it.
        auto* userCaption =
            qobject_cast<QLabel*>(dialog->edUser->parentWidget()->findChild<QLabel*>("edUserLabel"));
        QVERIFY(userCaption != nullptr);
        QCOMPARE(userCaption->text(), QStringLiteral("Benutzername"));
        // QRect::bottom() is the last row inside the rectangle. With the top of the edit at 96,
        // the caption may reach down to row 95 at most.
        QVERIFY(userCaption->geometry().bottom() < dialog->edUser->geometry().top());
        QCOMPARE(userCaption->buddy(), dialog->edUser);
        auto* urlCaption = dialog->findChild<QLabel*>("edURLLabel");
        QVERIFY(urlCaption != nullptr);
        QCOMPARE(urlCaption->text(), QStringLiteral("URL"));
        QVERIFY(urlCaption->geometry().bottom() < dialog->edURL->geometry().top());

        QVERIFY(dialog->edUser->isReadOnly());
        QVERIFY(dialog->edURL->isReadOnly());
        QVERIFY(dialog->Button1->isDefault());
        QVERIFY(!dialog->Button2->isDefault());
        QVERIFY(!dialog->imgMailIcon->pixmap().isNull());
        // QIcon has no equality operator. Copies that share the same data have the same cache key,
        // which makes the key usable for the comparison.
        QCOMPARE(dialog->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

        // "Ja" has the focus when the dialog opens; Tab goes to "Nein", never to the hidden password.
        QCOMPARE(QApplication::focusWidget(), dialog->Button1);
        QTest::keyClick(dialog->Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->Button2);
        QTest::keyClick(dialog->Button2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->edUser);
    }

    void showsTheAccountButNotThePassword()
    {
        // The hex escape ends before the r, which is no hex digit, so the name holds the single
        // byte 0xFC, the ü of Windows-1252.
        auto dialog = shownDialog("J\xfcrgen", "geheim\"pw", "https://mail.example.org/notify");
        QCOMPARE(dialog->edUser->text(), QStringLiteral("Jürgen"));
        QCOMPARE(dialog->edURL->text(), QStringLiteral("https://mail.example.org/notify"));
        QVERIFY(!dialog->edPass->isVisible());
        // Goes through all child widgets, not just the known edits, so a password that turned up
        // in a caption would be found too. Hidden ones are skipped because edPass does hold it.
        for (const QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (auto* label = qobject_cast<const QLabel*>(w))
                QVERIFY(!label->text().contains("geheim"));
            if (auto* edit = qobject_cast<const QLineEdit*>(w))
                QVERIFY(!edit->text().contains("geheim"));
        }
    }

    void enterConfirmsAndStoresTheAccount()
    {
        // The bytes go to the file exactly as they came: a Windows-1252 umlaut and an empty address.
        auto dialog = shownDialog("J\xfcrgen", "geh eim", "");
        ModalBoxWatch answerer(okOnce());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The append runs on another thread, so reading the file before this wait ends could find
        // it without the account.
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);

        QVERIFY(!answerer.shown().empty());
        QCOMPARE(answerer.shown().last().title, QStringLiteral("Account hinzufügen"));
        QCOMPARE(answerer.shown().last().text, kSuccess);
        QCOMPARE(answerer.shown().last().icon, QMessageBox::Information);
        QCOMPARE(answerer.shown().last().owner.data(), static_cast<QWidget*>(dialog.get()));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));

        briefwart::config::IniStore store(m_program->configPath());
        // The count entry holds the index of the last record, so one account gives 0. The
        // fallbacks -99 and "?" differ from the expected values, so a missing key cannot pass for
        // a stored 0 or an empty address.
        QCOMPARE(store.readInteger("accounts", "count", -99), 0);
        QCOMPARE(store.readString("accounts", "acc0_user", "?"), std::string("J\xfcrgen"));
        QCOMPARE(store.readString("accounts", "acc0_url", "?"), std::string());
        const std::string stored = store.readString("accounts", "acc0_pass", "?");
        // Checks the password from three sides: the stored value is marked as protected, it turns
        // back into the original, and the plain text occurs nowhere in the file.
        QVERIFY(briefwart::config::isProtected(stored));
        QCOMPARE(briefwart::config::unprotectPassword(stored), std::string("geh eim"));
        QVERIFY(m_program->readConfig().find("geh eim") == std::string::npos);
        QCOMPARE(briefwart::config::readAccount(store, 0).password, std::string("geh eim"));
    }

    void lineBreaksInTheValuesAddNoSettings()
    {
        // A web page controls the payload: a line break inside a value must not reach the file as a line
        // of its own, or one click on "Ja" could set the proxy or any other setting.
        auto dialog = shownDialog("x\r\n[proxy]\r\nproxy=1", "p\nw", "http://a\n[time]\nsynctime=1");
        ModalBoxWatch answerer(okOnce());
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
        QCOMPARE(answerer.shown().last().text, kSuccess);
        // Searches the raw text for the section headers as well as asking the store for the
        // settings, so the result does not rest on how the store parses the file.
        const std::string file = m_program->readConfig();
        QVERIFY(file.find("[proxy]") == std::string::npos);
        QVERIFY(file.find("[time]") == std::string::npos);
        briefwart::config::IniStore store(m_program->configPath());
        QCOMPARE(store.readString("proxy", "proxy", "none"), std::string("none"));
        QCOMPARE(store.readString("time", "synctime", "none"), std::string("none"));
        const auto record = briefwart::config::readAccount(store, 0);
        QCOMPARE(record.user, std::string("x"));
        QCOMPARE(record.password, std::string("p"));
        QCOMPARE(record.url, std::string("http://a"));
    }

    // Each value reaches the file as one line without NUL bytes. The password is sealed before it is
    // written, so a line break inside it would survive the store's own cut and come back on reading: into
    // the check request's header block.
    void valuesAreStoredAsOneLine_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("pass");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("storedUser");
        QTest::addColumn<QByteArray>("storedPass");
        QTest::addColumn<QByteArray>("storedUrl");
        const QByteArray u("user"), url("http://a/n");
        QTest::newRow("header after CR LF in the password")
            << u << QByteArray("geheim\r\nX-Injected: yes") << url << u << QByteArray("geheim") << url;
        QTest::newRow("LF in the password")
            << u << QByteArray("ge\nheim") << url << u << QByteArray("ge") << url;
        QTest::newRow("CR in the password")
            << u << QByteArray("ge\rheim") << url << u << QByteArray("ge") << url;
        // Nothing is left before the break, so the password becomes empty. The account is still
        // added, with index 0.
        QTest::newRow("line break first") << u << QByteArray("\nheim") << url << u << QByteArray() << url;
        // The length is given because the constructor would otherwise stop at the NUL: two bytes
        // before it, the NUL itself and four after it make 7.
        QTest::newRow("NUL in the password")
            << u << QByteArray("ge\0heim", 7) << url << u << QByteArray("ge") << url;
        QTest::newRow("NUL in the user name") << QByteArray("us\0er", 5) << QByteArray("pw") << url
                                              << QByteArray("us") << QByteArray("pw") << url;
        QTest::newRow("NUL in the address") << u << QByteArray("pw") << QByteArray("http://a\0/evil", 15) << u
                                            << QByteArray("pw") << QByteArray("http://a");
        // Only line breaks and NUL cut a value; a tab and the byte 0x7F come back unchanged.
        QTest::newRow("other control characters stay")
            << u << QByteArray("a\tb\x7f") << url << u << QByteArray("a\tb\x7f") << url;
    }

    void valuesAreStoredAsOneLine()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, pass);
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, storedUser);
        QFETCH(QByteArray, storedPass);
        QFETCH(QByteArray, storedUrl);
        // toStdString() copies by length, so bytes behind a NUL reach the dialog and the cut is
        // left to the code under test.
        auto dialog = shownDialog(user.toStdString(), pass.toStdString(), url.toStdString());
        ModalBoxWatch answerer(okOnce());
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
        QCOMPARE(answerer.shown().last().text, kSuccess);
        const std::string file = m_program->readConfig();
        QVERIFY(file.find('\0') == std::string::npos);
        QVERIFY(file.find("X-Injected") == std::string::npos);
        briefwart::config::IniStore store(m_program->configPath());
        // Index 0 means exactly one record, so no part of a value was taken for a further account.
        QCOMPARE(briefwart::config::lastAccountIndex(store), 0);
        const auto record = briefwart::config::readAccount(store, 0);
        QCOMPARE(QByteArray::fromStdString(record.user), storedUser);
        QCOMPARE(QByteArray::fromStdString(record.password), storedPass);
        QCOMPARE(QByteArray::fromStdString(record.url), storedUrl);
    }

    // Enter presses the focused button, and "Ja" when no button has the focus; Space presses the focused
    // button. The dialog opens with the focus on "Ja"; each Tab moves it on: "Nein", then the user name.
    void keys_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("added");
        QTest::newRow("Enter on Ja") << 0 << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter on Ja") << 0 << int(Qt::Key_Enter) << true;
        QTest::newRow("Space on Ja") << 0 << int(Qt::Key_Space) << true;
        QTest::newRow("Enter on Nein") << 1 << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter on Nein") << 1 << int(Qt::Key_Enter) << false;
        QTest::newRow("Space on Nein") << 1 << int(Qt::Key_Space) << false;
        QTest::newRow("Enter with no button focused") << 2 << int(Qt::Key_Return) << true;
    }

    void keys()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(bool, added);
        auto dialog = shownDialog("user", "pass", "url");
        // The focus widget is asked for anew in each round, since each Tab has moved it.
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* const focused = QApplication::focusWidget();
        // Confirms the starting point before the key is sent: after 0 or 1 Tabs a button has the
        // focus, after 2 the user name edit.
        QCOMPARE(qobject_cast<QPushButton*>(focused) != nullptr, tabs < 2);
        ModalBoxWatch answerer(okOnce());
        QTest::keyClick(focused, Qt::Key(key));
        // For the rows on "Nein" the dialog is already hidden, so this returns at its first look.
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(added ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(answerer.shown().count(), added ? 1 : 0);
        // The folder starts without a config.ini, so the file exists only if the account was
        // added.
        QCOMPARE(m_program->configExists(), added);
    }

    void twoEnrolmentsGiveTwoRecords()
    {
        // Both rounds use the same values on purpose: a repeated enrolment is neither merged with
        // the first record nor refused. Each round needs a watch of its own, because okOnce() is
        // set to one box.
        for (int i = 0; i < 2; ++i) {
            auto dialog = shownDialog("user", "pass", "https://mail.example.org/notify");
            ModalBoxWatch answerer(okOnce());
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
            QVERIFY(!answerer.shown().empty());
        }
        briefwart::config::IniStore store(m_program->configPath());
        QCOMPARE(briefwart::config::lastAccountIndex(store), 1);
        for (int n = 0; n < 2; ++n) {
            const auto record = briefwart::config::readAccount(store, n);
            QCOMPARE(record.user, std::string("user"));
            QCOMPARE(record.password, std::string("pass"));
            QCOMPARE(record.url, std::string("https://mail.example.org/notify"));
        }
    }

    void leavingWithoutYes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Nein") << "Nein" << true;
        QTest::newRow("close box") << "close" << true;
        // Escape is the odd one out: the dialog stays open and nothing is stored.
        QTest::newRow("Escape") << "Escape" << false;
    }

    void leavingWithoutYes()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        // An existing file lets the comparison at the end notice any rewriting, down to a changed
        // byte, and not merely the creation of a file.
        m_program->writeConfig("[accounts]\ncount=0\nacc0_user=a\nacc0_pass=b\nacc0_url=c\n");
        const std::string before = m_program->readConfig();
        auto dialog = shownDialog("user", "pass", "url");
        ModalBoxWatch answerer(okOnce());
        if (how == "Nein")
            QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        else if (how == "close")
            QVERIFY(dialog->close());
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(dialog->isVisible(), !closes);
        // The result code is compared only where the dialog has closed; after Escape it has not
        // been decided yet.
        if (closes)
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(answerer.shown().empty());
        QCOMPARE(m_program->readConfig(), before);
    }

    void nothingWrittenWithoutConfirmation()
    {
        // Starts without a config.ini, unlike leavingWithoutYes, and so shows that "Nein" does not
        // create one.
        auto dialog = shownDialog("user", "pass", "url");
        QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        QVERIFY(!m_program->configExists());
    }

    void failingWriteShowsTheErrorAndKeepsTheDialogOpen()
    {
        // Created before the dialog, so it is destroyed after it and the folder stays read-only
        // for as long as the dialog lives.
        ReadOnlyFolder readOnly(m_program->dir());
        const std::string path = m_program->configPath();
        auto dialog = shownDialog("user", "pass", "url");
        ModalBoxWatch answerer(okOnce());
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
        QCOMPARE(answerer.shown().count(), 1);
        // The error box bears the application's name, while the success box bears the dialog's
        // title, so the title alone tells the two apart.
        QCOMPARE(answerer.shown().last().title, QStringLiteral("VelkoBriefwart"));
        QCOMPARE(answerer.shown().last().text,
                 QString::fromStdString("In " + path + " kann nicht geschrieben werden."));
        QCOMPARE(answerer.shown().last().icon, QMessageBox::Critical);
        QVERIFY(dialog->isVisible());
        QVERIFY(!m_program->configExists());
        // The dialog is as it was before "Ja": both buttons usable, the focus on "Ja".
        QVERIFY(dialog->Button1->isEnabled());
        QVERIFY(dialog->Button2->isEnabled());
        // Asks the dialog for its own focus widget. Unlike QApplication::focusWidget(), this does
        // not depend on the window being active again after the error box.
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->Button1));
    }

    void yesAgainAfterAFailedWriteStoresTheAccount()
    {
        auto dialog = shownDialog("user", "pass", "url");
        {
            // The inner scope ends the read-only state and the used watch before the second press,
            // which needs a writable folder and a watch that can still answer a box.
            ReadOnlyFolder readOnly(m_program->dir());
            ModalBoxWatch answerer(okOnce());
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
            QVERIFY(!answerer.shown().empty());
            QCOMPARE(answerer.shown().last().title, QStringLiteral("VelkoBriefwart"));
        }
        QVERIFY(dialog->isVisible());
        ModalBoxWatch answerer(okOnce());
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(appendDone(*dialog), kAppendMs);
        QCOMPARE(answerer.shown().last().text, kSuccess);
        QVERIFY(!dialog->isVisible());
        briefwart::config::IniStore store(m_program->configPath());
        // Index 0 shows that the failed attempt left no partial record ahead of this one.
        QCOMPARE(briefwart::config::lastAccountIndex(store), 0);
        const auto record = briefwart::config::readAccount(store, 0);
        QCOMPARE(record.user, std::string("user"));
        QCOMPARE(record.password, std::string("pass"));
        QCOMPARE(record.url, std::string("url"));
    }

    // The append waits on the store's lock, held here as another writer would hold it. Meanwhile the dialog
    // takes no second "Ja", cannot be left, and shows no box; once the lock is free the account is added
    // once.
    void whileAppendingNothingElseStarts()
    {
        m_program->writeConfig("[accounts]\ncount=0\nacc0_user=a\nacc0_pass=b\nacc0_url=c\n");
        auto dialog = shownDialog("user", "pass", "url");
        // Taken before "Ja" is pressed, so the append is sure to find the folder locked. As it is
        // declared after the dialog, a check that fails early lets the lock go before the dialog
        // is destroyed.
        HeldFolderLock lock(m_program->dir(), std::chrono::seconds(5));
        QVERIFY(lock.locked());
        ModalAnswers answers = okOnce();
        answers.most = 0;
        answers.watchMs = 0;
        ModalBoxWatch answerer(answers);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Checked with no wait in between: the buttons have to be disabled by the time the key
        // press returns, or a quick second press could start another append.
        QVERIFY(!dialog->Button1->isEnabled());
        QVERIFY(!dialog->Button2->isEnabled());

        // Sent to the dialog itself, because the disabled buttons no longer take keys. This tries
        // the way by which Enter would reach the default button.
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QTest::keyClick(dialog.get(), Qt::Key_Space);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        // close() returns false when the dialog refuses the close event.
        QVERIFY(!dialog->close());
        // Runs the event loop, so an outcome or a box already under way would show up now. 200 ms
        // is far below the 5 seconds after which the watch drops the lock.
        QTest::qWait(200);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->Button1->isEnabled());
        QVERIFY(answerer.shown().empty());
        // Had the window's thread waited for the lock itself, the key press would have returned
        // only after the watch let go, and this flag would be set.
        QVERIFY(!lock.watchReleased());

        lock.release();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kAppendMs);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(answerer.shown().count(), 1);
        QCOMPARE(answerer.shown().last().text, kSuccess);
        briefwart::config::IniStore store(m_program->configPath());
        // The file began with record 0, so the new one is record 1. The absent acc2_user shows
        // that the presses made during the wait were not saved up and carried out later.
        QCOMPARE(briefwart::config::lastAccountIndex(store), 1);
        QCOMPARE(briefwart::config::readAccount(store, 1).user, std::string("user"));
        QCOMPARE(store.readString("accounts", "acc2_user", "absent"), std::string("absent"));
    }

    void enrolmentStartOpensTheDialogFilled_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("url");
        const QString url = QStringLiteral("https://mail.example.org/notify");
        // "user<TAB>pass<TAB>https://mail.example.org/notify"
        QTest::newRow("unpadded") << QByteArray("dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk")
                                  << "user"
                                  << "pass" << url;
        // The 41 bytes of the payload leave a last group of two, which takes one "=": 56
        // characters with padding, 55 without. Both forms must give the same fields.
        QTest::newRow("padded") << QByteArray("dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk=")
                                << "user"
                                << "pass" << url;
        // "u<TAB>p<TAB><TAB>": the empty address survives as the third token.
        QTest::newRow("two tabs at the end") << QByteArray("dQlwCQk=") << "u"
                                             << "p"
                                             << "";
        // "J<0xFC>rgen<TAB>g<0xE4>heim<TAB>x": Windows-1252 umlauts are shown as such.
        QTest::newRow("bytes above 127") << QByteArray("SvxyZ2VuCWfkaGVpbQl4") << "Jürgen"
                                         << "gäheim"
                                         << "x";
    }

    void enrolmentStartOpensTheDialogFilled()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, url);
        QString shownUser, shownUrl, heldPass, ownerTitle;
        QSize ownerSize;
        bool ownerFrameless = false;
        int dialogs = 0;
        int otherWindows = 0;
        bool yesFocused = false;
        // Queued before runEnrolment because that call does not return while the dialog is open.
        // The lambda runs from the event loop inside the call and has to close the dialog itself.
        QTimer::singleShot(0, [&] {
            TfrmAdd* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<TfrmAdd*>(w); dialog && dialog->isVisible()) {
                    ++dialogs;
                    shown = dialog;
                }
            // Without a dialog the count stays 0, and the comparison after the call reports it.
            if (shown == nullptr)
                return;
            shownUser = shown->edUser->text();
            heldPass = shown->edPass->text();
            shownUrl = shown->edURL->text();
            yesFocused = shown->focusWidget() == shown->Button1;
            // The dialog stands above the window that holds the process's taskbar entry.
            QWidget* owner = shown->parentWidget();
            // A missing owner leaves the title empty and the size invalid, so the comparisons
            // below fail and no null pointer is used.
            if (owner != nullptr) {
                ownerTitle = owner->windowTitle();
                ownerSize = owner->size();
                ownerFrameless = owner->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                                 owner->windowType() == Qt::Window && owner->isVisible();
            }
            // Counts visible windows that are neither the dialog nor its owner and closes them, so
            // that they cannot keep the call from returning.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != shown && w != owner) {
                    ++otherWindows;
                    w->close();
                }
            // Comes last, after everything has been copied out of the dialog, because this click
            // ends it.
            QTest::mouseClick(shown->Button2, Qt::LeftButton);
        });
        briefwart::app::runEnrolment(payload.toStdString());
        // The checks stand here and not in the lambda, where a failing one would return from the
        // lambda alone. They use copies, as the dialog need not exist any more.
        QCOMPARE(dialogs, 1);
        QCOMPARE(otherWindows, 0);
        QVERIFY(yesFocused);
        QCOMPARE(shownUser, user);
        QCOMPARE(heldPass, pass);
        QCOMPARE(shownUrl, url);
        QCOMPARE(ownerTitle, QStringLiteral("VelkoBriefwart"));
        QCOMPARE(ownerSize, QSize(1, 1));
        QVERIFY(ownerFrameless);
        QVERIFY(!m_program->configExists());
        // After the enrolment no window may stay visible, the owner of the taskbar entry included.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }

    // The taskbar entry's close command ends the enrolment as the dialog's close box does.
    void closingTheTaskbarEntryClosesTheDialog()
    {
        bool ownerFound = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QStringLiteral("taskbarOwner")) {
                    ownerFound = true;
                    // Closes only the owner window and leaves the dialog alone, so the dialog can
                    // end only if the close is passed on to it.
                    w->close();
                }
        });
        // The dialog would stay open without the close: a watch ends the test instead of hanging it.
        QTimer guard;
        // Fires at most once, 5 seconds after the start, and rejects the dialog so that
        // runEnrolment can return.
        guard.setSingleShot(true);
        bool guardFired = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<TfrmAdd*>(w))
                    dialog->reject();
        });
        guard.start(5000);
        briefwart::app::runEnrolment("dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk");
        QVERIFY(ownerFound);
        // Needed besides ownerFound: the call also returns when the guard had to end the dialog,
        // and that must count as a failure.
        QVERIFY(!guardFired);
        QVERIFY(!m_program->configExists());
    }

    // Where the window system lists every toplevel (Wayland), the dialog is the process's only window.
    void withoutATaskbarOwnerTheDialogStandsAlone()
    {
        TaskbarOwner::setWantedForTesting(false);
        QWidget* parent = nullptr;
        bool dialogSeen = false;
        int visible = 0;
        QString caption;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) {
                    // Counting and closing are separate passes, so the number is complete before
                    // the click on "Nein" makes a window disappear.
                    ++visible;
                    if (auto* dialog = qobject_cast<TfrmAdd*>(w)) {
                        dialogSeen = true;
                        parent = dialog->parentWidget();
                        caption = dialog->windowTitle();
                    }
                }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<TfrmAdd*>(w); dialog && dialog->isVisible())
                    QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        });
        briefwart::app::runEnrolment("dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk");
        // Restored ahead of the checks, since a failing check returns at once and would leave
        // later cases without a taskbar owner.
        TaskbarOwner::setWantedForTesting(true);
        QVERIFY(dialogSeen);
        QCOMPARE(visible, 1);
        QCOMPARE(caption, QStringLiteral("Account hinzufügen"));
        // Only compared with null and never followed, so it does not matter that the dialog is
        // gone by now.
        QCOMPARE(parent, nullptr);
        QVERIFY(!m_program->configExists());
    }

    void enrolmentStartWithoutThreeFieldsShowsNothing_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("two fields") << "YQli";
        QTest::newRow("four fields") << "YQliCWMJZA==";
        // An empty password is refused, although an empty address is accepted, as the row "two
        // tabs at the end" shows.
        QTest::newRow("empty password") << "dQkJcA==";
        QTest::newRow("empty") << "";
        // The percent sign is not in the Base64 alphabet.
        QTest::newRow("not Base64") << "%%%";
    }

    void enrolmentStartWithoutThreeFieldsShowsNothing()
    {
        QFETCH(QString, payload);
        bool windowSeen = false;
        QTimer watcher;
        // Any window that appears is noted and closed at once, so a wrongly opened dialog fails
        // the case and does not block it.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) {
                    windowSeen = true;
                    w->close();
                }
        });
        // An interval of 0 fires on each pass of the event loop, and only while one runs. If
        // runEnrolment rejects the payload without starting a loop, the lambda is never called.
        watcher.start(0);
        briefwart::app::runEnrolment(payload.toStdString());
        watcher.stop();
        QVERIFY(!windowSeen);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                !QApplication::topLevelWidgets().first()->isVisible());
        QVERIFY(!m_program->configExists());
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc code is included
// below, where the class is complete.
BRIEFWART_TEST_MAIN(untAddTest)
#include "untAddTest.moc"
