// Stand-in for Briefwart.exe: writes the arguments it was started with into "arguments.txt" beside itself,
// as the C runtime split them and as CommandLineToArgvW splits them, then ends. Each list is a line with
// the count, then one line per argument: its length in UTF-8 bytes, a colon and the bytes.

// shellapi.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string listOf(int count, wchar_t** arguments)
{
    std::string list = std::to_string(count - 1) + "\n";
    for (int i = 1; i < count; ++i) {
        const std::string argument = utf8(arguments[i]);
        list += std::to_string(argument.size()) + ":" + argument + "\n";
    }
    return list;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    int shellCount = 0;
    wchar_t** shell = ::CommandLineToArgvW(::GetCommandLineW(), &shellCount);
    const std::string record = listOf(argc, argv) + (shell != nullptr ? listOf(shellCount, shell) : "-1\n");
    ::LocalFree(shell);

    std::wstring folder(32768, L'\0');
    folder.resize(::GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size())));
    folder.resize(folder.find_last_of(L'\\') + 1);
    // Written under another name first, so that the test never reads half a record.
    const std::wstring partial = folder + L"arguments.part";
    FILE* file = ::_wfopen(partial.c_str(), L"wb");
    if (file == nullptr)
        return 1;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written)
        return 1;
    return ::MoveFileExW(partial.c_str(), (folder + L"arguments.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                          : 1;
}
