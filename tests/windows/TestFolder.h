// A temporary folder for one Windows test, named with an umlaut so that every path through it proves the
// wide calls: created empty, removed with everything in it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include <windows.h>

class TestFolder
{
public:
    TestFolder()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
        for (unsigned attempt = 0; m_path.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::path(std::wstring(base, n)) /
                (L"Brief w\u00e4rter \u00fc " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(attempt));
            if (::CreateDirectoryW(candidate.c_str(), nullptr))
                m_path = candidate;
            else if (::GetLastError() != ERROR_ALREADY_EXISTS)
                throw std::runtime_error("cannot create a temporary folder");
        }
    }
    ~TestFolder()
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder in UTF-8, with its trailing separator, as the program's own paths are.
    std::string utf8() const
    {
        const std::u8string text = (m_path / L"").u8string();
        return std::string(text.begin(), text.end());
    }
    // The names in the folder, sorted.
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            found.push_back(entry.path().filename().wstring());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path m_path;
};
