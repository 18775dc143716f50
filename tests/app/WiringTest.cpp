// Waking from sleep: a stand-in login manager on a private bus that serves as the system bus sends
// PrepareForSleep; the watcher reports a wake, and the main window answers with a check round at once.
#include "app/Wiring.h"

#include "../ui/Controls.h"
#include "../ui/WindowRuns.h"
#include "LoopbackHttpServer.h"
#include "PrivateBus.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "check/CheckRound.h"
#include "config/ConfigPlace.h"
#include "platform/WakeWatcher.h"
#include "ui/untMain.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <memory>

using briefwart::platform::WakeWatcher;
using briefwart::ui::TBriefwart;
using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Network states as the network manager numbers them.
enum NetworkState : uint { Disconnected = 20, ConnectedLocal = 50, ConnectedSite = 60, ConnectedGlobal = 70 };

} // namespace

// A stand-in network manager: its state property, read by the wake watcher, and the change signal the
// watcher listens to.
class NetworkManagerStandIn : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)

public:
    explicit NetworkManagerStandIn(QObject* object)
        : QDBusAbstractAdaptor(object)
    {
    }

    uint state() const { return m_state; }
    // Full connectivity whenever the state is online, none otherwise.
    uint connectivity() const { return m_state == ConnectedGlobal ? 4 : 1; }

    // Changes the state and tells the bus, then waits until the bus has routed the news.
    void setState(QDBusConnection connection, uint state)
    {
        m_state = state;
        QDBusMessage changed =
            QDBusMessage::createSignal(kNetworkPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        changed << kNetwork
                << QVariantMap{{QStringLiteral("State"), m_state},
                               {QStringLiteral("Connectivity"), connectivity()}}
                << QStringList();
        QVERIFY(connection.send(changed));
        QVERIFY(connection.interface()->isServiceRegistered(kNetwork).isValid());
    }

private:
    uint m_state = ConnectedGlobal;
};

class WiringTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_busFolder;
    std::unique_ptr<PrivateBus> m_bus;
    QObject m_networkObject;
    NetworkManagerStandIn* m_network = nullptr;

    QDBusConnection loginManager() const { return QDBusConnection(QStringLiteral("login-manager")); }
    QDBusConnection impostor() const { return QDBusConnection(QStringLiteral("impostor")); }

    // Sends PrepareForSleep from the connection and waits until the bus has routed it: a call on the same
    // connection is answered only after the bus has handled everything sent before it.
    static void prepareForSleep(QDBusConnection connection, bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        QVERIFY(connection.send(signal));
        QVERIFY(connection.interface()->isServiceRegistered(kLogin).isValid());
    }

    // Waits for the watcher to watch the login manager; the call afterwards on the process's system bus
    // connection (the one the watcher uses) makes sure its match rule is in place.
    static void awaitWatching(QSignalSpy& ready)
    {
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.first().at(0).toBool(), true);
        QVERIFY(QDBusConnection::systemBus().interface()->isServiceRegistered(kLogin).value());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_busFolder = std::make_unique<TempProgramFolder>();
        m_bus = std::make_unique<PrivateBus>(m_busFolder->dir());
        if (!m_bus->started())
            QSKIP(qPrintable(QStringLiteral("no private bus: ") + QString::fromStdString(m_bus->failure())));
        // Read once by Qt, when the process first reaches for the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(m_bus->address()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_busFolder->dir() + "home"));
        const QString address = QString::fromStdString(m_bus->address());
        QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("login-manager")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("impostor")).isConnected());
        QVERIFY(loginManager().registerService(kLogin));
        // The network manager has to be there before the first watcher looks for it.
        m_network = new NetworkManagerStandIn(&m_networkObject);
        QVERIFY(loginManager().registerObject(kNetworkPath, &m_networkObject));
        QVERIFY(loginManager().registerService(kNetwork));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("login-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        m_bus.reset();
        m_busFolder.reset();
    }

    void onlyTheLoginManagersWakeCounts_data()
    {
        QTest::addColumn<bool>("fromLoginManager");
        QTest::addColumn<bool>("sleeping");
        QTest::addColumn<int>("wakes");
        QTest::newRow("woke") << true << false << 1;
        QTest::newRow("going to sleep") << true << true << 0;
        QTest::newRow("woke, from another sender") << false << false << 0;
    }

    void onlyTheLoginManagersWakeCounts()
    {
        QFETCH(bool, fromLoginManager);
        QFETCH(bool, sleeping);
        QFETCH(int, wakes);
        WakeWatcher watcher;
        QSignalSpy ready(&watcher, &WakeWatcher::ready);
        QSignalSpy resumed(&watcher, &WakeWatcher::resumed);
        awaitWatching(ready);

        prepareForSleep(fromLoginManager ? loginManager() : impostor(), sleeping);
        // A wake from the login manager afterwards marks the end: everything before it has been delivered
        // once it has.
        prepareForSleep(loginManager(), false);
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), wakes + 1, 5000);
        QTest::qWait(100);
        QCOMPARE(resumed.count(), wakes + 1);
    }

    void networkBackOnlineCounts_data()
    {
        QTest::addColumn<QList<uint>>("states");
        QTest::addColumn<int>("wakes");
        QTest::newRow("stays online") << QList<uint>{} << 0;
        QTest::newRow("drops and comes back") << QList<uint>{Disconnected, ConnectedGlobal} << 1;
        QTest::newRow("local, then site, then online")
            << QList<uint>{Disconnected, ConnectedLocal, ConnectedSite, ConnectedGlobal} << 1;
        QTest::newRow("drops and stays off") << QList<uint>{Disconnected} << 0;
        QTest::newRow("comes back twice")
            << QList<uint>{Disconnected, ConnectedGlobal, ConnectedSite, ConnectedGlobal} << 2;
    }

    void networkBackOnlineCounts()
    {
        QFETCH(QList<uint>, states);
        QFETCH(int, wakes);
        m_network->setState(loginManager(), ConnectedGlobal);
        WakeWatcher watcher;
        QSignalSpy ready(&watcher, &WakeWatcher::ready);
        QSignalSpy resumed(&watcher, &WakeWatcher::resumed);
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.first().at(1).toBool(), true);

        for (const uint state : states)
            m_network->setState(loginManager(), state);
        // Going off and back on marks the end: everything before it has been delivered once it has.
        m_network->setState(loginManager(), Disconnected);
        m_network->setState(loginManager(), ConnectedGlobal);
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), wakes + 1, 5000);
        QTest::qWait(100);
        QCOMPARE(resumed.count(), wakes + 1);
    }

    void wakeStartsARoundOnAFreshConnection_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<std::size_t>("requestsAfterWake");
        QTest::newRow("interval 60") << 60 << std::size_t(2);
        // Interval 0 stops the check timer: no rounds but the start-up one, also after a wake.
        QTest::newRow("interval 0") << 0 << std::size_t(1);
    }

    void wakeStartsARoundOnAFreshConnection()
    {
        QFETCH(int, interval);
        QFETCH(std::size_t, requestsAfterWake);
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        LoopbackHttpServer server([](const std::string&) {
            return Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("2"))};
        });
        dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=pa\nacc0_url=" + server.base() +
                        "/notify.php\n[interval]\ninterval=" + std::to_string(interval) + "\n");
        {
            TBriefwart window;
            window.CheckRoundService()->setTimeouts(2000, 2000);
            RoundRuns rounds(window);
            // The start-up reads the interval and runs the first round.
            window.FormCreate();
            QCOMPARE(control<QTimer>(window, "tmrCheck")->isActive(), interval != 0);
            QVERIFY(rounds.waitIdle());
            QCOMPARE(server.requests().size(), std::size_t(1));

            WakeWatcher* watcher = briefwart::app::watchWake(window);
            QVERIFY(watcher != nullptr);
            QCOMPARE(briefwart::app::watchWake(window), watcher);
            QSignalSpy ready(watcher, &WakeWatcher::ready);
            QSignalSpy resumed(watcher, &WakeWatcher::resumed);
            awaitWatching(ready);
            prepareForSleep(loginManager(), false);
            QVERIFY(resumed.wait(5000));
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), requestsAfterWake, 5000);
            QTest::qWait(100);
            QCOMPARE(server.requests().size(), requestsAfterWake);
            if (requestsAfterWake == 2) {
                // The connection kept from the first round is not reused after the wake.
                QCOMPARE(server.connectionOfRequests(), (std::vector<int>{1, 2}));
            }
        }
        briefwart::config::setAppDirForTesting({});
    }

    // The peer of the kept connection vanished while the machine slept: the round under way waits for an
    // answer that never comes. The wake ends it and starts one on a fresh connection at once, long before
    // the read time-out would have ended the wait.
    void wakeEndsARoundHangingOnTheKeptConnection()
    {
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        std::atomic<int> n{0};
        LoopbackHttpServer server([&n](const std::string&) {
            return ++n == 2 ? Reply{"", Reply::After::Silent}
                            : Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("0"))};
        });
        dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=pa\nacc0_url=" + server.base() +
                        "/notify.php\n[interval]\ninterval=60\n");
        {
            TBriefwart window;
            constexpr int readTimeoutMs = 30000;
            window.CheckRoundService()->setTimeouts(2000, readTimeoutMs);
            RoundRuns rounds(window);
            window.FormCreate();
            QVERIFY(rounds.waitIdle());
            fire(control<QTimer>(window, "tmrCheck"));
            QTRY_COMPARE(server.requests().size(), std::size_t(2));
            QVERIFY(rounds.running());

            WakeWatcher* watcher = briefwart::app::watchWake(window);
            QSignalSpy ready(watcher, &WakeWatcher::ready);
            QSignalSpy resumed(watcher, &WakeWatcher::resumed);
            awaitWatching(ready);
            prepareForSleep(loginManager(), false);
            QVERIFY(resumed.wait(5000));
            // Bounds the wait, well short of the read time-out: only the wake can bring the request
            // this early.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t(3), readTimeoutMs * 2 / 3);
            QCOMPARE(server.connectionOfRequests(), (std::vector<int>{1, 1, 2}));
            QVERIFY(rounds.waitIdle());
            QCOMPARE(control<QTreeWidget>(window, "lstNewMails")->topLevelItemCount(), 1);
            QCOMPARE(control<QLabel>(window, "lblNewMails")->text(),
                     QStringLiteral("Sie haben 0 neue E-Mails."));
        }
        briefwart::config::setAppDirForTesting({});
    }
};

BRIEFWART_TEST_MAIN(WiringTest)
#include "WiringTest.moc"
