// The settings store on Windows: the lock and the replace between processes, names with umlauts, and the
// attributes of the file it replaces. The writers are copies of this program started as child processes.
#include "EditorSave.h"
#include "TestFolder.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "platform/AtomicFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <shellapi.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

using namespace briefwart::config;

namespace {

constexpr int kAppendsPerWriter = 25;

std::string utf8(const std::wstring& text)
{
    const std::u8string bytes = std::filesystem::path(text).u8string();
    return std::string(bytes.begin(), bytes.end());
}

AccountRecord accountOf(const std::string& id) { return {"u" + id, "p" + id, "http://127.0.0.1/" + id}; }

// Child mode: appends the accounts <prefix>0 to <prefix><count - 1> to the file, one operation each.
int appendAccounts(const std::string& path, const std::string& prefix, int count)
{
    IniStore store(path);
    for (int i = 0; i < count; ++i)
        appendAccount(store, accountOf(prefix + std::to_string(i)));
    return 0;
}

// The file a child editor stops at: the settings file's name with ".stop".
std::wstring stopFileOf(const std::wstring& config) { return config + L".stop"; }

// Child mode: an editor that saves the file in place (opens it, reads it, empties it and writes it anew
// with a line of its own changed, through one handle that shares every access) until the stop file
// appears. Its own line may be lost to a replace; nothing else it writes differs from what it read.
int editInPlace(const std::wstring& config)
{
    for (int saves = 0; ::GetFileAttributesW(stopFileOf(config).c_str()) == INVALID_FILE_ATTRIBUTES;
         ++saves) {
        const HANDLE file = ::CreateFileW(config.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A replace under way can keep the file from being opened for a moment: the editor tries again.
        if (file == INVALID_HANDLE_VALUE) {
            ::Sleep(1);
            continue;
        }
        std::string bytes;
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
            bytes.append(buffer, n);
        bytes = withEditorLine(std::move(bytes), saves);
        DWORD written = 0;
        const bool ok =
            ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && ::SetEndOfFile(file) &&
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        ::CloseHandle(file);
        if (!ok)
            return 4;
        ::Sleep(saves % 8 == 7 ? 5 : 0);
    }
    return 0;
}

// A copy of this program in child mode; the paths hold blanks and umlauts but never a quote.
class Writer
{
public:
    Writer(const std::filesystem::path& config, const std::string& prefix)
        : Writer(L"--append \"" + config.wstring() + L"\" " + std::filesystem::path(prefix).wstring() + L" " +
                 std::to_wstring(kAppendsPerWriter))
    {
    }
    explicit Writer(const std::wstring& arguments)
    {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &m_process))
            throw std::runtime_error("cannot start a writer");
        ::CloseHandle(m_process.hThread);
    }
    ~Writer()
    {
        ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hProcess);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    HANDLE process() const { return m_process.hProcess; }

private:
    PROCESS_INFORMATION m_process{};
};

// Points %APPDATA%, where the password key is kept, into the test's folder for this process and its
// children.
class ProfileIn
{
public:
    explicit ProfileIn(const std::filesystem::path& dir)
    {
        std::filesystem::create_directory(dir);
        ::SetEnvironmentVariableW(L"APPDATA", dir.c_str());
    }
    ~ProfileIn() { ::SetEnvironmentVariableW(L"APPDATA", nullptr); }
    ProfileIn(const ProfileIn&) = delete;
    ProfileIn& operator=(const ProfileIn&) = delete;
};

class WindowsStore : public ::testing::Test
{
protected:
    TestFolder folder;
    ProfileIn profile{folder.path() / L"Profil"};
    std::string configPath = folder.utf8() + "config.ini";
    std::filesystem::path widePath = folder.path() / L"config.ini";
};

