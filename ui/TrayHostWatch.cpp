/*
 * Keeps two facts about tray hosts current and emits changed() when one of them moves. The status
 * notifier side is read over D-Bus with an asynchronous property call, repeated when the watcher
 * service appears or announces a host, and falls to false when the service leaves the bus. The
 * window system side is a platform call repeated by a timer. Results from the bus pass through
 * setStatusNotifierHost(), which also marks the watch as settled.
 */
#include "ui/TrayHostWatch.h"

#include "platform/NotificationAreaHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace briefwart::ui {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this time counts as none.
constexpr int kAnswerMs = 5000;
// The window system announces no new tray host to a program that does not own a window in it: its
// selection is looked at this often.
constexpr int kPollMs = 1000;

} // namespace

TrayHostWatch& TrayHostWatch::instance()
{
    // The application object becomes the parent, so the first call has to come after
    // QCoreApplication is made.
    static TrayHostWatch* hosts = nullptr;
    if (hosts == nullptr)
        hosts = new TrayHostWatch;
    return *hosts;
}

TrayHostWatch::TrayHostWatch()
    : QObject(QCoreApplication::instance())
{
    m_windowSystemHost = platform::windowSystemTrayHosted();
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayHostWatch::pollWindowSystem);
    m_poll.start();

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no answer will come, so the question counts as settled at once;
    // settled() would otherwise stay false for good.
    if (!bus.isConnected()) {
        m_settled = true;
        return;
    }
    auto* watch = new QDBusServiceWatcher(
        kWatcher, bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watch, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::askWatcher);
    connect(watch, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setStatusNotifierHost(false); });
    bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(hostRegistered()));
    // serviceRegistered reports only later arrivals, so a watcher that already runs has to be
    // asked here.
    askWatcher();
}

void TrayHostWatch::hostRegistered() { askWatcher(); }

void TrayHostWatch::askWatcher()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, kAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No watcher, or one that does not answer, hosts nothing.
        setStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
    });
}

void TrayHostWatch::setStatusNotifierHost(bool present)
{
    // The first answer is reported even when it is "no host" and the flag stays false, because
    // settled() turns true with it.
    const bool change = present != m_statusNotifierHost || !m_settled;
    m_statusNotifierHost = present;
    m_settled = true;
    if (change)
        Q_EMIT changed();
}

void TrayHostWatch::pollWindowSystem()
{
    const bool present = platform::windowSystemTrayHosted();
    if (present == m_windowSystemHost)
        return;
    m_windowSystemHost = present;
    Q_EMIT changed();
}

} // namespace briefwart::ui
