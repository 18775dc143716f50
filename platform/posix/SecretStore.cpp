#include "platform/SecretStore.h"

#include "platform/SharedLibrary.h"

#include <condition_variable>
#include <cstdlib>
#include <libsecret/secret.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <utility>

// The store is reached over the session bus through libsecret. Each session runs on a main context of its
// own, pushed for the calling thread, so no reply or signal is ever dispatched on another thread's loop
// (the window's thread runs the default context).
//
// The library (with gio, gobject and glib, which it pulls in) is opened only when a store is first opened,
// not at start: most runs never seal or open a password. Every entry point is bound by name from that
// handle; the header's macros are bound through the functions they expand to.

namespace briefwart::platform {

namespace {

// The store's library with every entry point this file calls.
struct SecretLibrary
{
    // glib
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_hash_table_new) hashTableNew = nullptr;
    decltype(&::g_hash_table_insert) hashTableInsert = nullptr;
    decltype(&::g_hash_table_unref) hashTableUnref = nullptr;
    decltype(&::g_str_hash) strHash = nullptr;
    decltype(&::g_str_equal) strEqual = nullptr;
    decltype(&::g_strcmp0) strcmp0 = nullptr;
    decltype(&::g_list_free_full) listFreeFull = nullptr;
    decltype(&::g_main_context_new) mainContextNew = nullptr;
    decltype(&::g_main_context_unref) mainContextUnref = nullptr;
    decltype(&::g_main_context_push_thread_default) mainContextPush = nullptr;
    decltype(&::g_main_context_pop_thread_default) mainContextPop = nullptr;
    decltype(&::g_main_context_iteration) mainContextIteration = nullptr;
    decltype(&::g_variant_new) variantNew = nullptr;
    decltype(&::g_variant_get) variantGet = nullptr;
    decltype(&::g_variant_unref) variantUnref = nullptr;
    decltype(&::g_variant_iter_next) variantIterNext = nullptr;
    decltype(&::g_variant_iter_free) variantIterFree = nullptr;
    decltype(&::g_variant_type_checked_) variantType = nullptr;
    // gobject
    decltype(&::g_object_ref) objectRef = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    // gio
    decltype(&::g_cancellable_new) cancellableNew = nullptr;
    decltype(&::g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&::g_bus_get_sync) busGetSync = nullptr;
    decltype(&::g_dbus_connection_set_exit_on_close) setExitOnClose = nullptr;
    decltype(&::g_dbus_connection_call_sync) callSync = nullptr;
    // libsecret
    decltype(&::secret_service_get_type) serviceGetType = nullptr;
    decltype(&::secret_service_open_sync) serviceOpenSync = nullptr;
    decltype(&::secret_service_search_sync) serviceSearchSync = nullptr;
    decltype(&::secret_service_unlock_sync) serviceUnlockSync = nullptr;
    decltype(&::secret_service_store_sync) serviceStoreSync = nullptr;
    decltype(&::secret_item_get_locked) itemGetLocked = nullptr;
    decltype(&::secret_item_load_secret_sync) itemLoadSecretSync = nullptr;
    decltype(&::secret_item_get_secret) itemGetSecret = nullptr;
    decltype(&::secret_value_new) valueNew = nullptr;
    decltype(&::secret_value_get) valueGet = nullptr;
    decltype(&::secret_value_unref) valueUnref = nullptr;

