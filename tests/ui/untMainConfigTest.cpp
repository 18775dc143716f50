// Loading and applying the settings and time pages, and the account list, on the real main window.
#include "Controls.h"
#include "ModalBoxes.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "config/SettingsKeys.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using briefwart::ui::TBriefwart;

// The data table of deleteFromAnOldListRemovesOnlyTheRecordShown carries a function in one column,
// and QTest passes column values as QVariant, which needs the type registered. The macro has to
// stand outside every namespace and before the first addColumn or QFETCH of that type.
Q_DECLARE_METATYPE(std::function<void(briefwart::config::IniStore&)>)

namespace {

// Joins number, user and address of each top-level row with "|", so that one QCOMPARE checks
// content, order and number of rows together. The second record of kThreeAccounts gives "1|b|[#]".
QStringList rowTexts(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
    }
    return rows;
}

// count is the highest record number, not the number of records: count=2 announces acc0 to acc2,
// count=0 a single record, and a negative count none. Record 1 has no address on purpose, which
// the list shows as "[#]".
const char* const kThreeAccounts = "[accounts]\ncount=2\n"
                                   "acc0_user=a\nacc0_pass=pa\nacc0_url=http://a\n"
                                   "acc1_user=b\nacc1_pass=pb\n"
                                   "acc2_user=c\nacc2_pass=pc\nacc2_url=http://c\n";

// Holds the writers' lock on a folder, as another process writing config.ini does, until destroyed.
class FolderLockHeld
{
public:
    // flock ties the lock to this open of the folder, not to the process, so code in the same test
    // process that opens the folder itself has to wait as a foreign process would. O_CLOEXEC keeps
    // a child program from inheriting the descriptor and with it the lock.
    explicit FolderLockHeld(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A failed open gives -1 and never reaches flock. Without LOCK_NB the call blocks until a
        // present holder lets go, so construct this only when no job is still writing, or the
        // test's own thread stands still.
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
    }
    ~FolderLockHeld()
    {
        // Closing the only descriptor of this open releases the lock, so no separate unlock is
        // needed. A job waiting for the folder can go on from here.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would share the descriptor: the first of the two to be destroyed would release the
    // lock early, and the second would close a number that may by then belong to another file.
    FolderLockHeld(const FolderLockHeld&) = delete;
    FolderLockHeld& operator=(const FolderLockHeld&) = delete;

    // The constructor reports no error by itself. A test has to check this first, because without
    // the lock the job would not wait and the checks made in the meantime would depend on timing.
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

} // namespace

class untMainConfigTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the window goes before the folder it works on
    // even when cleanup() has not run. Keep this declaration ahead of m_window.
    std::unique_ptr<TempProgramFolder> m_dir;
    std::unique_ptr<TBriefwart> m_window;
    // Lives for the whole run, unlike the folder and the window, because initTestCase puts its
    // path into the environment once for all tests.
    QTemporaryDir m_home;

    // Valid only between init() and cleanup(); outside of them the pointer is empty.
    TBriefwart& window() { return *m_window; }
    std::string file() const { return m_dir->readConfig(); }

    // The common error display's text for a write that did not reach config.ini.
    QString writeErrorText() const
    {
        return "In " + QString::fromStdString(m_dir->configPath()) + " kann nicht geschrieben werden.";
    }

