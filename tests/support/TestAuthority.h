// A certificate authority made at test time and trusted by this process only (through SSL_CERT_FILE), with
// the server certificates the https tests need.
#pragma once

#include "TempProgramFolder.h"

#include <memory>
#include <string>
#include <vector>

// A server's certificate and private key, both PEM.
struct TlsIdentity
{
    std::string certificatePem;
    std::string keyPem;
};

class TestAuthority
{
public:
    enum class Validity {
        Current, // valid from yesterday for a year
        Expired, // valid for one day, ended yesterday
    };

    // Makes the authority on first use, writes its certificate into a temporary folder and points
    // SSL_CERT_FILE at it. Call it before the first https request of the process: the client reads the
    // trust store once.
    static TestAuthority& instance();

    // A server certificate signed by the authority for the names; a name that reads as an IPv4 address
    // becomes an IP entry.
    TlsIdentity issue(const std::vector<std::string>& names, Validity validity = Validity::Current) const;
    // A certificate for the names signed with its own key: no trust store holds it.
    static TlsIdentity selfSigned(const std::vector<std::string>& names);

    const std::string& certificateFile() const { return m_certificateFile; }

    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

private:
    TestAuthority();

    struct Keys;
    std::unique_ptr<Keys> m_keys;
    TempProgramFolder m_folder;
    std::string m_certificateFile;
};
