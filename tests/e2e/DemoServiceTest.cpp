// The demo web-mail service (tools/demo_service.py) against the program's own pieces: the check request
// sent by the HTTP client, the status reply reader, and the settings page's links taken by the real
// Linkwart and decoded by the payload functions.
#include "RecordedStart.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "check/HttpClient.h"
#include "check/StatusReply.h"
#include "enrol/Base64.h"
#include "enrol/SplitFns.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kProgramDir = QStringLiteral(BRIEFWART_PROGRAM_DIR);
const QString kService = QStringLiteral(BRIEFWART_SOURCE_DIR "/tools/demo_service.py");

struct DemoAccount
{
    std::string user;
    std::string password;
    int startCount;
};

const DemoAccount kAnna{"anna.muster", "Sommer2026", 3};
const DemoAccount kMueller{"info@mueller-bau", "Fenster7", 1};
const DemoAccount kCarla{"carla.berg", "Herbst2026", 2};

// The service on loopback for one test, ended with the test. Its ports and certificate come from the
// state file it writes once it listens.
class DemoService
{
public:
    explicit DemoService(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{kService, "--port", "0", "--state", path("state"), "--log", path("log")} +
                            args);
        const QDeadlineTimer deadline(15000);
        m_process.waitForStarted(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running &&
               !QFile::exists(path("state")))
            QThread::msleep(50);
        QFile state(path("state"));
        if (!state.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : state.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                m_state.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }

    ~DemoService()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    bool listening() const { return m_state.contains("http"); }
    QString value(const QString& key) const { return m_state.value(key); }
    std::string base() const { return "http://127.0.0.1:" + value("http").toStdString(); }

    // The last line of the request log, without its time.
    QString lastLogged() const
    {
        QFile log(path("log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        return QString::fromUtf8(lines.last()).section(' ', 1);
    }

    // Whether the last line of the request log becomes line within five seconds: the service logs a failed
    // handshake in its own thread, possibly after the client has given up.
    bool awaitLogged(const QString& line) const
    {
        const QDeadlineTimer deadline(5000);
        while (lastLogged() != line && !deadline.hasExpired())
            QThread::msleep(50);
        return lastLogged() == line;
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QProcess m_process;
    QMap<QString, QString> m_state;
};

// The check request of an account, built as the check round builds it.
std::string checkAddress(const std::string& url, const std::string& user, const std::string& password)
{
    return url + "?action=notify2&user=" + user + "&pass=" + password;
}

std::int32_t countOf(briefwart::check::HttpClient& client, const std::string& address)
{
    return briefwart::check::readStatusReply(client.get(address)).value;
}

// The HTTP status the service refused the request with, or nothing when it answered.
std::optional<QString> refusal(briefwart::check::HttpClient& client, const std::string& address)
{
    try {
        client.get(address);
        return std::nullopt;
    } catch (const briefwart::check::HttpError& e) {
        return QString::fromStdString(e.what()).section(' ', 1, 1);
    }
}

} // namespace

class DemoServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The count of an answered request, or -1 for a refused one.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("logged");
        QTest::newRow("first account") << "/notify.php"
                                       << "anna.muster"
                                       << "Sommer2026" << 3 << "200 status 3";
        QTest::newRow("second account") << "/notify.php"
                                        << "info@mueller-bau"
                                        << "Fenster7" << 1 << "200 status 1";
        QTest::newRow("other link path") << "/17/notify.php"
                                         << "anna.muster"
                                         << "Sommer2026" << 3 << "200 status 3";
        QTest::newRow("wrong password") << "/notify.php"
                                        << "anna.muster"
                                        << "Sommer2025" << -1 << "403 wrong user or password";
        QTest::newRow("another account's password") << "/notify.php"
                                                    << "anna.muster"
                                                    << "Fenster7" << -1 << "403 wrong user or password";
        QTest::newRow("empty password") << "/notify.php"
                                        << "anna.muster"
                                        << "" << -1 << "403 wrong user or password";
        QTest::newRow("unknown user") << "/notify.php"
                                      << "bert"
                                      << "Sommer2026" << -1 << "403 wrong user or password";
        QTest::newRow("https account without https") << "/notify.php"
                                                     << "carla.berg"
                                                     << "Herbst2026" << -1 << "403 wrong user or password";
        QTest::newRow("no such page") << "/check.php"
                                      << "anna.muster"
                                      << "Sommer2026" << -1 << "404 no such page";
    }