TEST_F(WindowsStore, TwoProcessesAppendingAtOnceKeepEveryAccount)
{
    IniStore store(configPath);
    // The password key exists before the writers start, so both seal with the same one.
    appendAccount(store, accountOf("first"));

    {
        Writer a(widePath, "a");
        Writer b(widePath, "b");
        const HANDLE both[2] = {a.process(), b.process()};
        // Bounds the test only: two dozen appends each take a few seconds under wine.
        ASSERT_EQ(::WaitForMultipleObjects(2, both, TRUE, 180000), WAIT_OBJECT_0) << "writers did not finish";
        for (const HANDLE process : both) {
            DWORD code = 1;
            ::GetExitCodeProcess(process, &code);
            EXPECT_EQ(code, 0u);
        }
    }

    std::set<std::string> expected{"first"};
    for (int i = 0; i < kAppendsPerWriter; ++i) {
        expected.insert("a" + std::to_string(i));
        expected.insert("b" + std::to_string(i));
    }
    const IniStore::Snapshot snapshot(store);
    ASSERT_EQ(lastAccountIndex(store), static_cast<int>(expected.size()) - 1);
    std::set<std::string> found;
    for (std::int32_t n = 0; n <= lastAccountIndex(store); ++n) {
        const AccountRecord record = readAccount(store, n);
        const std::string id = record.user.substr(1);
        EXPECT_EQ(record.password, "p" + id) << "record " << n << " mixes two accounts";
        EXPECT_EQ(record.url, "http://127.0.0.1/" + id) << "record " << n << " mixes two accounts";
        EXPECT_TRUE(found.insert(id).second) << id << " twice";
    }
    EXPECT_EQ(found, expected);
    // Nothing left beside the file but its lock file and the profile.
    EXPECT_EQ(folder.names(), (std::vector<std::wstring>{L"Profil", L"config.ini", L"config.ini.lock"}));
}

TEST_F(WindowsStore, UmlautPathAndValueRoundTrip)
{
    IniStore store(configPath);
    store.writeString("konto", "name", "M\xc3\xbcller");
    EXPECT_TRUE(std::filesystem::exists(widePath)) << "the file does not carry the name with the umlaut";
    EXPECT_EQ(IniStore(configPath).readString("konto", "name", ""), "M\xc3\xbcller");
    const briefwart::platform::FileContents read = briefwart::platform::readWholeFile(configPath);
    EXPECT_EQ(read.status, briefwart::platform::ReadStatus::Ok);
    EXPECT_NE(read.bytes.find("name=M\xc3\xbcller"), std::string::npos);
    EXPECT_EQ(briefwart::platform::readWholeFile(folder.utf8() + "fehlt.ini").status,
              briefwart::platform::ReadStatus::Missing);
}

TEST_F(WindowsStore, ReadOnlyFileGivesTheWriteErrorAndStaysAsItWas)
{
    IniStore store(configPath);
    store.writeString("a", "b", "1");
    ASSERT_TRUE(::SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        store.writeString("a", "b", "2");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "In " + configPath + " kann nicht geschrieben werden");
    }
    EXPECT_EQ(store.readString("a", "b", ""), "1");
    EXPECT_EQ(folder.names(), (std::vector<std::wstring>{L"Profil", L"config.ini", L"config.ini.lock"}));
}

