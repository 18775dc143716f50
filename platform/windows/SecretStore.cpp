#include "platform/SecretStore.h"

#include "platform/AtomicFile.h"
#include "platform/SharedLibrary.h"
#include "platform/UserDirs.h"
#include "platform/windows/Win32.h"

#include <dpapi.h>
#include <mutex>
#include <wincrypt.h>

// Windows has no session keyring; its data protection API seals a secret with a key that only the current
// user's logon unlocks. Each named secret is kept sealed in a file of its own in the user's configuration
// folder ("<name>.sealed"), so reading the profile's files alone does not give it away. Sealing and opening
// are local calls that wait for nobody, so the time-outs have nothing to bound.

namespace briefwart::platform {

namespace {

struct DataProtection
{
    decltype(&::CryptProtectData) protect = nullptr;
    decltype(&::CryptUnprotectData) unprotect = nullptr;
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
// nullptr when it or one of its entry points is missing (then there is no store).
const DataProtection* loadedLibrary()
{
    static std::once_flag once;
    static const DataProtection* library = nullptr;
    std::call_once(once, [] {
        std::string name;
        {
            const std::lock_guard lock(libraryNameMutex());
            name = libraryName();
        }
        SharedLibrary handle(name);
        static DataProtection bound;
        if (!handle.bind(bound.protect, "CryptProtectData") ||
            !handle.bind(bound.unprotect, "CryptUnprotectData"))
            return;
        handle.keep();
        library = &bound;
    });
    return library;
}

// A blob that the data protection API allocated, wiped and freed with its owner.
class SealedBlob
{
public:
    SealedBlob() = default;
    ~SealedBlob()
    {
        if (blob.pbData != nullptr) {
            ::SecureZeroMemory(blob.pbData, blob.cbData);
            ::LocalFree(blob.pbData);
        }
    }
    SealedBlob(const SealedBlob&) = delete;
    SealedBlob& operator=(const SealedBlob&) = delete;

    std::string bytes() const { return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData); }

    DATA_BLOB blob{};
};

DATA_BLOB viewOf(const std::string& bytes)
{
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

} // namespace

struct SecretStore::Session
{
    std::string folder;
    const DataProtection* api = nullptr;

    std::string pathOf(const std::string& name) const { return folder + name + ".sealed"; }
};

SecretStore::SecretStore(std::unique_ptr<Session> session)
    : m_session(std::move(session))
{
}

SecretStore::~SecretStore() = default;

std::unique_ptr<SecretStore> SecretStore::open(std::chrono::milliseconds, std::chrono::milliseconds)
{
    const DataProtection* api = loadedLibrary();
    if (api == nullptr)
        return nullptr;
    auto session = std::make_unique<Session>();
    session->folder = userConfigDir();
    session->api = api;
    return std::unique_ptr<SecretStore>(new SecretStore(std::move(session)));
}

// The user's logon unlocks the data protection key: there is nothing to ask, whatever unlock says.
std::optional<std::string> SecretStore::lookup(const std::string& name, Unlock)
{
    FileContents sealed = readWholeFile(m_session->pathOf(name));
    if (sealed.status == ReadStatus::Missing)
        return std::nullopt;
    if (sealed.status != ReadStatus::Ok || sealed.bytes.size() > MAXDWORD)
        throw SecretStoreError("secret load: cannot read " + m_session->pathOf(name));
    DATA_BLOB in = viewOf(sealed.bytes);
    SealedBlob out;
    // Another user's or another machine's file, or a changed byte, fails here.
    if (!m_session->api->unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                   &out.blob))
        throw SecretStoreError("secret load: " + win::systemMessage(::GetLastError()));
    return out.bytes();
}

void SecretStore::store(const std::string& name, const std::string& label, const std::string& secret)
{
    if (secret.size() > MAXDWORD)
        throw SecretStoreError("secret store: too long");
    if (!makeUserDir(m_session->folder))
        throw SecretStoreError("secret store: cannot create " + m_session->folder);
    DATA_BLOB in = viewOf(secret);
    SealedBlob out;
    const std::wstring description = win::widen(label);
    if (!m_session->api->protect(&in, description.c_str(), nullptr, nullptr, nullptr,
                                 CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        throw SecretStoreError("secret store: " + win::systemMessage(::GetLastError()));
    const std::string sealed = out.bytes();
    if (!updateFileAtomically(m_session->pathOf(name), [&sealed](const FileContents&) { return sealed; }).ok)
        throw SecretStoreError("secret store: cannot write " + m_session->pathOf(name));
}

void SecretStore::useLibrary(const std::string& name)
{
    const std::lock_guard lock(libraryNameMutex());
    libraryName() = name;
}

} // namespace briefwart::platform
