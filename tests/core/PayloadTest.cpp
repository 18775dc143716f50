/*
 * Pins down how an enrolment payload becomes a list of fields. DecodeBase64 turns the text into
 * bytes and stops at the first character outside its alphabet; SplitString then cuts those bytes
 * at tabs and appends the pieces to a list. Both steps and FetchToken, which takes one token at a
 * moving position, are tested alone before the last suite chains decoding and splitting.
 */
#include "enrol/Base64.h"
#include "enrol/SplitFns.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using briefwart::enrol::DecodeBase64;
using briefwart::enrol::FetchToken;
using briefwart::enrol::SplitString;
using namespace std::string_literals;

namespace {

struct DecodeCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string input;
    std::string expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, GivesTheBytesBeforeTheFirstForeignCharacter)
{
    EXPECT_EQ(DecodeBase64(GetParam().input), GetParam().expected);
}

const std::string kAccount = "user\tpass\thttps://mail.example.org/notify";

// Each character carries 6 bits and only whole bytes come out: four characters give 24 bits or
// three bytes, three give two, two give one, and a single one gives none. "QUJDR" has 30 bits, so
// the last 6 are dropped. Padding is not required. A foreign character ends the decoding without
// an error, and what came before it is kept.
INSTANTIATE_TEST_SUITE_P(
    Payload, Decode,
    ::testing::Values(
        DecodeCase{"Padded", "dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk=", kAccount},
        DecodeCase{"Unpadded", "dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk", kAccount},
        DecodeCase{"FourCharactersThreeBytes", "QUJD", "ABC"},
        DecodeCase{"FiveCharactersTheFifthGivesNothing", "QUJDR", "ABC"},
        DecodeCase{"ThreeCharactersTwoBytes", "QUI", "AB"}, DecodeCase{"TwoCharactersOneByte", "QQ", "A"},
        DecodeCase{"OneCharacterNothing", "Q", ""}, DecodeCase{"Empty", "", ""},
        DecodeCase{"BlankStops", "QUJD REVG", "ABC"}, DecodeCase{"UrlSafeMinusStops", "QUJD-REVG", "ABC"},
        DecodeCase{"UrlSafeUnderscoreStops", "QUJD_REVG", "ABC"},
        DecodeCase{"PercentEncodingStops", "QUJD%3D%3D", "ABC"},
        DecodeCase{"LeadingPaddingGivesNothing", "=QUJD", ""}, DecodeCase{"ColonStops", "dXNl:QUJD", "use"},
        DecodeCase{"BytesAbove127PassUnchanged", "5Pb8", "\xe4\xf6\xfc"},
        DecodeCase{"SlashAndPlusAreInTheAlphabet", "//79", "\xff\xfe\xfd"},
        DecodeCase{"Utf8SequencesPassUnchanged",
                   "SsO8cmdlbglnZWhlaW0JaHR0cDovL3g=", "J\xc3\xbcrgen\tgeheim\thttp://x"},
        DecodeCase{"NulBytesAreKept", "AAAA", "\0\0\0"s}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct SplitCase
{
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

class Split : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(Split, AppendsTheTokensInOrder)
{
    // The entry already in the list shows that SplitString appends and does not clear.
    std::vector<std::string> list{"kept"};
    SplitString(GetParam().text, '\t', list);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), GetParam().tokens.begin(), GetParam().tokens.end());
    EXPECT_EQ(list, expected);
}

// Delimiters are skipped before a token, so an empty field in front or in the middle vanishes and
// later fields move up. At the end it differs: in "u\tp\t" the tab that ends "p" uses up the text
// and nothing follows, while "u\tp\t\t" has one tab left, which yields one empty token. Further
// tabs are skipped together, so they add no more.
INSTANTIATE_TEST_SUITE_P(
    AtTab, Split,
    ::testing::Values(
        SplitCase{"ThreeFields", "u\tp\ta", {"u", "p", "a"}}, SplitCase{"Empty", "", {}},
        SplitCase{"OneField", "abc", {"abc"}}, SplitCase{"EmptyPasswordVanishes", "u\t\ta", {"u", "a"}},
        SplitCase{"EmptyUserVanishes", "\tp\ta", {"p", "a"}},
        SplitCase{"OneTrailingTabAddsNothing", "u\tp\t", {"u", "p"}},
        SplitCase{"TwoTrailingTabsAddOneEmpty", "u\tp\t\t", {"u", "p", ""}},
        SplitCase{"ThreeTrailingTabsAddOneEmpty", "u\tp\t\t\t", {"u", "p", ""}},
        SplitCase{"TabsOnlyGiveOneEmpty", "\t\t\t", {""}}, SplitCase{"SingleTabGivesOneEmpty", "\t", {""}},
        SplitCase{"TabInsideAValueMakesFour", "u\tp\tx\ty", {"u", "p", "x", "y"}},
        SplitCase{"BlanksAreKept", " u \t p\ta ", {" u ", " p", "a "}},
        SplitCase{"DuplicatesAreKept", "a\ta\ta", {"a", "a", "a"}},
        SplitCase{"HighBytesAreKept", "J\xfcrgen\tp\xe4ss\t\x80", {"J\xfcrgen", "p\xe4ss", "\x80"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FetchToken, SkipsLeadingDelimitersAndStopsPastTheEndingOne)
{
    const std::string s = "\t\tab\tc";
    std::size_t pos = 0;
    std::string token = "stale";
    FetchToken(s, '\t', pos, token);
    EXPECT_EQ(token, "ab");
    // The tab that ended "ab" is at index 4, and the position moves past it to the "c".
    EXPECT_EQ(pos, 5u);
    FetchToken(s, '\t', pos, token);
    EXPECT_EQ(token, "c");
    // The text has 6 characters, yet the position ends at 7, as it steps over an ending delimiter
    // that is not there. A loop over tokens must therefore test for less than the size, not for
    // inequality.
    EXPECT_EQ(pos, 7u);
}

TEST(FetchToken, OnlyDelimitersLeftGiveAnEmptyTokenAtTheEnd)
{
    const std::string s = "a\t\t";
    std::size_t pos = 2;
    std::string token = "stale";
    FetchToken(s, '\t', pos, token);
    EXPECT_EQ(token, "");
    // With no token found the position stops at the size, 3, and not one past it.
    EXPECT_EQ(pos, 3u);
}

TEST(FetchToken, UsesTheGivenDelimiter)
{
    const std::string s = "a\tb;c";
    std::size_t pos = 0;
    std::string token;
    FetchToken(s, ';', pos, token);
    EXPECT_EQ(token, "a\tb");
    EXPECT_EQ(pos, 4u);
}

struct PayloadCase
{
    const char* name;
    std::string payload;
    std::vector<std::string> tokens;
};

class DecodeAndSplit : public ::testing::TestWithParam<PayloadCase>
{
};

// The enrolment start decodes the payload and splits it at tabs; only three tokens open the dialog.
TEST_P(DecodeAndSplit, GivesTheFields)
{
    std::vector<std::string> list;
    SplitString(DecodeBase64(GetParam().payload), '\t', list);
    EXPECT_EQ(list, GetParam().tokens);
}

// "dQkJcA==" decodes to "u\t\tp": the empty password vanishes and two tokens remain, so the
// address cannot be taken for the password. In "YQli%43WMJZA" the percent sign ends the decoding
// after "a\tb".
INSTANTIATE_TEST_SUITE_P(
    Enrolment, DecodeAndSplit,
    ::testing::Values(PayloadCase{"Account",
                                  "dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk",
                                  {"user", "pass", "https://mail.example.org/notify"}},
                      PayloadCase{"EmptyPasswordTwoFields", "dQkJcA==", {"u", "p"}},
                      PayloadCase{"TwoTabsAtTheEndEmptyAddress", "dQlwCQk=", {"u", "p", ""}},
                      PayloadCase{"FourFields", "YQliCWMJZA==", {"a", "b", "c", "d"}},
                      PayloadCase{"TwoFields", "YQli", {"a", "b"}},
                      PayloadCase{"StoppedEarlyByPercent", "YQli%43WMJZA", {"a", "b"}},
                      PayloadCase{"EmptyPayloadNoToken", "", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
