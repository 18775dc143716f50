// A shared library opened at run time by file name, its entry points bound by name.
#pragma once

#include <string>

namespace briefwart::platform {

class SharedLibrary
{
public:
    SharedLibrary() = default;
    // Opens a path or a library name for the system's search, with every symbol resolved now and none
    // added to the global namespace; isOpen() tells whether it loaded.
    explicit SharedLibrary(const std::string& name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;

    bool isOpen() const noexcept { return m_handle != nullptr; }
    // The address of an entry point, also one of the libraries this one depends on; nullptr when missing.
    void* symbol(const char* name) const noexcept;
    // Sets entry to the entry point of that name; false when it is missing.
    template <typename F> bool bind(F& entry, const char* name) const noexcept
    {
        entry = reinterpret_cast<F>(symbol(name));
        return entry != nullptr;
    }
    // Leaves the library loaded for the life of the process, for entry points kept beyond this object.
    void keep() noexcept { m_handle = nullptr; }

private:
    void* m_handle = nullptr;
};

} // namespace briefwart::platform
