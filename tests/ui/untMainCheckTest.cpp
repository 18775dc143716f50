// Check rounds on the real main window against a loopback web-mail stand-in.
#include "Controls.h"
#include "LoopbackHttpServer.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "check/CheckRound.h"
#include "config/ConfigPlace.h"
#include "config/PasswordProtection.h"
#include "ui/MpegPlayer.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

using briefwart::ui::NewMailTotal;
using briefwart::ui::TBriefwart;
using Reply = LoopbackHttpServer::Reply;
using briefwart::ui::TrayIcon;

namespace {

// One account as it goes into config.ini. The password may be plain or sealed, and the address
// carries no query: the round adds action, user and password itself.
struct Account
{
    std::string user;
    std::string password;
    std::string url;
};

// The count key holds the index of the last account, not their number: two accounts give count=1
// with acc0_ and acc1_ keys, and an empty list gives count=-1. The size is cast to int before the
// subtraction, since an unsigned 0 - 1 would wrap to a huge value.
std::string accountsSection(const std::vector<Account>& accounts)
{
    std::string ini = "[accounts]\ncount=" + std::to_string(static_cast<int>(accounts.size()) - 1) + "\n";
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const std::string n = std::to_string(i);
        ini += "acc" + n + "_user=" + accounts[i].user + "\nacc" + n + "_pass=" + accounts[i].password +
               "\nacc" + n + "_url=" + accounts[i].url + "\n";
    }
    return ini;
}

QTimer* checkTimer(const TBriefwart& w) { return control<QTimer>(w, "tmrCheck"); }
QTreeWidget* newMails(const TBriefwart& w) { return control<QTreeWidget>(w, "lstNewMails"); }
QString summary(const TBriefwart& w) { return control<QLabel>(w, "lblNewMails")->text(); }

// What a wake from sleep asks for while the check timer runs: CheckNow.
void checkNow(TBriefwart& w)
{
    if (!checkTimer(w)->isActive())
        checkTimer(w)->start(3600000);
    w.ResumeCheck();
}

// Lets the check timer fire and waits until the round it started has reported to the window.
bool runRound(TBriefwart& w)
{
    RoundRuns rounds(w);
    fire(checkTimer(w));
    return rounds.waitApplied(1);
}

