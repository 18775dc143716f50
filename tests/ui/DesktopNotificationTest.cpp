// The desktop notification against a stand-in notification server on a private session bus: what the
// server receives, the replacement of the last notification, its default action, and the alert's use of it.
#include "ui/DesktopNotification.h"

#include "Controls.h"
#include "LoopbackHttpServer.h"
#include "PrivateBus.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/Assets.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

using briefwart::config::IniStore;
using briefwart::ui::DesktopNotification;
using briefwart::ui::TBriefwart;
using briefwart::ui::TrayIcon;

namespace {

const std::string standIn = BRIEFWART_DESKTOP_STANDIN;

QIcon greenIcon()
{
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::green);
    return QIcon(pixmap);
}

} // namespace

class DesktopNotificationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>(m_busFolder.dir());
        QVERIFY2(m_bus->started(), m_bus->failure().c_str());
        // The process's session bus is this one from its first use on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_bus->address()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder.dir()));
        briefwart::config::setAppDirForTesting(m_folder.dir());
        QApplication::setWindowIcon(greenIcon());
    }

    void cleanupTestCase() { briefwart::config::setAppDirForTesting({}); }

    void init() { startServer(); }

    void cleanup()
    {
        m_bus->endOwner("org.freedesktop.Notifications", 10000);
        TrayIcon::setSystemTrayAvailableForTesting(std::nullopt);
    }

    void theServerGetsSummaryBodyIconAndDefaultAction()
    {
        DesktopNotification notification;
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 3 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        const QJsonObject sent = notifications().first();
        QCOMPARE(sent["app_name"].toString(), QStringLiteral("Briefwart"));
        QCOMPARE(sent["summary"].toString(), QStringLiteral("Briefwart"));
        QCOMPARE(sent["body"].toString(), QStringLiteral("Sie haben 3 neue E-Mails."));
        QCOMPARE(sent["replaces_id"].toInt(), 0);
        QCOMPARE(sent["actions"].toArray(),
                 (QJsonArray{QStringLiteral("default"), QStringLiteral("Briefwart anzeigen")}));
        // Large enough for a server that shows the image at twice its size.
        QCOMPARE(sent["image"].toArray(), (QJsonArray{128, 128}));
        QCOMPARE(sent["desktop_entry"].toString(), QStringLiteral("briefwart"));
    }

    // Each notification replaces the last one of this object; one closed by the server is not replaced.
    void aNewNotificationReplacesTheLast()
    {
        DesktopNotification notification;
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 1 neue E-Mails."),
                          greenIcon());
        // Asked for before the first one's id is known: it still replaces that one.
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 2 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 2, 10000);
        const int first = notifications()[0]["id"].toInt();
        QCOMPARE(notifications()[1]["replaces_id"].toInt(), first);
        QCOMPARE(notifications()[1]["id"].toInt(), first);
        QCOMPARE(notifications()[1]["body"].toString(), QStringLiteral("Sie haben 2 neue E-Mails."));

        QCOMPARE(
            m_bus->run("timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.Notifications "
                       "/org/freedesktop/Notifications org.freedesktop.Notifications.CloseNotification "
                       "uint32:" +
                       std::to_string(first)),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("closed"), 10000);
        // The close signal has to reach the program before the next notification is asked for.
        QTest::qWait(200);
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 4 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 3, 10000);
        QCOMPARE(notifications()[2]["replaces_id"].toInt(), 0);
        QVERIFY(notifications()[2]["id"].toInt() != first);
    }

    // The program's own icon is drawn large enough for that size, not blown up from a smaller image.
    void theApplicationIconIsSentAtFullSize()
    {
        DesktopNotification notification;
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 3 neue E-Mails."),
                          briefwart::ui::applicationIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        QCOMPARE(notifications().first()["image"].toArray(), (QJsonArray{128, 128}));
    }

    // close() withdraws what is shown, also one whose id the server has not told yet; the next one is new.
    void closeWithdrawsTheNotification()
    {
        DesktopNotification notification;
        notification.close();
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 1 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        const int first = notifications()[0]["id"].toInt();
        notification.close();
        QTRY_COMPARE_WITH_TIMEOUT(events(QStringLiteral("closed")).size(), 1, 10000);
        QCOMPARE(events(QStringLiteral("closed"))[0]["id"].toInt(), first);

        // Withdrawn while on its way: once its id is known. A second notification asked for meanwhile is
        // dropped with it.
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 2 neue E-Mails."),
                          greenIcon());
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 3 neue E-Mails."),
                          greenIcon());
        notification.close();
        QTRY_COMPARE_WITH_TIMEOUT(events(QStringLiteral("closed")).size(), 2, 10000);
        QCOMPARE(notifications().size(), 2);
        QCOMPARE(notifications()[1]["replaces_id"].toInt(), 0);
        QCOMPARE(events(QStringLiteral("closed"))[1]["id"].toInt(), notifications()[1]["id"].toInt());

        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 4 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 3, 10000);
        QCOMPARE(notifications()[2]["replaces_id"].toInt(), 0);
        // Nothing else was withdrawn: the closing call went only where a notification was up.
        QTest::qWait(300);
        QCOMPARE(events(QStringLiteral("closed")).size(), 2);
    }

    void theDefaultActionReportsItsActivationToken()
    {
        DesktopNotification notification;
        QSignalSpy activated(&notification, &DesktopNotification::activated);
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 3 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        QVERIFY(invoke("other"));
        QVERIFY(invoke("default"));
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 10000);
        QCOMPARE(activated.first().first().toString(),
                 QStringLiteral("stand-in-token-%1").arg(notifications()[0]["id"].toInt()));
    }

    void withoutAServerNothingIsSentAndNothingFails()
    {
        QVERIFY(m_bus->endOwner("org.freedesktop.Notifications", 10000));
        DesktopNotification notification;
        QSignalSpy activated(&notification, &DesktopNotification::activated);
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 3 neue E-Mails."),
                          greenIcon());
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 4 neue E-Mails."),
                          greenIcon());
        QTest::qWait(500);
        QVERIFY(activated.isEmpty());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        // The server that comes later gets the next notification, as a new one.
        startServer();
        notification.show(QStringLiteral("Briefwart"), QStringLiteral("Sie haben 5 neue E-Mails."),
                          greenIcon());
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        QCOMPARE(notifications()[0]["replaces_id"].toInt(), 0);
    }

    // The start-up rule keeps a /tray start in the tray: its alert cannot bring the window forward, so
    // the notification says what the round found, and its action shows the window.
    void anAlertThatLeavesTheWindowBehindNotifies()
    {
        const auto window = windowInTheTray("showwindow=1\n");
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        QCOMPARE(notifications()[0]["body"].toString(), QStringLiteral("Sie haben 3 neue E-Mails."));
        QVERIFY(!window->isVisible());
        QVERIFY(control<TrayIcon>(*window, "TrayIcon")->isVisible());

        QVERIFY(invoke("default"));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QVERIFY(!control<TrayIcon>(*window, "TrayIcon")->isVisible());
        QVERIFY(!window->isMinimized());
    }

    // Whatever brings the window back withdraws the notification: it would show an old count.
    void theNotificationIsWithdrawnWhenTheWindowComesBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("a click on the tray icon") << "tray";
        QTest::newRow("the notification's action") << "action";
        QTest::newRow("a later alert that brings the window forward") << "alert";
        QTest::newRow("the user activates the window") << "activation";
    }

    void theNotificationIsWithdrawnWhenTheWindowComesBack()
    {
        QFETCH(QString, way);
        const auto window = windowInTheTray("showwindow=1\n");
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        const int shown = notifications()[0]["id"].toInt();
        QVERIFY(events(QStringLiteral("closed")).isEmpty());

        if (way == "tray") {
            control<TrayIcon>(*window, "TrayIcon")->activate(QSystemTrayIcon::Trigger);
        } else if (way == "action") {
            QVERIFY(invoke("default"));
        } else if (way == "alert") {
            QVERIFY(roundWithNewMails(*window, 5));
        } else {
            window->show();
            window->activateWindow();
        }
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(events(QStringLiteral("closed")).size(), 1, 10000);
        QCOMPARE(events(QStringLiteral("closed"))[0]["id"].toInt(), shown);
        // Longer than the alert waits before it looks whether the window came forward: no new one follows.
        QTest::qWait(2500);
        QCOMPARE(notifications().size(), 1);
    }

    // A later alert that leaves the window behind again replaces the notification with the new count.
    void aLaterAlertThatLeavesTheWindowBehindReplacesTheNotification()
    {
        const auto window = windowInTheTray("showwindow=1\n");
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 10000);
        // A round's alert brings a registered window forward wherever the desktop lets it, as offscreen: the
        // alert that stays behind (a refused raise) keeps the start-up rule here.
        control<QLabel>(*window, "lblNewMails")->setText(QStringLiteral("Sie haben 5 neue E-Mails."));
        IniStore store(m_folder.configPath());
        window->RunAlert(store, true);
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 2, 10000);
        QCOMPARE(notifications()[1]["replaces_id"].toInt(), notifications()[0]["id"].toInt());
        QCOMPARE(notifications()[1]["body"].toString(), QStringLiteral("Sie haben 5 neue E-Mails."));
        QVERIFY(events(QStringLiteral("closed")).isEmpty());
        QVERIFY(!window->isVisible());
    }

    void anAlertThatBringsTheWindowForwardDoesNotNotify_data()
    {
        QTest::addColumn<QString>("aktion");
        QTest::newRow("window brought forward") << "showwindow=1\n";
        QTest::newRow("\"Fenster anzeigen\" off") << "showwindow=0\nplaysound=0\n";
    }

    void anAlertThatBringsTheWindowForwardDoesNotNotify()
    {
        QFETCH(QString, aktion);
        const auto window = windowInTheTray(aktion.toStdString(), 0);
        QVERIFY(window);
        QVERIFY(roundWithNewMails(*window, 3));
        // Longer than the alert waits before it looks whether the window came forward.
        QTest::qWait(3000);
        QVERIFY(notifications().isEmpty());
    }

