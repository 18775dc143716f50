// The new-mail alert: which window and which sound each setting gives, on the real window.
#include "Controls.h"
#include "HelpGroup.h"
#include "LoopbackHttpServer.h"
#include "RecordingOutput.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/MpegPlayer.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

using briefwart::config::IniStore;
using briefwart::ui::MpegPlayer;
using briefwart::ui::TBriefwart;
using briefwart::ui::TrayIcon;

namespace {

// Has no trailing slash of its own, so file names are joined to it with one. The folder from
// TempProgramFolder ends in a separator, and names are appended to that directly.
const std::string dataDir = BRIEFWART_TEST_DATA_DIR;
const std::string soundsDir = BRIEFWART_SOUNDS_DIR;

} // namespace

class untMainAlertTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the first window exists, so per-user settings land in the temporary folder
        // and not in those of the person running the tests.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
        QPixmap icon(32, 32);
        icon.fill(Qt::blue);
        QApplication::setWindowIcon(QIcon(icon));
    }

    void init()
    {
        TrayIcon::setSystemTrayAvailableForTesting(true);
        m_folder = std::make_unique<TempProgramFolder>();
        briefwart::config::setAppDirForTesting(m_folder->dir());
        std::filesystem::copy(soundsDir, m_folder->dir() + "audio");
        std::filesystem::copy_file(dataDir + "/tone-1s-440hz.mp3", m_folder->dir() + "own.mp3");
        std::filesystem::create_directories(m_folder->dir() + "folder.mp3");

        m_log = OutputLog{};
        m_window = std::make_unique<TBriefwart>();
        m_rounds = std::make_unique<RoundRuns>(*m_window);
        m_alerts = std::make_unique<QSignalSpy>(m_window.get(), &TBriefwart::alertStarted);
        // The rounds of these tests come from the check timer alone.
        control<QTimer>(*m_window, "tmrCheck")->stop();
        auto player = std::make_unique<MpegPlayer>(recordingTo(m_log));
        player->init();
        m_window->SetSoundPlayer(std::move(player));
        // One new mail for every account asked.
        m_server = std::make_unique<LoopbackHttpServer>([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
        });
    }

    void cleanup()
    {
        m_alerts.reset();
        m_rounds.reset();
        m_window.reset();
        m_server.reset();
        briefwart::config::setAppDirForTesting({});
        m_folder.reset();
        TrayIcon::setSystemTrayAvailableForTesting(std::nullopt);
    }

    void decisionTable_data()
    {
        // Columns: the lines below the [aktion] header, whether the window must come up, and the
        // expected sound relative to the program folder. An empty sound means that no playback may
        // start.
        QTest::addColumn<QString>("aktion");
        QTest::addColumn<bool>("windowUp");
        QTest::addColumn<QString>("sound");
        QTest::newRow("no keys: nothing") << "" << false << "";
        QTest::newRow("window only") << "showwindow=1\n" << true << "";
        QTest::newRow("window, sound off") << "showwindow=1\nplaysound=0\nlistsound=2\n" << true << "";
        QTest::newRow("list sound 3") << "playsound=1\nlistsound=3\n" << false << "audio/3.mp3";
        QTest::newRow("window and list sound") << "showwindow=1\nplaysound=1\nownsound=0\nlistsound=5\n"
                                               << true << "audio/5.mp3";
        QTest::newRow("list sound unset is 0") << "playsound=1\n" << false << "audio/0.mp3";
        QTest::newRow("no row chosen") << "playsound=1\nlistsound=-1\n" << false << "";
        // The list runs from 0 to 5, so 6 is the first number past its end and gives silence, not
        // the nearest sound.
        QTest::newRow("list number beyond the six") << "playsound=1\nlistsound=6\n" << false << "";
        QTest::newRow("own file") << "playsound=1\nownsound=1\nownsound_src=$DIR/own.mp3\nlistsound=2\n"
                                  << false << "own.mp3";
        // With ownsound=1 the list number is ignored: the missing file does not lead to
        // audio/2.mp3. The window setting still takes effect on its own.
        QTest::newRow("own file missing, no fallback")
            << "showwindow=1\nplaysound=1\nownsound=1\nownsound_src=$DIR/gone.mp3\nlistsound=2\n"
            << true << "";
        QTest::newRow("own file empty, no fallback")
            << "playsound=1\nownsound=1\nownsound_src=\nlistsound=2\n"
            << false << "";
        QTest::newRow("own file is a folder") << "playsound=1\nownsound=1\nownsound_src=$DIR/folder.mp3\n"
                                              << false << "";
        QTest::newRow("own file chosen, sound off") << "playsound=0\nownsound=1\nownsound_src=$DIR/own.mp3\n"
                                                    << false << "";
    }

    void decisionTable()
    {
        QFETCH(QString, aktion);
        QFETCH(bool, windowUp);
        QFETCH(QString, sound);
        const QString dir = QString::fromStdString(m_folder->dir());
        m_folder->writeConfig("[aktion]\n" + aktion.replace("$DIR/", dir).toStdString());
        putInTrayOnSettingsPage();

        QVERIFY(roundWithNewMail());

        QCOMPARE(m_window->isVisible(), windowUp);
        QCOMPARE(icon()->isVisible(), !windowUp);
        QCOMPARE(control<QWidget>(*m_window, "pnlStart")->isVisible(), windowUp);
        QCOMPARE(control<QWidget>(*m_window, "pnlPrefs")->isHidden(), windowUp);
        if (sound.isEmpty()) {
            QCOMPARE(m_log.starts, 0);
        } else {
            QCOMPARE(m_log.starts, 1);
            QCOMPARE(QString::fromStdString(m_window->SoundPlayer()->StreamName()), dir + sound);
        }
    }

    void windowAlreadyShownComesForwardOnTheWelcomePage()
    {
        m_window->SetRegistered();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        control<QAction>(*m_window, "TBXItem4")->trigger();
        m_folder->writeConfig("[aktion]\nshowwindow=1\n");
        QVERIFY(roundWithNewMail());
        QVERIFY(m_window->isVisible());
        QVERIFY(control<QWidget>(*m_window, "pnlStart")->isVisible());
        QVERIFY(control<QWidget>(*m_window, "pnlTime")->isHidden());
        QVERIFY(!icon()->isVisible());
    }

    // The start-up loads the decoder but makes no audio output: the first sound makes it, once.
    void startUpMakesNoSoundOutput()
    {
        m_folder->writeConfig("[interval]\ninterval=10\n[aktion]\nplaysound=1\nlistsound=4\n");
        TBriefwart window;
        window.FormCreate();
        QVERIFY(window.SoundPlayer()->loaded());
        QVERIFY(!window.SoundPlayer()->outputCreated());

        m_window->FormCreate();
        QVERIFY(!m_window->SoundPlayer()->outputCreated());
        QCOMPARE(m_log.made, 0);
        // The start-up round finds no account; the next two find new mail.
        QVERIFY(m_rounds->waitIdle());
        QVERIFY(roundWithNewMail());
        QVERIFY(roundWithNewMail());
        QVERIFY(m_window->SoundPlayer()->outputCreated());
        QCOMPARE(m_log.made, 1);
        QCOMPARE(m_log.starts, 2);
    }

    void welcomePageComesUpButTheHelpKeepsItsText()
    {
        LoopbackHttpServer server([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("3"))};
        });
        m_folder->writeConfig("[interval]\ninterval=10\n[aktion]\nshowwindow=1\n");
        m_window->FormCreate();
        QVERIFY(m_rounds->waitIdle());
        m_window->SetRegistered();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        control<QAction>(*m_window, "TBXItem5")->trigger();
        QVERIFY(control<QWidget>(*m_window, "pnlPrefs")->isVisible());
        {
            IniStore store(m_folder->configPath());
            briefwart::config::appendAccount(store, {"anna", "geheim", server.base() + "/notify"});
        }

        fire(control<QTimer>(*m_window, "tmrCheck"));
        QVERIFY(m_rounds->waitIdle());

        QCOMPARE(briefwart::ui::NewMailTotal, 3);
        QVERIFY(control<QWidget>(*m_window, "pnlStart")->isVisible());
        QVERIFY(control<QWidget>(*m_window, "pnlPrefs")->isHidden());
        QCOMPARE(helpTitle(), QStringLiteral("Einstellungen"));
        // The welcome command, unlike the alert, sets the welcome help.
        control<QAction>(*m_window, "TBXItem7")->trigger();
        QCOMPARE(helpTitle(), QStringLiteral("Willkommen"));
    }

    void playerErrorReachesTheCaller()
    {
        // The round's guard drops it; the window has come up before.
        m_log.failWith = "Output device failure";
        m_folder->writeConfig("[aktion]\nshowwindow=1\nplaysound=1\nlistsound=1\n");
        putInTrayOnSettingsPage();
        IniStore store(m_folder->configPath());
        QString message;
        try {
            m_window->RunAlert(store);
        } catch (const briefwart::check::PlayerError& e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("Output device failure"));
        QVERIFY(m_window->isVisible());
        QVERIFY(control<QWidget>(*m_window, "pnlStart")->isVisible());
    }

    void twoRoundsWithNewMailAlertTwice()
    {
        LoopbackHttpServer server([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
        });
        m_folder->writeConfig("[aktion]\nshowwindow=1\nplaysound=1\nownsound=0\nlistsound=4\n");
        {
            IniStore store(m_folder->configPath());
            briefwart::config::appendAccount(store, {"anna", "geheim", server.base() + "/notify"});
        }
        m_window->SetRegistered();
        for (int round = 1; round <= 2; ++round) {
            control<QAction>(*m_window, "TBXItem6")->trigger();
            QVERIFY(!m_window->isVisible());
            fire(control<QTimer>(*m_window, "tmrCheck"));
            QVERIFY(m_rounds->waitIdle());
            QCOMPARE(briefwart::ui::NewMailTotal, 1);
            QVERIFY(m_window->isVisible());
            QVERIFY(!icon()->isVisible());
            QCOMPARE(m_log.starts, round);
        }
        QCOMPARE(QString::fromStdString(m_window->SoundPlayer()->StreamName()),
                 QString::fromStdString(m_folder->dir() + "audio/4.mp3"));
        QCOMPARE(int(server.requests().size()), 2);
    }

    void startUpRoundCannotShowTheWindowOfATrayStart()
    {
        // The first round runs inside the window's creation, before the entry has registered it.
        m_folder->writeConfig("[aktion]\nshowwindow=1\nplaysound=1\nlistsound=2\n");
        addAccount();
        m_window->FormCreate();
        QVERIFY(m_rounds->waitApplied(1));
        QCOMPARE(m_alerts->count(), 1);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_log.starts, 1);

        m_window->SetRegistered();
        m_window->StartInTray();
        QCoreApplication::processEvents();
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->windowHandle() || !m_window->windowHandle()->isVisible());
        QVERIFY(icon()->isVisible());
    }

