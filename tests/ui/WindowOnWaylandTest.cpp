// The main window under a Wayland compositor (run by tests/e2e/wayland_run.sh on weston's headless
// backend): it shows, its pages switch, hiding without a tray host leaves it minimised as on X11, and the
// parts that only X11 has do nothing.
#include "Controls.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/ConfigPlace.h"
#include "platform/NotificationAreaHost.h"
#include "platform/TaskbarExclusion.h"
#include "ui/TrayHostWatch.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

using briefwart::ui::TBriefwart;
using briefwart::ui::TrayIcon;

class WindowOnWaylandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
                 qPrintable(QGuiApplication::platformName()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder.dir()));
        briefwart::config::setAppDirForTesting(m_folder.dir());
        m_folder.writeConfig("[interval]\ninterval=10\n[time]\nsynctime=0\n");
    }

    void init()
    {
        m_window = std::make_unique<TBriefwart>();
        m_window->FormCreate();
        m_window->SetRegistered();
    }

    void cleanup() { m_window.reset(); }

    void theWindowShowsAndItsPagesSwitch()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const std::pair<QAction*, QWidget*> commands[] = {
            {control<QAction>(*m_window, "TBXItem1"), control<QWidget>(*m_window, "pnlAccounts")},
            {control<QAction>(*m_window, "TBXItem2"), control<QWidget>(*m_window, "pnlAdd")},
            {control<QAction>(*m_window, "TBXItem5"), control<QWidget>(*m_window, "pnlPrefs")},
            {control<QAction>(*m_window, "TBXItem4"), control<QWidget>(*m_window, "pnlTime")},
            {control<QAction>(*m_window, "TBXItem7"), control<QWidget>(*m_window, "pnlStart")}};
        const QWidget* pages[] = {
            control<QWidget>(*m_window, "pnlStart"), control<QWidget>(*m_window, "pnlAccounts"),
            control<QWidget>(*m_window, "pnlAdd"), control<QWidget>(*m_window, "pnlPrefs"),
            control<QWidget>(*m_window, "pnlTime")};
        for (const auto& [action, page] : commands) {
            action->trigger();
            for (const QWidget* other : pages)
                QCOMPARE(other->isVisible(), other == page);
        }
    }

    // No tray host on the compositor's session: "Verstecken" and the minimise button leave the window
    // minimised, where the desktop's taskbar finds it, and no icon is wanted.
    void withoutATrayHostHidingLeavesTheWindowMinimised()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(briefwart::ui::TrayHostWatch::instance().settled(), 10000);
        QVERIFY(!TrayIcon::isSystemTrayAvailable());
        control<QAction>(*m_window, "TBXItem6")->trigger();
        QVERIFY(m_window->isMinimized());
        QVERIFY(m_window->isVisible());
        QVERIFY(!control<TrayIcon>(*m_window, "TrayIcon")->isVisible());
    }

    // Taskbar marks, the X11 tray's selection and the watch of an X11 icon window have nothing to work on.
    void theX11PartsDoNothing()
    {
        QVERIFY(!briefwart::platform::windowSystemTrayHosted());
        QDialog dialog(m_window.get());
        dialog.winId();
        briefwart::platform::keepOffTheTaskbar(dialog.windowHandle());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.close();

        TrayIcon icon;
        QSignalSpy clicked(&icon, &TrayIcon::clicked);
        icon.setVisible(true);
        icon.activate(QSystemTrayIcon::Trigger);
        QCOMPARE(clicked.size(), 1);
    }

private:
    TempProgramFolder m_folder;
    std::unique_ptr<TBriefwart> m_window;
};

BRIEFWART_TEST_MAIN_ON_GIVEN_DISPLAY(WindowOnWaylandTest)
#include "WindowOnWaylandTest.moc"
