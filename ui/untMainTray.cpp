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

void TBriefwart::ShowMainWindow()
{
    // Before the entry has taken this window as its main window nothing may show it: a /tray start
    // whose first round finds new mail still ends in the tray.
    if (m_registered) {
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
    m_trayIcon()->setVisible(false);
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
    if (!ui::TrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    keepRunningWhileHidden();
    // The window is never shown: it keeps the minimised state until the tray icon brings it back.
    setWindowState(windowState() | Qt::WindowMinimized);
    m_trayIcon()->setVisible(true);
}

void TBriefwart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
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
    // Closing is always allowed, and no icon may stay behind in the notification area.
    if (TrayIcon != nullptr)
        TrayIcon->setVisible(false);
    event->accept();
    QCoreApplication::quit();
}

} // namespace briefwart::ui
