#include "platform/WakeWatcher.h"

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QThread>

// Sleep: the login manager on the system bus sends PrepareForSleep(true) before the machine sleeps and
// PrepareForSleep(false) after it woke. Network: Qt's network information backend reports reachability;
// only a change back to Online counts, not the state found at the start. The system bus address comes
// from DBUS_SYSTEM_BUS_ADDRESS where that is set, else the system's socket.

namespace briefwart::platform {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");

} // namespace

class WakeWatcher::Worker : public QObject
{
    Q_OBJECT

public:
    void start()
    {
        bool sleepWatched = false;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            // QDBusConnection offers signal connections only through a slot's signature.
            sleepWatched = bus.connect(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        }

        bool networkWatched = false;
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            QNetworkInformation* info = QNetworkInformation::instance();
            m_online = info->reachability() == QNetworkInformation::Reachability::Online;
            connect(info, &QNetworkInformation::reachabilityChanged, this, &Worker::reachabilityChanged);
            networkWatched = true;
        }
        Q_EMIT ready(sleepWatched, networkWatched);
    }

Q_SIGNALS:
    void resumed();
    void ready(bool sleepWatched, bool networkWatched);

private Q_SLOTS:
    void prepareForSleep(bool sleeping)
    {
        if (!sleeping)
            Q_EMIT resumed();
    }

private:
    void reachabilityChanged(QNetworkInformation::Reachability reachability)
    {
        const bool online = reachability == QNetworkInformation::Reachability::Online;
        if (online && !m_online)
            Q_EMIT resumed();
        m_online = online;
    }

    bool m_online = true;
};

struct WakeWatcher::Thread
{
    QThread thread;
    Worker* worker = nullptr;
};

WakeWatcher::WakeWatcher(QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<Thread>())
{
    m_thread->thread.setObjectName(QStringLiteral("WakeWatcher"));
    m_thread->worker = new Worker;
    m_thread->worker->moveToThread(&m_thread->thread);
    connect(&m_thread->thread, &QThread::finished, m_thread->worker, &QObject::deleteLater);
    connect(&m_thread->thread, &QThread::started, m_thread->worker, &Worker::start);
    connect(m_thread->worker, &Worker::resumed, this, &WakeWatcher::resumed, Qt::QueuedConnection);
    connect(m_thread->worker, &Worker::ready, this, &WakeWatcher::ready, Qt::QueuedConnection);
    m_thread->thread.start();
}

WakeWatcher::~WakeWatcher()
{
    m_thread->thread.quit();
    // A watcher still waiting for the system bus is left behind rather than waited for: quitting must not
    // hang on it, and the process is ending anyway.
    if (!m_thread->thread.wait(QDeadlineTimer(2000)))
        (void)m_thread.release();
}

} // namespace briefwart::platform

#include "WakeWatcher.moc"
