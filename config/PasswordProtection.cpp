#include "config/PasswordProtection.h"

#include "platform/AtomicFile.h"
#include "platform/UserDirs.h"

#include <array>
#include <sodium.h>
#include <stdexcept>
#include <vector>

// Stored form: "bwp1:" followed by the standard Base64 (with padding) of nonce || ciphertext, where the
// ciphertext is crypto_secretbox (XSalsa20-Poly1305) of the password. The box key is a BLAKE2b hash of the
// machine's identity, keyed with a random per-user secret kept in the user's configuration folder (mode
// 0600). A value copied to another user or another machine therefore cannot be opened, and a changed byte
// fails the authentication.

namespace briefwart::config {

namespace {

constexpr std::string_view kPrefix = "bwp1:";
constexpr std::size_t kUserSecretBytes = 32;
constexpr const char* kKeyFileName = "password.key";

const char* const kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";
const char* const kKeyError = "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden";

using BoxKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw PasswordError(kKeyError);
}

// The per-user secret; created on first use when create is true, otherwise absence is an error.
std::string userSecret(bool create)
{
    const std::string dir = platform::userConfigDir();
    const std::string path = dir + kKeyFileName;
    platform::FileContents file = platform::readWholeFile(path);
    if (file.status == platform::ReadStatus::Missing && create) {
        if (!platform::makeUserDir(dir))
            throw PasswordError(kKeyError);
        std::string secret(kUserSecretBytes, '\0');
        randombytes_buf(secret.data(), secret.size());
        try {
            platform::createFileOnce(path, secret, 0600);
        } catch (const std::runtime_error&) {
            sodium_memzero(secret.data(), secret.size());
            throw PasswordError(kKeyError);
        }
        sodium_memzero(secret.data(), secret.size());
        // Another process may have won the race to create it: whatever is on the disk now counts.
        file = platform::readWholeFile(path);
    }
    if (file.status != platform::ReadStatus::Ok || file.bytes.size() != kUserSecretBytes) {
        sodium_memzero(file.bytes.data(), file.bytes.size());
        throw PasswordError(file.status == platform::ReadStatus::Missing && !create ? kOpenError : kKeyError);
    }
    return file.bytes;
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