    // Each request is answered or refused, and logged in one line with the target exactly as sent.
    void checkRequests()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, count);
        QFETCH(QString, logged);
        DemoService service({"--period", "3600"});
        QVERIFY(service.listening());
        briefwart::check::HttpClient client;
        const std::string address =
            checkAddress(service.base() + path.toStdString(), user.toStdString(), password.toStdString());
        if (count >= 0)
            QCOMPARE(countOf(client, address), count);
        else
            QCOMPARE(refusal(client, address), logged.section(' ', 0, 0));
        const QString target = QString::fromStdString(address.substr(service.base().size()));
        QCOMPARE(service.lastLogged(), "GET " + target + " -> " + logged);
    }

    void notACheckRequestIsRefused()
    {
        DemoService service({});
        QVERIFY(service.listening());
        briefwart::check::HttpClient client;
        QCOMPARE(refusal(client, service.base() + "/notify.php?action=list&user=anna.muster&pass=Sommer2026"),
                 QStringLiteral("400"));
    }

    // New mail arrives once a period for the first account, once every third period for the second.
    void countsGrowOverTime()
    {
        DemoService service({"--period", "0.4"});
        QVERIFY(service.listening());
        briefwart::check::HttpClient client;
        const std::string url = service.base() + "/notify.php";
        const std::string anna = checkAddress(url, kAnna.user, kAnna.password);
        const std::string mueller = checkAddress(url, kMueller.user, kMueller.password);
        const std::int32_t firstMueller = countOf(client, mueller);
        const std::int32_t firstAnna = countOf(client, anna);
        std::int32_t lastAnna = firstAnna;
        const QDeadlineTimer deadline(20000);
        while (lastAnna < firstAnna + 4 && !deadline.hasExpired()) {
            QThread::msleep(100);
            const std::int32_t now = countOf(client, anna);
            QVERIFY2(now >= lastAnna, "a count went down");
            lastAnna = now;
        }
        const std::int32_t lastMueller = countOf(client, mueller);
        QVERIFY2(lastAnna >= firstAnna + 4, "no new mail for the first account in 20 s");
        // Four or more periods have passed: one or more new mails for the second account, fewer than for
        // the first.
        QVERIFY(lastMueller > firstMueller);
        QVERIFY(lastMueller - firstMueller < lastAnna - firstAnna);
    }

    void fixedCountAnswersEveryRequest_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("demo account") << "/notify.php?action=notify2&user=anna.muster&pass=Sommer2026";
        QTest::newRow("any account") << "/notify?action=notify2&user=anna&pass=geheim";
        QTest::newRow("any page") << "/";
    }

    void fixedCountAnswersEveryRequest()
    {
        QFETCH(QString, target);
        DemoService service({"--fixed", "7"});
        QVERIFY(service.listening());
        briefwart::check::HttpClient client;
        QCOMPARE(countOf(client, service.base() + target.toStdString()), 7);
        QCOMPARE(service.lastLogged(), "GET " + target + " -> 200 status 7");
    }

    void settingsPageLinks_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http only") << false;
        QTest::newRow("with https") << true;
    }

    // Every link of the settings page, taken by the real Linkwart and decoded by the payload functions,
    // gives a demo account whose check request the service answers.
    void settingsPageLinks()
    {
        QFETCH(bool, https);
        DemoService service(https ? QStringList{"--https"} : QStringList{});
        QVERIFY(service.listening());
        QCOMPARE(service.value("https").isEmpty(), !https);
        briefwart::check::HttpClient client;
        const QString page = QString::fromStdString(client.get(service.base() + "/"));
        QRegularExpression linkPattern(QStringLiteral("href=\"(vavurevadedoda://[^\"]*)\""));
        QStringList links;
        for (const QRegularExpressionMatch& m : linkPattern.globalMatch(page))
            links << m.captured(1);

        std::vector<DemoAccount> expected{kAnna, kMueller};
        if (https)
            expected.push_back(kCarla);
        QCOMPARE(links.size(), qsizetype(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const DemoAccount& account = expected[i];
            const std::vector<std::string> fields = fieldsThroughLinkwart(links[qsizetype(i)]);
            QCOMPARE(fields.size(), std::size_t(3));
            QCOMPARE(fields[0], account.user);
            QCOMPARE(fields[1], account.password);
            const bool secure = account.user == kCarla.user;
            const QString port = service.value(secure ? "https" : "http");
            const QRegularExpression address("^" + QString(secure ? "https" : "http") +
                                             "://127\\.0\\.0\\.1:" + port + "(/[0-9]+)?/notify\\.php$");
            QVERIFY2(address.match(QString::fromStdString(fields[2])).hasMatch(), fields[2].c_str());
            const std::string request = checkAddress(fields[2], fields[0], fields[1]);
            if (secure)
                QCOMPARE(overTls(request, service.value("cert")), QStringLiteral("2"));
            else
                QCOMPARE(countOf(client, request), account.startCount);
        }
    }

    // The https port serves the https account with the certificate made for the run, and only to a client
    // that trusts it. The log tells a request over TLS by its version and port, and names the reason of a
    // handshake the client broke off.
    void httpsNeedsTheRunsCertificate()
    {
        DemoService service({"--https"});
        QVERIFY(service.listening());
        const QString port = service.value("https");
        const std::string secure = "https://127.0.0.1:" + port.toStdString() + "/notify.php";
        // Whether the last logged line is the request and result given, over TLS on the https port.
        const auto loggedOverTls = [&service, &port](const QString& requestAndResult) {
            const QRegularExpression line("^" + QRegularExpression::escape(requestAndResult) +
                                          " \\(TLSv1\\.[23], port " + port + "\\)$");
            return line.match(service.lastLogged()).hasMatch();
        };
        QCOMPARE(overTls(checkAddress(secure, kCarla.user, kCarla.password), service.value("cert")),
                 QStringLiteral("2"));
        QVERIFY2(
            loggedOverTls("GET /notify.php?action=notify2&user=carla.berg&pass=Herbst2026 -> 200 status 2"),
            qPrintable(service.lastLogged()));
        QCOMPARE(overTls(checkAddress(secure, kCarla.user, kCarla.password), {}), QStringLiteral("error 60"));
        QVERIFY(service.awaitLogged("TLS handshake on port " + port + " failed: TLSV1_ALERT_UNKNOWN_CA"));
        QCOMPARE(overTls(checkAddress(secure, kAnna.user, kAnna.password), service.value("cert")),
                 QStringLiteral("error 22"));
        QVERIFY2(
            loggedOverTls("GET /notify.php?action=notify2&user=anna.muster&pass=Sommer2026 -> 403 wrong user "
                          "or password"),
            qPrintable(service.lastLogged()));
    }

private:
    // The payload fields of a link: the link given to a copied Linkwart, the payload it starts the
    // stand-in with split by the enrolment functions.
    std::vector<std::string> fieldsThroughLinkwart(const QString& link)
    {
        TempProgramFolder folder;
        const QString dir = QString::fromStdString(folder.dir());
        if (!QFile::copy(kProgramDir + "/Linkwart", dir + "Linkwart"))
            return {};
        recorded_start::install(folder);
        QProcess linkwart;
        linkwart.start(dir + "Linkwart", {link});
        const bool ended = linkwart.waitForFinished(10000);
        QDeadlineTimer deadline(10000);
        while (recorded_start::callFiles(dir).isEmpty() && !deadline.hasExpired())
            QThread::msleep(50);
        recorded_start::release(folder);
        const QStringList calls = recorded_start::callFiles(dir);
        if (!ended || calls.size() != 1)
            return {};
        const QList<QByteArray> args = recorded_start::readCall(dir + calls.first());
        if (args.size() != 2 || args[0] != "addaccount")
            return {};
        std::vector<std::string> fields;
        briefwart::enrol::SplitString(briefwart::enrol::DecodeBase64(args[1].toStdString()), '\t', fields);
        return fields;
    }

    // The status count of an https GET by curl (trusting the certificate file cert when given), or
    // "error N" with curl's exit code.
    static QString overTls(const std::string& address, const QString& cert)
    {
        QStringList args{"--silent", "--fail", "--noproxy", "*", "--max-time", "10"};
        if (!cert.isEmpty())
            args << "--cacert" << cert;
        QProcess curl;
        // No certificate from the environment: only the one named here is trusted.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("SSL_CERT_FILE");
        env.remove("CURL_CA_BUNDLE");
        curl.setProcessEnvironment(env);
        curl.start(QStringLiteral("curl"), args << QString::fromStdString(address));
        if (!curl.waitForFinished(15000)) {
            curl.kill();
            curl.waitForFinished();
            return QStringLiteral("timed out");
        }
        if (curl.exitCode() != 0)
            return QStringLiteral("error %1").arg(curl.exitCode());
        return QString::fromStdString(
            briefwart::check::readStatusReply(curl.readAllStandardOutput().toStdString()).text);
    }
};

BRIEFWART_TEST_GUILESS_MAIN(DemoServiceTest)
#include "DemoServiceTest.moc"
