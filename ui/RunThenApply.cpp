#include "ui/RunThenApply.h"

#include <utility>

namespace briefwart::ui {

JobThread::JobThread(std::function<void()> work, std::function<void()> wake, QObject* parent)
    : QThread(parent)
    , m_work(std::move(work))
    , m_wake(std::move(wake))
{
    // The name the debugger and the system's thread list show.
    setObjectName(QStringLiteral("JobThread"));
}

void JobThread::wake() const
{
    if (m_wake)
        m_wake();
}

void JobThread::waitForEnd()
{
    wait();
    static_cast<void>(m_returned.load(std::memory_order_acquire));
}

void JobThread::run()
{
    m_work();
    m_returned.store(true, std::memory_order_release);
}

void endJobs(QObject* window)
{
    const QList<JobThread*> threads = window->findChildren<JobThread*>(Qt::FindDirectChildrenOnly);
    // All are woken before the first wait, so their ends overlap.
    for (const JobThread* thread : threads)
        thread->wake();
    for (JobThread* thread : threads)
        thread->waitForEnd();
}

} // namespace briefwart::ui
