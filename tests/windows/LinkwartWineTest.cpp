// Linkwart.exe as the browser starts it: a program folder with Linkwart.exe and a stand-in Briefwart.exe
// that records the arguments it gets. Linkwart runs in a job, so that the test knows for certain whether it
// started a program, without waiting for one that never comes.
#include "TestFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct LinkCase
{
    const char* name;
    // What follows Linkwart's path on its command line, written with the system's quoting rules.
    const wchar_t* arguments;
    // The payload Briefwart must get as its one argument after "addaccount"; nullptr: nothing started.
    const char* payload;
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

// The arguments one recorded list holds, or nothing when the record ends early.
std::optional<std::vector<std::string>> readList(std::istream& in)
{
    std::size_t count = 0;
    if (!(in >> count) || in.get() != '\n')
        return std::nullopt;
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = 0;
        if (!(in >> length) || in.get() != ':')
            return std::nullopt;
        std::string argument(length, '\0');
        if (!in.read(argument.data(), static_cast<std::streamsize>(length)) || in.get() != '\n')
            return std::nullopt;
        arguments.push_back(argument);
    }
    return arguments;
}

class Job
{
public:
    Job()
        : m_job(::CreateJobObjectW(nullptr, nullptr))
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    ~Job() { ::CloseHandle(m_job); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    HANDLE get() const { return m_job; }
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting() const
    {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        ::QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
        return info;
    }

private:
    HANDLE m_job;
};

class LinkwartStart : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(BRIEFWART_LINKWART_EXE, folder.path() / L"Linkwart.exe");
        std::filesystem::copy_file(BRIEFWART_ARGS_RECORDER_EXE, folder.path() / L"Briefwart.exe");
    }

    // Runs Linkwart with the arguments and waits for it and for whatever it started. Returns how many
    // programs Linkwart started.
    unsigned long run(const std::wstring& arguments)
    {
        const std::wstring program = (folder.path() / L"Linkwart.exe").wstring();
        std::wstring line = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        Job job;
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &started))
            throw std::runtime_error("cannot start Linkwart");
        ::AssignProcessToJobObject(job.get(), started.hProcess);
        ::ResumeThread(started.hThread);
        ::CloseHandle(started.hThread);
        // Bounds the test only.
        const DWORD waited = ::WaitForSingleObject(started.hProcess, 60000);
        DWORD code = 1;
        ::GetExitCodeProcess(started.hProcess, &code);
        ::CloseHandle(started.hProcess);
        if (waited != WAIT_OBJECT_0)
            throw std::runtime_error("Linkwart did not end");
        EXPECT_EQ(code, 0u);
        for (int i = 0; i < 600 && job.accounting().ActiveProcesses > 0; ++i)
            ::Sleep(100);
        return job.accounting().TotalProcesses - 1;
    }

    TestFolder folder;
};

TEST_P(LinkwartStart, StartsBriefwartWithThePayloadAsOneArgument)
{
    const LinkCase& c = GetParam();
    const unsigned long started = run(c.arguments);
    if (c.payload == nullptr) {
        EXPECT_EQ(started, 0u) << "Linkwart started a program";
        EXPECT_FALSE(std::filesystem::exists(folder.path() / L"arguments.txt"));
        return;
    }
    ASSERT_EQ(started, 1u);
    std::ifstream record(folder.path() / L"arguments.txt", std::ios::binary);
    ASSERT_TRUE(record) << "Briefwart.exe recorded nothing";
    const std::vector<std::string> expected{"addaccount", c.payload};
    // As the C runtime splits the command line, and as CommandLineToArgvW does.
    EXPECT_EQ(readList(record), expected);
    EXPECT_EQ(readList(record), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkwartStart,
    ::testing::Values(
        LinkCase{"TrailingSlash", L"\"vavurevadedoda://dXNlcgl=/\"", "dXNlcgl="},
        LinkCase{"NoTrailingSlash", L"vavurevadedoda://dXNlcgl=", "dXNlcgl="},
        LinkCase{"SlashesInsideGo", L"vavurevadedoda://ab/cd/", "abcd"},
        LinkCase{"CapitalSchemeStays", L"VAVUREVADEDODA://abc/", "VAVUREVADEDODA:abc"},
        LinkCase{"NothingAfterThePrefix", L"vavurevadedoda:///", ""},
        LinkCase{"Blanks", L"\"vavurevadedoda://a b  c/\"", "a b  c"},
        LinkCase{"Quote", L"\"vavurevadedoda://a\\\"b/\"", "a\"b"},
        LinkCase{"QuotesOnly", L"\"vavurevadedoda://\\\"\\\"/\"", "\"\""},
        LinkCase{"BackslashesInside", L"\"vavurevadedoda://a\\b\\\\c/\"", "a\\b\\\\c"},
        LinkCase{"TrailingBackslashes", L"\"vavurevadedoda://a\\\\/\"", "a\\\\"},
        LinkCase{"BackslashesBeforeAQuote", L"\"vavurevadedoda://\\\\\\\" x\\\\\\\\\\\"/\"", "\\\" x\\\\\""},
        LinkCase{"Umlauts", L"\"vavurevadedoda://Schl\u00fcssel \u00fc/\"", "Schl\xc3\xbcssel \xc3\xbc"},
        LinkCase{"TabAndBlankAtTheEnd", L"\"vavurevadedoda://a\tb /\"", "a\tb "},
        LinkCase{"EmptySecondArgumentEndsTheCount", L"vavurevadedoda://a/ \"\"", "a"},
        LinkCase{"NoArgument", L"", nullptr}, LinkCase{"TwoArguments", L"vavurevadedoda://a/ b", nullptr},
        LinkCase{"EmptyFirstArgument", L"\"\" vavurevadedoda://a/", nullptr}),
    [](const ::testing::TestParamInfo<LinkCase>& test) { return std::string(test.param.name); });

} // namespace