    // Both apply buttons confirm with the same information box over the main window, and with nothing else.
    void verifyAppliedMessage(const ShownBoxes& boxes)
    {
        // The count comes first because last() has a meaning only once a box was shown. A failing
        // QCOMPARE returns from this helper alone, so a caller that must not go on afterwards asks
        // QTest::currentTestFailed().
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Übernehmen"));
        QCOMPARE(boxes.last().text, QStringLiteral("Die Einstellungen wurden übernommen."));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().owner.data(), static_cast<QWidget*>(&window()));
    }

    // Clicks a button that starts an operation on the file and waits, answering the boxes, until the
    // operation is done and the buttons are enabled again.
    static ShownBoxes clickAndWait(QPushButton* button)
    {
        // The wait relies on the click disabling the button before it returns; if the button stays
        // enabled, as when nothing is started, the wait ends at once. A timeout leaves only the
        // lambda, but it still marks the test as failed.
        return whileModal([&] {
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        });
    }

    ShownBoxes clickInReadOnlyFolder(QPushButton* button)
    {
        // The guard has to outlive the wait and not just the click, because the write is attempted
        // later by the job. It ends on return, before the caller looks at the file.
        ReadOnlyFolder readOnly(m_dir->dir());
        return clickAndWait(button);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The tests of the error display expect this name as the title of the box.
        QApplication::setApplicationDisplayName(QStringLiteral("Briefwart"));
        QVERIFY(m_home.isValid());
        // Set before init() builds the first window, so that anything looking up the user's
        // configuration folder through this variable finds the temporary one and not that of the
        // person running the tests.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    }

    void init()
    {
        m_dir = std::make_unique<TempProgramFolder>();
        // The folder is set before the window is built, so a path looked up during construction
        // already points into the temporary folder.
        briefwart::config::setAppDirForTesting(m_dir->dir());
        m_window = std::make_unique<TBriefwart>();
        // The sound tests need rows 0 to 5: row 5 must be selectable and row 6 must not exist. A
        // list that the window has filled itself is left as it is.
        if (control<QListWidget>(window(), "ListBox1")->count() == 0)
            for (int i = 0; i < 6; ++i)
                control<QListWidget>(window(), "ListBox1")->addItem(QString::number(i));
    }

    void cleanup()
    {
        // The order matters: the window ends while its folder and the folder setting still stand,
        // and the directory is removed last.
        m_window.reset();
        briefwart::config::setAppDirForTesting("");
        m_dir.reset();
    }

    void readConfigWithoutFileShowsTheDefaults()
    {
        window().ReadConfig();
        QVERIFY(!control<QCheckBox>(window(), "chkProxy")->isChecked());
        QCOMPARE(control<QLineEdit>(window(), "edServer")->text(), QString());
        QCOMPARE(control<QLineEdit>(window(), "edPort")->text(), QStringLiteral("8080"));
        QVERIFY(control<QCheckBox>(window(), "chkShowWindow")->isChecked());
        QVERIFY(control<QCheckBox>(window(), "chkPlaySound")->isChecked());
        QVERIFY(!control<QRadioButton>(window(), "radioOwnSound")->isChecked());
        QVERIFY(control<QRadioButton>(window(), "radioListSound")->isChecked());
        QCOMPARE(control<QLineEdit>(window(), "edOwnSound")->text(), QString());
        QCOMPARE(control<QListWidget>(window(), "ListBox1")->selectedItems().size(), 1);
        QCOMPARE(control<QListWidget>(window(), "ListBox1")
                     ->row(control<QListWidget>(window(), "ListBox1")->selectedItems().first()),
                 0);
        QCOMPARE(control<QLineEdit>(window(), "edInterval")->text(), QStringLiteral("3"));
        QVERIFY(control<QCheckBox>(window(), "CheckBox1")->isChecked());
        // The expected name is taken from the reader's own key definition, so the test follows a
        // changed default server without an edit here.
        QCOMPARE(control<QLineEdit>(window(), "edNTPServer")->text(),
                 QString::fromUtf8(briefwart::config::timePage::kTimeServer.fallback));
        QCOMPARE(control<QLineEdit>(window(), "edNTPPort")->text(), QStringLiteral("37"));
        // The interval is in minutes and the period in milliseconds: 3 * 60000 = 180000.
        QCOMPARE(window().CheckPeriod(), 180000u);
        QVERIFY(control<QTimer>(window(), "tmrCheck")->isActive());
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), 180000);
        QVERIFY(control<QTimer>(window(), "tmrSyncTime")->isActive());
        // Loading the defaults must not write them: a folder without config.ini still has none
        // afterwards.
        QVERIFY(!m_dir->configExists());
    }

    void readConfigAppliesTheNotationRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("soundRow");
        QTest::addColumn<bool>("ownSound");
        // Section and key names are matched without regard to case, and numbers may be
        // hexadecimal: 0x1F90 is 4096 + 3840 + 144 = 8080. That equals the default port, so the
        // checked proxy box is what shows that the section was found.
        QTest::newRow("capitals and hex") << "[PROXY]\nUseProxy=1\nport=0x1F90\n"
                                          << true << "8080" << 0 << false;
        // "yes" and "80x" are no numbers, so both keys fall back to their defaults, off and 8080.
        // The next row shows that a number other than 0 and 1 counts as true.
        QTest::newRow("80x and yes") << "[proxy]\nuseproxy=yes\nport=80x\n" << false << "8080" << 0 << false;
        QTest::newRow("2 is true") << "[proxy]\nuseproxy=2\nport=3128\n" << true << "3128" << 0 << false;
        QTest::newRow("row 5") << "[aktion]\nlistsound=5\n" << false << "8080" << 5 << false;
        // With six rows the last one is 5, so 6 lies just past the end. It leaves the list without
        // a selection instead of choosing the nearest row or the default row 0.
        QTest::newRow("row 6 is none") << "[aktion]\nlistsound=6\n" << false << "8080" << -1 << false;
        QTest::newRow("row -1 is none") << "[aktion]\nlistsound=-1\n" << false << "8080" << -1 << false;
        // Both sound keys are loaded independently: row 2 is selected in the list although the own
        // sound is the active choice.
        QTest::newRow("own sound") << "[aktion]\nownsound=1\nlistsound=2\n" << false << "8080" << 2 << true;
    }

    void readConfigAppliesTheNotationRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, proxy);
        QFETCH(QString, port);
        QFETCH(int, soundRow);
        QFETCH(bool, ownSound);
        m_dir->writeConfig(text.toStdString());
        window().ReadConfig();
        QCOMPARE(control<QCheckBox>(window(), "chkProxy")->isChecked(), proxy);
        QCOMPARE(control<QLineEdit>(window(), "edPort")->text(), port);
        const QList<QListWidgetItem*> selected = control<QListWidget>(window(), "ListBox1")->selectedItems();
        // An empty selection is mapped to -1, the same number that listsound uses for "no row", so
        // the table needs only one column.
        QCOMPARE(selected.isEmpty() ? -1 : control<QListWidget>(window(), "ListBox1")->row(selected.first()),
                 soundRow);
        QCOMPARE(control<QRadioButton>(window(), "radioOwnSound")->isChecked(), ownSound);
        QCOMPARE(control<QRadioButton>(window(), "radioListSound")->isChecked(), !ownSound);
    }

    void readConfigLoadsEveryControl()
    {
        // E4 alone is "ä" in Windows-1252 and not valid UTF-8, so this path tests the decoding for
        // display. The escape ends before the "s" because that is no hexadecimal digit.
        m_dir->writeConfig("[proxy]\nserver=proxy.example\n[aktion]\nshowwindow=0\nplaysound=0\n"
                           "ownsound_src=/musik/K\xE4se.mp3\n[interval]\ninterval=10\n"
                           "[time]\nsynctime=0\nserver=127.0.0.1\nport=x25\n");
        window().ReadConfig();
        QCOMPARE(control<QLineEdit>(window(), "edServer")->text(), QStringLiteral("proxy.example"));
        QVERIFY(!control<QCheckBox>(window(), "chkShowWindow")->isChecked());
        QVERIFY(!control<QCheckBox>(window(), "chkPlaySound")->isChecked());
        QCOMPARE(control<QLineEdit>(window(), "edOwnSound")->text(), QStringLiteral("/musik/Käse.mp3"));
        QCOMPARE(control<QLineEdit>(window(), "edInterval")->text(), QStringLiteral("10"));
        QVERIFY(!control<QCheckBox>(window(), "CheckBox1")->isChecked());
        QCOMPARE(control<QLineEdit>(window(), "edNTPServer")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(control<QLineEdit>(window(), "edNTPPort")->text(), QStringLiteral("37"));
        QCOMPARE(window().CheckPeriod(), 600000u);
        QVERIFY(!control<QTimer>(window(), "tmrSyncTime")->isActive());

        // Applying unchanged controls writes the stored bytes back as they were, not their UTF-8 display.
        clickAndWait(control<QPushButton>(window(), "Button2"));
        // A new store reads the file independently of the window. The comparison is made on bytes,
        // since decoded text would look the same whether the file holds E4 or the two UTF-8 bytes
        // C3 A4.
        briefwart::config::IniStore store(m_dir->configPath());
        QCOMPARE(QByteArray::fromStdString(store.readString("aktion", "ownsound_src", "")),
                 QByteArray("/musik/K\xE4se.mp3"));
    }

    void readConfigRejectsAnIntervalThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "interval=abc"
                                 << "'abc' ist kein gültiger Integerwert";
        QTest::newRow("empty") << "interval="
                               << "'' ist kein gültiger Integerwert";
        // One more than the largest signed 32-bit value, 2147483647. It is rejected with the same
        // message as letters and not clipped or wrapped.
        QTest::newRow("out of range") << "interval=2147483648"
                                      << "'2147483648' ist kein gültiger Integerwert";
    }

    void readConfigRejectsAnIntervalThatIsNoNumber()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        // The broken interval sits between two marked values, "loaded" before it and "later" after
        // it. Both must reach their controls, which shows that the conversion error is raised only
        // after the rest has been read.
        m_dir->writeConfig("[proxy]\nserver=loaded\n[interval]\n" + line.toStdString() +
                           "\n[time]\nsynctime=0\nserver=later\n");
        try {
            window().ReadConfig();
            QFAIL("no conversion error");
        } catch (const briefwart::config::ConversionError& e) {
            // The exception text has no full stop at the end; the error box expected in
            // settingsApplyStopsAtAnIntervalThatIsNoNumber shows the same sentence with one added.
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // Every control was loaded; the timers keep their initial state.
        QCOMPARE(control<QLineEdit>(window(), "edServer")->text(), QStringLiteral("loaded"));
        QCOMPARE(control<QLineEdit>(window(), "edNTPServer")->text(), QStringLiteral("later"));
        QVERIFY(!control<QCheckBox>(window(), "CheckBox1")->isChecked());
        QVERIFY(control<QTimer>(window(), "tmrCheck")->isActive());
        // 1000 is the period before any configuration is applied. The clock timer likewise keeps
        // running although the file says synctime=0, because the error leaves ReadConfig before
        // either timer is touched.
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), 1000);
        QCOMPARE(window().CheckPeriod(), 1000u);
        QVERIFY(control<QTimer>(window(), "tmrSyncTime")->isActive());
    }

    // The period is interval * 60000 kept in 32 unsigned bits, while a QTimer takes a signed int.
    // The rows therefore list both values, and a period above INT_MAX runs the timer at INT_MAX.
    void intervalGivesThe32BitPeriod_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<quint32>("period");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("timerInterval");
        QTest::newRow("3") << "3" << quint32(180000) << true << 180000;
        QTest::newRow("hex") << "$A" << quint32(600000) << true << 600000;
        QTest::newRow("0 stops") << "0" << quint32(0) << false << 0;
        // The two sides of the signed limit 2147483647: 35791 * 60000 = 2147460000 still fits,
        // while 35792 * 60000 = 2147520000 does not, so the timer is capped but CheckPeriod()
        // keeps the full value.
        QTest::newRow("largest signed") << "35791" << quint32(2147460000u) << true << 2147460000;
        QTest::newRow("above signed") << "35792" << quint32(2147520000u) << true << INT_MAX;
        // -1 * 60000 taken modulo 4294967296 is 4294907296, so a negative interval means a very
        // long period and not a stopped timer.
        QTest::newRow("negative") << "-1" << quint32(4294907296u) << true << INT_MAX;
        // 71583 * 60000 = 4294980000 exceeds 32 bits by 12704, and that remainder is the period:
        // under 13 seconds instead of about 50 days.
        QTest::newRow("wraps") << "71583" << quint32(12704) << true << 12704;
    }

    void intervalGivesThe32BitPeriod()
    {
        QFETCH(QString, interval);
        QFETCH(quint32, period);
        QFETCH(bool, running);
        QFETCH(int, timerInterval);
        m_dir->writeConfig("[interval]\ninterval=" + interval.toStdString() + "\n");
        window().ReadConfig();
        QCOMPARE(window().CheckPeriod(), period);
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->isActive(), running);
        // A period of 0 stops the timer, and what interval a stopped timer still holds is left
        // open.
        if (running)
            QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), timerInterval);
    }

    void samePeriodKeepsTheCountAndAnotherRestartsIt()
    {
        // A coarse timer may move its timeout by up to 5 % of the period, which would hide a restart here.
        control<QTimer>(window(), "tmrCheck")->setTimerType(Qt::PreciseTimer);
        window().SetCheckTimerPeriod(60000);
        QTest::qWait(120);
        const int before = control<QTimer>(window(), "tmrCheck")->remainingTime();
        window().SetCheckTimerPeriod(60000);
        QVERIFY(control<QTimer>(window(), "tmrCheck")->remainingTime() <= before);
        // After 120 ms about 59880 ms are left. Had the second call restarted the timer, close to
        // 60000 would remain, above this bound. The rule matters because applying the settings
        // with an unchanged interval would otherwise put off the next check each time.
        QVERIFY(control<QTimer>(window(), "tmrCheck")->remainingTime() < 59950);
        window().SetCheckTimerPeriod(120000);
        QVERIFY(control<QTimer>(window(), "tmrCheck")->remainingTime() > 119000);
        window().SetCheckTimerPeriod(0);
        QVERIFY(!control<QTimer>(window(), "tmrCheck")->isActive());
        // Setting 0 twice covers the unchanged period on a stopped timer, which must stay stopped.
        // The 5000 that follows must start it again.
        window().SetCheckTimerPeriod(0);
        QVERIFY(!control<QTimer>(window(), "tmrCheck")->isActive());
        window().SetCheckTimerPeriod(5000);
        QVERIFY(control<QTimer>(window(), "tmrCheck")->isActive());
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), 5000);
    }

    void settingsApplyWritesThePageAndConfirms()
    {
        // Stopped by hand so that the last check can show that applying the settings page leaves
        // the clock timer alone; a running timer would prove nothing there.
        control<QTimer>(window(), "tmrSyncTime")->stop();
        control<QCheckBox>(window(), "chkProxy")->setChecked(true);
        control<QLineEdit>(window(), "edServer")->setText(QStringLiteral("proxy.local"));
        control<QLineEdit>(window(), "edPort")->setText(QStringLiteral("80x"));
        control<QCheckBox>(window(), "chkShowWindow")->setChecked(false);
        control<QCheckBox>(window(), "chkPlaySound")->setChecked(true);
        control<QRadioButton>(window(), "radioOwnSound")->setChecked(true);
        control<QLineEdit>(window(), "edOwnSound")->setText(QStringLiteral("/m/Grüße.mp3"));
        control<QListWidget>(window(), "ListBox1")->setCurrentRow(2);
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("5"));

        const ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button2"));
        verifyAppliedMessage(boxes);
        // The helper's failed checks return only from the helper. Without this the test would go
        // on comparing a file that may not have been written.
        if (QTest::currentTestFailed())
            return;
        // The whole file is compared: CRLF line ends, a blank line between sections, and no [time]
        // section, which belongs to the other page. The port is stored as typed, even "80x". New
        // text is written as UTF-8, ü as C3 BC and ß as C3 9F; the literal is split after \x9F
        // because the following "e" would count as part of the escape.
        QCOMPARE(QByteArray::fromStdString(file()),
                 QByteArray("[proxy]\r\nuseproxy=1\r\nserver=proxy.local\r\nport=80x\r\n\r\n"
                            "[aktion]\r\nshowwindow=0\r\nplaysound=1\r\nownsound=1\r\n"
                            "ownsound_src=/m/Gr\xC3\xBC\xC3\x9F"
                            "e.mp3\r\nlistsound=2\r\n\r\n"
                            "[interval]\r\ninterval=5\r\n"));
        QCOMPARE(window().CheckPeriod(), 300000u);
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), 300000);
        QVERIFY(!control<QTimer>(window(), "tmrSyncTime")->isActive());
    }

    void settingsApplyWithoutSoundRowStoresMinusOne()
    {
        window().ReadConfig();
        control<QListWidget>(window(), "ListBox1")->clearSelection();
        clickAndWait(control<QPushButton>(window(), "Button2"));
        briefwart::config::IniStore store(m_dir->configPath());
        // The fallback 0 differs from the expected -1, so a key that was never written would fail
        // here.
        QCOMPARE(store.readInteger("aktion", "listsound", 0), -1);

        // A second window stands for the next program start. It must show no row, which differs
        // from the default row 0 used when the key is missing.
        TBriefwart next;
        // This window did not pass through init(), so it needs the same rows. With an empty list
        // the check below would hold for any stored value.
        if (control<QListWidget>(next, "ListBox1")->count() == 0)
            for (int i = 0; i < 6; ++i)
                control<QListWidget>(next, "ListBox1")->addItem(QString::number(i));
        next.ReadConfig();
        QVERIFY(control<QListWidget>(next, "ListBox1")->selectedItems().isEmpty());
    }

    void settingsApplyStopsAtAnIntervalThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("interval");
        // The whole field has to be a number: even a single blank after the 5 is refused and not
        // trimmed.
        QTest::newRow("trailing blank") << "5 ";
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
    }

    void settingsApplyStopsAtAnIntervalThatIsNoNumber()
    {
        QFETCH(QString, interval);
        window().ReadConfig();
        control<QLineEdit>(window(), "edInterval")->setText(interval);
        const ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button2"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Briefwart"));
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, "'" + interval + "' ist kein gültiger Integerwert.");
        briefwart::config::IniStore store(m_dir->configPath());
        // The page is written in order and the interval comes last, so the keys before it are
        // already stored when the conversion fails. The fallback 99 tells a stored 0 from a
        // missing key.
        QCOMPARE(store.readInteger("aktion", "listsound", 99), 0);
        QCOMPARE(store.readString("interval", "interval", "absent"), std::string("absent"));
        // The period is still the 3 minutes loaded by ReadConfig, as the new one is taken over
        // only when the interval could be converted.
        QCOMPARE(window().CheckPeriod(), 180000u);
    }

    void settingsApplyInReadOnlyFolderShowsTheWriteError()
    {
        window().ReadConfig();
        // Written after ReadConfig, so the file differs from what the controls would store. Any
        // write that got through would replace or extend these bytes.
        m_dir->writeConfig("[proxy]\nserver=kept\n");
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("9"));
        const ShownBoxes boxes = clickInReadOnlyFolder(control<QPushButton>(window(), "Button2"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, writeErrorText());
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray("[proxy]\nserver=kept\n"));
        // The 9 minutes typed above must not take effect: the running period follows what was
        // stored, not what the control shows.
        QCOMPARE(window().CheckPeriod(), 180000u);
    }

    void settingsApplyStoppedByAFailingWriteChangesNothing()
    {
        window().ReadConfig();
        m_dir->writeConfig("[proxy]\nserver=kept\n");
        // 3000 characters cannot fit under the limit of 512 bytes set below, while the proxy keys
        // and the first sound keys, which come before this one, would.
        control<QLineEdit>(window(), "edOwnSound")->setText(QString(3000, QLatin1Char('a')));
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("7"));
        // The lambda is called on the spot so that the limit ends with it, before the checks,
        // while boxes can still be const.
        const ShownBoxes boxes = [&] {
            // Room for the first keys; the long sound path does not fit.
            FileSizeLimit limit(512);
            return clickAndWait(control<QPushButton>(window(), "Button2"));
        }();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Briefwart"));
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, writeErrorText());
        // Although the first keys had room, none of them is in the file: a save that fails on the
        // way leaves the old content whole. This differs from an interval that is no number, where
        // the earlier keys are kept.
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray("[proxy]\nserver=kept\n"));
        QCOMPARE(window().CheckPeriod(), 180000u);
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->interval(), 180000);
    }

    void settingsApplySetsTheCheckPeriod_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<quint32>("period");
        QTest::addColumn<bool>("running");
        QTest::newRow("0 stops the rounds") << "0"
                                            << "0" << quint32(0) << false;
        // The apply converts the interval and writes the number, not the text: "$A" becomes "10".
        // Reading the key back as a string is what makes this visible.
        QTest::newRow("hex is stored as decimal") << "$A"
                                                  << "10" << quint32(600000) << true;
        QTest::newRow("same period") << "3"
                                     << "3" << quint32(180000) << true;
        // The sign is kept in the file, while the period wraps in 32 bits: 4294967296 - 60000 =
        // 4294907296.
        QTest::newRow("negative") << "-1"
                                  << "-1" << quint32(4294907296u) << true;
    }

    void settingsApplySetsTheCheckPeriod()
    {
        QFETCH(QString, interval);
        QFETCH(QString, stored);
        QFETCH(quint32, period);
        QFETCH(bool, running);
        window().ReadConfig();
        control<QLineEdit>(window(), "edInterval")->setText(interval);
        const ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button2"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Die Einstellungen wurden übernommen."));
        briefwart::config::IniStore store(m_dir->configPath());
        QCOMPARE(QString::fromStdString(store.readString("interval", "interval", "absent")), stored);
        QCOMPARE(window().CheckPeriod(), period);
        QCOMPARE(control<QTimer>(window(), "tmrCheck")->isActive(), running);
    }

    void timeApplyWritesThePageAndSwitchesTheClockTimer()
    {
        window().ReadConfig();
        control<QCheckBox>(window(), "CheckBox1")->setChecked(false);
        control<QLineEdit>(window(), "edNTPServer")->setText(QStringLiteral("127.0.0.1"));
        control<QLineEdit>(window(), "edNTPPort")->setText(QStringLiteral("abc"));
        const std::uint32_t period = window().CheckPeriod();
        ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button1"));
        verifyAppliedMessage(boxes);
        if (QTest::currentTestFailed())
            return;
        // Only the [time] section is written, with the port as typed. The period check below shows
        // the other half of the split: this button does not touch the mail check timer.
        QCOMPARE(QByteArray::fromStdString(file()),
                 QByteArray("[time]\r\nsynctime=0\r\nserver=127.0.0.1\r\nport=abc\r\n"));
        QVERIFY(!control<QTimer>(window(), "tmrSyncTime")->isActive());
        QCOMPARE(window().CheckPeriod(), period);

        control<QCheckBox>(window(), "CheckBox1")->setChecked(true);
        boxes = clickAndWait(control<QPushButton>(window(), "Button1"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(control<QTimer>(window(), "tmrSyncTime")->isActive());
        // The clock timer runs every five minutes, 5 * 60000 = 300000.
        QCOMPARE(control<QTimer>(window(), "tmrSyncTime")->interval(), 300000);

        // A port that is no number shows the reader's default at the next start.
        window().ReadConfig();
        QCOMPARE(control<QLineEdit>(window(), "edNTPPort")->text(), QStringLiteral("37"));
    }

    void timeApplyInReadOnlyFolderShowsTheWriteError()
    {
        control<QCheckBox>(window(), "CheckBox1")->setChecked(false);
        const ShownBoxes boxes = clickInReadOnlyFolder(control<QPushButton>(window(), "Button1"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, writeErrorText());
        // The box was unchecked before the click, yet the timer still runs: it is switched only
        // after the write has succeeded, so the timer and the file cannot disagree.
        QVERIFY(control<QTimer>(window(), "tmrSyncTime")->isActive());
        QVERIFY(!m_dir->configExists());
    }

    void applyWaitingForTheFileLeavesTheWindowFree()
    {
        window().ReadConfig();
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("4"));
        // Set up before the click so that a box shown at any later moment is recorded, including
        // one that comes too early, while the lock is still held.
        ModalBoxWatch watch;
        {
            // Another writer holds the folder's lock: the apply waits for it on its job thread, not on the
            // window.
            const FolderLockHeld held(m_dir->dir());
            QVERIFY(held.locked());
            // click() has to return although the lock is held. If the write ran on the window's
            // thread, the test would hang here, since the lock is released only at the end of this
            // block.
            control<QPushButton>(window(), "Button2")->click();
            // All three buttons share one lock-out, the delete button included, because each of
            // them starts a job on the same file. They must be disabled as soon as the click
            // returns.
            QVERIFY(!control<QPushButton>(window(), "Button1")->isEnabled());
            QVERIFY(!control<QPushButton>(window(), "Button2")->isEnabled());
            QVERIFY(!control<QPushButton>(window(), "Button4")->isEnabled());
            bool ticked = false;
            // The single shot can fire only if the window's event loop is running, so it stands
            // for the window reacting to the user during the wait.
            QTimer::singleShot(50, &window(), [&ticked] { ticked = true; });
            QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
            // Disabled buttons start nothing more.
            control<QPushButton>(window(), "Button2")->click();
            control<QPushButton>(window(), "Button1")->click();
            QCOMPARE(watch.shown().count(), 0);
            QVERIFY(!m_dir->configExists());
        }
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(window(), "Button2")->isEnabled(), 10000);
        QVERIFY(control<QPushButton>(window(), "Button1")->isEnabled());
        QVERIFY(control<QPushButton>(window(), "Button4")->isEnabled());
        // Exactly one box also proves that the two clicks on disabled buttons were dropped and not
        // queued for later.
        verifyAppliedMessage(watch.shown());
        QCOMPARE(window().CheckPeriod(), 240000u);
        briefwart::config::IniStore store(m_dir->configPath());
        QCOMPARE(store.readInteger("interval", "interval", 0), 4);
    }

    // A close while a save or a deletion waits for the file (another writer holds the lock, as a slow disk
    // would hold the flush) is put off: the window stays and keeps working, and ends once the job is done,
    // with the file written and no confirmation box in the way.
    void closeDuringASaveOrDeleteEndsOnceTheFileIsWritten_data()
    {
        // The numbers are the digits in the button names: Button2 saves the settings, Button1 the
        // time page, and Button4 deletes an account.
        QTest::addColumn<int>("job");
        QTest::newRow("settings apply") << 2;
        QTest::newRow("time apply") << 1;
        QTest::newRow("delete") << 4;
    }

    void closeDuringASaveOrDeleteEndsOnceTheFileIsWritten()
    {
        QFETCH(int, job);
        m_dir->writeConfig(kThreeAccounts);
        window().ReadConfig();
        // All three jobs are prepared in every run, each with a change of its own, so that only
        // the clicked button decides which one reaches the file.
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("7"));
        control<QLineEdit>(window(), "edNTPServer")->setText(QStringLiteral("zeit.example"));
        control<QAction>(window(), "TBXItem1")->trigger();
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(0)->setSelected(true);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        ModalBoxWatch watch;
        {
            const FolderLockHeld held(m_dir->dir());
            QVERIFY(held.locked());
            (job == 2   ? control<QPushButton>(window(), "Button2")
             : job == 1 ? control<QPushButton>(window(), "Button1")
                        : control<QPushButton>(window(), "Button4"))
                ->click();
            // close() returns false because the window refuses the close event for now. It must
            // remember the request, since nothing below the lock's block calls close() again.
            QVERIFY(!window().close());
            QVERIFY(window().isVisible());
            bool ticked = false;
            QTimer::singleShot(50, &window(), [&ticked] { ticked = true; });
            QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
            // A second close while the first waits changes nothing.
            QVERIFY(!window().close());
            QVERIFY(window().isVisible());
            // As long as the lock is held, the job may not have changed a byte.
            QCOMPARE(file(), std::string(kThreeAccounts));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), 10000);
        QCOMPARE(watch.shown().count(), 0);
        briefwart::config::IniStore store(m_dir->configPath());
        switch (job) {
        case 2:
            QCOMPARE(store.readInteger("interval", "interval", 0), 7);
            break;
        case 1:
            QCOMPARE(store.readString("time", "server", ""), std::string("zeit.example"));
            break;
        default:
            // Deleting record 0 lowers count from 2 to 1, and the later records move down by one,
            // so b now stands at number 0.
            QCOMPARE(store.readInteger("accounts", "count", -1), 1);
            QCOMPARE(store.readString("accounts", "acc0_user", ""), std::string("b"));
        }
    }

    // A save that fails while the close waits for it is shown before the window ends.
    void closeDuringAFailingSaveShowsTheErrorFirst()
    {
        window().ReadConfig();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        bool visibleAtTheBox = false;
        ModalAnswers answers;
        // The handler notes whether the window is still visible at the moment the box is up; after
        // the test's wait that could no longer be told. It has to click OK itself, or the modal
        // box would stay open.
        answers.box = [&](QMessageBox* box) {
            visibleAtTheBox = window().isVisible();
            clickOk(box);
        };
        ModalBoxWatch watch(answers);
        {
            // The read-only guard encloses the lock, so when the lock is released the folder is
            // still read-only and the waiting save fails at that point. The other way round the
            // save could succeed.
            ReadOnlyFolder readOnly(m_dir->dir());
            {
                const FolderLockHeld held(m_dir->dir());
                QVERIFY(held.locked());
                control<QPushButton>(window(), "Button2")->click();
                QVERIFY(!window().close());
            }
            QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), 10000);
        }
        QCOMPARE(watch.shown().count(), 1);
        QCOMPARE(watch.shown().last().text, writeErrorText());
        QVERIFY(visibleAtTheBox);
        QVERIFY(!m_dir->configExists());
    }

    // A job that does not end within the wait: the box says the change may be lost, then the window ends.
    void closeWaitsForASaveOnlySoLong()
    {
        window().ReadConfig();
        control<QLineEdit>(window(), "edInterval")->setText(QStringLiteral("9"));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // Shortens the window's wait for a running job to 200 ms, so the test need not sit through
        // the normal time. The timer is found by its object name, so that name has to stay.
        control<QTimer>(window(), "m_storeWait")->setInterval(200);
        {
            const FolderLockHeld held(m_dir->dir());
            QVERIFY(held.locked());
            control<QPushButton>(window(), "Button2")->click();
            const ShownBoxes boxes = whileModal([&] {
                // The lock is held for the whole of this wait, so the job cannot finish and the
                // window can end only because its waiting time has run out.
                QVERIFY(!window().close());
                QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), 10000);
            });
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(
                boxes.last().text,
                "In " + QString::fromStdString(m_dir->configPath()) +
                    " konnte nicht rechtzeitig geschrieben werden. Die letzte Änderung ist möglicherweise "
                    "nicht gespeichert.");
        }
        // The job goes on once the lock is free; the folder stays until it is done.
        QTRY_VERIFY_WITH_TIMEOUT(m_dir->configExists(), 10000);
    }

    void listShowsEveryRecordWithoutPasswords()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        QCOMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")),
                 (QStringList{"0|a|http://a", "1|b|[#]", "2|c|http://c"}));
        QVERIFY(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().isEmpty());

        // Record 0 is there, but count=-2 announces no records. The row count has to follow count
        // and not the keys that happen to exist.
        m_dir->writeConfig("[accounts]\ncount=-2\nacc0_user=a\n");
        control<QAction>(window(), "TBXItem1")->trigger();
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 0);
    }

    void deleteRemovesTheSelectedRecordTwiceInARow()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(0)->setSelected(true);
        clickAndWait(control<QPushButton>(window(), "Button4"));
        QCOMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")),
                 (QStringList{"0|b|[#]", "1|c|http://c"}));
        QVERIFY(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().isEmpty());
        briefwart::config::IniStore store(m_dir->configPath());
        // When b moves to number 0, its missing address is written out as the text "[#]", so the
        // mark for a missing key becomes a stored value.
        QCOMPARE(store.readString("accounts", "acc0_url", ""), std::string("[#]"));
        // A delete moves records down and lowers count but leaves the keys of the old last record
        // in place. With count=1 acc2_user is out of reach, though still in the file.
        QCOMPARE(store.readString("accounts", "acc2_user", ""), std::string("c"));

        // Row 1 is c after the renumbering. Deleting the last record leaves count at 0, which
        // still means one record.
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(1)->setSelected(true);
        const ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button4"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")), (QStringList{"0|b|[#]"}));
        // The store was created before the second delete, so this check needs its reads to follow
        // the file and not a copy taken at construction.
        QCOMPARE(store.readInteger("accounts", "count", 99), 0);
    }

    void deleteWithoutSelectionDoesNothing()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        clickAndWait(control<QPushButton>(window(), "Button4"));
        // The whole file is compared and not only its records, so a rewrite with the same meaning
        // would be noticed as well.
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray(kThreeAccounts));
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 3);
    }

    void deleteInReadOnlyFolderKeepsTheList()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(2)->setSelected(true);
        const ShownBoxes boxes = clickInReadOnlyFolder(control<QPushButton>(window(), "Button4"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, writeErrorText());
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray(kThreeAccounts));
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 3);
    }

    // Another process changed the records after the list was taken: the delete removes the record the user
    // saw, or nothing, and then the list shows the file afresh and the user is told.
    void deleteFromAnOldListRemovesOnlyTheRecordShown_data()
    {
        using briefwart::config::IniStore;
        using Change = std::function<void(IniStore&)>;
        // This column holds the change made by the other writer, which the test runs between
        // filling the list and clicking delete.
        QTest::addColumn<Change>("meanwhile");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("rowsAfter");
        // With record a gone, number 1 is no longer b but c. Deleting by number alone would remove
        // c, which the user never chose, so nothing is deleted. The braces name a record as the
        // list shows it: number, user, address.
        QTest::newRow("deleted before") << Change([](IniStore& s) {
            briefwart::config::deleteAccount(s, {"0", "a", "http://a"});
        }) << false << QStringList{"0|b|[#]", "1|c|http://c"};
        // An appended record leaves number 1 as it was, so the delete goes ahead although the file
        // has changed, and the new record moves from 3 to 2.
        QTest::newRow("appended") << Change([](IniStore& s) {
            briefwart::config::appendAccount(s, {"d", "pd", "http://d"});
        }) << true << QStringList{"0|a|http://a", "1|c|http://c", "2|d|http://d"};
        // Number and address still agree and only the user differs, which is enough to refuse the
        // delete.
        QTest::newRow("same row changed")
            << Change([](IniStore& s) { s.writeString("accounts", "acc1_user", "x"); }) << false
            << QStringList{"0|a|http://a", "1|x|[#]", "2|c|http://c"};
        QTest::newRow("unchanged") << Change([](IniStore&) {}) << true
                                   << QStringList{"0|a|http://a", "1|c|http://c"};
    }

    void deleteFromAnOldListRemovesOnlyTheRecordShown()
    {
        QFETCH(std::function<void(briefwart::config::IniStore&)>, meanwhile);
        QFETCH(bool, deleted);
        QFETCH(QStringList, rowsAfter);
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(1)->setSelected(true);
        briefwart::config::IniStore other(m_dir->configPath());
        meanwhile(other);
        // Taken after the foreign change and before the click, so the later comparison shows
        // whether the delete itself wrote anything.
        const std::string before = file();

        const ShownBoxes boxes = clickAndWait(control<QPushButton>(window(), "Button4"));
        QCOMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")), rowsAfter);
        QVERIFY(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().isEmpty());
        if (deleted) {
            QCOMPARE(boxes.count(), 0);
            return;
        }
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray::fromStdString(before));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Account löschen"));
        QCOMPARE(
            boxes.last().text,
            QStringLiteral("Die Liste der Accounts hat sich geändert. Bitte wählen Sie den Account erneut."));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().owner.data(), static_cast<QWidget*>(&window()));
    }

    // While the accounts page is shown, a change of config.ini by another process shows in the list; the
    // selected row stays selected when its record is still listed under its number.
    void accountPageFollowsTheFile()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(1)->setSelected(true);
        briefwart::config::IniStore other(m_dir->configPath());
        briefwart::config::appendAccount(other, {"d", "pd", "http://d"});
        // The list follows the file through the event loop some time after the change, so the
        // check is repeated until it holds.
        QTRY_COMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")),
                     (QStringList{"0|a|http://a", "1|b|[#]", "2|c|http://c", "3|d|http://d"}));
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().size(), 1);
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().first()->text(1),
                 QStringLiteral("b"));

        briefwart::config::deleteAccount(other, {"0", "a", "http://a"});
        QTRY_COMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")),
                     (QStringList{"0|b|[#]", "1|c|http://c", "2|d|http://d"}));
        // Row 1 still exists but is now c, while the b that was selected has become number 0. The
        // selection is dropped instead of passing to another record, which a click on delete would
        // then remove.
        QVERIFY(control<QTreeWidget>(window(), "lstAccounts")->selectedItems().isEmpty());

        // A file written in place, as an editor may, shows as well.
        m_dir->writeConfig("[accounts]\ncount=0\nacc0_user=e\nacc0_url=http://e\n");
        QTRY_COMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")), (QStringList{"0|e|http://e"}));
    }

    // The user scrolled down the list and picked a row; another process then changes config.ini. The list
    // shows the change and stays where the user left it, with the row still picked while its record is
    // listed unchanged under its number. "Anzeigen" lists afresh, with nothing picked.
    void accountPageKeepsItsPlaceWhenTheFileChanges()
    {
        // 299 is the highest number, so this makes 300 records, enough for the list to need its
        // scroll bar.
        std::string text = "[accounts]\ncount=299\n";
        for (int n = 0; n < 300; ++n) {
            const std::string number = std::to_string(n);
            text += "acc" + number + "_user=u" + number + "\nacc" + number + "_url=http://h/" + number + "\n";
        }
        m_dir->writeConfig(text);
        // The scroll range and the row rectangles used below need a window that is shown and laid
        // out.
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        control<QAction>(window(), "TBXItem1")->trigger();
        QTreeWidget* list = control<QTreeWidget>(window(), "lstAccounts");
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        list->scrollToItem(list->topLevelItem(150), QAbstractItemView::PositionAtTop);
        const int place = bar->value();
        QVERIFY(place > 0);
        // A real click, unlike setSelected, also makes the row the current one, which the last
        // check of this test needs.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(150)).center());
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->text(1), QStringLiteral("u150"));

        briefwart::config::IniStore other(m_dir->configPath());
        briefwart::config::appendAccount(other, {"neu", "p", "http://neu"});
        QTRY_COMPARE(list->topLevelItemCount(), 301);
        QCOMPARE(list->topLevelItem(300)->text(1), QStringLiteral("neu"));
        QCOMPARE(bar->value(), place);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->text(1), QStringLiteral("u150"));

        // Every record moves down by one number: the row picked no longer stands for its record.
        briefwart::config::deleteAccount(other, {"0", "u0", "http://h/0"});
        // Of 301 records 300 remain, and row 150 now holds u151. The scroll position stays the
        // same although the rows have moved beneath it.
        QTRY_COMPARE(list->topLevelItemCount(), 300);
        QCOMPARE(list->topLevelItem(150)->text(1), QStringLiteral("u151"));
        QCOMPARE(bar->value(), place);
        QVERIFY(list->selectedItems().isEmpty());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(151)).center());
        QCOMPARE(list->selectedItems().size(), 1);
        // Unlike a change of the file, the user's own request starts over and clears both the
        // selection and the current row.
        control<QAction>(window(), "TBXItem1")->trigger();
        QCOMPARE(list->topLevelItemCount(), 300);
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(list->currentItem(), nullptr);
    }

    // A hand-edited count above what any file the store reads can hold lists no rows: the page is shown empty
    // and the user is told, once, that the file cannot be read; the file keeps its bytes, and the delete and
    // an append do not touch it. Up to the bound the rows are listed, "[#]" for every missing key.
    void accountPageWithACountAboveTheBound_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("rows");
        // As count is the highest number, 524287 gives 524288 rows, the most that are listed; one
        // more is refused. In the last row count + 1 would not even fit in a signed 32-bit int.
        QTest::newRow("the bound") << "524287" << 524288;
        QTest::newRow("above the bound") << "524288" << 0;
        QTest::newRow("largest int") << "2147483647" << 0;
    }

    void accountPageWithACountAboveTheBound()
    {
        QFETCH(QString, count);
        QFETCH(int, rows);
        const std::string text =
            "[accounts]\ncount=" + count.toStdString() + "\nacc0_user=a\nacc0_pass=pa\nacc0_url=http://a\n";
        m_dir->writeConfig(text);
        ModalBoxWatch watch(errorDisplayAnswers());
        control<QAction>(window(), "TBXItem1")->trigger();
        // isHidden() asks only about the panel itself. isVisible() would be false here in any
        // case, because this test never shows the main window.
        QVERIFY(!control<QWidget>(window(), "pnlAccounts")->isHidden());
        // Gives a box that comes late the time to appear, so that the count of 0 checked below for
        // the allowed size means something.
        QTest::qWait(50);
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), rows);
        if (rows > 0) {
            QCOMPARE(watch.shown().count(), 0);
            QCOMPARE(rowTexts(control<QTreeWidget>(window(), "lstAccounts")).first(),
                     QStringLiteral("0|a|http://a"));
            // The last row carries the highest number, 524287, and shows "[#]" because only record
            // 0 has any keys.
            QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(rows - 1)->text(0),
                     QString::number(rows - 1));
            QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(rows - 1)->text(2),
                     QStringLiteral("[#]"));
            return;
        }
        QTRY_COMPARE(watch.shown().count(), 1);
        QCOMPARE(watch.shown().last().title, QStringLiteral("Briefwart"));
        QCOMPARE(watch.shown().last().icon, QMessageBox::Critical);
        QCOMPARE(watch.shown().last().text, QString::fromStdString(m_dir->configPath()) +
                                                " kann nicht gelesen werden: zu viele Accounts.");
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray::fromStdString(text));
    }

    // While the page is shown, another program writes a count above the bound: the rows go and the user is
    // told once; a further change that keeps the list empty tells nothing more.
    void accountPageFollowingTheFileTellsOnceOfACountAboveTheBound()
    {
        m_dir->writeConfig(kThreeAccounts);
        control<QAction>(window(), "TBXItem1")->trigger();
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 3);
        ModalBoxWatch watch(errorDisplayAnswers());
        const std::string tooMany = "[accounts]\ncount=2147483647\nacc0_user=a\nacc0_url=http://a\n";
        m_dir->writeConfig(tooMany);
        QTRY_COMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 0);
        QTRY_COMPARE(watch.shown().count(), 1);
        QCOMPARE(watch.shown().last().text, QString::fromStdString(m_dir->configPath()) +
                                                " kann nicht gelesen werden: zu viele Accounts.");
        // The bytes change but count stays above the bound, so the list is read again and is still
        // empty.
        m_dir->writeConfig(tooMany + "acc1_user=b\n");
        // There is nothing to wait for when no box is expected, so the test allows a fixed time
        // for the change to be noticed.
        QTest::qWait(500);
        QCOMPARE(watch.shown().count(), 1);
        QCOMPARE(QByteArray::fromStdString(file()), QByteArray::fromStdString(tooMany + "acc1_user=b\n"));
    }

    // User names and addresses are bytes: valid UTF-8 shows as such, anything else as Windows-1252.
    void listShowsTheBytesAsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("benutzer7") << QStringLiteral("benutzer7");
        // An empty value shows as empty and not as "[#]", which stands only for a missing key.
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("utf-8") << QByteArray("J\xC3\xBCrgen") << QStringLiteral("Jürgen");
        // FC cannot occur in UTF-8, so the whole value is read as Windows-1252, where FC is "ü"
        // and 80 is the euro sign.
        QTest::newRow("windows-1252") << QByteArray("J\xFCrgen \x80") << QStringLiteral("Jürgen €");
        // C3 opens a two-byte sequence whose second byte is missing. The value as a whole then
        // counts as Windows-1252, where C3 is "Ã"; no replacement character is shown.
        QTest::newRow("cut utf-8") << QByteArray("ab\xC3") << QStringLiteral("abÃ");
        QTest::newRow("control bytes") << QByteArray("a\x01\x7F") << QStringLiteral("a\u0001\u007F");
    }

    void listShowsTheBytesAsText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // The same bytes go into the user and the address, so one run checks both columns.
        m_dir->writeConfig("[accounts]\ncount=0\nacc0_user=" + bytes.toStdString() +
                           "\nacc0_url=" + bytes.toStdString() + "\n");
        control<QAction>(window(), "TBXItem1")->trigger();
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItemCount(), 1);
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(0)->text(1), shown);
        QCOMPARE(control<QTreeWidget>(window(), "lstAccounts")->topLevelItem(0)->text(2), shown);
    }
};

// The class with Q_OBJECT is declared in this source and not in a header, so the code generated by
// moc has to be included below, after the class, or the program does not link.
BRIEFWART_TEST_MAIN(untMainConfigTest)
#include "untMainConfigTest.moc"
