// Names in files and protocols fold A to Z only, whatever the C locale says.
#include "config/AsciiText.h"

#include "Environment.h"
#include "LoopbackHttpServer.h"
#include "check/HttpClient.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using briefwart::config::equalsNoCase;
using briefwart::config::lowerAscii;
using briefwart::config::trimBlanks;
using Reply = LoopbackHttpServer::Reply;

namespace {

// Sets the process's C locale for one test, as Qt sets it from the environment, and puts it back.
class WithLocale
{
public:
    explicit WithLocale(const char* name)
        : m_before(std::setlocale(LC_ALL, nullptr))
        , m_set(std::setlocale(LC_ALL, name) != nullptr)
    {
    }
    ~WithLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    WithLocale(const WithLocale&) = delete;
    WithLocale& operator=(const WithLocale&) = delete;
    bool set() const { return m_set; }

private:
    std::string m_before;
    bool m_set;
};

class InLocale : public ::testing::TestWithParam<std::string>
{
};

} // namespace

// A Turkish locale folds "I" to a dotless i (or leaves it alone where that is not one byte); a Latin-1
// locale folds "Ä" to "ä". Neither may change how a header name or an INI key matches.
TEST_P(InLocale, FoldsOnlyAsciiLetters)
{
    WithLocale locale(GetParam().c_str());
    ASSERT_TRUE(locale.set()) << GetParam() << " is not installed";
    EXPECT_TRUE(equalsNoCase("TRANSFER-ENCODING", "transfer-encoding"));
    EXPECT_TRUE(equalsNoCase("Keep-Alive", "KEEP-ALIVE"));
    EXPECT_FALSE(equalsNoCase("\xC4", "\xE4"));
    EXPECT_FALSE(equalsNoCase("I", "\xFD"));
    EXPECT_FALSE(equalsNoCase("abc", "abcd"));
    EXPECT_EQ(lowerAscii("SET-COOKIE: \xC4I"), "set-cookie: \xC4i");
    EXPECT_EQ(lowerAscii('Z'), 'z');
    EXPECT_EQ(lowerAscii('['), '[');
}

TEST_P(InLocale, HeaderNamesMatchInTheHttpClient)
{
    WithLocale locale(GetParam().c_str());
    ASSERT_TRUE(locale.set()) << GetParam() << " is not installed";
    LoopbackHttpServer server([](const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\nCONNECTION: KEEP-ALIVE\r\n\r\n"
                     "2\r\nhi\r\n0\r\n\r\n",
                     Reply::After::KeepOpen};
    });
    briefwart::check::HttpClient client;
    client.setReadTimeout(2000);
    EXPECT_EQ(client.get(server.base() + "/n"), "hi");
}

// Named after the locale, with every character a case name cannot hold as '_': tr_TR_UTF_8.
INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::ValuesIn(testLocales()), [](const auto& tc) {
    std::string name = tc.param;
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            c = '_';
    return name;
});

TEST(TrimBlanks, TakesSpacesAndTabsFromBothEnds)
{
    EXPECT_EQ(trimBlanks(" \t a b \t "), "a b");
    EXPECT_EQ(trimBlanks("\r\n"), "\r\n");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks(""), "");
}
