// The desktop notification's action under a Wayland compositor that gives the focus as a desktop does (sway
// on its headless backend, run by tests/e2e/wayland_focus.sh with a stand-in notification server on a
// private session bus): an open window that another window covers comes to the front. Which window has the
// focus is read from the compositor's own tree, the state it draws its focus border from and sends keys by.
#include "Controls.h"
#include "LoopbackHttpServer.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

using briefwart::config::IniStore;
using briefwart::ui::TBriefwart;

namespace {

const QString kOtherTitle = QStringLiteral("Anderes Fenster");

// The title of the window that the compositor's tree marks focused, or what went wrong.
QString focusedIn(const QJsonObject& node)
{
    if (node["focused"].toBool())
        return node["name"].toString();
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node[QLatin1String(children)].toArray())
            if (const QString found = focusedIn(child.toObject()); !found.isEmpty())
                return found;
    return {};
}

QString compositorFocus()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0)
        return QStringLiteral("(swaymsg failed: %1)")
            .arg(QString::fromLocal8Bit(swaymsg.readAllStandardError()));
    return focusedIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

// Counts the hide events of a window: a window mapped anew was hidden first.
class HideCounter : public QObject
{
public:
    using QObject::QObject;
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

} // namespace

class NotificationFocusOnWaylandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
                 qPrintable(QGuiApplication::platformName()));
        QVERIFY(!qEnvironmentVariableIsEmpty("SWAYSOCK"));
        QVERIFY(!m_log.isEmpty());
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder.dir()));
        briefwart::config::setAppDirForTesting(m_folder.dir());
        m_server = std::make_unique<LoopbackHttpServer>([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("3"))};
        });
    }

    void cleanupTestCase() { briefwart::config::setAppDirForTesting({}); }

    // The window is open and has had the focus; another window has taken it since. The alert's own raise
    // cannot bring it forward (no input has given the program a serial to ask with), so it sends the
    // notification.
    void init()
    {
        // The start-up round finds no account; the alert's round comes later.
        m_folder.writeConfig("[interval]\ninterval=10\n[time]\nsynctime=0\n[aktion]\nshowwindow=1\n");
        m_window = std::make_unique<TBriefwart>();
        RoundRuns rounds(*m_window);
        m_window->FormCreate();
        // No round of the check timer's may write another summary line.
        ::control<QTimer>(*m_window, "tmrCheck")->stop();
        QVERIFY(rounds.waitApplied(1));
        m_window->SetRegistered();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(compositorFocus(), QStringLiteral("Briefwart"), 10000);

        m_other = std::make_unique<QWidget>();
        m_other->setWindowTitle(kOtherTitle);
        m_other->resize(300, 200);
        m_other->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_other.get()));
        QTRY_COMPARE_WITH_TIMEOUT(compositorFocus(), kOtherTitle, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isActiveWindow(), 10000);

        const int before = count("notify");
        {
            IniStore store(m_folder.configPath());
            briefwart::config::appendAccount(store, {"anna", "p", m_server->base() + "/notify"});
        }
        fire(::control<QTimer>(*m_window, "tmrCheck"));
        QVERIFY(rounds.waitApplied(2));
        QCOMPARE(::control<QLabel>(*m_window, "lblNewMails")->text(),
                 QStringLiteral("Sie haben 3 neue E-Mails."));
        QTRY_COMPARE_WITH_TIMEOUT(count("notify"), before + 1, 10000);
        QCOMPARE(compositorFocus(), kOtherTitle);
        m_window->installEventFilter(&m_hides);
        m_hides.hides = 0;
    }

    void cleanup()
    {
        m_other.reset();
        m_window.reset();
    }

    // A server without activation tokens: the window is mapped anew, and the compositor focuses it.
    void withoutATokenTheActionBringsTheWindowToTheFront()
    {
        const int closed = count("closed");
        QVERIFY(control("InvokeWithoutToken"));
        QTRY_COMPARE_WITH_TIMEOUT(compositorFocus(), QStringLiteral("Briefwart"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 10000);
        QVERIFY(!m_other->isActiveWindow());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_hides.hides, 1);
        // The window is back: the notification goes.
        QTRY_COMPARE_WITH_TIMEOUT(count("closed"), closed + 1, 10000);
    }

    // A window that has the focus again when the action comes is left as it is.
    void aWindowInFrontIsNotMappedAnew()
    {
        m_other.reset();
        QTRY_COMPARE_WITH_TIMEOUT(compositorFocus(), QStringLiteral("Briefwart"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 10000);
        const int closed = count("closed");
        QVERIFY(control("InvokeWithoutToken"));
        QTRY_COMPARE_WITH_TIMEOUT(count("closed"), closed + 1, 10000);
        QTest::qWait(500);
        QCOMPARE(m_hides.hides, 0);
        QCOMPARE(compositorFocus(), QStringLiteral("Briefwart"));
    }

    // With a token the window stays mapped: the token goes to the compositor with the activation request
    // (the script reads it in the protocol log), and the compositor decides.
    void withATokenTheWindowIsNotMappedAnew()
    {
        const int closed = count("closed");
        QVERIFY(control("Invoke"));
        // The action is handled once the notification is withdrawn.
        QTRY_COMPARE_WITH_TIMEOUT(count("closed"), closed + 1, 10000);
        QTest::qWait(500);
        QCOMPARE(m_hides.hides, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN"));
    }

private:
    // How many events of the kind the stand-in notification server has logged.
    int count(const char* kind) const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int found = 0;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (QJsonDocument::fromJson(line).object()["event"].toString() == QLatin1String(kind))
                ++found;
        return found;
    }

    // Invokes the default action of the stand-in's last notification through its test control.
    static bool control(const char* method)
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--reply-timeout=10000"),
                    QStringLiteral("--dest=org.freedesktop.Notifications"), QStringLiteral("/StandIn"),
                    QStringLiteral("test.StandIn.") + QLatin1String(method),
                    QStringLiteral("string:default")});
        return send.waitForFinished(15000) && send.exitCode() == 0;
    }

    const QString m_log = qEnvironmentVariable("BRIEFWART_NOTIFICATIONS_LOG");
    TempProgramFolder m_folder;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<TBriefwart> m_window;
    std::unique_ptr<QWidget> m_other;
    HideCounter m_hides;
};

BRIEFWART_TEST_MAIN_ON_GIVEN_DISPLAY(NotificationFocusOnWaylandTest)
#include "NotificationFocusOnWaylandTest.moc"
