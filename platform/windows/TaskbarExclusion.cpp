#include "platform/TaskbarExclusion.h"

#include "platform/windows/DesktopSession.h"

#include <QWindow>

namespace briefwart::platform {

void keepOffTheTaskbar(QWindow* window)
{
    // The shell decides about the button when the window is first shown, from its extended style.
    if (window != nullptr)
        win::keepOffTheTaskbar(reinterpret_cast<HWND>(window->winId()));
}

} // namespace briefwart::platform