TEST_F(WindowsStore, ReplacedFileKeepsItsAttributes)
{
    IniStore store(configPath);
    store.writeString("a", "b", "1");
    ASSERT_TRUE(::SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_HIDDEN));
    store.writeString("a", "b", "2");
    EXPECT_EQ(store.readString("a", "b", ""), "2");
    EXPECT_NE(::GetFileAttributesW(widePath.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Enrolments while an editor saves the file in place: every account that was there and every enrolment
// that finished is in the file once, in order; an enrolment refused because the file kept changing is not.
TEST_F(WindowsStore, EditorSavingInPlaceLosesNoAccount)
{
    constexpr int kEnrolments = 60;
    IniStore store(configPath);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        appendAccount(store, accountOf("o" + std::to_string(i)));
        expected.push_back("o" + std::to_string(i));
    }
    {
        Writer editor(L"--edit \"" + widePath.wstring() + L"\"");
        // The enrolments start once the editor saves.
        for (int waited = 0;
             briefwart::platform::readWholeFile(configPath).bytes.find("; editor=save") == std::string::npos;
             ++waited) {
            ASSERT_LT(waited, 6000) << "the editor did not start";
            ::Sleep(10);
        }
        int refused = 0;
        for (int i = 0; i < kEnrolments; ++i) {
            try {
                appendAccount(store, accountOf("n" + std::to_string(i)));
                expected.push_back("n" + std::to_string(i));
            } catch (const WriteError& e) {
                EXPECT_EQ(std::string(e.what()), briefwart::config::unwritableChangingText(configPath));
                ++refused;
            }
        }
        EXPECT_LT(refused, kEnrolments);
        std::cout << "[ info ] " << refused << " of " << kEnrolments << " enrolments refused\n";
        std::ofstream(std::filesystem::path(stopFileOf(widePath.wstring()))) << "stop";
        // Bounds the test only: the editor ends at its next save.
        ASSERT_EQ(::WaitForSingleObject(editor.process(), 60000), WAIT_OBJECT_0) << "the editor did not stop";
        DWORD code = 1;
        ::GetExitCodeProcess(editor.process(), &code);
        EXPECT_EQ(code, 0u);
    }
    const IniStore::Snapshot snapshot(store);
    std::vector<std::string> found;
    for (const AccountRow& row : listAccounts(store))
        found.push_back(row.user.substr(1));
    EXPECT_EQ(found, expected);
}

// Files with "\r", "\n" and "\r\n" line ends, alone and mixed: the store reads every key as the system's
// own profile functions read it.
TEST_F(WindowsStore, LineEndsReadAsTheProfileFunctionsReadThem)
{
    struct Case
    {
        std::string contents;
        std::vector<std::pair<std::string, std::string>> keys; // section and key
    };
    const std::vector<std::pair<std::string, std::string>> abc = {{"a", "x"}, {"a", "y"}, {"a", "z"},
                                                                  {"b", "y"}, {"b", "z"}, {"a", "missing"}};
    const std::vector<Case> cases = {
        {"[proxy]\rserver=cr\rport=83\r", {{"proxy", "server"}, {"proxy", "port"}, {"proxy", "useproxy"}}},
        {"[a]\r\nx=1\ry=2\nz=3\r\n", abc},
        {"[a]\nx=1\n[b]\ry=2\rz=3\r", abc},
        {"[a]\rx=1\ry=2\n", abc},
        {"[a]\r\r\nx=1\n\ry=2\n", abc},
        {"[a]\nx=1\r\ry=2\r", abc},
        {"[a]\r\nx=1\r\ny=2", abc},
        {"[a]\rx=1\r\r\r[b]\r\ny=2\n\n\rz=3", abc},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A file of its own for each case: the profile functions keep what they read of a file for a while.
        const std::filesystem::path file = folder.path() / (L"zeilen" + std::to_wstring(i) + L".ini");
        {
            std::ofstream out(file, std::ios::binary);
            out << cases[i].contents;
        }
        const IniStore store(utf8(file.wstring()));
        for (const auto& [section, key] : cases[i].keys) {
            wchar_t value[256] = {};
            const DWORD n = ::GetPrivateProfileStringW(std::filesystem::path(section).wstring().c_str(),
                                                       std::filesystem::path(key).wstring().c_str(),
                                                       L"<absent>", value, 256, file.c_str());
            EXPECT_EQ(store.readString(section, key, "<absent>"), utf8(std::wstring(value, n)))
                << "[" << section << "] " << key << " in case " << i;
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--edit") {
        int count = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        return editInPlace(wide[2]);
    }
    if (argc == 5 && std::string(argv[1]) == "--append") {
        // The C runtime's narrow arguments are in the ANSI code page; the wide ones carry every name.
        int count = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        return appendAccounts(utf8(wide[2]), utf8(wide[3]), std::stoi(argv[4]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
