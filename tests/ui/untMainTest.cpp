// The main window's creation, its start-up sequence and the common error display, on the real forms.
#include "ui/untMain.h"

#include "Controls.h"
#include "ModalBoxes.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/ConfigPlace.h"
#include "platform/AtomicFile.h"
#include "ui/ErrorDisplay.h"
#include "ui/exbar/ExBar.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

using briefwart::ui::TBriefwart;

// Qt's type registry wants a name that is already in its normal form; a const reference inside a template
// argument is not.
using PrepareFolder = std::function<void(const TempProgramFolder&)>;
// Registers the alias so that a QVariant can hold it; addColumn and QFETCH carry table values
// between the _data slot and the test that way.
Q_DECLARE_METATYPE(PrepareFolder)

class untMainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the first test, so both settings hold for every test below.
    void initTestCase()
    {
        // The error box tests compare the box title with this same text.
        QApplication::setApplicationDisplayName(QStringLiteral("Briefwart"));
        // Passwords are sealed with a per-user key: keep it inside the test's own folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
    }

    // The rule turns on the last character alone. '.' is 0x2E: digits (0x30 and up), ':' (0x3A)
    // and letters sort after it and get a full stop, while blank (0x20), '!' (0x21) and ')' (0x29)
    // sort before it and stay as they are. A text already ending in '.' gets no second one, and an
    // empty text stays empty.
    void errorTextAddsAFullStopAfterCharactersThatSortAfterIt_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Read Timeout"
                                << "Read Timeout.";
        QTest::newRow("digit") << "Fehler 10"
                               << "Fehler 10.";
        QTest::newRow("colon") << "Wert:"
                               << "Wert:.";
        // The ü stands inside the word and the last character is g, so this row shows that text
        // beyond ASCII comes through unchanged.
        QTest::newRow("umlaut") << "Datei ungültig"
                                << "Datei ungültig.";
        QTest::newRow("full stop") << "Connection Closed Gracefully."
                                   << "Connection Closed Gracefully.";
        QTest::newRow("exclamation") << "Achtung!"
                                     << "Achtung!";
        QTest::newRow("parenthesis") << "(leer)"
                                     << "(leer)";
        QTest::newRow("blank") << "Operation would block. "
                               << "Operation would block. ";
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorTextAddsAFullStopAfterCharactersThatSortAfterIt()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(briefwart::ui::errorText(message), shown);
    }

    // The flag behind runGuarded is set only if the exception did not leave it, so it proves that
    // the caller goes on after the box. The thrown text has no full stop and the box shows one, so
    // the message also passed through the errorText rule.
    void guardedHandlerShowsTheErrorBoxAndGoesOn()
    {
        bool after = false;
        const ShownBoxes boxes = whileModal([&] {
            briefwart::ui::runGuarded(
                [] { throw std::runtime_error("In /x/config.ini kann nicht geschrieben werden"); });
            after = true;
        });
        QVERIFY(after);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Briefwart"));
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, QStringLiteral("In /x/config.ini kann nicht geschrieben werden."));
    }

    void windowExistsWithAllComponentsAndInitialTimers()
    {
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        TBriefwart w;
        QVERIFY(control<QTimer>(w, "tmrCheck")->isActive());
        QCOMPARE(control<QTimer>(w, "tmrCheck")->interval(), 1000);
        QVERIFY(control<QTimer>(w, "tmrSyncTime")->isActive());
        QCOMPARE(control<QTimer>(w, "tmrSyncTime")->interval(), 300000);
        QCOMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Bitte warten..."));
        for (const char* name :
             {"pnlStart",      "pnlAccounts", "pnlAdd",      "pnlPrefs",       "pnlTime",
              "lblNewMails",   "lstNewMails", "imgMailIcon", "lstAccounts",    "Button4",
              "chkProxy",      "edServer",    "edPort",      "chkShowWindow",  "chkPlaySound",
              "radioOwnSound", "edOwnSound",  "btnBrowse",   "radioListSound", "ListBox1",
              "Button3",       "edInterval",  "Button2",     "CheckBox1",      "edNTPServer",
              "edNTPPort",     "Button1",     "TBXDock1",    "TBXToolbar1",    "tmrCheck",
              "tmrSyncTime"})
            QVERIFY2(w.findChild<QObject*>(QLatin1String(name)) != nullptr, name);
        QVERIFY(w.CheckRoundService() && w.ClockSyncService() && w.SoundPlayer());
        // The file dialog is made at the first browse, not at start.
        QVERIFY(w.findChild<QFileDialog*>() == nullptr);
        QVERIFY(w.findChild<QObject*>(QStringLiteral("openWAV")) == nullptr);
        QVERIFY(!control<QWidget>(w, "pnlStart")->isHidden());
        for (const char* page : {"pnlAccounts", "pnlAdd", "pnlPrefs", "pnlTime"})
            QVERIFY2(control<QWidget>(w, page)->isHidden(), page);
        QVERIFY(!w.isVisible());
    }

    // Every page command hides all pages first: whichever page was up, only its own shows then.
    void hideAllPagesHidesEveryPage()
    {
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        TBriefwart w;
        const char* const pages[] = {"pnlStart", "pnlAccounts", "pnlAdd", "pnlPrefs", "pnlTime"};
        const std::pair<const char*, const char*> commands[] = {
            {"TBXItem5", "pnlPrefs"}, {"TBXItem7", "pnlStart"}, {"TBXItem1", "pnlAccounts"},
            {"TBXItem2", "pnlAdd"},   {"TBXItem4", "pnlTime"},  {"TBXItem5", "pnlPrefs"}};
        for (const auto& [command, shown] : commands) {
            control<QAction>(w, command)->trigger();
            for (const char* page : pages)
                QVERIFY2(control<QWidget>(w, page)->isHidden() == (std::strcmp(page, shown) != 0), page);
        }
    }

    // An interval that is no whole number stops the start-up at step 3: the pages are loaded, the rest is
    // skipped, the timers keep their initial periods and no round has run.
    void failingStartUpStepEndsTheSequenceThere()
    {
        TempProgramFolder dir;
        dir.writeConfig(
            "[interval]\ninterval=abc\n[time]\nsynctime=0\n[proxy]\nuseproxy=0\nserver=proxy.local\n");
        briefwart::config::setAppDirForTesting(dir.dir());
        TBriefwart w;
        QString error;
        try {
            w.FormCreate();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QStringLiteral("'abc' ist kein gültiger Integerwert"));
        QCOMPARE(control<QTimer>(w, "tmrCheck")->interval(), 1000);
        QVERIFY(control<QTimer>(w, "tmrCheck")->isActive());
        QVERIFY2(control<QTimer>(w, "tmrSyncTime")->isActive(),
                 "the clock timer is only switched after the interval");
        QCOMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Bitte warten..."));
        QVERIFY(w.findChild<TExBar*>(QStringLiteral("ExBar")) == nullptr);
        QVERIFY(!control<QWidget>(w, "pnlStart")->isHidden());
        // step 4 did not run, so the proxy fields keep their designed (enabled) state despite useproxy=0
        QVERIFY(control<QLineEdit>(w, "edServer")->isEnabled());
    }

    // A config.ini that exists but cannot be read: the start-up runs through at once with the defaults, one
    // error box names the file and the reason, the round does not claim that there is no new mail, and an
    // apply refuses with the same reason, leaving what is there as it was.
    void unreadableConfigStartsAtOnceAndSaysWhy_data()
    {
        // Each row holds a function rather than a finished file, because the folder it works on is
        // made only when the test body runs.
        QTest::addColumn<PrepareFolder>("prepare");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe") << PrepareFolder([](const auto& d) {
            QCOMPARE(::mkfifo(d.configPath().c_str(), 0600), 0);
        }) << QStringLiteral("keine gewöhnliche Datei");
        QTest::newRow("folder") << PrepareFolder([](const auto& d) {
            std::filesystem::create_directory(d.configPath());
        }) << QStringLiteral("keine gewöhnliche Datei");
        QTest::newRow("link to a device") << PrepareFolder([](const auto& d) {
            std::filesystem::create_symlink("/dev/zero", d.configPath());
        }) << QStringLiteral("keine gewöhnliche Datei");
        // The link points to its own name, so resolving it never ends and the reason differs from
        // that of the other links.
        QTest::newRow("link loop") << PrepareFolder([](const auto& d) {
            std::filesystem::create_symlink("config.ini", d.configPath());
        }) << QStringLiteral("zu viele symbolische Verknüpfungen");
        QTest::newRow("above the read cap") << PrepareFolder([](const auto& d) {
            d.writeConfig("[interval]\ninterval=7\n");
            // One byte more than the cap is the smallest size that must be refused. The file still
            // begins with a valid interval=7, so a partial read would show 7 instead of the
            // default 3.
            std::filesystem::resize_file(d.configPath(), briefwart::platform::kMaxWholeFileBytes + 1);
        }) << QStringLiteral("größer als 16 MB");
    }

    void unreadableConfigStartsAtOnceAndSaysWhy()
    {
        QFETCH(PrepareFolder, prepare);
        QFETCH(QString, reason);
        TempProgramFolder dir;
        prepare(dir);
        const auto type = std::filesystem::symlink_status(dir.configPath()).type();
        briefwart::config::setAppDirForTesting(dir.dir());
        const QString path = QString::fromStdString(dir.configPath());
        {
            TBriefwart w;
            RoundRuns rounds(w);
            const ShownBoxes boxes = whileModal(
                [&] {
                    w.FormCreate();
                    QVERIFY(w.findChild<TExBar*>(QStringLiteral("ExBar")) != nullptr);
                    QVERIFY(rounds.waitIdle());
                    QTest::qWait(50);
                },
                errorDisplayAnswers());
            QCOMPARE(boxes.texts(), QStringList{path + " kann nicht gelesen werden: " + reason + "."});
            QCOMPARE(control<QLineEdit>(w, "edInterval")->text(), QStringLiteral("3"));
            QCOMPARE(control<QTimer>(w, "tmrCheck")->interval(), 3 * 60 * 1000);
            QCOMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Bitte warten..."));

            QSignalSpy saved(&w, &TBriefwart::storeJobApplied);
            const ShownBoxes applied = whileModal(
                [&] {
                    control<QPushButton>(w, "Button2")->click();
                    QVERIFY(saved.wait(5000));
                    QVERIFY(control<QPushButton>(w, "Button2")->isEnabled());
                },
                errorDisplayAnswers());
            QCOMPARE(applied.texts(),
                     QStringList{"In " + path +
                                 " kann nicht geschrieben werden, weil die Datei nicht gelesen "
                                 "werden kann: " +
                                 reason + "."});
        }
        briefwart::config::setAppDirForTesting({});
        QCOMPARE(std::filesystem::symlink_status(dir.configPath()).type(), type);
    }

    void startWithoutConfigRunsTheFirstRoundAndWritesNothing()
    {
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        TBriefwart w;
        QSignalSpy registered(&w, &TBriefwart::registered);
        w.FormCreate();
        QCOMPARE(registered.count(), 0);
        // The entry takes the window as its main window once the creation handler has returned.
        w.SetRegistered();
        QCOMPARE(registered.count(), 1);
        // The sequence does not wait for the round: its result comes through the event loop.
        QCOMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Bitte warten..."));
        QTRY_COMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Sie haben 0 neue E-Mails."));
        QCOMPARE(control<QTreeWidget>(w, "lstNewMails")->topLevelItemCount(), 0);
        QCOMPARE(control<QTimer>(w, "tmrCheck")->interval(), 3 * 60 * 1000);
        QVERIFY(control<QTimer>(w, "tmrSyncTime")->isActive());
        QVERIFY(w.findChild<TExBar*>(QStringLiteral("ExBar")) != nullptr);
        QVERIFY(!control<QWidget>(w, "pnlStart")->isHidden());
        QVERIFY(!dir.configExists());
    }

private:
    // Lives as long as the test object, unlike the program folder that each test makes for itself.
    TempProgramFolder m_home;
};

BRIEFWART_TEST_MAIN(untMainTest)
#include "untMainTest.moc"
