// Which tray hosts the desktop runs: a status notifier host, which draws icons that programs describe
// over D-Bus, and the window system's own notification area (XEmbed on X11). Watches both without waiting
// on either and reports each change.
#pragma once

#include <QObject>
#include <QTimer>

namespace briefwart::ui {

class TrayHostWatch : public QObject
{
    Q_OBJECT

public:
    // The one watch of the process, made on first use.
    static TrayHostWatch& instance();

    // Whether a status notifier watcher with a registered host runs on the session bus.
    bool statusNotifierHost() const { return m_statusNotifierHost; }
    // Whether the window system's notification area has a host.
    bool windowSystemHost() const { return m_windowSystemHost; }
    // Whether the first answer of the session bus is in: until then a status notifier host may yet show.
    bool settled() const { return m_settled; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    // The watcher's own announcement of a host; QDBusConnection connects D-Bus signals only by signature.
    void hostRegistered();

private:
    TrayHostWatch();
    void askWatcher();
    void setStatusNotifierHost(bool present);
    void pollWindowSystem();

    bool m_statusNotifierHost = false;
    bool m_windowSystemHost = false;
    bool m_settled = false;
    QTimer m_poll;
};

} // namespace briefwart::ui
