#include "platform/WakeWatcher.h"

#include <QCoreApplication>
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

namespace {

// One thread for the watchers of the process, started on first use and ended with the application
// object. Qt's network information is one object per process that stays on the thread that loaded it, so
// that thread has to last as long as the application.
QThread* g_watcherThread = nullptr;

void endWatcherThread()
{
    g_watcherThread->quit();
    // A watcher still waiting for the system bus is not waited for: quitting must not hang on it.
    g_watcherThread->wait(QDeadlineTimer(1000));
}

QThread* watcherThread()
{
    if (g_watcherThread == nullptr) {
        g_watcherThread = new QThread;
        g_watcherThread->setObjectName(QStringLiteral("WakeWatcher"));
        g_watcherThread->start();
        qAddPostRoutine(endWatcherThread);
    }
    return g_watcherThread;
}

} // namespace

WakeWatcher::WakeWatcher(QObject* parent)
    : QObject(parent)
    , m_worker(new Worker)
{
    m_worker->moveToThread(watcherThread());
    connect(m_worker, &Worker::resumed, this, &WakeWatcher::resumed, Qt::QueuedConnection);
    connect(m_worker, &Worker::ready, this, &WakeWatcher::ready, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_worker, &Worker::start, Qt::QueuedConnection);
}

WakeWatcher::~WakeWatcher()
{
    // The worker goes on its own thread, after whatever it is doing there.
    m_worker->deleteLater();
}

} // namespace briefwart::platform

#include "WakeWatcher.moc"
