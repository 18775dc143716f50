/*
 * Answers modal windows for widget tests along two paths that share one record, one clock and one
 * set of answers. An event filter on the application catches the show event of a message box,
 * records the box and queues its answer, while a 10 ms timer looks for other modal windows and
 * enforces the time limit. The number of boxes ends the watch in the filter, its running time ends
 * it in the timer, and the destructor ends it otherwise.
 */
#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <utility>

namespace {

const ShownBox& noBox()
{
    // Static, so that the reference handed out for an empty list stays valid after first() or
    // last() returns.
    static const ShownBox none;
    return none;
}

} // namespace

const ShownBox& ShownBoxes::first() const { return all.empty() ? noBox() : all.front(); }

const ShownBox& ShownBoxes::last() const { return all.empty() ? noBox() : all.back(); }

QStringList ShownBoxes::texts() const
{
    QStringList result;
    for (const ShownBox& box : all)
        result << box.text;
    return result;
}

void clickOk(QMessageBox* box)
{
    // A box without OK is accepted instead, so that a wrong box fails the test's checks and does not crash
    // it.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->accept();
}

void rejectDialog(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

ModalAnswers errorDisplayAnswers()
{
    ModalAnswers answers;
    answers.box = clickOk;
    answers.onlyNamed = QStringLiteral("errorDisplay");
    return answers;
}

ModalBoxWatch::ModalBoxWatch(ModalAnswers answers)
    : m_answers(std::move(answers))
{
    m_clock.start();
    qApp->installEventFilter(this);
    m_poll.setInterval(10);
    QObject::connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
    m_poll.start();
}

ModalBoxWatch::~ModalBoxWatch() { stop(); }

bool ModalBoxWatch::watching() const
{
    return !m_stopped && (m_answers.watchMs <= 0 || m_clock.elapsed() <= m_answers.watchMs);
}

void ModalBoxWatch::stop()
{
    // Reached from the filter, from the timer and from the destructor; the flag turns a second
    // call into a no-op.
    if (m_stopped)
        return;
    m_stopped = true;
    m_poll.stop();
    qApp->removeEventFilter(this);
}

bool ModalBoxWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
    if (box == nullptr || !watching())
        return QObject::eventFilter(watched, event);
    if (!m_answers.onlyNamed.isEmpty() && box->objectName() != m_answers.onlyNamed)
        return QObject::eventFilter(watched, event);
    m_shown.all.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
    // The box's own loop runs this once it has started; the answer goes with the box if it closes first.
    QTimer::singleShot(0, box, [box, answer = m_answers.box] {
        if (answer)
            answer(box);
        else
            box->accept();
    });
    // The queued answer holds its own copy of the callback and belongs to the box, so with most =
    // 2 the second box is still answered after stop() has run.
    if (m_answers.most > 0 && m_shown.count() >= m_answers.most)
        stop();
    return QObject::eventFilter(watched, event);
}

void ModalBoxWatch::look()
{
    if (!watching()) {
        stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr)
        return;
    // This comes before the message box exception below, so a box that onlyNamed left unanswered
    // is closed here too once the limit has passed.
    if (m_answers.limitMs > 0 && m_clock.elapsed() > m_answers.limitMs) {
        m_shown.timedOut = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Message boxes are answered as they are shown.
    if (qobject_cast<QMessageBox*>(modal) == nullptr && m_answers.other)
        m_answers.other(modal);
}

ShownBoxes whileModal(const std::function<void()>& action, ModalAnswers answers)
{
    ModalBoxWatch watch(std::move(answers));
    action();
    return watch.shown();
}
