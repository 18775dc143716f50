#include "config/PasswordProtection.h"

#include "platform/AtomicFile.h"
#include "platform/SecretStore.h"
#include "platform/UserDirs.h"
#include "platform/Utf8Path.h"

#include <array>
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

namespace briefwart::config {

namespace {

constexpr std::string_view kPrefix = "bwp1:";
constexpr std::size_t kUserSecretBytes = 32;
constexpr const char* kKeyFileName = "password.key";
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
    const std::string dir = platform::userConfigDir();
    const std::string path = keyFilePath();
    platform::FileContents file = platform::readWholeFile(path);
    if (file.status == platform::ReadStatus::Missing && create) {
        if (!platform::makeUserDir(dir))
            throw PasswordError(kKeyError);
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

// Stores the secret and reads it back; what the store holds afterwards is the secret that counts (another
// process may have stored one at the same time). Returns it.
std::string storeAndReadBack(platform::SecretStore& store, const std::string& secret)
{
    std::string text = toText(secret);
    const Wiped wipeText(text);
    store.store(kStoreName, kStoreLabel, text);
    std::optional<std::string> back = store.lookup(kStoreName);
    if (!back)
        throw PasswordError(kKeyError);
    const Wiped wipeBack(*back);
    return fromText(*back);
}

std::string storeSecret(platform::SecretStore& store, bool create)
{
    if (std::optional<std::string> text = store.lookup(kStoreName)) {
        const Wiped wipe(*text);
        return fromText(*text);
    }
    const std::string path = keyFilePath();
    platform::FileContents file = platform::readWholeFile(path);
    const Wiped wipeFile(file.bytes);
    if (file.status == platform::ReadStatus::Ok && file.bytes.size() == kUserSecretBytes) {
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
    std::string secret = randomSecret();
    const Wiped wipe(secret);
    return storeAndReadBack(store, secret);
}

// The per-user secret: from the session's secret store where there is one, else from the key file.
std::string userSecret(bool create)
{
    try {
        if (std::unique_ptr<platform::SecretStore> store =
                platform::SecretStore::open(kStoreOpenTimeout, kStoreTimeout))
            return storeSecret(*store, create);
    } catch (const platform::SecretStoreError&) {
        // A refused or cancelled unlock, a store that fails or does not answer in time.
        throw PasswordError(create ? kKeyError : kOpenError);
    }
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
