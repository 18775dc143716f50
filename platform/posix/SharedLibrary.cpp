/*
 * Owns one dlopen handle, null when loading failed; symbol() then answers null, and a move empties
 * its source so that the handle is closed only once.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace briefwart::platform {

SharedLibrary::SharedLibrary(const std::string& name)
    : m_handle(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
{
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle != nullptr)
        ::dlclose(m_handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    // Without this check a self-move would close the handle and then keep it.
    if (this != &other) {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void* SharedLibrary::symbol(const char* name) const noexcept
{
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace briefwart::platform
