// Passwords at rest: sealed with a per-user key, kept as one line of text with a marking prefix.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace briefwart::config {

// A protected value that cannot be opened here (another user or machine, a damaged value).
class PasswordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Both calls may wait for the desktop session's secret store, up to its unlock prompt (bounded in time):
// call them on a job thread, never on the window's.

// One line of text that only the same user on the same machine can open.
std::string protectPassword(std::string_view password);

// The password behind a stored value; a value without the marking prefix is the password itself.
std::string unprotectPassword(std::string_view stored);

bool isProtected(std::string_view stored) noexcept;

// Once the user refused (or cancelled) the secret store's unlock prompt, later calls in this process ask
// no more: they get the key only from a store unlocked by then, and fail otherwise. An action of the user
// (adding an account, applying a page) calls this first, so that its call asks again.
void allowUnlockPrompt() noexcept;

} // namespace briefwart::config
