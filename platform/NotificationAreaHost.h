// Whether the window system's own notification area has a host.
#pragma once

namespace briefwart::platform {

// Whether a tray host holds the window system's notification area (on X11 the XEmbed tray's manager
// selection). False where the window system has no such area of its own, as on Wayland.
bool windowSystemTrayHosted();

} // namespace briefwart::platform