// Joins the first two columns of each top-level row as user|count, so one list comparison checks
// the rows, their texts and their order.
QStringList rowsOf(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

class untMainCheckTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_dir;
    std::unique_ptr<TBriefwart> m_window;
    // The window's rounds and alerts from its creation on.
    std::unique_ptr<RoundRuns> m_rounds;
    std::unique_ptr<QSignalSpy> m_alerts;
    // Reply body per user name; a user without an entry gets no answer but a closed connection.
    std::map<std::string, std::string> m_replies;
    std::unique_ptr<LoopbackHttpServer> m_server;

    // Asks the server for its base address on each call, so it is valid only between init and
    // cleanup.
    std::string url() const { return m_server->base() + "/notify.php"; }

    // The extra text follows the account keys directly, so it has to begin with its own section
    // header; otherwise its keys would fall into [accounts].
    void writeAccounts(const std::vector<Account>& accounts, const std::string& more = {})
    {
        m_dir->writeConfig(accountsSection(accounts) + more);
    }

    TBriefwart& window()
    {
        if (!m_window) {
            m_window = std::make_unique<TBriefwart>();
            m_rounds = std::make_unique<RoundRuns>(*m_window);
            m_alerts = std::make_unique<QSignalSpy>(m_window.get(), &TBriefwart::alertStarted);
            checkTimer(*m_window)->stop();
            m_window->CheckRoundService()->setTimeouts(2000, 2000);
        }
        return *m_window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sealed passwords use a per-user key: keep it inside a temporary folder.
        static TempProgramFolder home;
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.dir()));
        qputenv("HOME", QByteArray::fromStdString(home.dir()));
    }

    void init()
    {
        m_dir = std::make_unique<TempProgramFolder>();
        briefwart::config::setAppDirForTesting(m_dir->dir());
        m_replies.clear();
        m_server = std::make_unique<LoopbackHttpServer>([this](const std::string& request) {
            const auto it = m_replies.find(LoopbackHttpServer::userOf(request));
            if (it == m_replies.end())
                return Reply{"", Reply::After::Close};
            return Reply{LoopbackHttpServer::ok(it->second)};
        });
        NewMailTotal = -99;
    }

    void cleanup()
    {
        m_alerts.reset();
        m_rounds.reset();
        m_window.reset();
        m_server.reset();
        briefwart::config::setAppDirForTesting({});
        m_dir.reset();
    }

    void countsAddUpAndAlert_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("alerts");
        QTest::newRow("3 and 2") << "3"
                                 << "2" << 5 << 1;
        // A negative count adds nothing: -1 and 4 give 4, not 3. The row in the list still shows
        // the -1 as the server sent it.
        QTest::newRow("-1 and 4") << "-1"
                                  << "4" << 4 << 1;
        // The total stops at the largest 32-bit value instead of wrapping round to a negative number.
        QTest::newRow("largest and 1") << "2147483647"
                                       << "1" << 2147483647 << 1;
        // The round completes, but a total of 0 is no new mail and so raises no alert.
        QTest::newRow("-1 and 0") << "-1"
                                  << "0" << 0 << 0;
    }

    void countsAddUpAndAlert()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, total);
        QFETCH(int, alerts);
        m_replies["anna"] = LoopbackHttpServer::statusDocument(first.toStdString());
        m_replies["bert"] = LoopbackHttpServer::statusDocument(second.toStdString());
        writeAccounts({{"anna", "pa", url()}, {"bert", "pb", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(NewMailTotal, total);
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|" + first, "bert|" + second}));
        QCOMPARE(summary(w), QStringLiteral("Sie haben %1 neue E-Mails.").arg(total));
        QCOMPARE(m_alerts->count(), alerts);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[0].substr(0, requests[0].find("\r\n")),
                 std::string("GET /notify.php?action=notify2&user=anna&pass=pa HTTP/1.1"));
        // Both accounts live on one server: one connection serves the round.
        QCOMPARE(m_server->connections(), 1);
    }

    void failingAccountEndsTheRound()
    {
        m_replies["anna"] = LoopbackHttpServer::statusDocument("3");
        m_replies["carl"] = LoopbackHttpServer::statusDocument("2");
        writeAccounts({{"anna", "p", url()}, {"bert", "p", url()}, {"carl", "p", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|3"}));
        QCOMPARE(NewMailTotal, 3);
        QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
        QCOMPARE(m_alerts->count(), 0);
        for (const auto& r : m_server->requests())
            QVERIFY(LoopbackHttpServer::userOf(r) != "carl");

        // After a completed round the label keeps that round's text through a failing one.
        m_replies["bert"] = LoopbackHttpServer::statusDocument("1");
        QVERIFY(runRound(w));
        QCOMPARE(summary(w), QStringLiteral("Sie haben 6 neue E-Mails."));
        m_replies.erase("bert");
        QVERIFY(runRound(w));
        QCOMPARE(summary(w), QStringLiteral("Sie haben 6 neue E-Mails."));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|3"}));
        QCOMPARE(m_alerts->count(), 1);
    }

    void noAccountsMakeNoRequest_data()
    {
        QTest::addColumn<QString>("config");
        QTest::newRow("no config.ini") << QString();
        // The count decides, not the keys: with -1 the leftover acc0 entry is ignored. If it were
        // used, the round would fail and the label would not reach the summary checked below.
        QTest::newRow("count -1") << "[accounts]\ncount=-1\nacc0_user=x\nacc0_url=http://127.0.0.1:1/n\n";
    }

    void noAccountsMakeNoRequest()
    {
        QFETCH(QString, config);
        if (!config.isEmpty())
            m_dir->writeConfig(config.toStdString());
        auto& w = window();
        new QTreeWidgetItem(newMails(w), QStringList({"old", "1"}));
        QVERIFY(runRound(w));
        QCOMPARE(NewMailTotal, 0);
        QCOMPARE(newMails(w)->topLevelItemCount(), 0);
        QCOMPARE(summary(w), QStringLiteral("Sie haben 0 neue E-Mails."));
        QCOMPARE(m_alerts->count(), 0);
        QVERIFY(m_server->requests().empty());
    }

    void replyTable_data()
    {
        // Columns: the body sent for the first account, whether a count can be read from it, the
        // text its row shows, and what it adds to the total. For an unreadable reply the last two
        // are not used.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("total");
        QTest::newRow("3") << QByteArray("<r><status>3</status></r>") << true << "3" << 3;
        // Readable, so the round goes on and the row shows -1, but it adds 0 to the total.
        QTest::newRow("-1") << QByteArray("<r><status>-1</status></r>") << true << "-1" << 0;
        QTest::newRow("0") << QByteArray("<r><status>0</status></r>") << true << "0" << 0;
        // A blank before the number is accepted and kept in the row, while one line break after
        // it, as in the next case, makes the reply unreadable.
        QTest::newRow("leading blank") << QByteArray("<r><status> 7</status></r>") << true << " 7" << 7;
        QTest::newRow("trailing line break")
            << QByteArray("<r>\n<status>7\n</status>\n</r>") << false << "" << 0;
        // A dollar sign marks a hexadecimal number: $A is 10. The row shows the text as sent.
        QTest::newRow("$A") << QByteArray("<r><status>$A</status></r>") << true << "$A" << 10;
        QTest::newRow("+2") << QByteArray("<r><status>+2</status></r>") << true << "+2" << 2;
        // The status element must be a direct child of the root. One level deeper, or as the root
        // itself as in the next case, it is not found.
        QTest::newRow("grandchild") << QByteArray("<r><a><status>3</status></a></r>") << false << "" << 0;
        QTest::newRow("root named status") << QByteArray("<status>3</status>") << false << "" << 0;
        // Element names are compared with their case, as XML demands.
        QTest::newRow("capital S") << QByteArray("<r><Status>3</Status></r>") << false << "" << 0;
        // The first of several status elements counts; the 5 is neither shown nor added.
        QTest::newRow("two status children")
            << QByteArray("<r><status>1</status><status>5</status></r>") << true << "1" << 1;
        QTest::newRow("CDATA") << QByteArray("<r><status><![CDATA[1]]></status></r>") << true << "1" << 1;
        // The br element is never closed, so this is no well-formed XML, and it holds no status
        // element either.
        QTest::newRow("HTML error page")
            << QByteArray("<html><head><title>Fehler</title></head><body><p>Fehler<br></body></html>")
            << false << "" << 0;
        QTest::newRow("empty") << QByteArray() << false << "" << 0;
    }

    void replyTable()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, read);
        QFETCH(QString, shown);
        QFETCH(int, total);
        m_replies["anna"] = reply.toStdString();
        m_replies["bert"] = LoopbackHttpServer::statusDocument("1");
        writeAccounts({{"anna", "p", url()}, {"bert", "p", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        if (read) {
            QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|" + shown, "bert|1"}));
            QCOMPARE(NewMailTotal, total + 1);
            QCOMPARE(summary(w), QStringLiteral("Sie haben %1 neue E-Mails.").arg(total + 1));
        } else {
            QCOMPARE(newMails(w)->topLevelItemCount(), 0);
            QCOMPARE(NewMailTotal, 0);
            QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
            QCOMPARE(m_server->requests().size(), std::size_t(1));
        }
    }

    void storedBytesReachTheWireAndTheRow()
    {
        // A sealed password is opened; a user name with a blank, "&" and umlaut goes out as stored.
        const std::string sealed = briefwart::config::protectPassword("geh eim&1");
        // The stand-in finds the user up to the blank.
        m_replies["Jörg"] = LoopbackHttpServer::statusDocument("2");
        writeAccounts({{"Jörg Ü", sealed, url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(rowsOf(newMails(w)), QStringList({QStringLiteral("Jörg Ü|2")}));
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].substr(0, requests[0].find("\r\n")),
                 std::string("GET /notify.php?action=notify2&user=Jörg Ü&pass=geh eim&1 HTTP/1.1"));
    }

    void missingUserKeyIsCaptionedWithTheDefault()
    {
        m_replies["["] = LoopbackHttpServer::statusDocument("1");
        m_dir->writeConfig("[accounts]\ncount=0\nacc0_pass=p\nacc0_url=" + url() + "\n");
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"[#]|1"}));
        QCOMPARE(m_server->requests()[0].substr(0, m_server->requests()[0].find("\r\n")),
                 std::string("GET /notify.php?action=notify2&user=[ HTTP/1.1"));
    }

    void unopenablePasswordFailsTheAccount()
    {
        m_replies["anna"] = LoopbackHttpServer::statusDocument("1");
        writeAccounts({{"anna", "p", url()}, {"bert", "bwp1:not-a-sealed-value", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|1"}));
        QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
        QCOMPARE(m_server->requests().size(), std::size_t(1));
    }

    // The first account fails, by its address or by its server's answer; the second is never asked.
    void failingFirstAccountEndsTheRound_data()
    {
        QTest::addColumn<QString>("address"); // empty: the address of a server giving the answer below
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("after");
        const QByteArray none;
        // The enum travels through the data table as an int and is cast back in the test, which
        // spares it a registration as a Qt metatype.
        const int keep = static_cast<int>(Reply::After::KeepOpen);
        QTest::newRow("unsupported scheme") << "ftp://127.0.0.1/notify.php" << none << keep;
        QTest::newRow("no path") << "http://127.0.0.1" << none << keep;
        // The redirect is not followed: any answer of this kind ends the round at this account.
        QTest::newRow("302 with Location")
            << QString()
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n")
            << keep;
        QTest::newRow("204") << QString() << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << keep;
        // The body is complete at its announced two bytes, so it is the status code that makes the
        // account fail and not a cut-off transfer.
        QTest::newRow("500") << QString()
                             << QByteArray(
                                    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\n<r")
                             << keep;
        // Announces 50 bytes, sends a few and resets the connection, so the failure comes in the
        // middle of the body.
        QTest::newRow("reset") << QString()
                               << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<r><status>")
                               << static_cast<int>(Reply::After::Reset);
    }

    void failingFirstAccountEndsTheRound()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, answer);
        QFETCH(int, after);
        LoopbackHttpServer failing([&](const std::string&) {
            return Reply{answer.toStdString(), static_cast<Reply::After>(after)};
        });
        const std::string a = address.isEmpty() ? failing.base() + "/notify.php" : address.toStdString();
        m_replies["bert"] = LoopbackHttpServer::statusDocument("1");
        writeAccounts({{"anna", "p", a}, {"bert", "p", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(newMails(w)->topLevelItemCount(), 0);
        QCOMPARE(NewMailTotal, 0);
        QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
        QCOMPARE(m_alerts->count(), 0);
        QCOMPARE(failing.requests().size(), std::size_t(address.isEmpty() ? 1 : 0));
        QVERIFY(m_server->requests().empty());
    }

    void startUpRunsTheFirstRound()
    {
        m_replies["anna"] = LoopbackHttpServer::statusDocument("0");
        writeAccounts({{"anna", "p", url()}}, "[interval]\ninterval=5\n");
        TBriefwart w;
        const RoundRuns rounds(w);
        w.FormCreate();
        // The window comes first: the sequence returns with the round under way and nothing shown yet.
        QVERIFY(rounds.running());
        QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
        QCOMPARE(checkTimer(w)->interval(), 5 * 60 * 1000);
        QTRY_COMPARE(summary(w), QStringLiteral("Sie haben 0 neue E-Mails."));
        QCOMPARE(m_server->requests().size(), std::size_t(1));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|0"}));
    }

    void silentServerEndsTheRoundAfterTheReadTimeOut()
    {
        LoopbackHttpServer silent([](const std::string&) { return Reply{"", Reply::After::Silent}; });
        m_replies["anna"] = LoopbackHttpServer::statusDocument("1");
        writeAccounts({{"anna", "p", url()}, {"bert", "p", silent.base() + "/n"}});
        auto& w = window();
        w.CheckRoundService()->setTimeouts(2000, 200);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(runRound(w));
        QVERIFY(clock.elapsed() >= 150);
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|1"}));
        QCOMPARE(silent.requests().size(), std::size_t(1));
        QCOMPARE(summary(w), QStringLiteral("Bitte warten..."));
    }

    void proxyFollowsTheSettingEveryRound()
    {
        LoopbackHttpServer proxy(
            [](const std::string&) { return Reply{LoopbackHttpServer::ok("<r><status>4</status></r>")}; });
        m_replies["anna"] = LoopbackHttpServer::statusDocument("1");
        const std::vector<Account> accounts{{"anna", "p", "http://mail.invalid/notify.php"}};
        auto& w = window();

        writeAccounts(accounts,
                      "[proxy]\nuseproxy=1\nserver=127.0.0.1\nport=" + std::to_string(proxy.port()) + "\n");
        QVERIFY(runRound(w));
        QCOMPARE(NewMailTotal, 4);
        QCOMPARE(proxy.requests().size(), std::size_t(1));
        QCOMPARE(
            proxy.requests()[0].substr(0, proxy.requests()[0].find("\r\n")),
            std::string("GET http://mail.invalid:80/notify.php?action=notify2&user=anna&pass=p HTTP/1.1"));

        // Switched off: the next round goes direct (to the stand-in, named by its address).
        writeAccounts({{"anna", "p", url()}},
                      "[proxy]\nuseproxy=0\nserver=127.0.0.1\nport=" + std::to_string(proxy.port()) + "\n");
        QVERIFY(runRound(w));
        QCOMPARE(NewMailTotal, 1);
        QCOMPARE(proxy.requests().size(), std::size_t(1));

        // On with an empty server: direct as well.
        writeAccounts({{"anna", "p", url()}}, "[proxy]\nuseproxy=1\nserver=\nport=1\n");
        QVERIFY(runRound(w));
        QCOMPARE(NewMailTotal, 1);
        QCOMPARE(m_server->requests().size(), std::size_t(2));

        // On with a port that is no number: port 0, every round fails at its first account.
        writeAccounts({{"anna", "p", url()}}, "[proxy]\nuseproxy=1\nserver=127.0.0.1\nport=80a\n");
        newMails(w)->clear();
        QVERIFY(runRound(w));
        QCOMPARE(newMails(w)->topLevelItemCount(), 0);
        QCOMPARE(NewMailTotal, 0);
    }
    // While a round waits on a silent server, the window keeps the last round's rows and summary, and
    // neither a timer event nor a call of the handler starts a second round.
    void timerEventDuringARoundStartsNothing()
    {
        LoopbackHttpServer silent([](const std::string&) { return Reply{"", Reply::After::Silent}; });
        m_replies["anna"] = LoopbackHttpServer::statusDocument("2");
        writeAccounts({{"anna", "p", url()}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|2"}));

        writeAccounts({{"bert", "p", silent.base() + "/n"}});
        w.CheckRoundService()->setTimeouts(2000, 700);
        fire(checkTimer(w));
        QTRY_COMPARE(silent.requests().size(), std::size_t(1));
        checkTimer(w)->start(10);
        QTest::qWait(100);
        fire(checkTimer(w));
        QVERIFY(m_rounds->running());
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|2"}));
        QCOMPARE(summary(w), QStringLiteral("Sie haben 2 neue E-Mails."));
        checkTimer(w)->stop();

        QVERIFY(m_rounds->waitIdle(5000));
        QCOMPARE(silent.connections(), 1);
        QCOMPARE(silent.requests().size(), std::size_t(1));
        // The failed round's rows (none before the failing account) replace the old ones.
        QCOMPARE(newMails(w)->topLevelItemCount(), 0);
        QCOMPARE(NewMailTotal, 0);
        QCOMPARE(summary(w), QStringLiteral("Sie haben 2 neue E-Mails."));
    }

    // CheckNow drops the kept connection; asked for while a round runs, it ends that round and starts one
    // round after it, however often it was asked.
    void checkNowDropsTheConnectionAndFollowsARunningRoundOnce()
    {
        // The third request gets no answer: that round ends only when CheckNow ends it.
        std::atomic<int> n{0};
        LoopbackHttpServer slow([&n](const std::string&) {
            if (++n == 3)
                return Reply{"", Reply::After::Silent};
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("1"))};
        });
        writeAccounts({{"anna", "p", slow.base() + "/n"}});
        auto& w = window();
        QVERIFY(runRound(w));
        QCOMPARE(slow.connections(), 1);

        checkNow(w);
        QVERIFY(m_rounds->running());
        QVERIFY(m_rounds->waitIdle());
        QCOMPARE(slow.requests().size(), std::size_t(2));
        QCOMPARE(slow.connections(), 2);

        // Far longer than the test may take: only CheckNow ends the silent round in time.
        w.CheckRoundService()->setTimeouts(2000, 60000);
        fire(checkTimer(w));
        QTRY_COMPARE(slow.requests().size(), std::size_t(3));
        checkNow(w);
        checkNow(w);
        QTRY_COMPARE(slow.requests().size(), std::size_t(4));
        QVERIFY(m_rounds->waitIdle());
        QTest::qWait(400);
        QCOMPARE(slow.requests().size(), std::size_t(4));
        // The round after the running one opened a fresh connection.
        QCOMPARE(slow.connections(), 3);
        QCOMPARE(rowsOf(newMails(w)), QStringList({"anna|1"}));
    }

    void closingWhileARoundWaitsEndsAtOnce()
    {
        LoopbackHttpServer silent([](const std::string&) { return Reply{"", Reply::After::Silent}; });
        writeAccounts({{"anna", "p", silent.base() + "/n"}});
        auto& w = window();
        // Far longer than the test may take: only waking the round ends the wait in time.
        w.CheckRoundService()->setTimeouts(60000, 60000);
        fire(checkTimer(w));
        QTRY_COMPARE(silent.requests().size(), std::size_t(1));
        QElapsedTimer clock;
        clock.start();
        m_window.reset();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The abandoned round's result reaches no window: nothing runs after it.
        QTest::qWait(50);
    }
    // The start-up round's result arrives after the entry has put a /tray start in the tray. Its alert
    // keeps the start-up rule: the window stays hidden and the icon stays, while the sound plays.
    void startUpRoundOfATrayStartLeavesItInTheTrayAndPlaysTheSound()
    {
        TrayIcon::setSystemTrayAvailableForTesting(true);
        std::filesystem::copy(BRIEFWART_SOUNDS_DIR, m_dir->dir() + "audio");
        m_replies["anna"] = LoopbackHttpServer::statusDocument("3");
        writeAccounts({{"anna", "p", url()}},
                      "[interval]\ninterval=10\n[aktion]\nshowwindow=1\nplaysound=1\nlistsound=2\n");
        auto& w = window();
        w.FormCreate();
        w.SetRegistered();
        w.StartInTray();
        QTRY_COMPARE(summary(w), QStringLiteral("Sie haben 3 neue E-Mails."));
        QCOMPARE(m_alerts->count(), 1);
        QCOMPARE(QString::fromStdString(w.SoundPlayer()->StreamName()),
                 QString::fromStdString(m_dir->dir() + "audio/2.mp3"));
        QVERIFY(!w.isVisible());
        QVERIFY(control<TrayIcon>(w, "TrayIcon")->isVisible());
        QVERIFY(!control<QWidget>(w, "pnlStart")->isHidden());

        // A later round with new mail brings the window back from the tray as usual.
        QVERIFY(runRound(w));
        QCOMPARE(m_alerts->count(), 2);
        QVERIFY(w.isVisible());
        QVERIFY(!control<TrayIcon>(w, "TrayIcon")->isVisible());
        TrayIcon::setSystemTrayAvailableForTesting(std::nullopt);
    }
};

BRIEFWART_TEST_MAIN(untMainCheckTest)
#include "untMainCheckTest.moc"
