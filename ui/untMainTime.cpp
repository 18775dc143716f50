#include "config/ConfigPlace.h"
#include "timesync/ClockSync.h"
#include "ui/ErrorDisplay.h"
#include "ui/RunThenApply.h"
#include "ui/untMain.h"

namespace briefwart::ui {

void TBriefwart::tmrSyncTimeTimer()
{
    // A timer event while a synchronisation waits starts no second one.
    if (m_syncRunning)
        return;
    m_syncRunning = true;
    Q_EMIT syncStarted();
    runThenApply<timesync::SyncOutcome>(
        this, m_clockSync->prepare(config::configPath()),
        [this](const timesync::SyncOutcome& outcome) { ApplySync(outcome); },
        {.buttons = {}, .wake = [sync = m_clockSync.get()] { sync->interrupt(); }, .done = {}});
}

void TBriefwart::ApplySync(const timesync::SyncOutcome& outcome)
{
    // Done before the error box opens: the box's own event loop goes on running the timer.
    m_syncRunning = false;
    // Failures go to the error display, one box at a time; the timer keeps running.
    if (outcome.failed)
        m_syncErrors.show(
            QString::fromUtf8(outcome.error.data(), static_cast<qsizetype>(outcome.error.size())));
    else if (outcome.answer)
        m_syncErrors.runGuarded([&] { m_clockSync->setClock(*outcome.answer); });
    Q_EMIT syncApplied();
}

} // namespace briefwart::ui
