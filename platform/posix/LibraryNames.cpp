#include "platform/LibraryNames.h"

namespace briefwart::platform {

// The sonames: the major version a build was made against.
const char* const kDecoderLibraryName = "libmpg123.so.0";
const char* const kTlsLibraryName = "libssl.so.3";
const char* const kCryptoLibraryName = "libcrypto.so.3";

} // namespace briefwart::platform
