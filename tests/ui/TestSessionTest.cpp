// The session a test program makes for itself (TestMain.h): private folders, no display, no bus of the
// desktop's, offscreen, whatever the caller's environment holds; and gone when the program ends. The
// caller's side runs this program again as a child in an environment that points at a desktop.
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// The two slots are one check spread over two processes. The first inspects the session of the
// process it runs in and prints where that session is. The second runs this executable again, with
// only the first slot selected, under variables that point at a made-up desktop. It then takes the
// printed path from the child's output to see that the folder went with the child.
class TestSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The child run below selects this slot by its name as a string, so a rename has to change
    // both.
    void madeBeforeTheApplication()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!qEnvironmentVariableIsSet("DISPLAY"));
        QVERIFY(!qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));

        const QString home = qEnvironmentVariable("HOME");
        // HOME lies directly inside the session folder, so its parent is the session, and the
        // runtime folder is its sibling.
        const QString session = QFileInfo(home).dir().path();
        QVERIFY2(QFileInfo(session).fileName().startsWith(QLatin1String("briefwart-session-")),
                 qPrintable(home));
        // Both sides are made canonical because the temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(
            QFileInfo(session).dir().canonicalPath(),
            QDir(QString::fromStdString(std::filesystem::temp_directory_path().string())).canonicalPath());
        for (const auto& [variable, folder] :
             {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
              std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_STATE_HOME", "/.local/state"}}) {
            QCOMPARE(qEnvironmentVariable(variable), home + QLatin1String(folder));
            QVERIFY2(QFileInfo(home + QLatin1String(folder)).isDir(), variable);
        }
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), home + "/.config");

        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QCOMPARE(runtime, session + "/runtime");
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), runtime);
        struct stat info = {};
        QCOMPARE(::stat(runtime.toLocal8Bit().constData(), &info), 0);
        // The mask drops the file type and keeps the permission and special bits: 040700 for a
        // directory becomes 0700.
        QCOMPARE(info.st_mode & 07777, mode_t{0700});
        QCOMPARE(info.st_uid, ::geteuid());

        const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(bus.startsWith("unix:path=" + runtime + "/"), qPrintable(bus));
        // No socket exists at the address, so a connection attempt fails instead of reaching a
        // bus.
        QVERIFY(!QFileInfo::exists(bus.mid(QStringLiteral("unix:path=").size())));
        // For the caller's side: where this session was.
        qInfo("session: %s", qPrintable(session));
    }

    void keepsNothingOfTheCallersDesktopAndGoesAtTheEnd()
    {
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        QVERIFY(QDir(desktop.path()).mkpath("run"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* variable :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(variable, desktop.path());
        env.insert("XDG_RUNTIME_DIR", desktop.path() + "/run");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + desktop.path() + "/run/bus");
        env.insert("DISPLAY", ":99");
        env.insert("WAYLAND_DISPLAY", "wayland-99");
        // If the child kept this value, its own check for "offscreen" would fail.
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess child;
        child.setProcessEnvironment(env);
        // Merged, so that one read finds the session line and any failure text, whichever channel
        // they went to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("madeBeforeTheApplication")});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // The exit code counts only after a normal exit; Qt Test returns 0 when no check failed.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));

        // The capture ends at the first white space, so the session path must contain none.
        const QRegularExpressionMatch session =
            QRegularExpression(QStringLiteral("session: (\\S+)")).match(output);
        QVERIFY2(session.hasMatch(), qPrintable(output));
        QVERIFY(!session.captured(1).startsWith(desktop.path()));
        QVERIFY2(!QFileInfo::exists(session.captured(1)), qPrintable(session.captured(1)));
        // Hidden entries are listed too, since folders such as .config or .cache would otherwise
        // go unnoticed.
        QCOMPARE(QDir(desktop.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("run")});
        QVERIFY(
            QDir(desktop.path() + "/run").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

BRIEFWART_TEST_MAIN(TestSessionTest)
#include "TestSessionTest.moc"
