// Answers the modal windows a widget test opens, so that code that runs a window's own event loop returns,
// and records the message boxes among them.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

// What one message box showed before it was answered.
struct ShownBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPointer<QWidget> owner;
};

// The message boxes seen, in the order they opened.
struct ShownBoxes
{
    std::vector<ShownBox> all;
    // A modal window was still open when the time ran out; it was closed so that the test can go on.
    bool timedOut = false;

    int count() const { return static_cast<int>(all.size()); }
    bool empty() const { return all.empty(); }
    // The first and the last box; an empty record when none opened, so that a comparison fails instead of
    // reading past the end.
    const ShownBox& first() const;
    const ShownBox& last() const;
    QStringList texts() const;
};

// How the watch answers what opens.
struct ModalAnswers
{
    // A message box; accepted without one. `clickOk` presses its OK button instead.
    std::function<void(QMessageBox*)> box;
    // Any other modal window; left open without one. `rejectDialog` rejects it.
    std::function<void(QWidget*)> other;
    // Only message boxes with this object name are recorded and answered; empty: all of them.
    QString onlyNamed;
    // A modal window still open this many milliseconds after the watch began is closed and the record says
    // timedOut, so that a window the test cannot answer fails it instead of hanging it; 0: never.
    int limitMs = 0;
    // The watch stops after this many message boxes; 0: never.
    int most = 0;
    // The watch stops this many milliseconds after it began; 0: never.
    int watchMs = 0;
};

void clickOk(QMessageBox* box);
void rejectDialog(QWidget* modal);
// The program's common error display only (the boxes named "errorDisplay"), each closed with its OK button.
ModalAnswers errorDisplayAnswers();

// Watches the application while it lives. A message box is recorded as it is shown, also one shown without a
// modal loop, and answered as soon as events are processed again; any other modal window is answered from a
// look at the active modal window every 10 ms.
class ModalBoxWatch final : public QObject
{
public:
    explicit ModalBoxWatch(ModalAnswers answers = {});
    ~ModalBoxWatch() override;
    ModalBoxWatch(const ModalBoxWatch&) = delete;
    ModalBoxWatch& operator=(const ModalBoxWatch&) = delete;

    const ShownBoxes& shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool watching() const;
    void stop();
    void look();

    ModalAnswers m_answers;
    ShownBoxes m_shown;
    QElapsedTimer m_clock;
    QTimer m_poll;
    bool m_stopped = false;
};

// Runs `action` under a watch and returns what it saw.
ShownBoxes whileModal(const std::function<void()>& action, ModalAnswers answers = {});
