// The tray icon and the window's two states, Shown and In the tray, driven through the tray layer.
#include "Controls.h"
#include "LoopbackHttpServer.h"
#include "ModalBoxes.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "WindowRuns.h"
#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/ErrorDisplay.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using briefwart::config::IniStore;
using briefwart::ui::TBriefwart;
using briefwart::ui::TrayIcon;

// Drives a real main window and its tray icon through hiding, clicking, minimising and closing,
// and checks after each path which of the two is visible. Before every test or data row init()
// builds a new window with the tray reported as present, and cleanup() destroys it again. The
// tests start either from startShown() or from StartInTray(), then act through the menu action,
// the window state or activate() on the icon, without a click on a real tray. Some reactions come
// only through the event loop, so those tests poll, wait or run QApplication::exec() before they
// check. The declaration below lets QTest carry the activation reason in a data column.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// One flat colour at exactly the size the test asks back, so that no scaling can change a pixel
// before the images are compared.
QIcon redIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Counts the show events a widget receives.
class ShowCounter : public QObject
{
public:
    int shows = 0;

protected:
    // Passes the base class's result on, which is false, so the watched widget still gets every
    // event that is counted here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class untMainTrayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder.dir()));
        briefwart::config::setAppDirForTesting(m_folder.dir());
        QApplication::setWindowIcon(redIcon());
    }

    void cleanupTestCase() { briefwart::config::setAppDirForTesting({}); }

    void init()
    {
        TrayIcon::setSystemTrayAvailableForTesting(true);
        m_window = std::make_unique<TBriefwart>();
        m_rounds = std::make_unique<RoundRuns>(*m_window);
        m_shows = std::make_unique<ShowCounter>();
        m_window->installEventFilter(m_shows.get());
        // The start-up makes the icon. Its round fails at the one account (nothing listens on port 1 of the
        // loopback address), so that the icon keeps its first tooltip.
        useAccountAt("http://127.0.0.1:1/notify");
        m_window->FormCreate();
        QVERIFY(m_rounds->waitIdle());
    }

    void cleanup()
    {
        m_rounds.reset();
        m_window.reset();
        m_shows.reset();
        TrayIcon::setSystemTrayAvailableForTesting(std::nullopt);
    }

    void setupGivesTheApplicationIcon()
    {
        const QImage expected = redIcon().pixmap(32, 32).toImage();
        QCOMPARE(icon()->icon().pixmap(32, 32).toImage(), expected);
        QCOMPARE(icon()->toolTip(), QStringLiteral("Briefwart"));
        QCOMPARE(
            control<QLabel>(*m_window, "imgMailIcon")->pixmap().toImage().convertToFormat(expected.format()),
            expected);
    }

    void normalStartHasNoIcon()
    {
        startShown();
        QVERIFY(m_window->isVisible());
        QVERIFY(!icon()->isVisible());
    }

    void hideAndClickBackKeepsThePage()
    {
        startShown();
        control<QAction>(*m_window, "TBXItem5")->trigger();
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QVERIFY(!m_window->isVisible());
        QVERIFY(icon()->isVisible());
        QCOMPARE(icon()->toolTip(), QStringLiteral("Briefwart"));

        icon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(!icon()->isVisible());
        QVERIFY(control<QWidget>(*m_window, "pnlPrefs")->isVisible());
        QVERIFY(!control<QWidget>(*m_window, "pnlStart")->isVisible());
    }

    void clicksOnTheIcon_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("left click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("right click") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
    }

    void clicksOnTheIcon()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shown);
        startShown();
        control<QAction>(*m_window, "TBXItem6")->trigger();
        icon()->activate(reason);
        QCOMPARE(m_window->isVisible(), shown);
        QCOMPARE(icon()->isVisible(), !shown);
    }

    void doubleClickCountsAsOneClick()
    {
        startShown();
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QSignalSpy clicks(icon(), &TrayIcon::clicked);
        icon()->activate(QSystemTrayIcon::Trigger);
        icon()->activate(QSystemTrayIcon::DoubleClick);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(m_window->isVisible());
    }

    // Where the desktop embeds the icon's own window (X11), Qt reports the left button's press on that window
    // as an activation; the click acts at the release over the icon. The stand-in plays Qt's embedded window,
    // found by its object name like the real one.
    void clickOnTheIconWindowActsAtTheRelease_data()
    {
        // Each row is a list of steps separated by blanks, played in order by the test. The last
        // row has two presses and two releases but still expects one click.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("shown");
        QTest::newRow("press without release") << "press" << false;
        QTest::newRow("press and release") << "press release" << true;
        QTest::newRow("release away from the icon") << "press release-away" << false;
        QTest::newRow("release without press") << "release" << false;
        QTest::newRow("right button") << "right-press right-release" << false;
        QTest::newRow("double click") << "press release double release" << true;
    }

    void clickOnTheIconWindowActsAtTheRelease()
    {
        QFETCH(QString, steps);
        QFETCH(bool, shown);
        startShown();
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QWidget iconWindow;
        iconWindow.setObjectName(QStringLiteral("QSystemTrayIconSys"));
        iconWindow.resize(22, 22);
        iconWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&iconWindow));
        QSignalSpy clicks(icon(), &TrayIcon::clicked);
        const QPoint on(11, 11);
        for (const QString& step : steps.split(' ')) {
            if (step == "press") {
                QTest::mousePress(&iconWindow, Qt::LeftButton, {}, on);
                icon()->activate(QSystemTrayIcon::Trigger);
            } else if (step == "double") {
                QTest::mouseDClick(&iconWindow, Qt::LeftButton, {}, on);
                icon()->activate(QSystemTrayIcon::DoubleClick);
            } else if (step == "release") {
                QTest::mouseRelease(&iconWindow, Qt::LeftButton, {}, on);
            } else if (step == "release-away") {
                QTest::mouseRelease(&iconWindow, Qt::LeftButton, {}, QPoint(60, 11));
            } else if (step == "right-press") {
                QTest::mousePress(&iconWindow, Qt::RightButton, {}, on);
                icon()->activate(QSystemTrayIcon::Context);
            } else if (step == "right-release") {
                QTest::mouseRelease(&iconWindow, Qt::RightButton, {}, on);
            }
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QCOMPARE(clicks.count(), shown ? 1 : 0);
        QCOMPARE(m_window->isVisible(), shown);
        QCOMPARE(icon()->isVisible(), !shown);
    }

    void minimiseGoesToTheTray()
    {
        startShown();
        m_window->showMinimized();
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(icon()->isVisible());

        icon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(!icon()->isVisible());
    }

    // A window manager reported the window minimised for a few milliseconds as the tray icon brought it
    // back, before mapping it in its normal state; now and then that sent it straight back to the tray. A
    // minimised state that passes at once leaves the window shown; one that stays sends it to the tray.
    void aMinimiseThatPassesAtOnceLeavesTheWindowShown_data()
    {
        QTest::addColumn<bool>("passes");
        QTest::newRow("minimised and normal again") << true;
        QTest::newRow("minimised") << false;
    }

    void aMinimiseThatPassesAtOnceLeavesTheWindowShown()
    {
        QFETCH(bool, passes);
        m_window->SetRegistered();
        m_window->StartInTray();
        icon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        if (passes)
            m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        QTest::qWait(300);
        QCOMPARE(m_window->isVisible(), passes);
        QCOMPARE(icon()->isVisible(), !passes);
    }

    void trayStartNeverShowsTheWindow()
    {
        m_window->SetRegistered();
        m_window->StartInTray();
        QCoreApplication::processEvents();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_shows->shows, 0);
        QVERIFY(icon()->isVisible());

        icon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->windowState() & Qt::WindowMinimized, Qt::WindowStates());
        QVERIFY(!icon()->isVisible());
    }

    void showBeforeRegistrationOnlyRemovesTheIcon()
    {
        icon()->setVisible(true);
        icon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!icon()->isVisible());
    }

    void hideBeforeRegistrationOnlyAddsTheIcon()
    {
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QCOMPARE(m_shows->shows, 0);
        QVERIFY(icon()->isVisible());
    }

    void closingLeavesNoIcon_data()
    {
        QTest::addColumn<bool>("inTray");
        QTest::newRow("shown") << false;
        QTest::newRow("in the tray") << true;
    }

    void closingLeavesNoIcon()
    {
        QFETCH(bool, inTray);
        startShown();
        if (inTray)
            control<QAction>(*m_window, "TBXItem6")->trigger();
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        QVERIFY(!icon()->isVisible());
    }

    void withoutATrayTheWindowGoesToTheTaskbar_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Verstecken") << "Verstecken";
        QTest::newRow("minimise button") << "minimise";
        QTest::newRow("/tray start") << "/tray";
    }

    void withoutATrayTheWindowGoesToTheTaskbar()
    {
        QFETCH(QString, way);
        TrayIcon::setSystemTrayAvailableForTesting(false);
        if (way == "/tray") {
            // The /tray start waits for a tray host first.
            m_window->SetRegistered();
            control<QTimer>(*m_window, "m_trayHostWait")->setInterval(100);
            m_window->StartInTray();
            QTRY_VERIFY(m_window->isVisible());
        } else {
            startShown();
            if (way == "Verstecken")
                control<QAction>(*m_window, "TBXItem6")->trigger();
            else
                m_window->showMinimized();
        }
        // Give a queued hide the chance to run, then check that none did.
        QTest::qWait(50);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
        QVERIFY(!icon()->isVisible());
    }

    // A /tray start at login may come before the panel: the window waits hidden for a tray host and goes to
    // the tray when one comes; without one it comes back minimised once the wait is over.
    void aTrayStartWaitsForATrayHost_data()
    {
        QTest::addColumn<bool>("hostComes");
        QTest::newRow("a host comes") << true;
        QTest::newRow("no host comes") << false;
    }

    void aTrayStartWaitsForATrayHost()
    {
        QFETCH(bool, hostComes);
        TrayIcon::setSystemTrayAvailableForTesting(false);
        m_window->SetRegistered();
        control<QTimer>(*m_window, "m_trayHostWait")->setInterval(300);
        m_window->StartInTray();
        QTest::qWait(100);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_shows->shows, 0);
        if (hostComes) {
            TrayIcon::setSystemTrayAvailableForTesting(true);
            Q_EMIT icon()->hostsChanged();
        }
        QTest::qWait(600);
        QCOMPARE(m_window->isVisible(), !hostComes);
        QCOMPARE(icon()->isVisible(), hostComes);
        if (!hostComes)
            QVERIFY(m_window->isMinimized());
        else
            QCOMPARE(m_shows->shows, 0);
    }

    // The tray host goes while the window is in the tray: a host that comes back in time gets the icon again;
    // without one the window comes back minimised.
    void aTrayHostThatGoesAway_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("comes back in time") << true;
        QTest::newRow("stays away") << false;
    }

    void aTrayHostThatGoesAway()
    {
        QFETCH(bool, comesBack);
        startShown();
        control<QTimer>(*m_window, "m_trayHostWait")->setInterval(300);
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QVERIFY(!m_window->isVisible());
        TrayIcon::setSystemTrayAvailableForTesting(false);
        Q_EMIT icon()->hostsChanged();
        QTest::qWait(100);
        QVERIFY(!m_window->isVisible());
        if (comesBack) {
            TrayIcon::setSystemTrayAvailableForTesting(true);
            Q_EMIT icon()->hostsChanged();
        }
        QTest::qWait(600);
        QCOMPARE(m_window->isVisible(), !comesBack);
        QCOMPARE(icon()->isVisible(), comesBack);
        if (!comesBack)
            QVERIFY(m_window->isMinimized());
    }

    // A host that comes after the wait changes nothing: the window stays where the fallback put it.
    void aHostAfterTheWaitLeavesTheWindowMinimised()
    {
        TrayIcon::setSystemTrayAvailableForTesting(false);
        m_window->SetRegistered();
        control<QTimer>(*m_window, "m_trayHostWait")->setInterval(100);
        m_window->StartInTray();
        QTRY_VERIFY(m_window->isVisible());
        TrayIcon::setSystemTrayAvailableForTesting(true);
        Q_EMIT icon()->hostsChanged();
        QTest::qWait(300);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
        QVERIFY(!icon()->isVisible());
    }

    // The tooltip's first line is the program's name; once a round has completed, the second line says what
    // it found, and a round that fails leaves the tooltip as it was.
    void theTooltipSaysWhatTheLastRoundFound()
    {
        QCOMPARE(icon()->toolTip(), QStringLiteral("Briefwart"));
        LoopbackHttpServer server([](const std::string&) {
            return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(LoopbackHttpServer::statusDocument("2"))};
        });
        useAccountAt(server.base() + "/notify");
        fire(control<QTimer>(*m_window, "tmrCheck"));
        QVERIFY(m_rounds->waitIdle());
        QCOMPARE(icon()->toolTip(), QStringLiteral("Briefwart\nSie haben 2 neue E-Mails."));

        // Nothing listens on port 1 of the loopback address: the round fails at the account.
        useAccountAt("http://127.0.0.1:1/notify");
        fire(control<QTimer>(*m_window, "tmrCheck"));
        QVERIFY(m_rounds->waitIdle());
        QCOMPARE(icon()->toolTip(), QStringLiteral("Briefwart\nSie haben 2 neue E-Mails."));
    }

    // Qt ends a program when its last visible window closes; while the main window is hidden that
    // would be any error box, such as the one a failed clock synchronisation shows.
    void anErrorBoxClosedWhileInTheTrayKeepsTheProgram_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Verstecken") << "Verstecken";
        QTest::newRow("minimise button") << "minimise";
        QTest::newRow("/tray start") << "/tray";
    }

    void anErrorBoxClosedWhileInTheTrayKeepsTheProgram()
    {
        QFETCH(QString, way);
        if (way == "/tray") {
            m_window->SetRegistered();
            m_window->StartInTray();
        } else {
            startShown();
            if (way == "Verstecken")
                control<QAction>(*m_window, "TBXItem6")->trigger();
            else
                m_window->showMinimized();
        }
        QTRY_VERIFY(!m_window->isVisible());

        ModalBoxWatch boxes(errorDisplayAnswers());
        QTimer::singleShot(0, [] { briefwart::ui::showError(QStringLiteral("Zeitserver antwortet nicht")); });
        QTimer::singleShot(500, [] { QApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 7);
        QCOMPARE(boxes.shown().texts(), QStringList{QStringLiteral("Zeitserver antwortet nicht.")});
        QVERIFY(icon()->isVisible());
    }

    void closingTheWindowEndsTheProgram_data()
    {
        QTest::addColumn<bool>("wasInTray");
        QTest::newRow("never hidden") << false;
        QTest::newRow("back from the tray") << true;
    }

    void closingTheWindowEndsTheProgram()
    {
        QFETCH(bool, wasInTray);
        startShown();
        if (wasInTray) {
            control<QAction>(*m_window, "TBXItem6")->trigger();
            icon()->activate(QSystemTrayIcon::Trigger);
            QVERIFY(m_window->isVisible());
        }
        QTimer::singleShot(0, m_window.get(), &QWidget::close);
        QTimer::singleShot(3000, [] { QApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!m_window->isVisible());
    }

private:
    // The one account of config.ini asks the address given.
    void useAccountAt(const std::string& url)
    {
        m_folder.writeConfig("[interval]\ninterval=10\n");
        IniStore store(m_folder.configPath());
        briefwart::config::appendAccount(store, {"anna", "geheim", url});
    }

    void startShown()
    {
        m_window->SetRegistered();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    TrayIcon* icon() const { return control<TrayIcon>(*m_window, "TrayIcon"); }

    TempProgramFolder m_folder;
    std::unique_ptr<TBriefwart> m_window;
    std::unique_ptr<RoundRuns> m_rounds;
    std::unique_ptr<ShowCounter> m_shows;
};

BRIEFWART_TEST_MAIN(untMainTrayTest)
#include "untMainTrayTest.moc"