private:
    // The first line of the task pane's help group.
    QString helpTitle() const
    {
        auto* line = dynamic_cast<TExLine*>(helpGroup(*m_window)->Item(0));
        return line != nullptr ? line->Text : QStringLiteral("no line");
    }

    TrayIcon* icon() const { return control<TrayIcon>(*m_window, "TrayIcon"); }

    // The one account of config.ini asks the fixture's server.
    void addAccount()
    {
        IniStore store(m_folder->configPath());
        if (briefwart::config::listAccounts(store).empty())
            briefwart::config::appendAccount(store, {"anna", "geheim", m_server->base() + "/notify"});
    }

    // A round of the check timer that finds new mail, and its alert with the settings of config.ini.
    bool roundWithNewMail()
    {
        addAccount();
        const int alerts = static_cast<int>(m_alerts->count());
        const int rounds = m_rounds->applied();
        fire(control<QTimer>(*m_window, "tmrCheck"));
        return m_rounds->waitApplied(rounds + 1) && m_alerts->count() == alerts + 1;
    }

    void putInTrayOnSettingsPage()
    {
        m_window->SetRegistered();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        control<QAction>(*m_window, "TBXItem5")->trigger();
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QVERIFY(!m_window->isVisible());
    }

    TempProgramFolder m_home;
    std::unique_ptr<TempProgramFolder> m_folder;
    OutputLog m_log;
    std::unique_ptr<TBriefwart> m_window;
    std::unique_ptr<RoundRuns> m_rounds;
    std::unique_ptr<QSignalSpy> m_alerts;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

BRIEFWART_TEST_MAIN(untMainAlertTest)
#include "untMainAlertTest.moc"
