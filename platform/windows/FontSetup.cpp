#include "platform/FontSetup.h"

namespace briefwart::platform {

// Qt asks the system for its fonts on Windows; there is no configuration of its own to load ahead.
FontSetupAhead::FontSetupAhead() = default;

} // namespace briefwart::platform