    // False when any entry point is missing.
    bool bind(const SharedLibrary& handle)
    {
        const auto one = [&handle](auto& fn, const char* name) { return handle.bind(fn, name); };
        return one(errorFree, "g_error_free") && one(hashTableNew, "g_hash_table_new") &&
               one(hashTableInsert, "g_hash_table_insert") && one(hashTableUnref, "g_hash_table_unref") &&
               one(strHash, "g_str_hash") && one(strEqual, "g_str_equal") && one(strcmp0, "g_strcmp0") &&
               one(listFreeFull, "g_list_free_full") && one(mainContextNew, "g_main_context_new") &&
               one(mainContextUnref, "g_main_context_unref") &&
               one(mainContextPush, "g_main_context_push_thread_default") &&
               one(mainContextPop, "g_main_context_pop_thread_default") &&
               one(mainContextIteration, "g_main_context_iteration") && one(variantNew, "g_variant_new") &&
               one(variantGet, "g_variant_get") && one(variantUnref, "g_variant_unref") &&
               one(variantIterNext, "g_variant_iter_next") && one(variantIterFree, "g_variant_iter_free") &&
               one(variantType, "g_variant_type_checked_") && one(objectRef, "g_object_ref") &&
               one(objectUnref, "g_object_unref") && one(cancellableNew, "g_cancellable_new") &&
               one(cancellableCancel, "g_cancellable_cancel") && one(busGetSync, "g_bus_get_sync") &&
               one(setExitOnClose, "g_dbus_connection_set_exit_on_close") &&
               one(callSync, "g_dbus_connection_call_sync") &&
               one(serviceGetType, "secret_service_get_type") &&
               one(serviceOpenSync, "secret_service_open_sync") &&
               one(serviceSearchSync, "secret_service_search_sync") &&
               one(serviceUnlockSync, "secret_service_unlock_sync") &&
               one(serviceStoreSync, "secret_service_store_sync") &&
               one(itemGetLocked, "secret_item_get_locked") &&
               one(itemLoadSecretSync, "secret_item_load_secret_sync") &&
               one(itemGetSecret, "secret_item_get_secret") && one(valueNew, "secret_value_new") &&
               one(valueGet, "secret_value_get") && one(valueUnref, "secret_value_unref");
    }
};

std::mutex& libraryNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& libraryName()
{
    static std::string name = SecretStore::LibraryName;
    return name;
}

// The library, opened and bound on the first call from any thread and kept for the life of the process;
// nullptr when it or one of its entry points is missing (then the session counts as having no store).
const SecretLibrary* loadedLibrary()
{
    static std::once_flag once;
    static const SecretLibrary* library = nullptr;
    std::call_once(once, [] {
        std::string name;
        {
            const std::lock_guard lock(libraryNameMutex());
            name = libraryName();
        }
        SharedLibrary handle(name);
        if (!handle.isOpen())
            return;
        static SecretLibrary bound;
        if (!bound.bind(handle))
            return;
        handle.keep();
        library = &bound;
    });
    return library;
}

// The bound library; only reached once open() found it loaded, as every session is made there.
const SecretLibrary& api() { return *loadedLibrary(); }

constexpr const char* kSecretsName = "org.freedesktop.secrets";

template <typename T> struct GObjectUnref
{
    void operator()(T* object) const
    {
        if (object != nullptr)
            api().objectUnref(object);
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
            api().errorFree(m_error);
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
        : m_cancellable(api().cancellableNew())
        , m_watch([this, timeout] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, timeout, [this] { return m_done; }))
                api().cancellableCancel(m_cancellable.get());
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
        : table(api().hashTableNew(api().strHash, api().strEqual))
    {
        api().hashTableInsert(table, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    }
    ~Attributes() { api().hashTableUnref(table); }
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
    GVariant* owned =
        api().callSync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "NameHasOwner", api().variantNew("(s)", kSecretsName), api().variantType("(b)"),
                       G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable, error.out());
    if (owned == nullptr)
        return false;
    gboolean hasOwner = FALSE;
    api().variantGet(owned, "(b)", &hasOwner);
    api().variantUnref(owned);
    if (hasOwner)
        return true;

    GErrorHolder listError;
    GVariant* names =
        api().callSync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "ListActivatableNames", nullptr, api().variantType("(as)"), G_DBUS_CALL_FLAGS_NONE,
                       timeoutMs, cancellable, listError.out());
    if (names == nullptr)
        return false;
    bool activatable = false;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    api().variantGet(names, "(as)", &iter);
    while (api().variantIterNext(iter, "&s", &name))
        activatable = activatable || api().strcmp0(name, kSecretsName) == 0;
    api().variantIterFree(iter);
    api().variantUnref(names);
    return activatable;
}

} // namespace

