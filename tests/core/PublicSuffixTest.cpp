// The public suffixes the cookie jar refuses as a cookie's domain: the built-in list, which Windows uses,
// and the system's list file where Debian's package publicsuffix has put it.
#include "check/PublicSuffix.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using briefwart::check::PublicSuffixList;

namespace {

struct SuffixCase
{
    const char* domain;
    bool isPublic;
    const char* registrable;
};

// What both lists must say alike.
const SuffixCase kSuffixCases[] = {
    {"com", true, "com"},
    {"example.com", false, "example.com"},
    {"mail.example.com", false, "example.com"},
    // Not in any list: the default rule makes the last label the suffix.
    {"intranet", true, "intranet"},
    {"mail.intranet", false, "mail.intranet"},
    {"co.uk", true, "co.uk"},
    {"example.co.uk", false, "example.co.uk"},
    {"a.b.example.co.uk", false, "example.co.uk"},
    {"github.io", true, "github.io"},
    {"user.github.io", false, "user.github.io"},
    // A wildcard rule: every name under "ck" is a suffix, except the one its exception names.
    {"foo.ck", true, "foo.ck"},
    {"a.foo.ck", false, "a.foo.ck"},
    {"www.ck", false, "www.ck"},
    {"a.www.ck", false, "www.ck"},
};

class BothLists : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!GetParam())
            return;
        m_file = PublicSuffixList::fromFile(PublicSuffixList::SystemListPath);
        if (!m_file)
            GTEST_SKIP() << "no list at " << PublicSuffixList::SystemListPath;
    }
    const PublicSuffixList& list() const { return GetParam() ? *m_file : PublicSuffixList::builtIn(); }

private:
    std::optional<PublicSuffixList> m_file;
};

} // namespace

TEST_P(BothLists, AgreeOnTheCommonSuffixes)
{
    for (const SuffixCase& c : kSuffixCases) {
        EXPECT_EQ(list().isPublicSuffix(c.domain), c.isPublic) << c.domain;
        EXPECT_EQ(list().registrableDomain(c.domain), c.registrable) << c.domain;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, BothLists, ::testing::Values(false, true),
                         [](const auto& tc) { return std::string(tc.param ? "SystemFile" : "BuiltIn"); });

TEST(PublicSuffixList, ReadsTheListFormat)
{
    const PublicSuffixList list = PublicSuffixList::fromText("// ===BEGIN ICANN DOMAINS===\r\n"
                                                             "\r\n"
                                                             "// uk : comment\r\n"
                                                             "uk\r\n"
                                                             "CO.UK  anything after the rule\r\n"
                                                             "*.kawasaki.jp\n"
                                                             "!city.kawasaki.jp\n"
                                                             "// not.a.rule\n");
    EXPECT_EQ(list.ruleCount(), 4u);
    EXPECT_TRUE(list.isPublicSuffix("co.uk"));
    EXPECT_FALSE(list.isPublicSuffix("not.a.rule"));
    EXPECT_TRUE(list.isPublicSuffix("x.kawasaki.jp"));
    EXPECT_EQ(list.registrableDomain("a.x.kawasaki.jp"), "a.x.kawasaki.jp");
    EXPECT_FALSE(list.isPublicSuffix("city.kawasaki.jp"));
    EXPECT_EQ(list.registrableDomain("www.city.kawasaki.jp"), "city.kawasaki.jp");
}

TEST(PublicSuffixList, AFileOnlyWithinItsBound)
{
    TempProgramFolder dir;
    dir.writeFile("list.dat", "// comment\nco.uk\n");
    const auto small = PublicSuffixList::fromFile(dir.dir() + "list.dat", 64);
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(small->isPublicSuffix("co.uk"));
    // One byte over the bound, and the list is not used at all: a cut list would lack its last rules.
    EXPECT_FALSE(PublicSuffixList::fromFile(dir.dir() + "list.dat", 16).has_value());
    EXPECT_TRUE(PublicSuffixList::fromFile(dir.dir() + "list.dat", 17).has_value());
    dir.writeFile("comments.dat", "// only a comment\n");
    EXPECT_FALSE(PublicSuffixList::fromFile(dir.dir() + "comments.dat").has_value());
    EXPECT_FALSE(PublicSuffixList::fromFile(dir.dir() + "missing.dat").has_value());
}

TEST(PublicSuffixList, TheSystemListIsTheFileWhereItExists)
{
#ifdef _WIN32
    // No list file on Windows: the built-in list serves.
    EXPECT_EQ(PublicSuffixList::system().ruleCount(), PublicSuffixList::builtIn().ruleCount());
#else
    const auto file = PublicSuffixList::fromFile(PublicSuffixList::SystemListPath);
    const std::size_t expected = file ? file->ruleCount() : PublicSuffixList::builtIn().ruleCount();
    EXPECT_EQ(PublicSuffixList::system().ruleCount(), expected);
#endif
}
