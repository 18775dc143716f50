// The certificates the operating system trusts as roots, for a TLS library that does not read the system's
// store by itself.
#pragma once

#include <string>
#include <vector>

namespace briefwart::platform {

// The DER encodings of the system's root certificates; empty where the TLS library reads the system's
// trust store on its own.
std::vector<std::string> systemRootCertificates();

} // namespace briefwart::platform
