/*
 * Reports a tray host only while the shell's taskbar window exists.
 */
#include "platform/NotificationAreaHost.h"

#include "platform/windows/DesktopSession.h"

namespace briefwart::platform {

bool windowSystemTrayHosted() { return win::shellTrayExists(); }

} // namespace briefwart::platform
