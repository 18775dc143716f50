#include "platform/WakeWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QThread>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Sleep: the login manager on the system bus sends PrepareForSleep(true) before the machine sleeps and
// PrepareForSleep(false) after it woke. Network: where the network manager runs on the system bus, its
// State property says whether the machine is online (connected globally); without it, the kernel's
// routing table does: online means a default route exists. Only a change back to online counts, not the
// state found at the start. Both are watched directly, so watching costs no network library and no
// plugin. The system bus address comes from DBUS_SYSTEM_BUS_ADDRESS where that is set, else the system's
// socket.

namespace briefwart::platform {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The network manager's state when connected to the internet.
constexpr uint kConnectedGlobal = 70;
// How long the first read of the network manager's state may take.
constexpr int kStateReadMs = 2000;

// How long a read of the routing table may wait for the kernel, and how many messages it reads at
// most: a table larger than that counts as having a default route only if one came before the cut.
constexpr int kRouteDumpWaitMs = 1000;
constexpr int kRouteDumpMaxReads = 256;
// Route change notices read in one go; more wait for the next turn of the event loop.
constexpr int kNoticeMaxReads = 64;

class Fd
{
public:
    explicit Fd(int fd = -1) noexcept
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return m_fd; }
    int release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A route to everywhere in the main table: a notice of its coming (RTM_NEWROUTE), its going
// (RTM_DELROUTE), or a line of the table.
bool isDefaultRoute(const nlmsghdr* header)
{
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    return route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST && route->rtm_table == RT_TABLE_MAIN;
}

// Asks the kernel for its IPv4 and IPv6 routes on a socket of its own and counts the default routes
// among them. None also when the table cannot be read.
int defaultRoutes()
{
    int count = 0;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (fd.get() < 0)
            return false;
        struct
        {
            nlmsghdr header;
            rtmsg route;
        } request{};
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        request.header.nlmsg_type = RTM_GETROUTE;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 1;
        request.route.rtm_family = family;
        if (::send(fd.get(), &request, request.header.nlmsg_len, 0) < 0)
            continue;
        alignas(nlmsghdr) std::array<char, 32768> buffer{};
        bool done = false;
        for (int reads = 0; reads < kRouteDumpMaxReads && !done; ++reads) {
            pollfd ready{fd.get(), POLLIN, 0};
            if (::poll(&ready, 1, kRouteDumpWaitMs) <= 0)
                break;
            const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got <= 0)
                break;
            auto length = static_cast<unsigned int>(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == RTM_NEWROUTE && isDefaultRoute(header))
                    ++count;
            }
        }
    }
    return count;
}

// A socket that the kernel tells of every change to the IPv4 and IPv6 routes; -1 where there is none.
int openRouteNotices()
{
    Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (fd.get() < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return -1;
    return fd.release();
}

} // namespace

// Listens on the watchers' thread: to the login manager's sleep and the network manager's state on the
// system bus, or else to the kernel's routing table.
class WakeWatcher::Listener : public QObject
{
    Q_OBJECT

public:
    ~Listener() override
    {
        if (m_routeNotices >= 0)
            ::close(m_routeNotices);
    }

    void start()
    {
        bool sleepWatched = false;
        bool networkWatched = false;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            // QDBusConnection offers signal connections only through a slot's signature.
            sleepWatched = bus.connect(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
            networkWatched = watchNetworkManager(bus);
        }
        if (!networkWatched)
            networkWatched = watchRoutes();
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

    void networkPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != kNetwork)
            return;
        const auto state = changed.constFind(QStringLiteral("State"));
        if (state != changed.constEnd())
            onlineIs(state->toUInt() == kConnectedGlobal);
    }

private:
    // Watches the network manager's state where it owns its name on the bus.
    bool watchNetworkManager(QDBusConnection& bus)
    {
        if (!bus.interface()->isServiceRegistered(kNetwork).value())
            return false;
        if (!bus.connect(kNetwork, kNetworkPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(networkPropertiesChanged(QString, QVariantMap, QStringList))))
            return false;
        QDBusMessage get =
            QDBusMessage::createMethodCall(kNetwork, kNetworkPath, kProperties, QStringLiteral("Get"));
        get << kNetwork << QStringLiteral("State");
        const QDBusMessage reply = bus.call(get, QDBus::Block, kStateReadMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_online = reply.arguments().first().value<QDBusVariant>().variant().toUInt() == kConnectedGlobal;
        else
            m_online = false;
        return true;
    }

    // Watches the routing table where the kernel offers its notices.
    bool watchRoutes()
    {
        m_routeNotices = openRouteNotices();
        if (m_routeNotices < 0)
            return false;
        // Subscribed before the table is read, so no change falls between the two.
        m_defaultRoutes = defaultRoutes();
        m_online = m_defaultRoutes > 0;
        auto* notifier = new QSocketNotifier(m_routeNotices, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Listener::routesChanged);
        return true;
    }

    // Follows the notices in their order, so that a default route that goes and comes back between two
    // turns of the event loop still counts as the network coming back.
    void routesChanged()
    {
        alignas(nlmsghdr) std::array<char, 8192> buffer{};
        for (int reads = 0; reads < kNoticeMaxReads; ++reads) {
            const ssize_t got = ::recv(m_routeNotices, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && errno == ENOBUFS) {
                // Notices were lost: the table says what holds now.
                m_defaultRoutes = defaultRoutes();
                onlineIs(m_defaultRoutes > 0);
                continue;
            }
            if (got <= 0)
                break;
            auto length = static_cast<unsigned int>(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                if (!isDefaultRoute(header))
                    continue;
                if (header->nlmsg_type == RTM_NEWROUTE)
                    // A replaced route was counted already.
                    m_defaultRoutes = (header->nlmsg_flags & NLM_F_REPLACE) != 0
                                          ? std::max(m_defaultRoutes, 1)
                                          : m_defaultRoutes + 1;
                else if (header->nlmsg_type == RTM_DELROUTE)
                    m_defaultRoutes = std::max(m_defaultRoutes - 1, 0);
                onlineIs(m_defaultRoutes > 0);
            }
        }
    }

    void onlineIs(bool online)
    {
        if (online && !m_online)
            Q_EMIT resumed();
        m_online = online;
    }

    bool m_online = true;
    int m_routeNotices = -1;
    int m_defaultRoutes = 0;
};

namespace {

// One thread for the watchers of the process, started on first use and ended with the application
// object.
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
    , m_listener(new Listener)
{
    m_listener->moveToThread(watcherThread());
    connect(m_listener, &Listener::resumed, this, &WakeWatcher::resumed, Qt::QueuedConnection);
    connect(m_listener, &Listener::ready, this, &WakeWatcher::ready, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_listener, &Listener::start, Qt::QueuedConnection);
}

WakeWatcher::~WakeWatcher()
{
    // The listener goes on its own thread, after whatever it is doing there.
    m_listener->deleteLater();
}

} // namespace briefwart::platform

#include "WakeWatcher.moc"