struct SecretStore::Session
{
    Session(GMainContext* ownContext, std::chrono::milliseconds callTimeout)
        : context(ownContext)
        , timeout(callTimeout)
    {
        api().mainContextPush(context);
    }
    ~Session()
    {
        service.reset();
        connection.reset();
        // A proxy that goes ends its signal subscriptions, and GLib frees what each subscription holds
        // in an idle callback on the context it was made in: this one. Run those before it goes.
        while (api().mainContextIteration(context, FALSE)) {
        }
        api().mainContextPop(context);
        api().mainContextUnref(context);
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
    if (loadedLibrary() == nullptr)
        return nullptr;

    auto session = std::make_unique<Session>(api().mainContextNew(), callTimeout);
    const CallDeadline deadline(openTimeout);
    GErrorHolder connectError;
    session->connection.reset(
        api().busGetSync(G_BUS_TYPE_SESSION, deadline.cancellable(), connectError.out()));
    if (!session->connection)
        return nullptr;
    // The process's session bus connection ends the program when the bus goes away; losing the secret
    // store is no reason to quit.
    api().setExitOnClose(session->connection.get(), FALSE);
    if (!secretsServed(session->connection.get(), static_cast<int>(openTimeout.count()),
                       deadline.cancellable()))
        return nullptr;

    GErrorHolder serviceError;
    session->service.reset(api().serviceOpenSync(api().serviceGetType(), kSecretsName, SECRET_SERVICE_NONE,
                                                 deadline.cancellable(), serviceError.out()));
    if (!session->service)
        throw SecretStoreError("secret service: " + serviceError.message());
    return std::unique_ptr<SecretStore>(new SecretStore(std::move(session)));
}

std::optional<std::string> SecretStore::lookup(const std::string& name, Unlock unlock)
{
    const CallDeadline deadline(m_session->timeout);
    const Attributes attributes(name);
    GErrorHolder searchError;
    GList* items = api().serviceSearchSync(m_session->service.get(), schema(), attributes.table,
                                           SECRET_SEARCH_ALL, deadline.cancellable(), searchError.out());
    if (searchError.failed())
        throw SecretStoreError("secret search: " + searchError.message());
    if (items == nullptr)
        return std::nullopt;
    // Several items can only come from outside tools; an unlocked one is preferred.
    GList* chosen = items;
    for (GList* it = items; it != nullptr; it = it->next) {
        if (!api().itemGetLocked(static_cast<SecretItem*>(it->data))) {
            chosen = it;
            break;
        }
    }
    GObjectPtr<SecretItem> item(static_cast<SecretItem*>(api().objectRef(chosen->data)));
    api().listFreeFull(items, api().objectUnref);

    if (api().itemGetLocked(item.get())) {
        if (unlock == Unlock::DoNotAsk)
            throw SecretLockedError("secret unlock: not asked");
        GList one{item.get(), nullptr, nullptr};
        GList* unlocked = nullptr;
        GErrorHolder unlockError;
        const gint count = api().serviceUnlockSync(m_session->service.get(), &one, deadline.cancellable(),
                                                   &unlocked, unlockError.out());
        api().listFreeFull(unlocked, api().objectUnref);
        // A prompt that ran out of time or failed leaves the secret locked, just as a refused one does.
        if (unlockError.failed())
            throw SecretLockedError("secret unlock: " + unlockError.message());
        if (count < 1 || api().itemGetLocked(item.get()))
            throw SecretLockedError("secret unlock: refused");
    }

    GErrorHolder loadError;
    if (!api().itemLoadSecretSync(item.get(), deadline.cancellable(), loadError.out()))
        throw SecretStoreError("secret load: " + loadError.message());
    SecretValue* value = api().itemGetSecret(item.get());
    if (value == nullptr)
        throw SecretStoreError("secret load: no value");
    gsize length = 0;
    const gchar* bytes = api().valueGet(value, &length);
    std::string secret(bytes, length);
    api().valueUnref(value);
    return secret;
}

void SecretStore::store(const std::string& name, const std::string& label, const std::string& secret)
{
    const CallDeadline deadline(m_session->timeout);
    const Attributes attributes(name);
    SecretValue* value = api().valueNew(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GErrorHolder storeError;
    const gboolean stored = api().serviceStoreSync(m_session->service.get(), schema(), attributes.table,
                                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                   deadline.cancellable(), storeError.out());
    api().valueUnref(value);
    if (!stored)
        throw SecretStoreError("secret store: " + storeError.message());
}

void SecretStore::useLibrary(const std::string& name)
{
    const std::lock_guard lock(libraryNameMutex());
    libraryName() = name;
}

} // namespace briefwart::platform
