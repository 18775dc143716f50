/*
 * Makes a certificate authority inside the test process and issues TLS identities from it. The one
 * instance creates a key and a self-signed authority certificate, writes the certificate to its
 * folder and points OpenSSL's trust variables there. issue() and selfSigned() build server
 * certificates through the same makeCertificate(), differing in who signs them, and return
 * certificate and key as PEM text. A failure caught by check() surfaces as a runtime_error.
 */
#include "TestAuthority.h"

#include "Environment.h"
#include "platform/Socket.h"

#include <cstdlib>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

constexpr long kDay = 24 * 60 * 60;

struct KeyFree
{
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509* c) const noexcept { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test authority: ") + what);
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// The context gives OpenSSL both certificates because some values are computed from them: "hash"
// reads the public key of cert, and "keyid" copies the key identifier of issuer. Both must
// therefore be in place before the call.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_EXTENSION_free(ext);
}

std::string subjectAltNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const auto& name : names) {
        briefwart::platform::IpAddress a;
        if (!list.empty())
            list += ',';
        list += (briefwart::platform::IpAddress::parse(name, a) &&
                         a.family == briefwart::platform::IpAddress::Family::V4
                     ? "IP:"
                     : "DNS:") +
                name;
    }
    return list;
}

// A certificate for the key, signed by the issuer (itself when issuer is null), valid from the offsets
// (seconds from now) it is given.
CertPtr makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                        long fromSeconds, long toSeconds, const std::vector<std::string>& names,
                        bool authority)
{
    // Counts on across calls, so certificates from the same issuer differ in their serial number.
    static long serial = 1;
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 stands for X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject name must be filled in by
    // now, because the next line copies it as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames(names));
    }
    // Copies the signer's subject key identifier, which the authority certificate has because it
    // went through this function too.
    if (issuer != nullptr)
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // The signature covers the fields and extensions set above, so it comes last; a later change
    // would invalidate it. X509_sign returns the signature's size, and 0 on failure.
    check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

std::string certificatePem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // data points into the buffer of the BIO and has no terminating zero, so the text is copied by
    // length before the BIO is freed.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string keyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // Without a cipher and a password the key is written unencrypted, so it can be loaded without
    // a passphrase prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace

struct TestAuthority::Keys
{
    KeyPtr key;
    CertPtr certificate;
};

TestAuthority& TestAuthority::instance()
{
    // Built on the first call and then kept, so one key and one trust setting serve the whole
    // process.
    static TestAuthority authority;
    return authority;
}

TestAuthority::TestAuthority()
    : m_keys(std::make_unique<Keys>())
{
    m_keys->key = newKey();
    m_keys->certificate = makeCertificate(m_keys->key.get(), "Briefwart Test Authority", nullptr, nullptr,
                                          -kDay, 365 * kDay, {}, true);
    m_folder.writeFile("authority.pem", certificatePem(m_keys->certificate.get()));
    m_certificateFile = m_folder.dir() + "authority.pem";
    // Only this process trusts the authority; the system's own store is left alone.
    setEnvironment("SSL_CERT_FILE", m_certificateFile);
    // OpenSSL reads these two variables when a context loads its default trust paths, so the
    // instance must exist before that happens.
    setEnvironment("SSL_CERT_DIR", m_folder.dir());
}

// Defaulted here, where Keys is complete, because the owning pointer needs the full type to delete
// it.
TestAuthority::~TestAuthority() = default;

TlsIdentity TestAuthority::issue(const std::vector<std::string>& names, Validity validity) const
{
    const KeyPtr key = newKey();
    // An identity that is not current was valid from two days ago until one day ago, so it has
    // expired although its signature and names are right.
    const long from = validity == Validity::Current ? -kDay : -2 * kDay;
    const long to = validity == Validity::Current ? 365 * kDay : -kDay;
    const CertPtr cert =
        makeCertificate(key.get(), names.empty() ? "server" : names.front(), m_keys->certificate.get(),
                        m_keys->key.get(), from, to, names, false);
    return {certificatePem(cert.get()), keyPem(key.get())};
}

// Names and validity match a current identity from issue(); the difference is that its own key
// signs it, so no chain leads to the test authority.
TlsIdentity TestAuthority::selfSigned(const std::vector<std::string>& names)
{
    const KeyPtr key = newKey();
    const CertPtr cert = makeCertificate(key.get(), names.empty() ? "server" : names.front(), nullptr,
                                         nullptr, -kDay, 365 * kDay, names, false);
    return {certificatePem(cert.get()), keyPem(key.get())};
}
