#include "platform/RootCertificates.h"

namespace briefwart::platform {

// The TLS library's default paths are the system's trust store here (and SSL_CERT_FILE and SSL_CERT_DIR
// name another one).
std::vector<std::string> systemRootCertificates() { return {}; }

} // namespace briefwart::platform
