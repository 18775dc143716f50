/*
 * Uses the window's own child list as the record of whether a watcher exists, so repeated calls do
 * not connect ResumeCheck twice.
 */
#include "app/Wiring.h"

#include "platform/WakeWatcher.h"
#include "ui/ErrorDisplay.h"
#include "ui/untMain.h"

namespace briefwart::app {

platform::WakeWatcher* watchWake(ui::TBriefwart& window)
{
    if (auto* existing = window.findChild<platform::WakeWatcher*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The parent makes the watcher findable above and deletes it with the window.
    auto* watcher = new platform::WakeWatcher(&window);
    QObject::connect(watcher, &platform::WakeWatcher::resumed, &window,
                     ui::guarded(&window, &ui::TBriefwart::ResumeCheck));
    return watcher;
}

} // namespace briefwart::app
