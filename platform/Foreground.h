// Foreground window rules of the desktop.
#pragma once

namespace briefwart::platform {

// Lets programs take the foreground at once. Linux desktops have no such setting: there it does nothing.
void setForegroundLockTimeout(unsigned milliseconds) noexcept;

} // namespace briefwart::platform
