#include "RecordedStart.h"
#include "TempProgramFolder.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

namespace {

using recorded_start::callFiles;
using recorded_start::readCall;

// The folder of the built programs, a macro the build has to define. initTestCase() checks that
// both programs are in it before a test copies one.
const QString kProgramDir = QStringLiteral(BRIEFWART_PROGRAM_DIR);

} // namespace

class LinkwartTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // Starts from the system environment and overrides what leads to the user's own files, so a
    // started program looks for its settings under m_home. The offscreen platform lets a Qt
    // program run without a display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Runs the program and returns its exit code, or -1 when it did not end within the time limit.
    int run(const QString& program, const QStringList& args, int limitMs, qint64* elapsedMs = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        QElapsedTimer clock;
        // Started before the process, so the measured time includes the start itself.
        clock.start();
        p.start(program, args);
        // Also false when the program could not be started, so that case gives -1 as well.
        // *elapsedMs stays untouched then.
        if (!p.waitForFinished(limitMs)) {
            p.kill();
            // Waits for the killed process to be gone, so that p is not destroyed while it still
            // runs.
            p.waitForFinished();
            return -1;
        }
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        // After a crash the exit code means nothing; -2 keeps that case apart from both a normal
        // end and the time limit.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    QString linkwartIn(const TempProgramFolder& folder, bool withStandIn)
    {
        const QString dir = QString::fromStdString(folder.dir());
        QFile::copy(kProgramDir + "/Linkwart", dir + "Linkwart");
        if (withStandIn)
            recorded_start::install(folder);
        return dir + "Linkwart";
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir(m_home.path()).mkdir("runtime"));
        // The XDG rules want the runtime directory open to its owner alone, and Qt warns about one
        // that is not.
        QVERIFY(QFile::setPermissions(m_home.path() + "/runtime",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::exists(kProgramDir + "/Linkwart"));
        QVERIFY(QFile::exists(kProgramDir + "/Briefwart"));
    }

    void startsBriefwartWithThePayload_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("trailing slash") << "vavurevadedoda://dXNlcglwCWE=/" << QByteArray("dXNlcglwCWE=");
        QTest::newRow("no trailing slash") << "vavurevadedoda://dXNlcglwCWE=" << QByteArray("dXNlcglwCWE=");
        QTest::newRow("capital scheme stays")
            << "VAVUREVADEDODA://QUJD/" << QByteArray("VAVUREVADEDODA:QUJD");
        QTest::newRow("one capital letter") << "Vavurevadedoda://QUJD" << QByteArray("Vavurevadedoda:QUJD");
        // An empty payload is still passed on: the test expects two arguments, the second one
        // empty.
        QTest::newRow("nothing after the prefix") << "vavurevadedoda:///" << QByteArray();
        QTest::newRow("double quote") << "vavurevadedoda://ab\"cd/" << QByteArray("ab\"cd");
        QTest::newRow("quotes and blanks") << "vavurevadedoda://a \"b c\" d" << QByteArray("a \"b c\" d");
        QTest::newRow("blank") << "vavurevadedoda://QUJD REVG/" << QByteArray("QUJD REVG");
        // Slashes are dropped wherever they stand, not just at the end: "ab/cd+/ef==/" gives
        // "abcd+ef==".
        QTest::newRow("slashes in the Base64") << "vavurevadedoda://ab/cd+/ef==/" << QByteArray("abcd+ef==");
        QTest::newRow("every prefix goes")
            << "vavurevadedoda://QUJDvavurevadedoda://REVG" << QByteArray("QUJDREVG");
        // These have to arrive unchanged as one argument, which they would not if a shell came
        // between the two programs.
        QTest::newRow("shell characters")
            << "vavurevadedoda://$(touch x);`id`|&" << QByteArray("$(touch x);`id`|&");
        QTest::newRow("no prefix at all") << "QUJD" << QByteArray("QUJD");
    }

    void startsBriefwartWithThePayload()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, payload);
        TempProgramFolder folder;
        const QString dir = QString::fromStdString(folder.dir());
        const QString linkwart = linkwartIn(folder, true);
        QCOMPARE(run(linkwart, {link}, 10000), 0);
        // Linkwart has ended while the started program still runs: it did not wait.
        QTRY_COMPARE_WITH_TIMEOUT(callFiles(dir).size(), 1, 10000);
        const QList<QByteArray> args = readCall(dir + callFiles(dir).first());
        recorded_start::release(folder);
        QCOMPARE(args, (QList<QByteArray>{"addaccount", payload}));
        QVERIFY(!QFile::exists(dir + "x"));
    }

    void startsTheBriefwartBesideItsRealFile()
    {
        // Reached through a link in another folder, Linkwart still starts the Briefwart of its own folder.
        TempProgramFolder real;
        TempProgramFolder elsewhere;
        const QString realDir = QString::fromStdString(real.dir());
        const QString otherDir = QString::fromStdString(elsewhere.dir());
        const QString linkwart = linkwartIn(real, true);
        recorded_start::install(elsewhere);
        QVERIFY(QFile::link(linkwart, otherDir + "Linkwart"));
        QCOMPARE(run(otherDir + "Linkwart", {"vavurevadedoda://QUJD/"}, 10000), 0);
        QTRY_COMPARE_WITH_TIMEOUT(callFiles(realDir).size(), 1, 10000);
        recorded_start::release(real);
        recorded_start::release(elsewhere);
        QCOMPARE(readCall(realDir + callFiles(realDir).first()), (QList<QByteArray>{"addaccount", "QUJD"}));
        QVERIFY(callFiles(otherDir).isEmpty());
    }

    void wrongArgumentCountStartsNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("two") << QStringList{"vavurevadedoda://QUJD/", "second"};
        QTest::newRow("link broken at a blank") << QStringList{"vavurevadedoda://QUJD", "REVG/"};
        // One argument is the right count, but an empty one is turned away like a wrong count.
        QTest::newRow("one empty") << QStringList{""};
    }

    void wrongArgumentCountStartsNothing()
    {
        QFETCH(QStringList, args);
        TempProgramFolder folder;
        const QString dir = QString::fromStdString(folder.dir());
        const QString linkwart = linkwartIn(folder, true);
        QCOMPARE(run(linkwart, args, 10000), 0);
        // A later, valid link is seen as the only start: the rejected one started nothing.
        QCOMPARE(run(linkwart, {"vavurevadedoda://RU5E/"}, 10000), 0);
        QTRY_COMPARE_WITH_TIMEOUT(callFiles(dir).size(), 1, 10000);
        recorded_start::release(folder);
        // The payload tells the two runs apart: "RU5E" comes from the second one, while a start by
        // the first would have recorded other arguments.
        QCOMPARE(readCall(dir + callFiles(dir).first()), (QList<QByteArray>{"addaccount", "RU5E"}));
    }

    void missingBriefwartIsNotReported()
    {
        TempProgramFolder folder;
        const QString linkwart = linkwartIn(folder, false);
        // Uses QProcess directly because run() gives back no output, and here both output channels
        // have to stay empty.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(linkwart, {"vavurevadedoda://QUJD/"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

    // The real Briefwart: a payload that does not give three fields ends the process without a window.
    void briefwartEndsAtOnceWithoutThreeFields_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("two fields") << "YQli";
        QTest::newRow("four fields") << "YQliCWMJZA==";
        QTest::newRow("empty password") << "dQkJcA==";
        QTest::newRow("scheme in capitals") << "VAVUREVADEDODA:dXNlcglwCWE=";
    }

    void briefwartEndsAtOnceWithoutThreeFields()
    {
        QFETCH(QString, payload);
        TempProgramFolder folder;
        const QString dir = QString::fromStdString(folder.dir());
        QVERIFY(QFile::copy(kProgramDir + "/Briefwart", dir + "Briefwart"));
        // Compared as a whole after the run, so a Briefwart that wrote changed settings on its way
        // out would be noticed.
        const std::string before = "[accounts]\ncount=0\nacc0_user=a\nacc0_pass=b\nacc0_url=c\n";
        folder.writeConfig(before);
        qint64 elapsed = 0;
        // Had it opened a window, the offscreen process would still be running at the limit.
        QCOMPARE(run(dir + "Briefwart", {"addaccount", payload}, 15000, &elapsed), 0);
        QCOMPARE(folder.readConfig(), before);
        // Nor may it create a settings folder under XDG_CONFIG_HOME, which environment() points
        // into m_home.
        QVERIFY(!std::filesystem::exists(m_home.path().toStdString() + "/config/briefwart"));
    }
};

BRIEFWART_TEST_GUILESS_MAIN(LinkwartTest)
#include "LinkwartTest.moc"
