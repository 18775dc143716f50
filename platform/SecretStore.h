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

// The secret is locked and stays so: the user refused or cancelled the unlock prompt, it ran out of time or
// failed, or the call was told not to ask.
class SecretLockedError : public SecretStoreError
{
public:
    using SecretStoreError::SecretStoreError;
};

// Whether a call may bring up the store's unlock prompt for a locked secret.
enum class Unlock { Ask, DoNotAsk };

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
    // user to unlock it, unless told not to ask; it throws SecretLockedError when it stays locked. Throws
    // SecretStoreError.
    std::optional<std::string> lookup(const std::string& name, Unlock unlock = Unlock::Ask);

    // Stores the secret under name in the default collection, replacing an earlier one; label is what the
    // store's own tools show. Throws SecretStoreError (a locked collection included: it asks nobody).
    void store(const std::string& name, const std::string& label, const std::string& secret);

private:
    struct Session;
    explicit SecretStore(std::unique_ptr<Session> session);
    std::unique_ptr<Session> m_session;
};

} // namespace briefwart::platform
