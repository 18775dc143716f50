// Run a job that may wait (disk flushes, the keyring's unlock prompt) on a thread of its own, then apply its
// result on the window's thread.
#pragma once

#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace briefwart::ui {

// Runs work on a fresh thread and hands its outcome to the window's thread: apply gets the result, or the
// error goes to the common error display. The buttons stay disabled until then, so that the same job cannot
// start twice; they are enabled again before apply runs or the error is shown, and the one that had the focus
// gets it back unless the user has moved the focus meanwhile. Nothing is applied once window is gone. A fresh
// thread takes the rights of the window's thread as they are when the job starts. done, when given, runs
// last, after apply or the error box has returned.
template <typename Result>
void runThenApply(QObject* window, const QList<QPushButton*>& buttons, std::function<Result()> work,
                  std::function<void(const Result&)> apply, std::function<void()> done = {})
{
    // What the job hands back: its result, or the error it raised.
    struct Outcome
    {
        Result value{};
        std::exception_ptr error;
    };

    // A disabled button hands the focus on to the next control; it goes back to the button once the job is
    // done, unless the user has put it elsewhere by then.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!buttons.contains(qobject_cast<QPushButton*>(focused.data())))
        focused = nullptr;
    for (QPushButton* button : buttons)
        button->setEnabled(false);
    const QPointer<QWidget> handedOn = QApplication::focusWidget();

    auto outcome = std::make_shared<Outcome>();
    QThread* worker = QThread::create([outcome, work = std::move(work)] {
        try {
            outcome->value = work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QThread::finished, window,
                     [buttons, focused, handedOn, outcome, apply = std::move(apply), done = std::move(done)] {
                         for (QPushButton* button : buttons)
                             button->setEnabled(true);
                         if (focused && QApplication::focusWidget() == handedOn.data())
                             focused->setFocus(Qt::OtherFocusReason);
                         runGuarded([&] {
                             if (outcome->error)
                                 std::rethrow_exception(outcome->error);
                             apply(outcome->value);
                         });
                         if (done)
                             done();
                     });
    worker->start();
}

} // namespace briefwart::ui
