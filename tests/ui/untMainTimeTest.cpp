// Clock synchronisation on the real main window: its timer, its settings on the time page and the
// error display. Every run sets the clock through a recording setter; the process cannot set it anyway.
#include "Controls.h"
#include "LoopbackTimeServer.h"
#include "ModalBoxes.h"
#include "NoClockRights.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/ConfigPlace.h"
#include "platform/Clock.h"
#include "timesync/ClockSync.h"
#include "ui/ErrorDisplay.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <netdb.h>
#include <vector>

// The system resolver would ask a name server off this machine. This program's own getaddrinfo takes the
// place of the C library's: it knows no name and counts the calls.
namespace {
int g_resolverCalls = 0;
}

extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**)
{
    ++g_resolverCalls;
    return EAI_NONAME;
}

using briefwart::platform::LocalTime;
using briefwart::ui::TBriefwart;
using Then = LoopbackTimeServer::Then;

namespace {

const std::string k2020{"\xE1\xB6\x5F\x80", 4}; // 2020-01-01 00:00:00 UTC

// Sets TZ for one test and puts the previous zone back afterwards.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

std::string timeSection(const std::string& server, const std::string& port)
{
    return "[time]\nsynctime=1\nserver=" + server + "\nport=" + port + "\n";
}

} // namespace

class untMainTimeTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_dir;
    std::unique_ptr<TBriefwart> m_window;
    std::unique_ptr<SyncRuns> m_syncs;
    std::vector<LocalTime> m_calls;
    TempProgramFolder m_home;

    // Runs the clock timer's handler the way the timer does, through the guard that shows errors, and
    // waits until the synchronisation it started has reported to the window.
    // Clicks "Übernehmen" on the time page and waits, answering the boxes, until the file operation is
    // done and the button is enabled again.
    ShownBoxes applyTimePage()
    {
        return whileModal([&] {
            control<QPushButton>(*m_window, "Button1")->click();
            QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(*m_window, "Button1")->isEnabled(), 10000);
        });
    }

    ShownBoxes runSync()
    {
        return whileModal([this] {
            fire(control<QTimer>(*m_window, "tmrSyncTime"));
            QVERIFY(m_syncs->waitIdle(10000));
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(dropClockRights(), "the test must not be able to set the clock");
        QApplication::setApplicationDisplayName(QStringLiteral("Briefwart"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
        qputenv("HOME", QByteArray::fromStdString(m_home.dir()));
    }

    void init()
    {
        m_dir = std::make_unique<TempProgramFolder>();
        briefwart::config::setAppDirForTesting(m_dir->dir());
        m_window = std::make_unique<TBriefwart>();
        m_syncs = std::make_unique<SyncRuns>(*m_window);
        m_calls.clear();
        m_window->ClockSyncService()->setClockSetter([this](const LocalTime& t) { m_calls.push_back(t); });
    }

    void cleanup()
    {
        m_syncs.reset();
        m_window.reset();
        briefwart::config::setAppDirForTesting({});
        m_dir.reset();
    }

    void timerFiringSetsTheClockToLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("UTC") << QByteArray("UTC");
    }

    void timerFiringSetsTheClockToLocalTime()
    {
        QFETCH(QByteArray, zone);
        ZoneScope scope(zone);
        const long offset = briefwart::platform::utcOffsetNow();
        LoopbackTimeServer server({{0, k2020}});
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(server.port())));

        // Let the real timer fire once, through its own connection.
        control<QTimer>(*m_window, "tmrSyncTime")->setSingleShot(true);
        control<QTimer>(*m_window, "tmrSyncTime")->start(1);
        ShownBoxes boxes = whileModal([&] { QTRY_COMPARE(m_calls.size(), std::size_t{1}); });
        QVERIFY(boxes.empty());

        const LocalTime& t = m_calls[0];
        QCOMPARE(t.year, 2020);
        QCOMPARE(t.month, 1);
        QCOMPARE(t.day, 1);
        QCOMPARE(t.hour, static_cast<int>(offset / 3600));
        QCOMPARE(t.minute, 0);
        QCOMPARE(t.second, 0);
        QCOMPARE(t.utcOffsetSeconds, offset);
        if (zone == "Europe/Berlin")
            QVERIFY(t.hour == 1 || t.hour == 2);
        QCOMPARE(server.connections(), 1);
    }

    void zeroAndShortAnswersShowNothingAndSetNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("four zero bytes") << QByteArray(4, '\0');
        QTest::newRow("three bytes then close") << QByteArray("\xE1\xB6\x5F", 3);
    }

    void zeroAndShortAnswersShowNothingAndSetNothing()
    {
        QFETCH(QByteArray, answer);
        LoopbackTimeServer server({{0, answer.toStdString()}});
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(server.port())));
        const ShownBoxes boxes = runSync();
        QCOMPARE(boxes.all.size(), std::size_t{0});
        QVERIFY(m_calls.empty());
        QCOMPARE(server.connections(), 1);
    }

    void twoPiecesAreOneAnswer()
    {
        LoopbackTimeServer server({{0, "\xE1\xB6"}, {300, "\x5F\x80"}});
        m_dir->writeConfig(timeSection("LOCALHOST", std::to_string(server.port())));
        ZoneScope scope("UTC");
        g_resolverCalls = 0;
        QVERIFY(runSync().empty());
        QCOMPARE(g_resolverCalls, 0);
        QCOMPARE(m_calls.size(), std::size_t{1});
        QCOMPARE(m_calls[0].year, 2020);
        QCOMPARE(m_calls[0].hour, 0);
    }

    void failuresReachTheErrorBoxAndTheTimerGoesOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("silent server") << "silent"
                                       << "Read Timeout.";
        QTest::newRow("closed before any data") << "closed"
                                                << "Connection Closed Gracefully.";
        QTest::newRow("nothing listening") << "refused"
                                           << "Socket Error # 10061\r\nConnection refused.";
    }

    void failuresReachTheErrorBoxAndTheTimerGoesOn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        std::unique_ptr<LoopbackTimeServer> server;
        std::uint16_t port = 0;
        if (kind == QLatin1String("refused")) {
            port = closedLoopbackPort();
        } else {
            // The silent server waits for the client to give up, after its full 2500 ms.
            server = std::make_unique<LoopbackTimeServer>(
                std::vector<LoopbackTimeServer::Step>{},
                kind == QLatin1String("silent") ? Then::WaitForClient : Then::Close);
            port = server->port();
        }
        const std::string config = timeSection("127.0.0.1", std::to_string(port));
        m_dir->writeConfig(config);

        const ShownBoxes boxes = runSync();
        QCOMPARE(boxes.all.size(), std::size_t{1});
        QCOMPARE(boxes.all[0].title, QStringLiteral("Briefwart"));
        QCOMPARE(boxes.all[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.all[0].text, expected);
        QVERIFY(m_calls.empty());
        QCOMPARE(m_dir->readConfig(), config);
        QVERIFY(control<QTimer>(*m_window, "tmrSyncTime")->isActive());
        QCOMPARE(control<QTimer>(*m_window, "tmrSyncTime")->interval(), 300000);
        if (kind == QLatin1String("silent"))
            QVERIFY(server->waitForClientClose(1));
    }

    // A time server that fails every run: the runs that fail while the first error box is open put no
    // second box on top of it; once it is closed, the next failure shows a box again.
    void failuresWhileTheErrorBoxIsOpenShowNoSecondBox()
    {
        LoopbackTimeServer server({}, Then::Close);
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(server.port())));
        QTimer* timer = control<QTimer>(*m_window, "tmrSyncTime");
        bool firstOpen = false;
        int stacked = 0;
        int failedWhileOpen = 0;
        ModalAnswers answers = errorDisplayAnswers();
        answers.limitMs = 60000;
        answers.box = [&](QMessageBox* box) {
            if (firstOpen) {
                ++stacked;
                clickOk(box);
                return;
            }
            if (failedWhileOpen > 0) {
                // The box after the first one was closed.
                timer->stop();
                clickOk(box);
                return;
            }
            firstOpen = true;
            const int opened = server.connections();
            auto* wait = new QTimer(box);
            QObject::connect(wait, &QTimer::timeout, box, [&, box, opened] {
                // A run starts only once the one before has reported, so the fourth run after the box
                // opened means three have failed meanwhile.
                if (server.connections() < opened + 4)
                    return;
                failedWhileOpen = server.connections() - opened - 1;
                firstOpen = false;
                clickOk(box);
            });
            wait->start(10);
        };
        const ShownBoxes boxes = whileModal(
            [&] {
                timer->start(20);
                QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 30000);
                QVERIFY(m_syncs->waitIdle(10000));
            },
            answers);
        QVERIFY(!boxes.timedOut);
        QCOMPARE(stacked, 0);
        QVERIFY(failedWhileOpen >= 3);
        QVERIFY(boxes.count() >= 2);
        for (const ShownBox& box : boxes.all)
            QCOMPARE(box.text, QStringLiteral("Connection Closed Gracefully."));
        QVERIFY(m_calls.empty());
    }

    void unresolvableNameShowsOnlyTheFirstLine()
    {
        g_resolverCalls = 0;
        m_dir->writeConfig(timeSection("no-such-time-server.invalid", "37"));
        const ShownBoxes boxes = runSync();
        QCOMPARE(boxes.all.size(), std::size_t{1});
        QCOMPARE(boxes.all[0].icon, QMessageBox::Critical);
        // The resolver's code in the Windows numbering, and no description after the line break.
        QCOMPARE(boxes.all[0].text, QStringLiteral("Socket Error # 11001\r\n"));
        QCOMPARE(g_resolverCalls, 1);
        QVERIFY(m_calls.empty());
    }

    void serverAndPortAppliedOnTheTimePageAreUsedByTheNextRun()
    {
        LoopbackTimeServer first({{0, k2020}});
        LoopbackTimeServer second({{0, k2020}});
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(first.port())));
        QVERIFY(runSync().empty());
        QCOMPARE(first.connections(), 1);

        control<QLineEdit>(*m_window, "edNTPServer")->setText(QStringLiteral("LocalHost"));
        control<QLineEdit>(*m_window, "edNTPPort")->setText(QString::number(second.port()));
        if (!control<QCheckBox>(*m_window, "CheckBox1")->isChecked())
            control<QCheckBox>(*m_window, "CheckBox1")->click();
        const ShownBoxes applied = applyTimePage();
        QCOMPARE(applied.all.size(), std::size_t{1});
        QCOMPARE(applied.all[0].title, QStringLiteral("Übernehmen"));

        QVERIFY(runSync().empty());
        QCOMPARE(first.connections(), 1);
        QCOMPARE(second.connections(), 1);
        QCOMPARE(m_calls.size(), std::size_t{2});
    }

    void switchingOffStopsTheTimerAndOnStartsANewPeriod()
    {
        QTimer* timer = control<QTimer>(*m_window, "tmrSyncTime");
        QVERIFY(timer->isActive());
        // Qt turns a coarse timer of five minutes into one that counts whole seconds, which hides the
        // countdown below; a precise one shows it to the millisecond from its next start on. Switching
        // does not depend on the type.
        timer->setTimerType(Qt::PreciseTimer);
        if (control<QCheckBox>(*m_window, "CheckBox1")->isChecked())
            control<QCheckBox>(*m_window, "CheckBox1")->click();
        applyTimePage();
        QVERIFY(!timer->isActive());

        control<QCheckBox>(*m_window, "CheckBox1")->click();
        QVERIFY(control<QCheckBox>(*m_window, "CheckBox1")->isChecked());
        applyTimePage();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 300000);
        QVERIFY(timer->remainingTime() > 299000);

        // Applying "on" while on leaves the countdown where it is.
        QTest::qWait(400);
        const int before = timer->remainingTime();
        applyTimePage();
        QVERIFY(timer->isActive());
        QVERIFY2(timer->remainingTime() <= before, qPrintable(QString::number(timer->remainingTime())));
        QVERIFY(timer->remainingTime() < 299700);
    }
    // A timer event while a synchronisation waits on a silent server starts no second one; the window's
    // thread goes on handling events meanwhile.
    void timerEventDuringASynchronisationStartsNothing()
    {
        LoopbackTimeServer silent({}, Then::WaitForClient);
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(silent.port())));
        const ShownBoxes boxes = whileModal([this, &silent] {
            fire(control<QTimer>(*m_window, "tmrSyncTime"));
            QTRY_COMPARE(silent.connections(), 1);
            control<QTimer>(*m_window, "tmrSyncTime")->start(10);
            QTest::qWait(200);
            fire(control<QTimer>(*m_window, "tmrSyncTime"));
            QVERIFY(m_syncs->running());
            control<QTimer>(*m_window, "tmrSyncTime")->stop();
            QVERIFY(m_syncs->waitIdle(10000));
        });
        QCOMPARE(silent.connections(), 1);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Read Timeout.")});
        QVERIFY(m_calls.empty());
    }

    // Closing the window while a synchronisation waits on a silent server ends at once, whatever the
    // time-out: the exchange is woken and its thread waited for, and its failure reaches no box.
    void closingWhileASynchronisationWaitsEndsAtOnce()
    {
        LoopbackTimeServer silent({}, Then::WaitForClient);
        m_dir->writeConfig(timeSection("127.0.0.1", std::to_string(silent.port())));
        // Twice the bound below: only waking the exchange ends the wait within it, and a loaded machine has
        // the rest of the bound for the window's own end.
        m_window->ClockSyncService()->setTimeoutMs(60000);
        const ShownBoxes boxes = whileModal([this, &silent] {
            fire(control<QTimer>(*m_window, "tmrSyncTime"));
            QTRY_COMPARE(silent.connections(), 1);
            QElapsedTimer clock;
            clock.start();
            m_window.reset();
            QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
            // The abandoned exchange's outcome reaches no window: nothing runs after it.
            QTest::qWait(50);
        });
        QCOMPARE(boxes.texts(), QStringList{});
        QVERIFY(m_calls.empty());
        QVERIFY(silent.waitForClientClose(1));
    }
};

BRIEFWART_TEST_MAIN(untMainTimeTest)
#include "untMainTimeTest.moc"
