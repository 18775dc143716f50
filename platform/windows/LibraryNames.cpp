#include "platform/LibraryNames.h"

namespace briefwart::platform {

// The DLL names the libraries' own Windows builds give them: the major version, and for the TLS library
// also the architecture.
const char* const kDecoderLibraryName = "libmpg123-0.dll";
const char* const kTlsLibraryName = "libssl-3-x64.dll";
const char* const kCryptoLibraryName = "libcrypto-3-x64.dll";

} // namespace briefwart::platform
