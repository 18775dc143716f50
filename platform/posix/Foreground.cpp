/*
 * Setting the foreground lock timeout does nothing here; the argument is ignored.
 */
#include "platform/Foreground.h"

namespace briefwart::platform {

void setForegroundLockTimeout(unsigned) noexcept {}

} // namespace briefwart::platform
