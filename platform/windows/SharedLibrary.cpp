#include "platform/SharedLibrary.h"

#include "platform/windows/Win32.h"

#include <utility>

namespace briefwart::platform {

namespace {

bool isAbsolute(const std::wstring& path)
{
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() > 1 && (path[0] == L'\\' || path[0] == L'/') &&
            (path[1] == L'\\' || path[1] == L'/'));
}

} // namespace

// A library and its dependencies are looked for in the program folder and System32 only, never in the
// current folder or along PATH, where anybody may have put a file of the same name. A library opened by
// its full path may also bring its dependencies from its own folder.
SharedLibrary::SharedLibrary(const std::string& name)
{
    const std::wstring wide = win::widen(name);
    DWORD flags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    if (isAbsolute(wide))
        flags |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    // A missing or broken library is an ordinary answer: no error box for the user.
    DWORD previousMode = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    m_handle = ::LoadLibraryExW(wide.c_str(), nullptr, flags);
    if (quiet)
        ::SetThreadErrorMode(previousMode, nullptr);
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(m_handle));
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_handle != nullptr)
            ::FreeLibrary(static_cast<HMODULE>(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void* SharedLibrary::symbol(const char* name) const noexcept
{
    return m_handle != nullptr
               ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name))
               : nullptr;
}

} // namespace briefwart::platform
