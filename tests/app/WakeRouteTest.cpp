// The network coming back where no network manager runs: the wake watcher follows the kernel's routing
// table. The test runs in a network namespace of its own (inside a user namespace of its own), where it
// may add and remove routes without touching the machine's; the routes are changed with `ip`.
#include "TempProgramFolder.h"
#include "TestSession.h"
#include "platform/WakeWatcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>

using briefwart::platform::WakeWatcher;

namespace {

// Why the namespaces could not be made; empty when they were.
std::string g_isolationFailure;

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// Moves the process into a user namespace where it is root and a network namespace with only a loopback
// device. Must run before any thread starts.
void isolate()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        g_isolationFailure = "no user and network namespace of our own";
        return;
    }
    // Root inside the namespace, so that `ip` keeps the right to change routes when it is started.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        g_isolationFailure = "the namespace's user could not be mapped";
}

} // namespace

class WakeRouteTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    QString m_ip;

    // Runs `ip` with the arguments in the test's own network namespace.
    void ip(const QStringList& arguments)
    {
        QProcess process;
        process.start(m_ip, arguments);
        QVERIFY2(process.waitForFinished(5000), qPrintable(arguments.join(u' ')));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(arguments.join(u' ') + QStringLiteral(": ") +
                            QString::fromLocal8Bit(process.readAllStandardError())));
    }

    void addDefault()
    {
        ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("dev"),
            QStringLiteral("lo")});
    }
    void deleteDefault() { ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!g_isolationFailure.empty())
            QSKIP(g_isolationFailure.c_str());
        m_ip = QStandardPaths::findExecutable(
            QStringLiteral("ip"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        if (m_ip.isEmpty())
            QSKIP("ip (iproute2) is not installed");
        m_folder = std::make_unique<TempProgramFolder>();
        // No system bus, so no network manager: the routing table is the only source.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS",
                QByteArray::fromStdString("unix:path=" + m_folder->dir() + "no-bus"));
        ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    }

    void cleanup()
    {
        // Every row starts from a table without routes of the test's own.
        QProcess::execute(m_ip, {QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"),
                                 QStringLiteral("main")});
        QProcess::execute(m_ip, {QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("flush"),
                                 QStringLiteral("table"), QStringLiteral("main")});
    }

    // Each step is an `ip` command line; the end marker, a default route going and coming back, follows.
    void defaultRouteBackCounts_data()
    {
        QTest::addColumn<bool>("routeAtStart");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("wakes");
        QTest::newRow("stays online") << true << QStringList{} << 0;
        QTest::newRow("offline at start, default route comes")
            << false << QStringList{QStringLiteral("route add default dev lo")} << 1;
        QTest::newRow("drops and comes back")
            << true
            << QStringList{QStringLiteral("route del default"), QStringLiteral("route add default dev lo")}
            << 1;
        QTest::newRow("drops and stays off") << true << QStringList{QStringLiteral("route del default")} << 0;
        QTest::newRow("comes back twice")
            << true
            << QStringList{QStringLiteral("route del default"), QStringLiteral("route add default dev lo"),
                           QStringLiteral("route del default"), QStringLiteral("route add default dev lo")}
            << 2;
        QTest::newRow("a route to one network only")
            << false << QStringList{QStringLiteral("route add 10.9.0.0/16 dev lo")} << 0;
        QTest::newRow("a second default route while online")
            << true << QStringList{QStringLiteral("route add default dev lo metric 50")} << 0;
        QTest::newRow("one of two default routes goes")
            << true
            << QStringList{QStringLiteral("route add default dev lo metric 50"),
                           QStringLiteral("route del default metric 50")}
            << 0;
        QTest::newRow("IPv6 default route comes")
            << false << QStringList{QStringLiteral("-6 route add default dev lo")} << 1;
        QTest::newRow("default route replaced")
            << true << QStringList{QStringLiteral("route replace default dev lo")} << 0;
    }

    void defaultRouteBackCounts()
    {
        QFETCH(bool, routeAtStart);
        QFETCH(QStringList, steps);
        QFETCH(int, wakes);
        if (routeAtStart)
            addDefault();
        WakeWatcher watcher;
        QSignalSpy ready(&watcher, &WakeWatcher::ready);
        QSignalSpy resumed(&watcher, &WakeWatcher::resumed);
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.first().at(0).toBool(), false);
        QCOMPARE(ready.first().at(1).toBool(), true);

        for (const QString& step : steps)
            ip(step.split(u' '));
        // Going off and back on marks the end: everything before it has been delivered once it has.
        ip({QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"),
            QStringLiteral("main")});
        ip({QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"),
            QStringLiteral("main")});
        addDefault();
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), wakes + 1, 5000);
        QTest::qWait(100);
        QCOMPARE(resumed.count(), wakes + 1);
    }
};

int main(int argc, char* argv[])
{
    const TestSession session;
    if (!session.ready())
        return 1;
    isolate();
    QCoreApplication app(argc, argv);
    WakeRouteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WakeRouteTest.moc"