private:
    // A window started in the tray, as the entry starts it, with the alert's settings; its start-up round,
    // whose result comes once the window is in the tray, finds startUpMails new mails (three unless told).
    std::unique_ptr<TBriefwart> windowInTheTray(const std::string& aktion, int startUpMails = 3)
    {
        TrayIcon::setSystemTrayAvailableForTesting(true);
        m_newMails = startUpMails;
        m_server = std::make_unique<LoopbackHttpServer>([this](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(
                LoopbackHttpServer::statusDocument(std::to_string(m_newMails.load())))};
        });
        m_folder.writeConfig(
            "[aktion]\n" + aktion +
            "[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=p\nacc0_url=" + m_server->base() + "/notify\n");
        auto window = std::make_unique<TBriefwart>();
        m_rounds = std::make_unique<RoundRuns>(*window);
        window->FormCreate();
        // No round of the check timer's may write another summary line.
        control<QTimer>(*window, "tmrCheck")->stop();
        window->SetRegistered();
        window->StartInTray();
        // Every case checks what the alert of a later round does: without the start-up round's report there
        // is nothing to compare it with.
        if (!m_rounds->waitApplied(1)) {
            QTest::qFail("the start-up round did not report", __FILE__, __LINE__);
            return nullptr;
        }
        return window;
    }

    // A round of the check timer whose one account has count new mails.
    bool roundWithNewMails(TBriefwart& window, int count)
    {
        m_newMails = count;
        const int before = m_rounds->applied();
        fire(control<QTimer>(window, "tmrCheck"));
        return m_rounds->waitApplied(before + 1);
    }

    void startServer()
    {
        QFile::remove(logPath());
        QCOMPARE(
            m_bus->run("/usr/bin/python3 " + standIn + " notifications " + logPath().toStdString() + " &"),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("ready"), 20000);
    }

    QString logPath() const { return QString::fromStdString(m_busFolder.dir()) + "notifications.log"; }

    QList<QJsonObject> events(const QString& kind) const
    {
        QList<QJsonObject> found;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event["event"].toString() == kind)
                found.append(event);
        }
        return found;
    }

    QList<QJsonObject> notifications() const { return events(QStringLiteral("notify")); }
    bool logHas(const QString& kind) const { return !events(kind).isEmpty(); }

    bool invoke(const std::string& key) const
    {
        return m_bus->run("timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.Notifications "
                          "/StandIn test.StandIn.Invoke string:" +
                          key) == 0;
    }

    TempProgramFolder m_busFolder;
    TempProgramFolder m_folder;
    std::unique_ptr<PrivateBus> m_bus;
    std::atomic<int> m_newMails{0};
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<RoundRuns> m_rounds;
};

BRIEFWART_TEST_MAIN(DesktopNotificationTest)
#include "DesktopNotificationTest.moc"
