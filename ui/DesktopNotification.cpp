#include "ui/DesktopNotification.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <utility>

namespace briefwart::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A server that does not answer within this time gets no further notification until it does.
constexpr int kAnswerMs = 10000;
// The icon's size in the notification: servers scale it down to what they show, and at a scale of 2 a
// server shows 48 logical pixels as 96 device pixels, so a smaller image would be blown up and blurred.
constexpr int kIconSize = 128;
// Activation tokens are short (a startup id or a compositor's random string); a longer one is dropped.
constexpr int kMaxTokenLength = 1024;

// The "image-data" hint of the desktop notification protocol: width, height, row stride, alpha, bits per
// sample, channels and the RGBA bytes.
struct ImageData
{
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data)
{
    const QImage& image = data.image;
    argument.beginStructure();
    argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&) { return argument; }

} // namespace

} // namespace briefwart::ui

Q_DECLARE_METATYPE(briefwart::ui::ImageData)

namespace briefwart::ui {

DesktopNotification::DesktopNotification(QObject* parent)
    : QObject(parent)
{
    qDBusRegisterMetaType<ImageData>();
}

void DesktopNotification::show(const QString& summary, const QString& body, const QIcon& icon)
{
    Content content{summary, body, icon};
    m_closeWhenSent = false;
    if (m_sending) {
        m_next = std::move(content);
        return;
    }
    send(content);
}

void DesktopNotification::send(const Content& content)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("ActivationToken"), this,
                    SLOT(activationToken(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("briefwart"));
    const QImage image =
        content.icon.pixmap(kIconSize, kIconSize).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (!image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{image}));

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << QStringLiteral("Briefwart") << m_id << QString() << content.summary << content.body
           << QStringList{kDefaultAction, QStringLiteral("Briefwart anzeigen")} << hints << -1;
    m_sending = true;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(notify, kAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_sending = false;
        const QDBusPendingReply<uint> reply = *finished;
        // No server: nothing was shown, and there is nobody to tell.
        if (!reply.isError()) {
            m_id = reply.value();
            m_shownId = m_id;
            m_token.clear();
        }
        if (std::exchange(m_closeWhenSent, false)) {
            close();
            return;
        }
        if (m_next) {
            const Content next = std::move(*m_next);
            m_next.reset();
            send(next);
        }
    });
}

void DesktopNotification::close()
{
    m_next.reset();
    if (m_sending) {
        m_closeWhenSent = true;
        return;
    }
    if (m_id == 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    message << std::exchange(m_id, 0U);
    // Nothing waits for the answer: a server that has already dropped the notification answers with an
    // error, and one that has gone away answers nothing.
    bus.asyncCall(message, kAnswerMs);
}

void DesktopNotification::activationToken(uint id, const QString& token)
{
    // The server hands the token over just before it reports the action.
    if (id == m_shownId && id != 0 && token.size() <= kMaxTokenLength)
        m_token = token;
}

void DesktopNotification::actionInvoked(uint id, const QString& key)
{
    if (id != m_shownId || id == 0 || key != kDefaultAction)
        return;
    const QString token = std::exchange(m_token, QString());
    Q_EMIT activated(token);
}

void DesktopNotification::notificationClosed(uint id, uint /*reason*/)
{
    // A closed notification is gone: the next one is a new one, not a replacement. Its action may still be
    // reported after the close.
    if (id == m_id)
        m_id = 0;
}

} // namespace briefwart::ui
