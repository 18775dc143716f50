// What the Windows implementations share: UTF-8 and UTF-16 conversion, and handles closed with their owner.
#pragma once

#include <string>
#include <string_view>
#include <utility>
// Only what the platform code calls: no min and max macros, and no old winsock.h that would clash with
// winsock2.h.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace briefwart::platform::win {

// UTF-8 to UTF-16 for the wide calls; bytes that are no UTF-8 become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 from the system to UTF-8.
std::string narrow(std::wstring_view text);

// The system's text for an error number, in UTF-8, without the trailing line break.
std::string systemMessage(DWORD error);

// Starts Winsock once for the process; false when it cannot be started.
bool startWinsock() noexcept;

// A kernel handle closed with its owner. INVALID_HANDLE_VALUE and nullptr both stand for none.
class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) noexcept
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    HANDLE get() const noexcept { return m_handle; }
    bool valid() const noexcept { return m_handle != nullptr; }
    // Gives the handle up without closing it.
    HANDLE release() noexcept { return std::exchange(m_handle, nullptr); }
    // Closes now and reports whether the close succeeded (a delayed write error can show up here).
    bool close() noexcept
    {
        const bool closed = m_handle == nullptr || ::CloseHandle(m_handle) != 0;
        m_handle = nullptr;
        return closed;
    }
    void reset() noexcept
    {
        if (m_handle != nullptr)
            ::CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle;
};

} // namespace briefwart::platform::win
