// Run a job that may wait (the network, disk flushes, the keyring's unlock prompt) on a thread of its own,
// then apply its result on the window's thread.
#pragma once

#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace briefwart::ui {

// What a job has besides its work and its apply; each part may be left empty. Where options are given,
// every part is named ({.buttons = ..., .wake = ..., .done = ...}): GCC 12 warns about a designated
// initializer that leaves one out.
struct JobOptions
{
    // Disabled until the job is done, so that the same job cannot start twice. They are enabled again
    // before apply runs or the error is shown, and the one that had the focus gets it back unless the user
    // has moved the focus meanwhile.
    QList<QPushButton*> buttons;
    // Ends the work at once wherever it waits; callable from any thread. A job that has it belongs to its
    // window: endJobs() wakes it and waits for its thread, so that what the work uses may go with the
    // window. A job without it (a store write, which must not be cut short) is left to end on its own; the
    // window waits for those before it closes, up to its bound (TBriefwart::closeEvent).
    std::function<void()> wake;
    // Runs last, after apply or the error box has returned.
    std::function<void()> done;
};

// The thread that runs one job's work.
class JobThread final : public QThread
{
    Q_OBJECT

public:
    JobThread(std::function<void()> work, std::function<void()> wake, QObject* parent);

    // Ends the work at once wherever it waits, where the job can be woken.
    void wake() const;
    // Waits for the thread to end.
    void waitForEnd();

protected:
    void run() override;

private:
    std::function<void()> m_work;
    std::function<void()> m_wake;
    // Set as run() returns. QThread::wait() synchronises inside Qt, where a race detector cannot follow
    // it: reading this after the wait makes whatever the work did come before what the caller does next.
    std::atomic<bool> m_returned{false};
};

// Ends window's jobs that can be woken: wakes them all, then waits for their threads. The window calls it
// first thing in its destructor; the results the jobs posted meanwhile go with the window's other pending
// events, so none is applied.
void endJobs(QObject* window);

// Runs work on a fresh thread and hands its outcome to the window's thread: apply gets the result, or the
// error goes to the common error display. Nothing is applied once window is gone. A fresh thread takes the
// rights of the window's thread as they are when the job starts.
template <typename Result>
void runThenApply(QObject* window, std::function<Result()> work, std::function<void(const Result&)> apply,
                  JobOptions options = {})
{
    // What the job hands back: its result, or the error it raised.
    struct Outcome
    {
        Result value{};
        std::exception_ptr error;
        // Set once value or error is stored; read before either, for the race detector (see JobThread).
        std::atomic<bool> stored{false};
    };

    // A disabled button hands the focus on to the next control; it goes back to the button once the job is
    // done, unless the user has put it elsewhere by then.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!options.buttons.contains(qobject_cast<QPushButton*>(focused.data())))
        focused = nullptr;
    for (QPushButton* button : options.buttons)
        button->setEnabled(false);
    const QPointer<QWidget> handedOn = QApplication::focusWidget();

    auto outcome = std::make_shared<Outcome>();
    const bool wakeable = static_cast<bool>(options.wake);
    auto* thread = new JobThread(
        [outcome, work = std::move(work)] {
            try {
                outcome->value = work();
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->stored.store(true, std::memory_order_release);
        },
        std::move(options.wake), wakeable ? window : nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, window,
                     [buttons = std::move(options.buttons), focused, handedOn, outcome,
                      apply = std::move(apply), done = std::move(options.done)] {
                         for (QPushButton* button : buttons)
                             button->setEnabled(true);
                         if (focused && QApplication::focusWidget() == handedOn.data())
                             focused->setFocus(Qt::OtherFocusReason);
                         static_cast<void>(outcome->stored.load(std::memory_order_acquire));
                         runGuarded([&] {
                             if (outcome->error)
                                 std::rethrow_exception(outcome->error);
                             apply(outcome->value);
                         });
                         if (done)
                             done();
                     });
    thread->start();
}

} // namespace briefwart::ui
