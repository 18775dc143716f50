#include "platform/Foreground.h"

#include "platform/windows/Win32.h"

namespace briefwart::platform {

// The value travels in pvParam itself, not behind it; the change is saved in the user's profile and
// announced to every top-level window. The outcome does not matter to the caller.
void setForegroundLockTimeout(unsigned milliseconds) noexcept
{
    ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                            reinterpret_cast<PVOID>(static_cast<UINT_PTR>(milliseconds)),
                            SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

} // namespace briefwart::platform
