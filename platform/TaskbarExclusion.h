// Asking the window system to keep one window off the taskbar.
#pragma once

class QWindow;

namespace briefwart::platform {

// Gives a window that is about to be shown no taskbar entry of its own. Call it after the window's native
// window exists and before it is mapped; where the desktop offers no such request it does nothing.
void keepOffTheTaskbar(QWindow* window);

} // namespace briefwart::platform
