#include "platform/RootCertificates.h"

#include "platform/windows/Win32.h"

#include <wincrypt.h>

namespace briefwart::platform {

namespace {

// The system store, closed with its owner.
class CertificateStore
{
public:
    explicit CertificateStore(HCERTSTORE store) noexcept
        : m_store(store)
    {
    }
    ~CertificateStore()
    {
        if (m_store != nullptr)
            ::CertCloseStore(m_store, 0);
    }
    CertificateStore(const CertificateStore&) = delete;
    CertificateStore& operator=(const CertificateStore&) = delete;

    HCERTSTORE get() const noexcept { return m_store; }

private:
    HCERTSTORE m_store;
};

} // namespace

// The TLS library's default paths name a folder of its own build that does not exist on a user's machine:
// the roots come from the current user's view of the system's "ROOT" store, as the system's own TLS uses
// them. Certificates the user or an administrator removed from that store are not in it.
std::vector<std::string> systemRootCertificates()
{
    std::vector<std::string> certificates;
    const CertificateStore store(::CertOpenSystemStoreW(0, L"ROOT"));
    if (store.get() == nullptr)
        return certificates;
    // Each call frees the previous context and hands out the next; the last call returns nullptr.
    for (PCCERT_CONTEXT c = ::CertEnumCertificatesInStore(store.get(), nullptr); c != nullptr;
         c = ::CertEnumCertificatesInStore(store.get(), c)) {
        if (c->dwCertEncodingType & X509_ASN_ENCODING)
            certificates.emplace_back(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
    }
    return certificates;
}

} // namespace briefwart::platform
