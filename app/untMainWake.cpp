#include "app/ErrorDisplay.h"
#include "app/untMain.h"
#include "platform/WakeWatcher.h"

namespace briefwart {

void TBriefwart::WatchWake()
{
    if (m_wakeWatcher != nullptr)
        return;
    m_wakeWatcher = new platform::WakeWatcher(this);
    connect(m_wakeWatcher, &platform::WakeWatcher::resumed, this, app::guarded(this, &TBriefwart::CheckNow));
}

} // namespace briefwart
