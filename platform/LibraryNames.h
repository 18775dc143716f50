// The file names under which the platform's builds of the libraries the core opens at run time are found.
#pragma once

namespace briefwart::platform {

// The MP3 decoder.
extern const char* const kDecoderLibraryName;
// The TLS library, and the crypto library beneath it.
extern const char* const kTlsLibraryName;
extern const char* const kCryptoLibraryName;

} // namespace briefwart::platform
