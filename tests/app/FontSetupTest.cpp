// The font configuration loaded ahead: it is loaded on its own thread before any application object
// exists, and the window's fonts resolve to the same faces as without it. Each case runs this program
// again as a child, since a process loads its font configuration once: the child's first argument says
// what it reports, the second whether it loads the configuration ahead ("ahead") or not ("plain").
#include "platform/FontSetup.h"

#include "TestSession.h"
#include "ui/Fonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using briefwart::platform::FontSetupAhead;

namespace {

// How many font caches are mapped into this process: the font configuration maps them as it loads.
int mappedFontCaches()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("fontconfig/") != std::string::npos && line.find(".cache-") != std::string::npos)
            ++count;
    return count;
}

// The face each of the window's fonts resolves to, one line each.
void printFaces()
{
    for (const QFont& font :
         {briefwart::ui::msSansSerif(11), briefwart::ui::verdana(13), briefwart::ui::arialBold(16)}) {
        const QFontInfo info(font);
        std::printf("%s|%s|%d\n", info.family().toUtf8().constData(), info.styleName().toUtf8().constData(),
                    info.pixelSize());
    }
}

int runChild(int argc, char* argv[])
{
    const std::string report = argv[1];
    const bool ahead = std::string(argv[2]) == "ahead";
    if (report == "caches") {
        // Made and gone before anything else in the process asks for fonts.
        if (ahead) {
            const FontSetupAhead setup;
        }
        std::printf("%d\n", mappedFontCaches());
        return 0;
    }
    if (report == "faces") {
        std::unique_ptr<FontSetupAhead> setup;
        if (ahead)
            setup = std::make_unique<FontSetupAhead>();
        QGuiApplication app(argc, argv);
        printFaces();
        return 0;
    }
    return 64;
}

QString g_program;

// What the child says for the report and mode given; fails the test when it does not end well.
QString childSays(const QString& report, const QString& mode)
{
    QProcess child;
    child.start(g_program, {report, mode});
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        qWarning("child %s %s failed: %s", qPrintable(report), qPrintable(mode),
                 child.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

} // namespace

class FontSetupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheConfigurationBeforeAnyApplicationObject()
    {
        const QString plain = childSays(QStringLiteral("caches"), QStringLiteral("plain"));
        const QString ahead = childSays(QStringLiteral("caches"), QStringLiteral("ahead"));
        QVERIFY(!plain.isEmpty() && !ahead.isEmpty());
        QCOMPARE(plain.trimmed().toInt(), 0);
        QVERIFY2(ahead.trimmed().toInt() > 0, qPrintable(ahead));
    }

    void theWindowsFontsResolveAsWithoutIt()
    {
        const QString plain = childSays(QStringLiteral("faces"), QStringLiteral("plain"));
        const QString ahead = childSays(QStringLiteral("faces"), QStringLiteral("ahead"));
        QCOMPARE(plain.count(QLatin1Char('\n')), 3);
        QVERIFY2(!plain.startsWith(QLatin1Char('|')), qPrintable(plain));
        QCOMPARE(ahead, plain);
    }
};

int main(int argc, char* argv[])
{
    const TestSession session;
    if (!session.ready())
        return 1;
    if (argc == 3)
        return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    g_program = QCoreApplication::applicationFilePath();
    FontSetupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FontSetupTest.moc"
