#include "app/ErrorDisplay.h"
#include "app/untMain.h"
#include "platform/WakeWatcher.h"

#include <QTimer>

namespace briefwart {

void TBriefwart::WatchWake()
{
    if (m_wakeWatcher != nullptr)
        return;
    m_wakeWatcher = new platform::WakeWatcher(this);
    connect(m_wakeWatcher, &platform::WakeWatcher::resumed, this,
            app::guarded(this, &TBriefwart::ResumeCheck));
}

void TBriefwart::ResumeCheck()
{
    // With the check timer stopped (interval 0) the user wants no rounds but the start-up one.
    if (tmrCheck->isActive())
        CheckNow();
}

} // namespace briefwart
