// Follows the main window's check rounds and clock synchronisations through the signals it sends.
#pragma once

#include "ui/untMain.h"

#include <QSignalSpy>
#include <QTest>

// Counts the runs that started and the ones whose result has been applied; one runs while the first count is
// ahead. Made before the runs it follows.
class WindowRuns
{
public:
    template <typename Signal>
    WindowRuns(const briefwart::ui::TBriefwart& window, Signal startedSignal, Signal appliedSignal)
        : m_started(&window, startedSignal)
        , m_applied(&window, appliedSignal)
    {
    }

    bool running() const { return m_started.count() > m_applied.count(); }
    int applied() const { return static_cast<int>(m_applied.count()); }
    // Waits until no run is under way. The bound is generous: a sanitizer build on a loaded machine, or
    // wine, can take seconds for a round against a loopback server.
    bool waitIdle(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return !running(); }, timeoutMs);
    }
    // Waits until count runs in all have been applied.
    bool waitApplied(int count, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this, count] { return applied() >= count; }, timeoutMs);
    }

private:
    QSignalSpy m_started;
    QSignalSpy m_applied;
};

struct RoundRuns : WindowRuns
{
    explicit RoundRuns(const briefwart::ui::TBriefwart& window)
        : WindowRuns(window, &briefwart::ui::TBriefwart::roundStarted,
                     &briefwart::ui::TBriefwart::roundApplied)
    {
    }
};

struct SyncRuns : WindowRuns
{
    explicit SyncRuns(const briefwart::ui::TBriefwart& window)
        : WindowRuns(window, &briefwart::ui::TBriefwart::syncStarted, &briefwart::ui::TBriefwart::syncApplied)
    {
    }
};
