// The common error display, and the wrapper through which every event handler is connected.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace briefwart::ui {

// The message as the error box shows it: a full stop is added when the last character sorts after ".".
QString errorText(const QString& message);

// Error box owned by the application: the application title as caption, the error icon, OK.
void showError(const QString& message);
void showError(const std::exception& error);

// Runs a handler and hands the message of any error to show, so that no exception crosses Qt's event loop.
template <typename F, typename Show> void runGuardedWith(F&& handler, Show&& show) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        show(QString::fromUtf8(e.what()));
    } catch (...) {
        show(QStringLiteral("Unbekannter Fehler"));
    }
}

// Runs a handler and hands any error to the error display.
template <typename F> void runGuarded(F&& handler) noexcept
{
    runGuardedWith(std::forward<F>(handler), [](const QString& message) { showError(message); });
}

// The error display for failures that repeat on a timer: while its box is open, a further message shows
// no second box on top of it (a box's own event loop goes on running the timer).
class SingleErrorBox
{
public:
    void show(const QString& message);
    template <typename F> void runGuarded(F&& handler) noexcept
    {
        runGuardedWith(std::forward<F>(handler), [this](const QString& message) { show(message); });
    }

private:
    bool m_open = false;
};

// A slot that runs obj->*method through runGuarded; connect signals to it.
template <typename T> auto guarded(T* obj, void (T::*method)())
{
    return [obj, method] { runGuarded([&] { (obj->*method)(); }); };
}

} // namespace briefwart::ui
