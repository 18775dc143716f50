// The desktop session's secret store (unlocked by the user's login): named secrets of the current user.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace briefwart::platform {

// The store could not be reached in time, refused access (a cancelled or failed unlock) or failed.
class SecretStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SecretStore
{
public:
    // The session's secret store, or nullptr when the session has none (no session bus, or nothing on it
    // serves secrets). Opening ends within openTimeout, every later call on it within callTimeout (which
    // has to leave the user time for an unlock prompt); a call that runs out fails.
    static std::unique_ptr<SecretStore> open(std::chrono::milliseconds openTimeout,
                                             std::chrono::milliseconds callTimeout);

    // The store's library, opened by this name when a store is first opened (not at start) and kept.
#ifdef _WIN32 // the user's data protection stands in for the keyring there
    static constexpr const char* LibraryName = "crypt32.dll";
#else
    static constexpr const char* LibraryName = "libsecret-1.so.0";
#endif
    // Opens the library under another name; takes effect only before the first open(). A library (or an
    // entry point) that is missing makes open() find no store, as in a session without one.
    static void useLibrary(const std::string& name);

    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The secret stored under name, nullopt when there is none. A locked secret makes the store ask the
    // user to unlock it. Throws SecretStoreError.
    std::optional<std::string> lookup(const std::string& name);

    // Stores the secret under name in the default collection, replacing an earlier one; label is what the
    // store's own tools show. Throws SecretStoreError.
    void store(const std::string& name, const std::string& label, const std::string& secret);

private:
    struct Session;
    explicit SecretStore(std::unique_ptr<Session> session);
    std::unique_ptr<Session> m_session;
};

} // namespace briefwart::platform
