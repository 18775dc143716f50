// Briefwart.exe's resources as the shell reads them: the application icon at the sizes the shell shows
// (file manager, shortcuts, the taskbar before a window exists) and the version information that the
// file's properties show, in German with the about box's texts.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h: the shell's declarations use its types.
#include <shellapi.h>
#include <shlobj.h>

namespace {

const wchar_t* const kProgram = BRIEFWART_EXE;

// A string of the version information's German (Germany), Unicode table; empty when there is none.
std::wstring versionString(const std::vector<unsigned char>& info, const wchar_t* name)
{
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

std::vector<unsigned char> versionInfo()
{
    const DWORD size = ::GetFileVersionInfoSizeW(kProgram, nullptr);
    std::vector<unsigned char> info(size);
    if (size == 0 || !::GetFileVersionInfoW(kProgram, 0, size, info.data()))
        info.clear();
    return info;
}

TEST(ProgramResources, TheIconComesInTheShellsSizes)
{
    ASSERT_EQ(::ExtractIconExW(kProgram, -1, nullptr, nullptr, 0), 1U) << "one icon in the program file";
    for (const int side : {16, 32, 48, 256}) {
        HICON icon = nullptr;
        ASSERT_EQ(::SHDefExtractIconW(kProgram, 0, 0, &icon, nullptr, static_cast<UINT>(side)), S_OK) << side;
        ICONINFO parts{};
        ASSERT_TRUE(::GetIconInfo(icon, &parts)) << side;
        BITMAP colour{};
        ASSERT_TRUE(::GetObjectW(parts.hbmColor, sizeof colour, &colour)) << side;
        // Drawn at that size, not scaled from another.
        EXPECT_EQ(colour.bmWidth, side);
        EXPECT_EQ(colour.bmHeight, side);
        ::DeleteObject(parts.hbmColor);
        ::DeleteObject(parts.hbmMask);
        ::DestroyIcon(icon);
    }
}

TEST(ProgramResources, TheVersionInformationMatchesTheAboutBox)
{
    const std::vector<unsigned char> info = versionInfo();
    ASSERT_FALSE(info.empty()) << "no version information";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 2)) << "2.0";
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 2)) << "2.0";
    EXPECT_EQ(versionString(info, L"ProductName"), L"Briefwart");
    EXPECT_EQ(versionString(info, L"FileDescription"), L"Briefwart");
    EXPECT_EQ(versionString(info, L"ProductVersion"), L"2.0");
    EXPECT_EQ(versionString(info, L"OriginalFilename"), L"Briefwart.exe");
    EXPECT_EQ(versionString(info, L"LegalCopyright"), L"Copyright \u00a9 2026 Das Briefwart-Team");
}

} // namespace
