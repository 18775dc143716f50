// Linkwart for Windows: turns an enrolment link into the payload and starts Briefwart.exe from its own
// folder with it. A program of the window subsystem that never makes a window: no console flashes up when
// the browser starts it. It reports nothing and waits for nothing; the exit code is always 0.

#include "LinkPayload.h"
#include "OwnFolder.h"

#include <optional>
#include <string>
#include <vector>
// shellapi.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

std::string narrow(std::wstring_view text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                          nullptr);
    return bytes;
}

std::wstring widen(std::string_view text)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// One argument in double quotes, written so that the C runtime and CommandLineToArgvW read back exactly
// the text: a quote inside is escaped with a backslash, and the backslashes before a quote (an inner one
// or the closing one) are doubled, since only there do backslashes escape.
std::wstring quoted(std::wstring_view argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The system's own splitting, the rule the C runtime follows too: a quote or a backslash that the
    // link holds arrives as it was passed.
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (split == nullptr)
        return 0;
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(narrow(split[i]));
    ::LocalFree(split);
    const std::optional<std::string> payload = linkwart::payloadOfArguments(arguments);
    if (!payload)
        return 0;
    const std::wstring folder = linkwart::ownFolder();
    if (folder.empty())
        return 0;

    const std::wstring program = folder + L"Briefwart.exe";
    std::wstring commandLine = quoted(program) + L" addaccount " + quoted(widen(*payload));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // The program is named in full, so no search along PATH or in the current folder can pick another.
    if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &started)) {
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
    return 0;
}
