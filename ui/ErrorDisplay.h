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

// Runs a handler and hands any error to the error display, so that no exception crosses Qt's event loop.
template <typename F> void runGuarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        showError(QStringLiteral("Unbekannter Fehler"));
    }
}

// A slot that runs obj->*method through runGuarded; connect signals to it.
template <typename T> auto guarded(T* obj, void (T::*method)())
{
    return [obj, method] { runGuarded([&] { (obj->*method)(); }); };
}

} // namespace briefwart::ui
