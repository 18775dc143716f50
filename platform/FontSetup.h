// The desktop's font configuration, loaded ahead of the first window.
#pragma once

#include <thread>

namespace briefwart::platform {

// Loads the font configuration on a thread of its own while the application object connects to the
// display, so that the first text the window measures finds it ready instead of loading it then. Make
// it before the application object; it waits for the thread when it goes. Where the window system needs
// no such loading it does nothing.
class FontSetupAhead
{
public:
    FontSetupAhead();

private:
    std::jthread m_loading;
};

} // namespace briefwart::platform
