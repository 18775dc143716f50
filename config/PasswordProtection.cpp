#include "config/PasswordProtection.h"

#include "platform/AtomicFile.h"
#include "platform/SecretStore.h"
#include "platform/UserDirs.h"
#include "platform/Utf8Path.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sodium.h>
#include <stdexcept>
#include <vector>

// Stored form: "bwp1:" followed by the standard Base64 (with padding) of nonce || ciphertext, where the
// ciphertext is crypto_secretbox (XSalsa20-Poly1305) of the password. The box key is a BLAKE2b hash of the
// machine's identity, keyed with a random per-user secret. A value copied to another user or another
// machine therefore cannot be opened, and a changed byte fails the authentication.
//
// The per-user secret lives in the desktop session's secret store, which the user's login unlocks, so that
// reading the home folder alone does not give it away. Only where the session has no such store is it kept
// in a file in the user's configuration folder (mode 0600). A key file from before the store was there
// moves into the store once it has been read back from there unchanged, and is then removed.
//
// A secret is made or moved only under a lock file in the configuration folder, so that concurrent first
// uses end with one secret. Before one goes into the store a marker file is left beside the lock: from
// then on a session whose store is missing, unreachable or failing gets an error, never a key file of its
// own, which would leave passwords sealed under two keys.

namespace briefwart::config {

namespace {

constexpr std::string_view kPrefix = "bwp1:";
constexpr std::size_t kUserSecretBytes = 32;
constexpr const char* kKeyFileName = "password.key";
constexpr const char* kLockName = "password.lock";
constexpr const char* kMarkerName = "password.keyring";
constexpr std::string_view kMarkerText =
    "Der Schlüssel der gespeicherten Passwörter liegt im Schlüsselbund der Sitzung.\n";
constexpr const char* kStoreName = "password-key";
constexpr const char* kStoreLabel = "Briefwart: Schlüssel der gespeicherten Passwörter";
// Reaching the store needs no user; a call on it may wait for the user to answer its unlock prompt. A
// store that hangs holds the caller (never the window's thread) no longer than this per call.
constexpr std::chrono::milliseconds kStoreOpenTimeout{10000};
constexpr std::chrono::milliseconds kStoreTimeout{120000};

const char* const kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";
const char* const kKeyError = "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden";

using BoxKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw PasswordError(kKeyError);
}

// Wipes a secret when it goes out of scope, whichever way that happens.
class Wiped
{
public:
    explicit Wiped(std::string& secret)
        : m_secret(secret)
    {
    }
    ~Wiped() { sodium_memzero(m_secret.data(), m_secret.size()); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    std::string& m_secret;
};

std::string keyFilePath() { return platform::userConfigDir() + kKeyFileName; }
std::string markerPath() { return platform::userConfigDir() + kMarkerName; }

// The error of the operation that needed the secret: sealing a new password, or opening a stored one.
PasswordError failure(bool create) { return PasswordError(create ? kKeyError : kOpenError); }

// The user refused the store's unlock prompt in this process; nothing asks again until the user acts.
std::atomic<bool> unlockRefused{false};

// Whether the secret has gone into the session's secret store. A marker that cannot be looked at counts:
// making a second key is the one thing that must not happen.
bool keyMarkedInStore()
{
    std::error_code error;
    return std::filesystem::symlink_status(markerPath(), error).type() !=
           std::filesystem::file_type::not_found;
}

// Leaves the marker before the secret goes into the store, so that a session without the store, or with
// one that died on the way, never makes a key file of its own. Throws PasswordError.
void markKeyInStore(bool create)
{
    if (keyMarkedInStore())
        return;
    try {
        if (!platform::makeUserDir(platform::userConfigDir()))
            throw failure(create);
        platform::createFileOnce(markerPath(), kMarkerText, 0600);
    } catch (const std::runtime_error&) {
        throw failure(create);
    }
}

// The key folder's lock, under which a secret is made or moved, so that two processes (or threads) never
// each make one: whoever comes second finds the first one's secret. Throws PasswordError.
platform::LockFile lockKeyFolder(bool create)
{
    if (!platform::makeUserDir(platform::userConfigDir()))
        throw failure(create);
    platform::LockFile lock(platform::userConfigDir() + kLockName, kStoreTimeout);
    if (!lock.locked())
        throw failure(create);
    return lock;
}

std::string randomSecret()
{
    std::string secret(kUserSecretBytes, '\0');
    randombytes_buf(secret.data(), secret.size());
    return secret;
}

// The per-user secret from its file; created on first use when create is true, otherwise absence is an
// error.
std::string fileSecret(bool create)
{
    const std::string path = keyFilePath();
    platform::FileContents file = platform::readWholeFile(path);
    if (file.status == platform::ReadStatus::Missing && create) {
        const platform::LockFile lock = lockKeyFolder(create);
        // The secret may have gone into the store since the caller looked.
        if (keyMarkedInStore())
            throw failure(create);
        std::string secret = randomSecret();
        const Wiped wipe(secret);
        try {
            platform::createFileOnce(path, secret, 0600);
        } catch (const std::runtime_error&) {
            throw PasswordError(kKeyError);
        }
        // Another process may have won the race to create it: whatever is on the disk now counts.
        file = platform::readWholeFile(path);
    }
    if (file.status != platform::ReadStatus::Ok || file.bytes.size() != kUserSecretBytes) {
        sodium_memzero(file.bytes.data(), file.bytes.size());
        throw PasswordError(file.status == platform::ReadStatus::Missing && !create ? kOpenError : kKeyError);
    }
    return file.bytes;
}

// The store holds text, so the secret goes there in Base64.
std::string toText(const std::string& secret)
{
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_encoded_len(secret.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(secret.data()),
                      secret.size(), variant);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

std::string fromText(const std::string& text)
{
    std::string secret(kUserSecretBytes + 1, '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(secret.data()), secret.size(), text.data(),
                          text.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        size != kUserSecretBytes) {
        sodium_memzero(secret.data(), secret.size());
        throw PasswordError(kKeyError);
    }
    secret.resize(size);
    return secret;
}

// The secret the store holds now, if any.
std::optional<std::string> storedSecret(platform::SecretStore& store, platform::Unlock unlock)
{
    std::optional<std::string> text = store.lookup(kStoreName, unlock);
    if (!text)
        return std::nullopt;
    const Wiped wipe(*text);
    return fromText(*text);
}

// Stores the secret and reads it back; what the store holds afterwards is the secret that counts. Returns
// it.
std::string storeAndReadBack(platform::SecretStore& store, const std::string& secret)
{
    std::string text = toText(secret);
    const Wiped wipeText(text);
    store.store(kStoreName, kStoreLabel, text);
    std::optional<std::string> back = storedSecret(store, platform::Unlock::Ask);
    if (!back)
        throw PasswordError(kKeyError);
    return *back;
}

std::string storeSecret(platform::SecretStore& store, bool create)
{
    // After a refusal only a store that is unlocked by now gives the secret; nothing is asked, made or
    // moved (storing may ask as well).
    const bool mayAsk = !unlockRefused;
    if (std::optional<std::string> secret =
            storedSecret(store, mayAsk ? platform::Unlock::Ask : platform::Unlock::DoNotAsk)) {
        // A secret stored by an older version left no marker.
        try {
            markKeyInStore(create);
        } catch (const PasswordError&) {
        }
        return *secret;
    }
    const std::string path = keyFilePath();
    if (!mayAsk || (!create && platform::readWholeFile(path).status == platform::ReadStatus::Missing))
        throw failure(create);

    const platform::LockFile lock = lockKeyFolder(create);
    // Whoever held the lock before may have stored a secret meanwhile: that one counts.
    if (std::optional<std::string> secret = storedSecret(store, platform::Unlock::Ask))
        return *secret;
    platform::FileContents file = platform::readWholeFile(path);
    const Wiped wipeFile(file.bytes);
    if (file.status == platform::ReadStatus::Ok && file.bytes.size() == kUserSecretBytes) {
        markKeyInStore(create);
        std::string moved = storeAndReadBack(store, file.bytes);
        // The file goes only once the store gives back the very same secret.
        if (moved != file.bytes) {
            sodium_memzero(moved.data(), moved.size());
            throw PasswordError(kKeyError);
        }
        std::error_code ignored;
        std::filesystem::remove(platform::utf8Path(path), ignored);
        return moved;
    }
    if (file.status != platform::ReadStatus::Missing)
        throw PasswordError(kKeyError);
    if (!create)
        throw PasswordError(kOpenError);
    markKeyInStore(create);
    std::string secret = randomSecret();
    const Wiped wipe(secret);
    return storeAndReadBack(store, secret);
}

// The per-user secret: from the session's secret store where there is one, else from the key file. Once
// the secret went into a store, a session without one (or with one that cannot be reached or fails) is an
// error, never a reason to make a key file.
std::string userSecret(bool create)
{
    try {
        if (std::unique_ptr<platform::SecretStore> store =
                platform::SecretStore::open(kStoreOpenTimeout, kStoreTimeout))
            return storeSecret(*store, create);
    } catch (const platform::SecretLockedError&) {
        unlockRefused = true;
        throw failure(create);
    } catch (const platform::SecretStoreError&) {
        // A store that fails or does not answer in time.
        throw failure(create);
    }
    if (keyMarkedInStore())
        throw failure(create);
    return fileSecret(create);
}

BoxKey boxKey(bool create)
{
    initSodium();
    std::string secret = userSecret(create);
    const std::string machine = platform::machineId();
    BoxKey key{};
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(machine.data()),
                       machine.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    sodium_memzero(secret.data(), secret.size());
    return key;
}

} // namespace

void allowUnlockPrompt() noexcept { unlockRefused = false; }

bool isProtected(std::string_view stored) noexcept { return stored.substr(0, kPrefix.size()) == kPrefix; }

std::string protectPassword(std::string_view password)
{
    BoxKey key = boxKey(true);
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      password.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                          key.data());
    sodium_memzero(key.data(), key.size());

    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_encoded_len(sealed.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), variant);
    text.resize(text.size() - 1); // the terminating NUL
    return std::string(kPrefix) + text;
}

std::string unprotectPassword(std::string_view stored)
{
    if (!isProtected(stored))
        return std::string(stored);
    initSodium();
    const std::string_view text = stored.substr(kPrefix.size());
    constexpr std::size_t kLeastSealed = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Too short to hold a nonce and a tag; this also keeps an empty buffer away from the decoder.
    if (text.size() < sodium_base64_encoded_len(kLeastSealed, sodium_base64_VARIANT_ORIGINAL) - 1)
        throw PasswordError(kOpenError);
    std::vector<unsigned char> sealed(text.size());
    std::size_t sealedSize = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &sealedSize,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sealedSize < kLeastSealed)
        throw PasswordError(kOpenError);

    BoxKey key = boxKey(false);
    std::string password(sealedSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(password.data()), sealed.data() + crypto_secretbox_NONCEBYTES,
        sealedSize - crypto_secretbox_NONCEBYTES, sealed.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0)
        throw PasswordError(kOpenError);
    return password;
}

} // namespace briefwart::config
