/*
 * Pins down how IniStore reads and writes an INI file, and which texts parseInteger and
 * toIntegerStrict accept as integers. A typical test lays out exact bytes in a TempProgramFolder,
 * opens an IniStore on its config path, then compares the values read or the bytes left on disk,
 * because line endings, blank lines and key order belong to the contract. Reads follow the file
 * from call to call unless an IniStore::Snapshot is alive; then they come from its one reading,
 * brought up to date by writes through the same store. Changes go in as single writes or as an
 * update, whose change may run again if the file altered meanwhile. Rules that span many inputs
 * are tables of named cases fed to a parameterised fixture.
 */
#include "config/IniStore.h"

#include "TempProgramFolder.h"
#include "UnreadableFileCases.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using briefwart::config::ConversionError;
using briefwart::config::IniStore;
using briefwart::config::parseInteger;
using briefwart::config::toIntegerStrict;
using briefwart::config::WriteError;
using briefwart::platform::kMaxWholeFileBytes;

namespace {

// The names in the folder, as UTF-8. The lock file that the Windows store keeps beside the file
// (config.ini.lock) is no leftover, and not listed.
std::vector<std::string> folderEntries(const std::string& dir)
{
    // directory_iterator gives entries in no fixed order, so a caller that expects more than one
    // name has to sort the result or compare its size only.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(briefwart::platform::utf8Path(dir))) {
        // u8string() yields UTF-8 on each platform but in char8_t units, which do not convert to
        // std::string; hence the copy by iterators below.
        const std::u8string name = entry.path().filename().u8string();
        if (!name.ends_with(u8".lock"))
            names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// config.ini holding "[a]" with "k=old" and then NUL bytes up to size, as a sparse file. Returns 0: the
// file's mode is left as it is.
unsigned sizedFile(const TempProgramFolder& dir, std::uintmax_t size)
{
    // The section and key come first and end in a line break, so the value stays exactly "old"
    // however many NUL bytes follow it.
    dir.writeConfig("[a]\nk=old\n");
    // resize_file fills the added range with zero bytes, which gives a file of the wanted size
    // without building its contents in memory.
    std::filesystem::resize_file(dir.configPath(), size);
    return 0;
}

} // namespace

// --- integer notation -------------------------------------------------------------------------------

struct ParseCase
{
    // Becomes the end of the test's name through the lambda that closes the table, so it has to be
    // unique within the table and made of letters and digits.
    const char* name;
    const char* text;
    // std::nullopt means that the text must be rejected, which keeps a refusal apart from a parsed
    // 0.
    std::optional<std::int32_t> expected;
};

// Adds nothing to its base: TEST_P and the table are tied together by the name of a fixture type,
// so each rule needs a type of its own.
class IntegerNotation : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(IntegerNotation, ParsesOrRejects)
{
    // Both sides are optionals, so one comparison covers acceptance with the right number and
    // rejection alike.
    EXPECT_EQ(parseInteger(GetParam().text), GetParam().expected) << "text: '" << GetParam().text << "'";
}

// Blanks and one sign may lead, but nothing may trail. Hex needs a prefix, either 0x, x or $:
// 0x1F90 is 4096 + 3840 + 144 = 8080. Hex digits fill a 32-bit pattern read as signed, so
// xFFFFFFFF is -1 and -xFFFFFFFF negates that to 1, while decimal stops at 2147483647. The limit
// is on the value and not on the digit count: 0x000000001 has nine digits and passes, x100000000
// needs 33 bits and fails.
INSTANTIATE_TEST_SUITE_P(
    Rule, IntegerNotation,
    ::testing::Values(
        ParseCase{"Zero", "0", 0}, ParseCase{"Decimal", "42", 42}, ParseCase{"PlusSign", "+42", 42},
        ParseCase{"MinusSign", "-42", -42}, ParseCase{"LeadingBlanksAndSign", "  -12", -12},
        ParseCase{"LeadingTab", "\t7", 7}, ParseCase{"LeadingZeros", "007", 7},
        ParseCase{"LargestInt", "2147483647", 2147483647}, ParseCase{"SmallestInt", "-2147483648", INT32_MIN},
        ParseCase{"PastTheLargestInt", "2147483648", std::nullopt},
        ParseCase{"PastTheSmallestInt", "-2147483649", std::nullopt},
        ParseCase{"TwentyDigits", "99999999999999999999", std::nullopt},
        ParseCase{"HexWithZeroX", "0x1F90", 8080}, ParseCase{"HexWithCapitalZeroX", "0X1f90", 8080},
        ParseCase{"HexWithDollar", "$1f90", 8080}, ParseCase{"HexWithX", "x1F90", 8080},
        ParseCase{"HexWithCapitalX", "X1F90", 8080}, ParseCase{"HexAllOnesIsMinusOne", "xFFFFFFFF", -1},
        ParseCase{"HexHighBitIsTheSmallestInt", "$80000000", INT32_MIN}, ParseCase{"NegatedHex", "-$10", -16},
        ParseCase{"NegatedHexAllOnes", "-xFFFFFFFF", 1}, ParseCase{"HexWithLeadingZeros", "0x000000001", 1},
        ParseCase{"HexPast32Bits", "x100000000", std::nullopt},
        ParseCase{"HexDigitsWithoutPrefix", "FFFFFFFF", std::nullopt},
        ParseCase{"TrailingX", "80x", std::nullopt}, ParseCase{"TrailingBlank", "12 ", std::nullopt},
        ParseCase{"Exponent", "1e3", std::nullopt}, ParseCase{"Empty", "", std::nullopt},
        ParseCase{"BlankOnly", " ", std::nullopt}, ParseCase{"SignOnly", "-", std::nullopt},
        ParseCase{"TwoMinusSigns", "--1", std::nullopt}, ParseCase{"PlusThenMinus", "+-1", std::nullopt},
        ParseCase{"DollarOnly", "$", std::nullopt}, ParseCase{"ZeroXOnly", "0x", std::nullopt},
        ParseCase{"SignAfterX", "x-1", std::nullopt}, ParseCase{"Letters", "abc", std::nullopt},
        ParseCase{"BlankBetweenDigits", "1 2", std::nullopt}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Shares the notation of parseInteger, including the $ prefix, but hands back a plain number
// because failure travels as an exception.
TEST(StrictConversion, ReturnsTheNumber)
{
    EXPECT_EQ(toIntegerStrict("5"), 5);
    EXPECT_EQ(toIntegerStrict("$FF"), 255);
}

TEST(StrictConversion, RejectsWithTheTextInTheMessage)
{
    // One text for each way to fail: no digits, nothing at all, a trailing blank, a number above
    // 2147483647, and digits with a letter after them.
    for (const char* text : {"abc", "", "5 ", "3000000000", "80x"}) {
        try {
            toIntegerStrict(text);
            // Reached only when the call above did not throw; without it a text that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConversionError& e) {
            // The message quotes the rejected text unchanged, so an empty text shows as two quotes
            // with nothing between them and "5 " keeps its blank.
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' ist kein gültiger Integerwert");
        }
    }
}

// --- reading the file -------------------------------------------------------------------------------

struct IntegerCase
{
    const char* name;
    // The text after "port=" only; the test adds the section header, the key and the line break.
    const char* stored;
    int fallback;
    int expected;
};

class IntegerRule : public ::testing::TestWithParam<IntegerCase>
{
};

// Takes the same notation through a file, where a text that is no integer yields the caller's
// fallback instead of an error.
TEST_P(IntegerRule, ReadsStoredText)
{
    TempProgramFolder dir;
    dir.writeConfig("[proxy]\nport=" + std::string(GetParam().stored) + "\n");
    IniStore store(dir.configPath());
    EXPECT_EQ(store.readInteger("proxy", "port", GetParam().fallback), GetParam().expected);
}

// The fallbacks differ from what a lenient parser would return: 80x must give 7 and not 80, and
// 4294967296, which is 2 to the power of 32 and would wrap to 0, must give 5. An empty value
// counts as no number, so it gives the fallback too.
INSTANTIATE_TEST_SUITE_P(Notation, IntegerRule,
                         ::testing::Values(IntegerCase{"HexWithZeroX", "0x1F90", 0, 8080},
                                           IntegerCase{"HexWithDollar", "$1f90", 0, 8080},
                                           IntegerCase{"TrailingXGivesTheDefault", "80x", 7, 7},
                                           IntegerCase{"HexWithoutPrefixGivesTheDefault", "FFFFFFFF", 7, 7},
                                           IntegerCase{"HexAllOnesIsMinusOne", "xFFFFFFFF", 0, -1},
                                           IntegerCase{"LeadingBlankAndSign", " -12", 0, -12},
                                           IntegerCase{"EmptyGivesTheDefault", "", 8080, 8080},
                                           IntegerCase{"LettersGiveTheDefault", "abc", 37, 37},
                                           IntegerCase{"PastIntGivesTheDefault", "4294967296", 5, 5}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct BoolCase
{
    const char* name;
    const char* line; // nullptr: the key is absent
    bool fallback;
    bool expected;
};

class BooleanRule : public ::testing::TestWithParam<BoolCase>
{
};

TEST_P(BooleanRule, ReadsStoredText)
{
    TempProgramFolder dir;
    // For the absent key the section still gets a line, "other=1", so that the missing key alone
    // is what leads to the fallback.
    dir.writeConfig(std::string("[proxy]\n") + (GetParam().line ? GetParam().line : "other=1") + "\n");
    IniStore store(dir.configPath());
    EXPECT_EQ(store.readBool("proxy", "useproxy", GetParam().fallback), GetParam().expected);
}

// A bool is read as an integer and is true when that is not 0, so 2, -1 and 0x10 (16) are all
// true. Words such as "yes" and "true" are not numbers and give the fallback; "yes" and the empty
// value are tried with both fallbacks, because one alone could not tell a fallback from a fixed
// answer.
INSTANTIATE_TEST_SUITE_P(Notation, BooleanRule,
                         ::testing::Values(BoolCase{"OneIsTrue", "useproxy=1", false, true},
                                           BoolCase{"ZeroIsFalse", "useproxy=0", true, false},
                                           BoolCase{"TwoIsTrue", "useproxy=2", false, true},
                                           BoolCase{"MinusOneIsTrue", "useproxy=-1", false, true},
                                           BoolCase{"YesGivesTheDefaultFalse", "useproxy=yes", false, false},
                                           BoolCase{"TrueSpelledOutGivesTheDefault", "useproxy=true", false,
                                                    false},
                                           BoolCase{"YesGivesTheDefaultTrue", "useproxy=yes", true, true},
                                           BoolCase{"EmptyGivesTheDefaultTrue", "useproxy=", true, true},
                                           BoolCase{"EmptyGivesTheDefaultFalse", "useproxy=", false, false},
                                           BoolCase{"AbsentKeyGivesTheDefault", nullptr, true, true},
                                           BoolCase{"KeyInCapitals", "USEPROXY=1", false, true},
                                           BoolCase{"HexNumberIsTrue", "useproxy=0x10", false, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(IniRead, MissingFileGivesEveryDefault)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    EXPECT_EQ(store.readString("proxy", "server", "dflt"), "dflt");
    EXPECT_EQ(store.readInteger("proxy", "port", 8080), 8080);
    EXPECT_TRUE(store.readBool("aktion", "showwindow", true));
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(dir.configExists());
}

TEST(IniRead, EmptyValueIsEmptyTextAbsentKeyIsTheDefault)
{
    TempProgramFolder dir;
    dir.writeConfig("[proxy]\nserver=\n");
    IniStore store(dir.configPath());
    // Text differs here from numbers and bools: an empty value is a value and is returned as such,
    // whereas readInteger and readBool treat it as missing and give the fallback.
    EXPECT_EQ(store.readString("proxy", "server", "dflt"), "");
    EXPECT_EQ(store.readString("proxy", "port", "dflt"), "dflt");
    EXPECT_EQ(store.readString("other", "server", "dflt"), "dflt");
}

// The file and the caller may each use any mix of capitals for section and key; only the value
// keeps its case.
TEST(IniRead, NamesMatchWithoutRegardToCase)
{
    TempProgramFolder dir;
    dir.writeConfig("[PROXY]\nUseProxy=1\nServer=host\n");
    IniStore store(dir.configPath());
    EXPECT_TRUE(store.readBool("proxy", "useproxy", false));
    EXPECT_EQ(store.readString("proxy", "server", ""), "host");
    EXPECT_EQ(store.readString("Proxy", "SERVER", ""), "host");
}

struct LengthCase
{
    const char* name;
    // Bytes of the value in the file, and below it how many of them, counted from the front, the
    // read returns.
    std::size_t stored;
    std::size_t read;
};

class TextLength : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(TextLength, ReadsAtMost2047Bytes)
{
    TempProgramFolder dir;
    std::string value;
    // The letters run through the alphabet again and again, so a cut at the wrong end or a shifted
    // copy would give different text and not merely a different length.
    for (std::size_t i = 0; i < GetParam().stored; ++i)
        value += static_cast<char>('a' + i % 26);
    dir.writeConfig("[aktion]\nownsound_src=" + value + "\n");
    IniStore store(dir.configPath());
    // The limit counts the value alone: with 2047 bytes stored the line is 13 bytes longer, for
    // "ownsound_src=", and the value still comes back whole. With 2048 the last byte is dropped,
    // without an error.
    EXPECT_EQ(store.readString("aktion", "ownsound_src", ""), value.substr(0, GetParam().read));
}

INSTANTIATE_TEST_SUITE_P(Limit, TextLength,
                         ::testing::Values(LengthCase{"BelowTheLimit", 2046, 2046},
                                           LengthCase{"AtTheLimit", 2047, 2047},
                                           LengthCase{"OneAboveTheLimit", 2048, 2047},
                                           LengthCase{"FarAboveTheLimit", 3000, 2047}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(IniRead, LayoutOfHandWrittenFiles)
{
    TempProgramFolder dir;
    // Packs the reader's layout rules into one file: a byte order mark, a key before any section,
    // a comment line, blanks around names and values, quotes in pairs and alone, a line without
    // "=", a value containing "=", and repeated keys and sections.
    dir.writeConfig("\xEF\xBB\xBF"
                    "stray=before any section\r\n"
                    "; comment=not a key\r\n"
                    "[ proxy ]\r\n"
                    "  server  =  host name  \r\n"
                    "quoted=\"  kept  \"\r\n"
                    "single='x'\r\n"
                    "half=\"open\r\n"
                    "noequals\r\n"
                    "eq=a=b\r\n"
                    "[time]\n"
                    "server=first\n"
                    "server=second\n"
                    "[TIME]\n"
                    "port=99\n");
    IniStore store(dir.configPath());
    // Blanks around the section name, the key and the value are dropped, while the blank inside
    // "host name" stays.
    EXPECT_EQ(store.readString("proxy", "server", ""), "host name");
    // A matching pair of quotes is removed after trimming, which is how a value can keep blanks at
    // its ends. Single quotes work the same way, but a lone quote, as in half, is part of the
    // value.
    EXPECT_EQ(store.readString("proxy", "quoted", ""), "  kept  ");
    EXPECT_EQ(store.readString("proxy", "single", ""), "x");
    EXPECT_EQ(store.readString("proxy", "half", ""), "\"open");
    // The line is split at its first "=", so the value may contain more of them.
    EXPECT_EQ(store.readString("proxy", "eq", ""), "a=b");
    EXPECT_EQ(store.readString("proxy", "noequals", "absent"), "absent");
    EXPECT_EQ(store.readString("proxy", "; comment", "absent"), "absent");
    // An empty section name does not reach keys that stand before the first header.
    EXPECT_EQ(store.readString("", "stray", "absent"), "absent");
    // The first section of a name and its first key count.
    EXPECT_EQ(store.readString("time", "server", ""), "first");
    // Port exists only under the second header, [TIME]. Sections of the same name are not merged,
    // so the lookup ends with the first one and returns the fallback 37 instead of 99.
    EXPECT_EQ(store.readInteger("time", "port", 37), 37);
}

// Without a snapshot the store may not keep an earlier reading: the second read has to show the
// count written past the store.
TEST(IniRead, SeesChangesMadeByOthersSinceTheLastRead)
{
    TempProgramFolder dir;
    dir.writeConfig("[accounts]\ncount=0\n");
    IniStore store(dir.configPath());
    EXPECT_EQ(store.readInteger("accounts", "count", -1), 0);
    dir.writeConfig("[accounts]\ncount=4\n");
    EXPECT_EQ(store.readInteger("accounts", "count", -1), 4);
}

// A file is read whole up to a cap; a larger one, or one that never ends, reads like an unreadable file:
// every reader gets its default, with or without a snapshot.
struct FileSizeCase
{
    const char* name;
    // Builds config.ini in the folder before the store is opened. It returns nothing, so the cases
    // below drop the result of sizedFile.
    std::function<void(const TempProgramFolder&)> prepare;
    bool readable;
};

class FileSize : public ::testing::TestWithParam<FileSizeCase>
{
};

TEST_P(FileSize, IsReadUpToTheCap)
{
    TempProgramFolder dir;
    GetParam().prepare(dir);
    IniStore store(dir.configPath());
    // The fallback "dflt" differs from the stored "old", so the text returned tells whether the
    // file was read at all.
    const std::string expected = GetParam().readable ? "old" : "dflt";
    EXPECT_EQ(store.readString("a", "k", "dflt"), expected);
    // Lives until the end of the test, so the read below is answered from the snapshot and must
    // agree with the direct one above.
    const IniStore::Snapshot snapshot(store);
    EXPECT_EQ(store.readString("a", "k", "dflt"), expected);
}

// The cap is inclusive: a file of exactly kMaxWholeFileBytes is read, and one more byte makes it
// unreadable as a whole rather than cut short.
INSTANTIATE_TEST_SUITE_P(
    Cap, FileSize,
    ::testing::Values(FileSizeCase{"AtTheCap", [](const auto& d) { sizedFile(d, kMaxWholeFileBytes); }, true},
                      FileSizeCase{"OneByteAboveTheCap",
                                   [](const auto& d) { sizedFile(d, kMaxWholeFileBytes + 1); }, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- reading under a snapshot -----------------------------------------------------------------------

// Every lookup gives under a snapshot what a read of the file gives: the notation, the first section of a
// name and its first key, case, the byte order mark, the length limit, and an absent file.
TEST(IniSnapshot, ReadsWhatTheFileReads)
{
    // Longer than the 2047 bytes a read returns, so the snapshot has to apply the same cut as the
    // file reader.
    const std::string longValue(3000, 'v');
    // Each file gathers one group of rules: trimming and quotes, repeated sections and keys, hex
    // and long values, and mixed line endings. The empty text stands for no file.
    const std::vector<std::string> files = {
        "\xEF\xBB\xBF"
        "stray=before any section\r\n; comment=not a key\r\n[ proxy ]\r\n  server  =  host name  \r\n"
        "quoted=\"  kept  \"\r\nsingle='x'\r\nhalf=\"open\r\nnoequals\r\neq=a=b\r\n",
        "[time]\nserver=first\nSERVER=second\n[other]\nport=1\n[TIME]\nport=99\nextra=late\n",
        "[Accounts]\ncount=$10\nacc0_user=anna\nacc0_url=" + longValue + "\n[accounts]\nacc1_user=late\n",
        "[a]\nk=1\r\nmixed=x\r\r\nlast=u\r",
        "",
    };
    // Each pair is tried on each file, so most lookups miss, and a miss has to look the same in
    // both ways of reading.
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"proxy", "server"},
        {"PROXY", "Quoted"},
        {"proxy", "single"},
        {"proxy", "half"},
        {"proxy", "eq"},
        {"proxy", "noequals"},
        {"", "stray"},
        {"proxy", "; comment"},
        {"time", "server"},
        {"time", "port"},
        {"TIME", "extra"},
        {"other", "port"},
        {"accounts", "count"},
        {"ACCOUNTS", "acc0_user"},
        {"accounts", "acc0_url"},
        {"accounts", "acc1_user"},
        {"a", "k"},
        {"a", "mixed"},
        {"a", "last"},
        {"missing", "k"},
    };
    for (const auto& contents : files) {
        TempProgramFolder dir;
        // Skipping the write leaves the folder without a config.ini, which is a different case
        // from a file of zero bytes.
        if (!contents.empty())
            dir.writeConfig(contents);
        IniStore store(dir.configPath());
        // The direct readings have to be complete before the snapshot exists; afterwards the store
        // answers from the snapshot, and the test would compare it with itself.
        std::vector<std::string> direct;
        // Text and number are joined to compare both at once. In the third file accounts/count
        // gives "$10|16"; a key that is not found gives "[#]|-7", which no stored value here
        // produces.
        for (const auto& [section, key] : lookups)
            direct.push_back(store.readString(section, key, "[#]") + "|" +
                             std::to_string(store.readInteger(section, key, -7)));
        const IniStore::Snapshot snapshot(store);
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            const auto& [section, key] = lookups[i];
            EXPECT_EQ(store.readString(section, key, "[#]") + "|" +
                          std::to_string(store.readInteger(section, key, -7)),
                      direct[i])
                << "[" << section << "] " << key << " in a file of " << contents.size() << " bytes";
        }
    }
}

// A section of many keys, as a file of many accounts has, with the cases that a table of names must keep
// apart: a later key of the same name in other letters, an empty name, a name that only differs in its last
// character, and names that are absent.
TEST(IniSnapshot, ManyKeysReadWhatTheFileReads)
{
    std::string contents = "[accounts]\n=empty name\n";
    // These five come first so that their indexes stay fixed: the empty name is in the file, and
    // the other four are near misses. "K17" and "k2000" are absent because k-names exist only for
    // multiples of 100 below 2000.
    std::vector<std::string> keys = {"", "K17", "k2000", "acc1_use", "acc1_userx"};
    for (int n = 0; n < 2000; ++n) {
        contents += "acc" + std::to_string(n) + "_user=u" + std::to_string(n) + "\n";
        keys.push_back("acc" + std::to_string(n) + "_user");
        // Adds the same name twice, differing only in case, for 0, 100 and so on up to 1900. A
        // lookup has to find "first" in whatever case it asks.
        if (n % 100 == 0) {
            contents += "k" + std::to_string(n) + "=first\nK" + std::to_string(n) + "=second\n";
            keys.push_back("k" + std::to_string(n));
        }
    }
    contents += "[other]\nacc5_user=other section\n";
    TempProgramFolder dir;
    dir.writeConfig(contents);
    IniStore store(dir.configPath());
    std::vector<std::string> direct;
    for (const auto& key : keys)
        direct.push_back(store.readString("accounts", key, "[#]"));
    // Fixes a few direct readings to known values, since the comparison below would also pass if
    // both ways of reading were wrong alike. Index 5 is the first key added by the loop,
    // acc0_user.
    ASSERT_EQ(direct[0], "empty name");
    ASSERT_EQ(direct[1], "[#]");
    ASSERT_EQ(direct[5], "u0");
    const IniStore::Snapshot snapshot(store);
    // Asks for the section in capitals, while the direct readings used small letters, so the
    // snapshot has to ignore case for sections as well.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.readString("ACCOUNTS", keys[i], "[#]"), direct[i]) << keys[i];
    // The same key name exists in both sections; a table that forgot the section would answer "u5"
    // here.
    EXPECT_EQ(store.readString("other", "acc5_user", "[#]"), "other section");
    EXPECT_EQ(store.readString("accounts", "K0", "[#]"), "first");
}

TEST(IniSnapshot, AnswersFromOneReadingUntilItEnds)
{
    TempProgramFolder dir;
    dir.writeConfig("[accounts]\ncount=0\n");
    IniStore store(dir.configPath());
    {
        const IniStore::Snapshot snapshot(store);
        // Written past the store, so the snapshot must not notice it; the new count shows only
        // after the outer scope has closed.
        dir.writeConfig("[accounts]\ncount=4\n");
        EXPECT_EQ(store.readInteger("accounts", "count", -1), 0);
        {
            // A snapshot inside another leaves the outer one in force when it ends.
            const IniStore::Snapshot inner(store);
            // The inner snapshot is made after the file changed, yet it joins the outer one
            // instead of reading anew: the count is still 0.
            EXPECT_EQ(store.readInteger("accounts", "count", -1), 0);
        }
        EXPECT_EQ(store.readInteger("accounts", "count", -1), 0);
    }
    // With the outer snapshot gone, reads go to the file again and find 4.
    EXPECT_EQ(store.readInteger("accounts", "count", -1), 4);
}

TEST(IniSnapshot, SeesWritesThroughTheStore)
{
    TempProgramFolder dir;
    dir.writeConfig("[accounts]\ncount=0\nacc0_user=anna\n");
    IniStore store(dir.configPath());
    // Stays alive to the end of the test. Writes through the same store must show in it at once,
    // or the reads below would still give 0 and "anna"; changes made past the store stay hidden.
    const IniStore::Snapshot snapshot(store);
    store.writeInteger("accounts", "count", 1);
    EXPECT_EQ(store.readInteger("accounts", "count", -1), 1);
    store.deleteKey("accounts", "acc0_user");
    EXPECT_EQ(store.readString("accounts", "acc0_user", "[#]"), "[#]");
}

// --- writing ----------------------------------------------------------------------------------------

TEST(IniWrite, FirstWriteCreatesTheFile)
{
    TempProgramFolder dir;
    {
        IniStore store(dir.configPath());
        store.writeString("proxy", "server", "host");
        store.writeInteger("proxy", "port", -8080);
        store.writeBool("proxy", "useproxy", true);
        store.writeBool("aktion", "playsound", false);
    }
    // A new file gets "\r\n" on every platform and no byte order mark. Keys stand in the order
    // written, bools become 1 or 0, and a blank line goes between sections but not before the
    // first.
    EXPECT_EQ(dir.readConfig(),
              "[proxy]\r\nserver=host\r\nport=-8080\r\nuseproxy=1\r\n\r\n[aktion]\r\nplaysound=0\r\n");
}

TEST(IniWrite, ExistingKeyKeepsItsPlaceAndNewKeysJoinTheirSection)
{
    TempProgramFolder dir;
    dir.writeConfig("; mine\n[PROXY]\nUseProxy=1\nserver=old\n\n[time]\nport=37\n");
    IniStore store(dir.configPath());
    store.writeBool("proxy", "useproxy", false);
    store.writeString("proxy", "port", "8080");
    store.writeString("time", "server", "t");
    // A changed line takes the caller's spelling of the key, so "UseProxy=1" becomes "useproxy=0",
    // while the header keeps its capitals. The new port goes directly after the section's last
    // key, before the blank line that parts it from [time].
    EXPECT_EQ(dir.readConfig(),
              "; mine\n[PROXY]\nuseproxy=0\nserver=old\nport=8080\n\n[time]\nport=37\nserver=t\n");
}

TEST(IniWrite, KeepsByteOrderMarkAndLineEnding)
{
    TempProgramFolder dir;
    dir.writeConfig("\xEF\xBB\xBF[a]\r\nk=1\r\nlast=no line end");
    IniStore store(dir.configPath());
    store.writeString("a", "k", "2");
    // The unfinished last line receives a line ending although the write changed another key, and
    // the byte order mark stays in front without becoming part of the header.
    EXPECT_EQ(dir.readConfig(), "\xEF\xBB\xBF[a]\r\nk=2\r\nlast=no line end\r\n");
    EXPECT_EQ(store.readString("a", "last", ""), "no line end");
}

TEST(IniWrite, LinesNotWrittenKeepTheirBytesAndLineEndings)
{
    TempProgramFolder dir;
    // After "mixed=x" a lone "\r" ends the line, and the "\r\n" behind it is an empty line;
    // "last=u" is followed by an empty line in the same way.
    dir.writeConfig("[a]\nk=1\r\nmixed=x\r\r\nother=y\nlast=u\r\r");
    IniStore store(dir.configPath());
    EXPECT_EQ(store.readString("a", "mixed", ""), "x");
    EXPECT_EQ(store.readString("a", "last", ""), "u");
    // Writing twice shows that endings do not pile up or shrink: a second pass over the store's
    // own output must again change nothing but k.
    for (const char* value : {"2", "3"}) {
        store.writeString("a", "k", value);
        EXPECT_EQ(dir.readConfig(), "[a]\nk=" + std::string(value) + "\r\nmixed=x\r\r\nother=y\nlast=u\r\r");
        EXPECT_EQ(store.readString("a", "mixed", ""), "x");
        EXPECT_EQ(store.readString("a", "last", ""), "u");
    }
    // The file ends in an empty line: the new section follows it without another.
    store.writeString("b", "n", "1");
    // The new lines end in "\n" because the file's first line does, although the lines just before
    // them end in "\r".
    EXPECT_EQ(dir.readConfig(), "[a]\nk=3\r\nmixed=x\r\r\nother=y\nlast=u\r\r[b]\nn=1\n");
}

// "\r\n", "\n" and a "\r" of its own each end a line, mixed in any way; the files are those that the
// Windows test compares with the system's own reader.
struct LineEndCase
{
    const char* name;
    std::string contents;
    // The expected pairs double as the list of lookups, so the whole result can be compared with
    // this field in one step.
    std::vector<std::pair<std::string, std::string>> values; // "section/key" and the value read
};

// GoogleTest finds this overload through the type's namespace and uses it to print a parameter.
// Without it the struct would be shown as raw bytes, which says nothing about the case.
void PrintTo(const LineEndCase& test, std::ostream* out) { *out << test.name; }

class LineEnds : public ::testing::TestWithParam<LineEndCase>
{
};

TEST_P(LineEnds, EndALineEach)
{
    TempProgramFolder dir;
    dir.writeConfig(GetParam().contents);
    IniStore store(dir.configPath());
    // Looks up each expected name and returns the pairs in the same order. A name is split at its
    // first slash, and "<absent>" matches no expected value, so a missing key shows in the failure
    // output. It is called twice, before and under a snapshot.
    const auto readAll = [&] {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& [name, value] : GetParam().values) {
            const auto slash = name.find('/');
            found.emplace_back(name,
                               store.readString(name.substr(0, slash), name.substr(slash + 1), "<absent>"));
        }
        return found;
    };
    EXPECT_EQ(readAll(), GetParam().values);
    const IniStore::Snapshot snapshot(store);
    EXPECT_EQ(readAll(), GetParam().values);
}

// "\r\n" counts as one ending, but "\n\r" counts as two. In "[a]\r\r\nx=1\n\ry=2\n" the header
// ends at the first "\r", "\r\n" is an empty line, x ends at "\n", and the "\r" after it is
// another empty line before y.
INSTANTIATE_TEST_SUITE_P(
    Files, LineEnds,
    ::testing::Values(
        LineEndCase{
            "OnlyCr", "[proxy]\rserver=cr\rport=83\r", {{"proxy/server", "cr"}, {"proxy/port", "83"}}},
        LineEndCase{"CrAmongCrLf", "[a]\r\nx=1\ry=2\nz=3\r\n", {{"a/x", "1"}, {"a/y", "2"}, {"a/z", "3"}}},
        LineEndCase{
            "CrSectionAfterLf", "[a]\nx=1\n[b]\ry=2\rz=3\r", {{"a/x", "1"}, {"b/y", "2"}, {"b/z", "3"}}},
        LineEndCase{"CrThenLf", "[a]\rx=1\ry=2\n", {{"a/x", "1"}, {"a/y", "2"}}},
        LineEndCase{"CrBeforeCrLfAndAfterLf", "[a]\r\r\nx=1\n\ry=2\n", {{"a/x", "1"}, {"a/y", "2"}}},
        LineEndCase{"TwoCrs", "[a]\nx=1\r\ry=2\r", {{"a/x", "1"}, {"a/y", "2"}}},
        LineEndCase{"CrLfWithoutLastEnd", "[a]\r\nx=1\r\ny=2", {{"a/x", "1"}, {"a/y", "2"}}}),
    [](const ::testing::TestParamInfo<LineEndCase>& test) { return std::string(test.param.name); });

// A write keeps the file's line ends: new lines take the ending of the first line, changed lines keep their
// own. A file of mixed endings keeps every ending it has and gets its first line's for what is new.
struct EndingKeptCase
{
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const EndingKeptCase& test, std::ostream* out) { *out << test.name; }

class LineEndsKept : public ::testing::TestWithParam<EndingKeptCase>
{
};

TEST_P(LineEndsKept, ByAWrite)
{
    TempProgramFolder dir;
    dir.writeConfig(GetParam().before);
    IniStore store(dir.configPath());
    // One update covers the three kinds of change: an existing key, a new key in an existing
    // section, and a new section.
    store.update([](IniStore::Edit& edit) {
        edit.writeString("proxy", "server", "neu");
        edit.writeBool("proxy", "useproxy", true);
        edit.writeString("time", "server", "t");
    });
    EXPECT_EQ(dir.readConfig(), GetParam().after);
    // The port line is never written, so reading 83 shows that its own ending, or the one it was
    // given, still parts it from the new line behind it.
    EXPECT_EQ(store.readInteger("proxy", "port", 0), 83);
    EXPECT_EQ(store.readString("time", "server", ""), "t");
}

// In the Mixed case the server line keeps "\r\n" and the port line keeps "\r", while useproxy, the
// blank line and [time] take "\n" from the header. Without a last ending, port=83 first gets the
// file's "\r" so that useproxy starts on a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Files, LineEndsKept,
    ::testing::Values(EndingKeptCase{"Cr", "[proxy]\rserver=cr\rport=83\r",
                                     "[proxy]\rserver=neu\rport=83\ruseproxy=1\r\r[time]\rserver=t\r"},
                      EndingKeptCase{"Lf", "[proxy]\nserver=cr\nport=83\n",
                                     "[proxy]\nserver=neu\nport=83\nuseproxy=1\n\n[time]\nserver=t\n"},
                      EndingKeptCase{
                          "CrLf", "[proxy]\r\nserver=cr\r\nport=83\r\n",
                          "[proxy]\r\nserver=neu\r\nport=83\r\nuseproxy=1\r\n\r\n[time]\r\nserver=t\r\n"},
                      EndingKeptCase{"CrWithoutLastEnd", "[proxy]\rserver=cr\rport=83",
                                     "[proxy]\rserver=neu\rport=83\ruseproxy=1\r\r[time]\rserver=t\r"},
                      EndingKeptCase{"Mixed", "[proxy]\nserver=cr\r\nport=83\r",
                                     "[proxy]\nserver=neu\r\nport=83\ruseproxy=1\n\n[time]\nserver=t\n"}),
    [](const ::testing::TestParamInfo<EndingKeptCase>& test) { return std::string(test.param.name); });

struct RoundTripCase
{
    const char* name;
    std::string value;
};

class ValueRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(ValueRoundTrip, ReadsBackAsWritten)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    store.writeString("aktion", "ownsound_src", GetParam().value);
    // A second key behind the first shows that the value did not spill into the next line or
    // swallow it.
    store.writeString("aktion", "next", "after");
    // The fallback is not empty, so the Empty case passes only if the key was really stored with
    // an empty value.
    EXPECT_EQ(store.readString("aktion", "ownsound_src", "absent"), GetParam().value);
    EXPECT_EQ(store.readString("aktion", "next", ""), "after");
}

// Reading trims blanks and removes paired quotes, so values that begin or end with them survive
// only if the write protects them. The bytes need not be valid UTF-8: a lone \xE4 next to a proper
// \xC3\xA4 has to come back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueRoundTrip,
    ::testing::Values(RoundTripCase{"Empty", ""}, RoundTripCase{"LeadingBlank", " lead"},
                      RoundTripCase{"TrailingTab", "trail\t"}, RoundTripCase{"DoubleQuoted", "\"quoted\""},
                      RoundTripCase{"SingleQuoted", "'single'"}, RoundTripCase{"LoneDoubleQuote", "\""},
                      RoundTripCase{"EqualsAndSemicolon", "a=b;c"},
                      RoundTripCase{"SectionHeader", "[section]"},
                      RoundTripCase{"Latin1AndUtf8InAPath", "/home/u/Musik/K\xE4se \xC3\xA4.mp3"},
                      RoundTripCase{"HighAndControlBytes", "\x80\xFF\x01"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(IniWrite, ValueWithLineBreakKeepsItsFirstLine)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    // Written whole, this value would open a section [accounts] with count=5. It is cut at the
    // first line break, so the server is "host" and the count read below stays at its fallback.
    store.writeString("proxy", "server", "host\r\n[accounts]\r\ncount=5");
    store.writeString("proxy", "port", "1\nx");
    EXPECT_EQ(store.readString("proxy", "server", ""), "host");
    EXPECT_EQ(store.readString("proxy", "port", ""), "1");
    EXPECT_EQ(store.readInteger("accounts", "count", -1), -1);
}

// The program folder's name is UTF-8 text, and the file system must see that very name: on Windows a
// narrow path would be read in the ANSI code page.
TEST(IniWrite, FolderNamedInUtf8RoundTrips)
{
    TempProgramFolder dir;
    const std::string folder = "Postfächer ü";
    dir.writeFile(folder + "/config.ini", "[accounts]\r\nacc1_user=anna\r\n");
    // Built by plain joining, so dir() has to end in a separator.
    const std::string path = dir.dir() + folder + "/config.ini";
    {
        IniStore store(path);
        EXPECT_EQ(store.readString("accounts", "acc1_user", ""), "anna");
        store.writeString("accounts", "acc2_user", "björn");
    }
    // A store made afresh reads the value back from disk, so nothing remembered by the first store
    // can help it pass.
    EXPECT_EQ(IniStore(path).readString("accounts", "acc2_user", ""), "björn");
    EXPECT_EQ(dir.readFile(folder + "/config.ini"), "[accounts]\r\nacc1_user=anna\r\nacc2_user=björn\r\n");
    // Exactly one folder of this very name may exist; a path read in the wrong code page would
    // leave a second, garbled entry beside it.
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{folder});
    EXPECT_EQ(folderEntries(dir.dir() + folder), std::vector<std::string>{"config.ini"});
}

TEST(IniWrite, LeavesNoTemporaryFilesBehind)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    for (int i = 0; i < 5; ++i)
        store.writeInteger("a", "k", i);
    // Deleting goes through a rewrite of the file as well, so it is held to the same rule as the
    // writes.
    store.deleteKey("a", "k");
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

// One update with several changes writes the same bytes as the changes written one by one, whatever the
// file's layout: line endings, byte order mark, an unfinished last line, duplicate sections.
struct LayoutCase
{
    const char* name;
    const char* file;
};

class UpdateLikeSingleWrites : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(UpdateLikeSingleWrites, GivesTheSameFile)
{
    // The same start file lies in two folders, one changed by a single update and the other by six
    // separate calls, so that the results can be compared byte for byte.
    TempProgramFolder batched;
    TempProgramFolder single;
    batched.writeConfig(GetParam().file);
    single.writeConfig(GetParam().file);
    IniStore batchedStore(batched.configPath());
    IniStore singleStore(single.configPath());

    batchedStore.update([](IniStore::Edit& edit) {
        edit.writeString("proxy", "server", "neu");
        edit.writeInteger("accounts", "count", 3);
        // Port is deleted here and written again below, which moves it from its old place to the
        // end of its section. The update has to apply its changes in the order given to arrive at
        // the same layout.
        edit.deleteKey("proxy", "port");
        edit.writeBool("Aktion", "playsound", true);
        edit.writeString("proxy", "port", " 80 ");
        // Deleting from a section that does not exist must change nothing and raise no error in
        // either form.
        edit.deleteKey("missing", "key");
        // Reads see the writes made so far.
        EXPECT_EQ(edit.readInteger("ACCOUNTS", "COUNT", -1), 3);
        // The value comes back with its outer blanks, so reads inside an update undo the
        // protection of blanks just as reads of the file do.
        EXPECT_EQ(edit.readString("proxy", "port", ""), " 80 ");
    });
    // Must stay the same calls in the same order as in the update above; a change to one list
    // needs the same change in the other.
    singleStore.writeString("proxy", "server", "neu");
    singleStore.writeInteger("accounts", "count", 3);
    singleStore.deleteKey("proxy", "port");
    singleStore.writeBool("Aktion", "playsound", true);
    singleStore.writeString("proxy", "port", " 80 ");
    singleStore.deleteKey("missing", "key");
    EXPECT_EQ(batched.readConfig(), single.readConfig());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UpdateLikeSingleWrites,
    ::testing::Values(LayoutCase{"EmptyFile", ""}, LayoutCase{"UnfinishedLastLine", "[proxy]\nport=1"},
                      LayoutCase{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF[proxy]\r\nport=1\r\n\r\n[x]\r\n"},
                      LayoutCase{"CommentAndDuplicateSections",
                                 "; note\n[PROXY]\nPort = 2\n[proxy]\nport=3\n[aktion]\n\n\n"},
                      LayoutCase{"MixedLineEnds", "[accounts]\ncount=1\r\n[proxy]\r\nport=1\rx\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(IniWrite, RemovesTemporariesOfWritersThatDied)
{
    TempProgramFolder dir;
    dir.writeConfig("[a]\nk=1\n");
    // Left by writers killed between naming their temporary and renaming it; the other files are not ours.
    dir.writeFile("config.ini.tmp-4242-0-77", "[a]\nk=half\n");
    // Leftovers are known by the config file's own name in front of ".tmp-", so an empty one
    // counts too, while config.ini.bak and the temporary of other.ini must stay.
    dir.writeFile("config.ini.tmp-1-2-3", "");
    dir.writeFile("config.ini.bak", "kept");
    dir.writeFile("other.ini.tmp-4242-0-77", "kept");
    IniStore store(dir.configPath());
    // A read does not take the writers' lock and leaves them.
    EXPECT_EQ(store.readInteger("a", "k", 0), 1);
    // The config file, its two leftovers, the backup and the other program's temporary make five.
    EXPECT_EQ(folderEntries(dir.dir()).size(), 5u);
    // The write is what clears the two leftovers away; three names remain afterwards.
    store.writeInteger("a", "k", 2);
    std::vector<std::string> entries = folderEntries(dir.dir());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"config.ini", "config.ini.bak", "other.ini.tmp-4242-0-77"}));
    EXPECT_EQ(store.readInteger("a", "k", 0), 2);
}

// --- another program writing the file between the store's read and its replace ---------------------------

// What another program, which takes no lock, does to the file while an update runs its change.
struct MeddleCase
{
    const char* name;
    std::optional<std::string> before; // the file when the update starts; std::nullopt: none
    std::function<void(const TempProgramFolder&)> meddle;
    std::string after; // the file once the update has run its change again on what the other program left
};

void PrintTo(const MeddleCase& test, std::ostream* out) { *out << test.name; }

class OtherWriter : public ::testing::TestWithParam<MeddleCase>
{
};

// The change runs again on the file as the other program left it, so both changes are in the file, and
// nothing the other program left is lost.
TEST_P(OtherWriter, BetweenReadAndReplaceHasTheChangeRedone)
{
    TempProgramFolder dir;
    if (GetParam().before)
        dir.writeConfig(*GetParam().before);
    IniStore store(dir.configPath());
    std::vector<std::string> seen;
    // An update may run its change more than once, so the change must give the right result when
    // repeated. This one notes each run in seen, which tells the test how often it ran.
    store.update([&](IniStore::Edit& edit) {
        // Read before the meddling, so the first run works on contents that are out of date by the
        // time it returns.
        seen.push_back(edit.readString("accounts", "count", "absent"));
        // Only the first run is disturbed; meddling each time would leave the update no quiet
        // moment to replace the file.
        if (seen.size() == 1)
            GetParam().meddle(dir);
        edit.writeString("proxy", "server", "neu");
    });
    EXPECT_EQ(dir.readConfig(), GetParam().after);
    // One run whose result was thrown away and one on the new contents. A single run would mean
    // that the other program's change went unseen.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

// Where the other program left text, the new section follows it after a blank line and takes its
// "\n". Where it left an empty file or none, there is no first line to copy an ending from, and
// the new text uses "\r\n".
INSTANTIATE_TEST_SUITE_P(
    Editors, OtherWriter,
    ::testing::Values(
        // An editor saving in place: the file is emptied and written anew, the same file.
        MeddleCase{"InPlace", "[accounts]\ncount=0\nacc0_user=a\n",
                   [](const TempProgramFolder& dir) {
                       dir.writeConfig("[accounts]\ncount=1\nacc0_user=a\nacc1_user=b\n");
                   },
                   "[accounts]\ncount=1\nacc0_user=a\nacc1_user=b\n\n[proxy]\nserver=neu\n"},
        // An editor that leaves the file empty: the emptied file is read again once it has stayed empty.
        MeddleCase{"EmptiedInPlace", "[accounts]\ncount=0\n",
                   [](const TempProgramFolder& dir) { dir.writeConfig(""); }, "[proxy]\r\nserver=neu\r\n"},
        // An editor saving by rename, with contents of the same size.
        MeddleCase{"ByRename", "[accounts]\ncount=0\n",
                   [](const TempProgramFolder& dir) {
                       // Both texts are 19 bytes long, so the size alone cannot reveal the change.
                       // Renaming uses up the file "saved", which leaves config.ini as the sole
                       // entry for the check of the folder.
                       dir.writeFile("saved", "[accounts]\ncount=7\n");
                       std::filesystem::rename(briefwart::platform::utf8Path(dir.dir() + "saved"),
                                               briefwart::platform::utf8Path(dir.configPath()));
                   },
                   "[accounts]\ncount=7\n\n[proxy]\nserver=neu\n"},
        MeddleCase{"CreatedWhileMissing", std::nullopt,
                   [](const TempProgramFolder& dir) { dir.writeConfig("[accounts]\ncount=3\n"); },
                   "[accounts]\ncount=3\n\n[proxy]\nserver=neu\n"},
        MeddleCase{"Removed", "[accounts]\ncount=0\n",
                   [](const TempProgramFolder& dir) {
                       std::filesystem::remove(briefwart::platform::utf8Path(dir.configPath()));
                   },
                   "[proxy]\r\nserver=neu\r\n"}),
    [](const ::testing::TestParamInfo<MeddleCase>& test) { return std::string(test.param.name); });

TEST(IniWriteError, FileThatKeepsChangingIsLeftToTheOtherProgram)
{
    TempProgramFolder dir;
    dir.writeConfig("[accounts]\ncount=0\n");
    IniStore store(dir.configPath());
    int runs = 0;
    std::string last;
    try {
        store.update([&](IniStore::Edit& edit) {
            ++runs;
            // The run number makes each text differ from the one before, so no attempt finds the
            // file as it was read.
            last = "[accounts]\ncount=0\n[editor]\nsaved=" + std::to_string(runs) + "\n";
            dir.writeConfig(last);
            edit.writeString("proxy", "server", "neu");
        });
        // Returning normally would mean that the update had overwritten the other program's last
        // save.
        ADD_FAILURE() << "the update replaced a file that changed after every read";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), briefwart::config::unwritableChangingText(dir.configPath()));
    }
    // The update gives up after this fixed number of attempts instead of trying for as long as the
    // file keeps changing.
    EXPECT_EQ(runs, briefwart::platform::kUpdateAttempts);
    // The file holds the other program's last text and no trace of server=neu, because the failed
    // update writes nothing to it.
    EXPECT_EQ(dir.readConfig(), last);
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

// An editor saving in place empties the file first: a file found empty that changed just now is not taken
// as it is until it has stayed empty for a while.
TEST(IniUpdate, FileEmptiedJustNowIsTakenOnlyOnceItStaysEmpty)
{
    TempProgramFolder dir;
    dir.writeConfig("[a]\nk=1\n");
    IniStore store(dir.configPath());
    dir.writeConfig("");
    // Taken after the file was emptied, so the measured wait can come out slightly short but never
    // too long on this account.
    const auto emptied = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    store.update([&](IniStore::Edit& edit) {
        // The change starts only once the empty file has been accepted, so the time up to this
        // point is the wait itself.
        waited = std::chrono::steady_clock::now() - emptied;
        edit.writeString("a", "k", "2");
    });
    // The change time has the file system's coarse clock: it may lie a few milliseconds before the write.
    EXPECT_GE(waited, briefwart::platform::kEmptiedFileSettle - std::chrono::milliseconds(50));
    // With its contents gone the file has no line ending to keep, so the result uses "\r\n"
    // although the file had "\n" before.
    EXPECT_EQ(dir.readConfig(), "[a]\r\nk=2\r\n");
}

TEST(IniDelete, RemovesTheKeyOnly)
{
    TempProgramFolder dir;
    dir.writeConfig("[accounts]\ncount=0\nACC0_USER=u\nacc0_user=dup\nacc0_url=x\n[other]\nacc0_user=stay\n");
    IniStore store(dir.configPath());
    store.deleteKey("accounts", "acc0_user");
    // Both spellings in the section have to go: if only the first were removed, the later
    // acc0_user=dup would become the first match and the key would seem to live on. The key of the
    // same name in [other] is out of reach.
    EXPECT_EQ(dir.readConfig(), "[accounts]\ncount=0\nacc0_url=x\n[other]\nacc0_user=stay\n");
    EXPECT_EQ(store.readString("accounts", "acc0_user", "[#]"), "[#]");
}

TEST(IniDelete, AbsentKeyOrFileIsNoError)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    store.deleteKey("accounts", "acc0_user");
    // Deleting from a missing file must not create an empty one.
    EXPECT_FALSE(dir.configExists());
    dir.writeConfig("[accounts]\r\ncount=0");
    store.deleteKey("accounts", "acc9_user");
    store.deleteKey("nosection", "count");
    // The last line still has no ending: a deletion that finds nothing leaves the bytes alone,
    // unlike a write, which would finish that line.
    EXPECT_EQ(dir.readConfig(), "[accounts]\r\ncount=0");
}

TEST(IniWriteError, UnreadableFileIsNotReplaced)
{
    TempProgramFolder dir;
    // A folder where the file should be: it can be neither read nor replaced.
    std::filesystem::create_directory(dir.configPath());
    IniStore store(dir.configPath());
    // Reading falls back to a default when the file cannot be read, but a write has to fail.
    // Treating the file as empty here would replace contents that the store never saw.
    EXPECT_THROW(store.writeString("proxy", "server", "x"), WriteError);
    EXPECT_EQ(store.readString("proxy", "server", "dflt"), "dflt");
    EXPECT_TRUE(std::filesystem::is_directory(dir.configPath()));
}

// Each case pairs a way to make config.ini unreadable with the German reason for it. The second
// text names the cap in figures, so it has to follow kMaxWholeFileBytes if that changes.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableFile,
    ::testing::Values(UnreadableCase{"Folder",
                                     [](const auto& d) {
                                         std::filesystem::create_directory(
                                             briefwart::platform::utf8Path(d.configPath()));
                                     },
                                     "keine gewöhnliche Datei"},
                      UnreadableCase{"AboveTheReadCap",
                                     [](const auto& d) { sizedFile(d, kMaxWholeFileBytes + 1); },
                                     "größer als 16 MB"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Many keys written in one pass give the bytes that writing them one after another gives: existing keys in
// place (whatever their case), new ones after the section's last line and before the blank lines that part
// it from the next, a new section at the end, and a key given twice written once with its last value.
struct ManyKeysCase
{
    const char* name;
    std::string file;
    std::string section;
    // In writing order, and possibly with the same key twice in different case; then the last
    // value counts.
    std::vector<std::pair<std::string, std::string>> values;
};

class IniManyKeys : public ::testing::TestWithParam<ManyKeysCase>
{
};

TEST_P(IniManyKeys, SameBytesAsOneWriteAfterAnother)
{
    const ManyKeysCase& c = GetParam();
    TempProgramFolder one;
    TempProgramFolder many;
    one.writeConfig(c.file);
    many.writeConfig(c.file);
    // Separate writeString calls within one update serve as the reference, so the table needs no
    // expected bytes.
    IniStore(one.configPath()).update([&](IniStore::Edit& edit) {
        for (const auto& [key, value] : c.values)
            edit.writeString(c.section, key, value);
    });
    IniStore(many.configPath()).update([&](IniStore::Edit& edit) { edit.writeStrings(c.section, c.values); });
    EXPECT_EQ(many.readConfig(), one.readConfig());
    // Guards against the case where both ways do nothing and therefore agree.
    EXPECT_NE(many.readConfig(), c.file);
}

// In KeyGivenTwice the second pair finds the line made by the first and rewrites it, so one line
// with "second" remains. NewSectionAtTheEnd starts from an unfinished last line, which must be
// ended before the header. NoFileYet begins with an empty file, since the test writes its empty
// text as well.
INSTANTIATE_TEST_SUITE_P(
    Table, IniManyKeys,
    ::testing::Values(
        ManyKeysCase{"NewAndExistingBeforeABlankAndTheNextSection",
                     "[accounts]\r\ncount=1\r\nACC0_user=a\r\n\r\n\r\n[proxy]\r\nserver=x\r\n",
                     "accounts",
                     {{"acc0_user", "b"}, {"acc1_user", "[#]"}, {"acc1_url", " blank "}, {"acc2_url", "u"}}},
        ManyKeysCase{
            "NewSectionAtTheEnd", "[proxy]\nserver=x", "Accounts", {{"acc0_user", "a"}, {"acc0_url", "u"}}},
        ManyKeysCase{"NoFileYet", "", "accounts", {{"acc0_user", "a"}}},
        ManyKeysCase{"KeyGivenTwice",
                     "[accounts]\ncount=0\n",
                     "accounts",
                     {{"acc1_user", "first"}, {"ACC1_USER", "second"}, {"count", "1"}}}),
    [](const auto& tc) { return std::string(tc.param.name); });
