#include "ui/TrayIcon.h"

#include "ui/TrayHostWatch.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

namespace briefwart::ui {

namespace {

std::optional<bool> g_availableForTesting;

// Qt decides once per process, when it makes the first icon, whether a status notifier host or the window
// system's tray shows its icons, and keeps that choice: the icon is made only once a host is there, and it
// can show only where its kind of host is.
enum class Drawn { Undecided, ByStatusNotifierHost, InWindowSystemTray };
Drawn g_drawn = Drawn::Undecided;

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("TrayIcon"));
    if (!g_availableForTesting)
        connect(&TrayHostWatch::instance(), &TrayHostWatch::changed, this, &TrayIcon::hostsChange);
}

TrayIcon::~TrayIcon()
{
    // Nothing may stay behind in the notification area.
    if (m_icon != nullptr)
        m_icon->hide();
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_image = icon;
    if (m_icon != nullptr)
        m_icon->setIcon(icon);
}

void TrayIcon::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon != nullptr)
        m_icon->setToolTip(text);
}

void TrayIcon::setVisible(bool visible)
{
    m_visible = visible;
    if (visible && m_icon == nullptr && isSystemTrayAvailable())
        makeIcon();
    if (m_icon != nullptr)
        m_icon->setVisible(visible);
}

void TrayIcon::makeIcon()
{
    if (g_drawn == Drawn::Undecided && !g_availableForTesting)
        g_drawn = TrayHostWatch::instance().statusNotifierHost() ? Drawn::ByStatusNotifierHost
                                                                 : Drawn::InWindowSystemTray;
    m_icon = new QSystemTrayIcon(m_image, this);
    m_icon->setToolTip(m_toolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activate);
    // A status notifier host may show no item without a menu (GNOME's extension for them does not), so the
    // item gets one entry that does what a click does. The window system's tray keeps the icon without a
    // menu: there a right click does nothing.
    if (g_drawn == Drawn::ByStatusNotifierHost) {
        m_menu = std::make_unique<QMenu>();
        QAction* show = m_menu->addAction(QStringLiteral("Briefwart anzeigen"));
        connect(show, &QAction::triggered, this, [this] {
            if (m_visible)
                Q_EMIT clicked();
        });
        m_icon->setContextMenu(m_menu.get());
    }
}

void TrayIcon::hostsChange()
{
    if (m_visible && m_icon == nullptr && isSystemTrayAvailable()) {
        makeIcon();
        m_icon->setVisible(true);
    }
    Q_EMIT hostsChanged();
}

QWidget* TrayIcon::iconWindow() const
{
    // Qt makes a new icon window whenever the tray host changes, and the old one may linger for a while:
    // the window that shows is the one that was pressed.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->isVisible())
            return window;
    return m_iconWindow;
}

void TrayIcon::watchIconWindow(QWidget* window)
{
    if (window == m_iconWindow)
        return;
    if (m_iconWindow)
        m_iconWindow->removeEventFilter(this);
    m_iconWindow = window;
    m_pressed = false;
    window->installEventFilter(this);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_iconWindow)
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type != QEvent::MouseButtonRelease) {
        m_pressed = true;
        return false;
    }
    // The window keeps the pointer from the press to the release; a release away from it is no click.
    const bool over = m_iconWindow->rect().contains(mouse->position().toPoint());
    if (std::exchange(m_pressed, false) && over && m_visible) {
        // The click takes the icon away, which deletes the window still handling this event: report it once
        // the event has been delivered.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_visible)
                    Q_EMIT clicked();
            },
            Qt::QueuedConnection);
    }
    return false;
}

bool TrayIcon::isSystemTrayAvailable()
{
    if (g_availableForTesting)
        return *g_availableForTesting;
    // Qt's own answer would fix its choice of host for good, before a host that comes late could count.
    const TrayHostWatch& hosts = TrayHostWatch::instance();
    if (!hosts.settled())
        return false;
    switch (g_drawn) {
    case Drawn::ByStatusNotifierHost:
        return hosts.statusNotifierHost();
    case Drawn::InWindowSystemTray:
        return hosts.windowSystemHost();
    case Drawn::Undecided:
        break;
    }
    return hosts.statusNotifierHost() || hosts.windowSystemHost();
}

void TrayIcon::setSystemTrayAvailableForTesting(std::optional<bool> available)
{
    g_availableForTesting = available;
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason)
{
    // Right and middle clicks do nothing of their own: the window system's tray shows the icon without a
    // menu, and a status notifier host opens the item's menu itself.
    if (!m_visible || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick))
        return;
    // On X11 without a StatusNotifier host, Qt embeds a window of its own into the tray (object name
    // "QSystemTrayIconSys") and reports Trigger and DoubleClick from that window's press handlers, at the
    // press; it makes a new window whenever the tray host changes. Such a press starts the watch on the
    // window, and the release over it makes the click (eventFilter). Where the desktop draws the icon itself
    // (a StatusNotifier host over D-Bus, Windows) there is no such window and the activation is the host's
    // report of a finished click. A double click reports twice, but the first click has taken the icon away.
    if (QWidget* window = iconWindow()) {
        watchIconWindow(window);
        m_pressed = true;
        return;
    }
    Q_EMIT clicked();
}

} // namespace briefwart::ui
