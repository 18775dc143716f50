// Services of the session wired to the main window.
#pragma once

namespace briefwart::platform {
class WakeWatcher;
}
namespace briefwart::ui {
class TBriefwart;
}

namespace briefwart::app {

// Watches for the machine waking or the network coming back and answers each with the window's
// ResumeCheck. The watcher is the window's child; made once, later calls return the same one.
platform::WakeWatcher* watchWake(ui::TBriefwart& window);

} // namespace briefwart::app
