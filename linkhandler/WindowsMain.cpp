// Linkwart for Windows: turns an enrolment link into the payload and starts Briefwart.exe from its own
// folder with it. A program of the window subsystem that never makes a window: no console flashes up when
// the browser starts it. It reports nothing and waits for nothing; the exit code is always 0.

#include "LinkPayload.h"

#include <optional>
#include <string>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

// The command line without the program's path, which ends at its closing quote or at the first blank.
std::wstring_view afterProgramPath(std::wstring_view line)
{
    std::size_t i = 0;
    if (!line.empty() && line.front() == L'"') {
        i = line.find(L'"', 1);
        i = i == std::wstring_view::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t')
            ++i;
    }
    return line.substr(i);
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

// The folder of this executable with its trailing separator; empty when the path cannot be had whole.
std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    std::vector<std::string> arguments;
    for (const std::wstring& argument : linkwart::splitArguments(afterProgramPath(::GetCommandLineW())))
        arguments.push_back(narrow(argument));
    const std::optional<std::string> payload = linkwart::payloadOfArguments(arguments);
    if (!payload)
        return 0;
    const std::wstring folder = ownFolder();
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
