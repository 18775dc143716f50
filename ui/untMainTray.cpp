#include "ui/ErrorDisplay.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

namespace briefwart::ui {

namespace {

// How long a minimised state lasts before the window goes to the tray.
constexpr int kMinimisedSettleMs = 100;
// How long a window that belongs in the tray waits for a tray host (one that starts after the program, as a
// panel does at login, or one that restarts) before it comes back minimised, where the window manager finds
// it.
constexpr int kTrayHostWaitMs = 30000;

// Qt ends the program when its last visible window closes. With the main window in the tray that would
// be any error box, such as the one each failed clock synchronisation shows: from now on only closing
// the main window ends the program.
void keepRunningWhileHidden() { QApplication::setQuitOnLastWindowClosed(false); }

} // namespace

ui::TrayIcon* TBriefwart::m_trayIcon()
{
    if (TrayIcon == nullptr) {
        TrayIcon = new ui::TrayIcon(this);
        TrayIcon->setToolTip(QStringLiteral("Briefwart"));
        TrayIcon->setIcon(QApplication::windowIcon());
        connect(TrayIcon, &ui::TrayIcon::clicked, this, guarded(this, &TBriefwart::TrayIconClick));
        connect(TrayIcon, &ui::TrayIcon::hostsChanged, this, guarded(this, &TBriefwart::TrayHostsChanged));
        m_trayHostWait = new QTimer(this);
        m_trayHostWait->setObjectName(QStringLiteral("m_trayHostWait"));
        m_trayHostWait->setSingleShot(true);
        m_trayHostWait->setInterval(kTrayHostWaitMs);
        connect(m_trayHostWait, &QTimer::timeout, this, guarded(this, &TBriefwart::TrayHostWaitOver));
    }
    return TrayIcon;
}

void TBriefwart::SetupTrayIcon()
{
    const QIcon icon = QApplication::windowIcon();
    m_trayIcon()->setIcon(icon);
    if (imgMailIcon != nullptr)
        imgMailIcon->setPixmap(icon.pixmap(32, 32));
}

void TBriefwart::ShowMainWindow(bool fromAlert)
{
    // Before the entry has taken this window as its main window nothing may show it: a /tray start
    // whose first round finds new mail still ends in the tray.
    if (m_registered) {
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        if (!fromAlert)
            WithdrawNotification();
    }
    m_trayIcon()->setVisible(false);
    m_trayHostWait->stop();
}

void TBriefwart::HideMainWindow()
{
    // Without a notification area a hidden window could never come back: it goes to the taskbar.
    if (!ui::TrayIcon::isSystemTrayAvailable()) {
        if (m_registered)
            showMinimized();
        return;
    }
    keepRunningWhileHidden();
    m_trayIcon()->setVisible(true);
    if (m_registered)
        hide();
}

void TBriefwart::TrayIconClick() { ShowMainWindow(); }

void TBriefwart::TBXItem6Click() { HideMainWindow(); }

void TBriefwart::StartInTray()
{
    keepRunningWhileHidden();
    // The window is never shown: it keeps the minimised state until the tray icon brings it back. The icon
    // goes up as soon as a tray host is there, which at login may be a while.
    setWindowState(windowState() | Qt::WindowMinimized);
    m_trayIcon()->setVisible(true);
    if (!ui::TrayIcon::isSystemTrayAvailable())
        m_trayHostWait->start();
}

void TBriefwart::TrayHostsChanged()
{
    // Only a window in the tray waits for a host: a shown one, or one that came back minimised, stays.
    if (!m_trayIcon()->isVisible())
        return;
    if (ui::TrayIcon::isSystemTrayAvailable())
        m_trayHostWait->stop();
    else if (!m_trayHostWait->isActive())
        m_trayHostWait->start();
}

void TBriefwart::TrayHostWaitOver()
{
    if (!m_trayIcon()->isVisible() || ui::TrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon()->setVisible(false);
    if (m_registered)
        showMinimized();
}

void TBriefwart::ShowFromNotification(const QString& activationToken)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The notification server's token lets the compositor bring the window forward; Qt's Wayland client
        // takes it from the environment at the next activation where it supports tokens.
        if (!activationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        // Without a token a Wayland client cannot raise a window that is already mapped, but a compositor
        // gives a newly mapped one the focus: a window behind others is taken down and mapped again.
        else if (m_registered && isVisible() && !isActiveWindow())
            hide();
    }
    ShowMainWindow();
}

void TBriefwart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // However the window came to the front (the taskbar, a click, the keyboard), the user sees its count.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        WithdrawNotification();
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !isVisible())
        return;
    if (!ui::TrayIcon::isSystemTrayAvailable())
        return;
    // Hiding from inside the state change confuses the window manager's view of the window, and a
    // window manager was seen to report the window minimised for a few milliseconds as the tray icon
    // brought it back, before mapping it in its normal state: hiding at once sent the window straight back
    // to the tray now and then. The window goes to the tray when it is still minimised a moment later.
    QTimer::singleShot(kMinimisedSettleMs, this, [this] {
        if (isMinimized() && isVisible())
            HideMainWindow();
    });
}

void TBriefwart::closeEvent(QCloseEvent* event)
{
    // A save or a deletion the user asked for ends first: the window goes on working meanwhile, and the
    // program ends once it is done (StoreJobEnded) or the wait for it is over (StoreWaitOver).
    if (m_storeJobs > 0) {
        event->ignore();
        if (!m_closeWaiting) {
            m_closeWaiting = true;
            setCursor(Qt::BusyCursor);
            m_storeWait->start();
        }
        return;
    }
    // Closing is always allowed then, and no icon may stay behind in the notification area.
    event->accept();
    EndProgram();
}

void TBriefwart::EndProgram()
{
    m_storeWait->stop();
    if (TrayIcon != nullptr)
        TrayIcon->setVisible(false);
    hide();
    QCoreApplication::quit();
}

} // namespace briefwart::ui
