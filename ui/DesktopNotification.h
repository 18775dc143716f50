// The program's desktop notification over org.freedesktop.Notifications: at most one at a time, each new
// one replacing the last, withdrawn on request, and its default action reported back.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <optional>

namespace briefwart::ui {

class DesktopNotification : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotification(QObject* parent = nullptr);

    // Sends the notification, replacing the one this object sent before. Where no notification server
    // answers, nothing happens and nothing is reported.
    void show(const QString& summary, const QString& body, const QIcon& icon);
    // Withdraws the notification shown (CloseNotification), so nothing stale stays on the desktop; the next
    // one is a new one. One still on its way is withdrawn as soon as its id is known.
    void close();

Q_SIGNALS:
    // The user invoked the notification's default action; token is the activation token that the server
    // handed over with it, or empty.
    void activated(const QString& token);

private Q_SLOTS:
    // The server's signals; QDBusConnection connects D-Bus signals only by a slot's signature.
    void actionInvoked(uint id, const QString& key);
    void activationToken(uint id, const QString& token);
    void notificationClosed(uint id, uint reason);

private:
    struct Content
    {
        QString summary;
        QString body;
        QIcon icon;
    };
    void send(const Content& content);

    // The notification to replace (0: none), and the last one shown, whose action counts.
    uint m_id = 0;
    uint m_shownId = 0;
    QString m_token;
    bool m_listening = false;
    bool m_sending = false;
    bool m_closeWhenSent = false;
    // What was asked for while a notification was on its way: it replaces that one once its id is known.
    std::optional<Content> m_next;
};

} // namespace briefwart::ui
