// A start whose decoder library is missing or unusable: the start-up shows the player's error and skips
// the rest, and from then on every sound fails: the preview with an error box, the alert silently.
#include "Controls.h"
#include "LoopbackHttpServer.h"
#include "ModalBoxes.h"
#include "RecordingOutput.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/ErrorDisplay.h"
#include "ui/MpegPlayer.h"
#include "ui/exbar/ExBar.h"
#include "ui/untMain.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

using briefwart::ui::MpegPlayer;
using briefwart::ui::TBriefwart;

// Starts the main window with a decoder that cannot be used and follows the failure through
// start-up, the preview button and the mail rounds. Each test hands the window its player through
// useLibrary before calling FormCreate, and a ModalBoxWatch presses OK on the error boxes in the
// meantime. The checks then combine the watch's record, the window's controls and m_log, where a
// start count of 0 means that no sound reached the output. init() and cleanup() give each test and
// data row its own program folder and an empty log.
class MpegPlayerMissingDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Briefwart"));
        // Keeps the user's own settings out of the run by pointing the configuration directory at
        // a temporary folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
    }

    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        briefwart::config::setAppDirForTesting(m_folder->dir());
        // Without the recursive option, copy takes the files of the sound folder but no
        // subfolders. dir() ends in a separator, so names are appended to it directly.
        std::filesystem::copy(BRIEFWART_SOUNDS_DIR, m_folder->dir() + "audio");
        m_folder->writeFile("text.so", "no object code here\n");
        // One test object serves all tests, so starts counted by an earlier one would otherwise
        // carry over.
        m_log = OutputLog{};
    }

    void cleanup()
    {
        // The override is dropped first, so the program folder never points at one that is already
        // gone.
        briefwart::config::setAppDirForTesting({});
        m_folder.reset();
    }

    void startUpShowsTheErrorAndSkipsTheRest_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no library file") << "missing/libmpg123.so.0"
                                         << "Can't load MPEG library.";
        QTest::newRow("not a shared object") << "text.so"
                                             << "Can't load MPEG library.";
        // This library opens but lacks the decoder's functions, hence a different message from the
        // two rows above, where loading itself fails. The box text ends in a full stop that the
        // player's own message does not have.
        QTest::newRow("no entry points") << BRIEFWART_NO_DECODER_LIB << "MPEG library not loaded.";
    }

    void startUpShowsTheErrorAndSkipsTheRest()
    {
        QFETCH(QString, library);
        QFETCH(QString, shown);
        // interval=10 is on disk but must have no effect: the timer is still at 1000 ms below.
        m_folder->writeConfig("[interval]\ninterval=10\n[aktion]\nplaysound=1\n");
        TBriefwart w;
        useLibrary(w, library);

        // Has to exist before FormCreate, because the error box opens and must be answered within
        // that call; the record is read right after it.
        ModalBoxWatch watch(errorDisplayAnswers());
        briefwart::ui::runGuarded([&] { w.FormCreate(); });

        QCOMPARE(watch.shown().texts(), QStringList{shown});
        QCOMPARE(watch.shown().first().title, QStringLiteral("Briefwart"));
        QCOMPARE(watch.shown().first().icon, QMessageBox::Critical);
        QVERIFY(!w.SoundPlayer()->loaded());
        // Steps 3 to 9 did not run: no settings, no task pane, no round; one-second rounds follow.
        QCOMPARE(control<QTimer>(w, "tmrCheck")->interval(), 1000);
        // A plain findChild, since a null result is the one wanted here.
        QVERIFY(w.findChild<TExBar*>(QStringLiteral("ExBar")) == nullptr);
        QCOMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Bitte warten..."));
    }

    void previewThenShowsLibraryNotLoaded()
    {
        TBriefwart w;
        useLibrary(w, QStringLiteral("missing/libmpg123.so.0"));
        {
            // The inner block ends this watch, so the start-up box is not in the record checked
            // after the preview.
            ModalBoxWatch startUp(errorDisplayAnswers());
            briefwart::ui::runGuarded([&] { w.FormCreate(); });
        }
        w.SetRegistered();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        control<QAction>(w, "TBXItem5")->trigger();
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list itself. Item 2, counted from 0, selects audio/2.mp3.
        QTest::mouseClick(control<QListWidget>(w, "ListBox1")->viewport(), Qt::LeftButton, {},
                          control<QListWidget>(w, "ListBox1")
                              ->visualItemRect(control<QListWidget>(w, "ListBox1")->item(2))
                              .center());

        ModalBoxWatch watch(errorDisplayAnswers());
        QTest::mouseClick(control<QPushButton>(w, "Button3"), Qt::LeftButton);

        // audio/2.mp3 is there; the library is not.
        QCOMPARE(w.SoundPlayer()->StreamName(), m_folder->dir() + "audio/2.mp3");
        QCOMPARE(watch.shown().texts(), QStringList{QStringLiteral("MPEG library not loaded.")});
        // The player keeps the name of the sound although playing it failed, yet the output was
        // never started.
        QCOMPARE(m_log.starts, 0);
    }

    void alertSoundFailsSilentlyInEveryRound()
    {
        LoopbackHttpServer server([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("2"))};
        });
        // With ownsound=0 the sound comes from the list, and listsound=3 leads to audio/3.mp3.
        m_folder->writeConfig("[aktion]\nshowwindow=1\nplaysound=1\nownsound=0\nlistsound=3\n");
        {
            briefwart::config::IniStore store(m_folder->configPath());
            briefwart::config::appendAccount(store, {"anna", "geheim", server.base() + "/notify"});
        }
        TBriefwart w;
        useLibrary(w, BRIEFWART_NO_DECODER_LIB);
        // Stays in place for the whole test, unlike in the preview test, so a box from a later
        // round would raise the count above the one from start-up.
        ModalBoxWatch watch(errorDisplayAnswers());
        briefwart::ui::runGuarded([&] { w.FormCreate(); });
        QCOMPARE(watch.shown().texts(), QStringList{QStringLiteral("MPEG library not loaded.")});
        w.SetRegistered();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The rounds come from the check timer, still at its initial second.
        QTRY_COMPARE_WITH_TIMEOUT(int(server.requests().size()), 2, 5000);
        QTRY_COMPARE(control<QLabel>(w, "lblNewMails")->text(), QStringLiteral("Sie haben 2 neue E-Mails."));
        // The name proves that the alert was attempted; without it, a silent failure would look
        // the same as no attempt.
        QCOMPARE(w.SoundPlayer()->StreamName(), m_folder->dir() + "audio/3.mp3");
        QCOMPARE(m_log.starts, 0);
        QCOMPARE(watch.shown().count(), 1);
        QVERIFY(control<QWidget>(w, "pnlStart")->isVisible());
    }

private:
    void useLibrary(TBriefwart& w, const QString& library)
    {
        auto player = std::make_unique<MpegPlayer>(recordingTo(m_log));
        // An absolute path is used as it is; anything else is taken from the program folder, so
        // text.so becomes dir() + "text.so".
        player->PathToDLL =
            library.startsWith('/') ? library.toStdString() : m_folder->dir() + library.toStdString();
        // The window takes over the player, so PathToDLL must be set before this; the local
        // pointer is empty afterwards.
        w.SetSoundPlayer(std::move(player));
    }

    // Lasts as long as the test object, because XDG_CONFIG_HOME names it during the whole run.
    TempProgramFolder m_home;
    std::unique_ptr<TempProgramFolder> m_folder;
    OutputLog m_log;
};

BRIEFWART_TEST_MAIN(MpegPlayerMissingDecoderTest)
#include "MpegPlayerMissingDecoderTest.moc"
