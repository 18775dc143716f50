#include "platform/FontSetup.h"

#include <fontconfig/fontconfig.h>

namespace briefwart::platform {

// Reading the configuration files and the font caches takes a few milliseconds. The library makes its
// configuration once for the process: a second caller that comes while the first is still at it
// makes one too and keeps whichever was made first, so Qt's own first call is never wrong, only no
// faster when it comes early.
FontSetupAhead::FontSetupAhead()
    : m_loading([] { static_cast<void>(FcInit()); })
{
}

} // namespace briefwart::platform
