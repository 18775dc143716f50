#include "platform/SecretStore.h"

#include <condition_variable>
#include <cstdlib>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

// The store is reached over the session bus through libsecret. Each session runs on a main context of its
// own, pushed for the calling thread, so no reply or signal is ever dispatched on another thread's loop
// (the window's thread runs the default context).

namespace briefwart::platform {

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";

template <typename T> struct GObjectUnref
{
    void operator()(T* object) const
    {
        if (object != nullptr)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

class GErrorHolder
{
public:
    GErrorHolder() = default;
    ~GErrorHolder()
    {
        if (m_error != nullptr)
            g_error_free(m_error);
    }
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;

    GError** out() { return &m_error; }
    bool failed() const { return m_error != nullptr; }
    std::string message() const { return m_error != nullptr ? m_error->message : "unknown failure"; }

private:
    GError* m_error = nullptr;
};

// Cancels its cancellable when the time runs out before it is destroyed. Every blocking libsecret and
// GDBus call takes the cancellable, so no call outlives the deadline (an open unlock prompt is dismissed).
class CallDeadline
{
public:
    explicit CallDeadline(std::chrono::milliseconds timeout)
        : m_cancellable(g_cancellable_new())
        , m_watch([this, timeout] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, timeout, [this] { return m_done; }))
                g_cancellable_cancel(m_cancellable.get());
        })
    {
    }
    ~CallDeadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_watch.join();
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }

private:
    GObjectPtr<GCancellable> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watch;
};

const SecretSchema* schema()
{
    static const SecretSchema kSchema = [] {
        SecretSchema s{};
        s.name = "org.briefwart.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "name";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &kSchema;
}

struct Attributes
{
    explicit Attributes(const std::string& name)
        : table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(table, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;
};

// Whether the session has a bus at all, found as every desktop program finds it: the address in the
// environment, else the user's bus socket in the runtime folder. Without one no bus is started for us.
bool sessionBusReachable()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && address[0] != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return false;
    struct stat st
    {
    };
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether the bus has, or can start, a program serving secrets.
bool secretsServed(GDBusConnection* connection, int timeoutMs, GCancellable* cancellable)
{
    GErrorHolder error;
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
        cancellable, error.out());
    if (owned == nullptr)
        return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    g_variant_unref(owned);
    if (hasOwner)
        return true;

    GErrorHolder listError;
    GVariant* names = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
                                                  cancellable, listError.out());
    if (names == nullptr)
        return false;
    bool activatable = false;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name))
        activatable = activatable || g_strcmp0(name, kSecretsName) == 0;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return activatable;
}

} // namespace

struct SecretStore::Session
{
    Session(GMainContext* ownContext, std::chrono::milliseconds callTimeout)
        : context(ownContext)
        , timeout(callTimeout)
    {
        g_main_context_push_thread_default(context);
    }
    ~Session()
    {
        service.reset();
        connection.reset();
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    GMainContext* context;
    std::chrono::milliseconds timeout;
    GObjectPtr<GDBusConnection> connection;
    GObjectPtr<SecretService> service;
};

SecretStore::SecretStore(std::unique_ptr<Session> session)
    : m_session(std::move(session))
{
}

SecretStore::~SecretStore() = default;

std::unique_ptr<SecretStore> SecretStore::open(std::chrono::milliseconds openTimeout,
                                               std::chrono::milliseconds callTimeout)
{
    if (!sessionBusReachable())
        return nullptr;

    auto session = std::make_unique<Session>(g_main_context_new(), callTimeout);
    const CallDeadline deadline(openTimeout);
    GErrorHolder connectError;
    session->connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), connectError.out()));
    if (!session->connection)
        return nullptr;
    // The process's session bus connection ends the program when the bus goes away; losing the secret
    // store is no reason to quit.
    g_dbus_connection_set_exit_on_close(session->connection.get(), FALSE);
    if (!secretsServed(session->connection.get(), static_cast<int>(openTimeout.count()),
                       deadline.cancellable()))
        return nullptr;

    GErrorHolder serviceError;
    session->service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, kSecretsName, SECRET_SERVICE_NONE,
                                                    deadline.cancellable(), serviceError.out()));
    if (!session->service)
        throw SecretStoreError("secret service: " + serviceError.message());
    return std::unique_ptr<SecretStore>(new SecretStore(std::move(session)));
}

std::optional<std::string> SecretStore::lookup(const std::string& name)
{
    const CallDeadline deadline(m_session->timeout);
    const Attributes attributes(name);
    GErrorHolder searchError;
    GList* items = secret_service_search_sync(m_session->service.get(), schema(), attributes.table,
                                              SECRET_SEARCH_ALL, deadline.cancellable(), searchError.out());
    if (searchError.failed())
        throw SecretStoreError("secret search: " + searchError.message());
    if (items == nullptr)
        return std::nullopt;
    // Several items can only come from outside tools; an unlocked one is preferred.
    GList* chosen = items;
    for (GList* it = items; it != nullptr; it = it->next) {
        if (!secret_item_get_locked(static_cast<SecretItem*>(it->data))) {
            chosen = it;
            break;
        }
    }
    GObjectPtr<SecretItem> item(static_cast<SecretItem*>(g_object_ref(chosen->data)));
    g_list_free_full(items, g_object_unref);

    if (secret_item_get_locked(item.get())) {
        GList one{item.get(), nullptr, nullptr};
        GList* unlocked = nullptr;
        GErrorHolder unlockError;
        const gint count = secret_service_unlock_sync(m_session->service.get(), &one, deadline.cancellable(),
                                                      &unlocked, unlockError.out());
        g_list_free_full(unlocked, g_object_unref);
        if (unlockError.failed())
            throw SecretStoreError("secret unlock: " + unlockError.message());
        if (count < 1 || secret_item_get_locked(item.get()))
            throw SecretStoreError("secret unlock: refused");
    }

    GErrorHolder loadError;
    if (!secret_item_load_secret_sync(item.get(), deadline.cancellable(), loadError.out()))
        throw SecretStoreError("secret load: " + loadError.message());
    SecretValue* value = secret_item_get_secret(item.get());
    if (value == nullptr)
        throw SecretStoreError("secret load: no value");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
}

void SecretStore::store(const std::string& name, const std::string& label, const std::string& secret)
{
    const CallDeadline deadline(m_session->timeout);
    const Attributes attributes(name);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GErrorHolder storeError;
    const gboolean stored = secret_service_store_sync(m_session->service.get(), schema(), attributes.table,
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                      deadline.cancellable(), storeError.out());
    secret_value_unref(value);
    if (!stored)
        throw SecretStoreError("secret store: " + storeError.message());
}

} // namespace briefwart::platform
