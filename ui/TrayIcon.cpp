#include "ui/TrayIcon.h"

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
    // The X11 tray reports a left press as Trigger and then the second press of a double click as
    // DoubleClick. By then the first click has taken the icon away, so a double click counts once.
    // Right and middle clicks do nothing: the icon has no menu.
    if (!m_visible)
        return;
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT clicked();
}

} // namespace briefwart::ui
