#include "ui/TrayIcon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

namespace briefwart::ui {

namespace {

std::optional<bool> g_availableForTesting;

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    setObjectName(QStringLiteral("TrayIcon"));
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activate);
}

TrayIcon::~TrayIcon()
{
    // Nothing may stay behind in the notification area.
    m_icon->hide();
}

void TrayIcon::setIcon(const QIcon& icon) { m_icon->setIcon(icon); }

QIcon TrayIcon::icon() const { return m_icon->icon(); }

void TrayIcon::setToolTip(const QString& text) { m_icon->setToolTip(text); }

QString TrayIcon::toolTip() const { return m_icon->toolTip(); }

void TrayIcon::setVisible(bool visible)
{
    m_visible = visible;
    m_icon->setVisible(visible);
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
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setSystemTrayAvailableForTesting(std::optional<bool> available)
{
    g_availableForTesting = available;
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason)
{
    // Right and middle clicks do nothing: the icon has no menu.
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
