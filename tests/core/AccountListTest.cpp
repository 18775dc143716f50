/*
 * Drives listing, reading, appending and deleting of mail accounts against an ini file in a
 * temporary folder, checking results through the store as well as in the file's raw text. A record
 * is the keys accN_user, accN_pass and accN_url, and count holds the number of the last record, so
 * count=0 means one record and count=-1 none. Appending seals the password and takes the number
 * after count; deleting moves later records down and lowers count. The plain fixture covers single
 * behaviours, while the parameterised suites run one body over a table: deletions, deletions from
 * an outdated list, writes that run out of room, and hand-edited counts. Bodies that append set up
 * a password key home before they touch the store.
 */
#include "config/AccountList.h"

#include "PasswordKeyHome.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "config/PasswordProtection.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace briefwart::config;

namespace {

// The keys of the section "accounts" as the file holds them.
std::map<std::string, std::string> accountKeys(const TempProgramFolder& dir)
{
    // Parses the text by itself instead of asking the store, so that a fault in the store's
    // reading cannot hide one in its writing. If a key stands twice, the later value wins.
    std::map<std::string, std::string> keys;
    std::string text = dir.readConfig();
    bool inAccounts = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        // A last line without a line end still counts: with the text "a=1", end becomes 3 and pos
        // then 4, which stops the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Files with CR LF line ends give the same values as files with LF alone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Compares the header exactly, case included, so this helper is stricter than the
            // store, which also takes "[ACCOUNTS]".
            inAccounts = line == "[accounts]";
            continue;
        }
        // Splits at the first equals sign, so an address that contains one stays whole, and
        // "acc3_url=" gives an empty value rather than no key.
        const auto eq = line.find('=');
        if (inAccounts && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// count is 2 for three records because it names the last one. The passwords are in the clear, so
// the deletion tables can state the expected values literally.
std::string threeRecords()
{
    return "[accounts]\ncount=2\n"
           "acc0_user=a\nacc0_pass=pa\nacc0_url=http://a\n"
           "acc1_user=b\nacc1_pass=pb\nacc1_url=http://b\n"
           "acc2_user=c\nacc2_pass=pc\nacc2_url=http://c\n";
}

} // namespace

// Gives each test a key home, a folder and a store of its own. The order of the members matters:
// m_store takes its path from m_dir, so m_dir has to be constructed first.
class AccountList : public ::testing::Test
{
protected:
    PasswordKeyHome m_home;
    TempProgramFolder m_dir;
    IniStore m_store{m_dir.configPath()};
};

// The same store is asked after each rewrite of the file, so it must notice text that was changed
// behind its back.
TEST_F(AccountList, CountIsTheLastNumberAndMinusOneWhenAbsentOrUnreadable)
{
    EXPECT_EQ(lastAccountIndex(m_store), -1);
    m_dir.writeConfig("[accounts]\ncount=abc\n");
    EXPECT_EQ(lastAccountIndex(m_store), -1);
    // Section and key are found whatever their case, and the dollar sign introduces a hexadecimal
    // number.
    m_dir.writeConfig("[ACCOUNTS]\nCount=$2\n");
    EXPECT_EQ(lastAccountIndex(m_store), 2);
}

TEST_F(AccountList, AppendToNoSectionWritesCountFirst)
{
    // Starts without a section, so count is -1 and the new record gets number 0. The raw text is
    // searched because the order of the keys is part of what is checked, and accountKeys would
    // lose it.
    appendAccount(m_store, {"user", "geheim", "http://host/notify"});
    const std::string text = m_dir.readConfig();
    const auto count = text.find("count=0");
    const auto user = text.find("acc0_user=user");
    // Only the prefix of the sealed value is compared; the password itself must not occur anywhere
    // in the text, while readAccount below has to give it back.
    const auto pass = text.find("acc0_pass=bwp1:");
    const auto url = text.find("acc0_url=http://host/notify");
    ASSERT_NE(count, std::string::npos);
    ASSERT_NE(user, std::string::npos);
    ASSERT_NE(pass, std::string::npos);
    ASSERT_NE(url, std::string::npos);
    EXPECT_LT(count, user);
    EXPECT_LT(user, pass);
    EXPECT_LT(pass, url);
    EXPECT_EQ(text.find("geheim"), std::string::npos);

    const AccountRecord read = readAccount(m_store, 0);
    EXPECT_EQ(read.user, "user");
    EXPECT_EQ(read.password, "geheim");
    EXPECT_EQ(read.url, "http://host/notify");
}

TEST_F(AccountList, AppendAfterTheLastOverwritesStaleKeys)
{
    // Record 3 lies above count=2, as a deletion can leave it behind. The append takes exactly
    // that number and must replace each leftover key.
    m_dir.writeConfig(threeRecords() + "acc3_user=stale\nacc3_url=stale\n");
    appendAccount(m_store, {"d", "pd", ""});
    const auto keys = accountKeys(m_dir);
    EXPECT_EQ(keys.at("count"), "3");
    EXPECT_EQ(keys.at("acc3_user"), "d");
    // An empty address is written as an empty value. Were the key skipped instead, "stale" would
    // show up as the address of the new account.
    EXPECT_EQ(keys.at("acc3_url"), "");
    EXPECT_EQ(readAccount(m_store, 3).password, "pd");
    EXPECT_EQ(readAccount(m_store, 2).user, "c");
}

TEST_F(AccountList, SameAccountTwiceIsTwoRecords)
{
    // Nothing looks for duplicates: equal accounts are told apart by their number alone, here 0
    // and 1.
    appendAccount(m_store, {"u", "p", "http://x"});
    appendAccount(m_store, {"u", "p", "http://x"});
    const auto rows = listAccounts(m_store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, "0");
    EXPECT_EQ(rows[1].number, "1");
    EXPECT_EQ(rows[1].user, "u");
    EXPECT_EQ(readAccount(m_store, 1).password, "p");
}

TEST_F(AccountList, MissingKeysReadAsPlaceholder)
{
    // Record 0 lacks password and address, record 1 lacks user and address. Both are counted, so
    // both are listed, with "[#]" standing in for what is absent.
    m_dir.writeConfig("[accounts]\ncount=1\nacc0_user=a\nacc1_pass=clear\n");
    const AccountRecord first = readAccount(m_store, 0);
    EXPECT_EQ(first.password, "[#]");
    EXPECT_EQ(first.url, "[#]");
    const AccountRecord second = readAccount(m_store, 1);
    EXPECT_EQ(second.user, "[#]");
    // A value without the sealed prefix is taken as it stands, so passwords written in the clear
    // remain readable.
    EXPECT_EQ(second.password, "clear");
    const auto rows = listAccounts(m_store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].url, "[#]");
    EXPECT_EQ(rows[1].user, "[#]");
}

// The append counts up from whatever number it finds: -3 becomes -2, and the record lands under
// "acc-2_". Rows appear only once count reaches 0, and the append that gets there would write over
// acc0.
TEST_F(AccountList, NegativeCountHidesRecordsUntilItClimbsBack)
{
    m_dir.writeConfig("[accounts]\ncount=-3\nacc0_user=hidden\n");
    EXPECT_TRUE(listAccounts(m_store).empty());
    appendAccount(m_store, {"neg", "p", "u"});
    auto keys = accountKeys(m_dir);
    EXPECT_EQ(keys.at("count"), "-2");
    EXPECT_EQ(keys.at("acc-2_user"), "neg");
    EXPECT_EQ(keys.at("acc0_user"), "hidden");
    EXPECT_TRUE(listAccounts(m_store).empty());
    // No row is listed, so none can be deleted.
    EXPECT_FALSE(deleteAccount(m_store, {"0", "hidden", "[#]"}).deleted);
    EXPECT_EQ(accountKeys(m_dir).at("count"), "-2");
    EXPECT_EQ(accountKeys(m_dir).at("acc0_user"), "hidden");
}

TEST_F(AccountList, ProtectedPasswordOfAnotherKeyNamesTheAccount)
{
    // Two accounts are stored and the second is read, so the number 1 in the message must come
    // from the record asked for.
    appendAccount(m_store, {"u", "geheim", "x"});
    appendAccount(m_store, {"v", "geheim2", "y"});
    // From here on another key is in use, and what was sealed under the first one can no longer be
    // opened.
    m_home.use(m_home.dir() + "/other");
    try {
        readAccount(m_store, 1);
        FAIL() << "a password sealed with another key was opened";
    } catch (const PasswordError& e) {
        EXPECT_EQ(std::string(e.what()), "Das Passwort von Account 1 kann nicht entschlüsselt werden");
    }
    // The list never reads passwords, so it still works.
    EXPECT_EQ(listAccounts(m_store).size(), 2u);
}

TEST_F(AccountList, FailingAppendLeavesTheFileAsItWas)
{
    m_dir.writeConfig(threeRecords());
    {
        // Kept in a block of its own, so that the file is compared after the object has been
        // destroyed.
        ReadOnlyFolder readOnly(m_dir.dir());
        try {
            appendAccount(m_store, {"d", "p", "u"});
            FAIL() << "append into a read-only folder succeeded";
        } catch (const WriteError& e) {
            // The message ends after the path and the verb; a reason follows only in cases such as
            // those of the count table further down.
            EXPECT_EQ(std::string(e.what()), "In " + m_dir.configPath() + " kann nicht geschrieben werden");
        }
    }
    EXPECT_EQ(m_dir.readConfig(), threeRecords());
}

// A row that does not name a record of the file as it is now deletes nothing and writes nothing: the file
// keeps its bytes. Either way the rows say what the file holds afterwards.
struct DeleteCase
{
    // Becomes part of the test's name, so it must be unique within the table and consist of
    // letters, digits and underscores.
    const char* name;
    // The whole file before the call, and for a refused deletion also its expected bytes
    // afterwards.
    std::string file;
    // The row handed to deleteAccount. Number, user and address must all match the record at that
    // place.
    AccountRow listed;
    bool deleted;
    std::map<std::string, std::string> expected; // the accounts keys after a deletion
};

// Holds no key home: the passwords in the table are plain text, and a deletion moves them without
// sealing or opening them.
class AccountDelete : public ::testing::TestWithParam<DeleteCase>
{
};

TEST_P(AccountDelete, MovesLaterRecordsDownOrLeavesTheFile)
{
    TempProgramFolder dir;
    dir.writeConfig(GetParam().file);
    IniStore store(dir.configPath());
    const DeleteResult result = deleteAccount(store, GetParam().listed);
    EXPECT_EQ(result.deleted, GetParam().deleted);
    // After a deletion only the keys and values are compared, not their layout; after a refusal
    // the file must match byte for byte.
    if (GetParam().deleted) {
        EXPECT_EQ(accountKeys(dir), GetParam().expected);
    } else {
        EXPECT_EQ(dir.readConfig(), GetParam().file);
    }
    // The returned rows equal a fresh listing, so a caller can show them without reading again.
    EXPECT_EQ(result.rows, listAccounts(store));
}

// Deleting record 0 of three copies record 1 to 0 and 2 to 1 and sets count from 2 to 1; the old
// keys of record 2 stay in the file, uncounted, until an append replaces them. Deleting the last
// record moves nothing and removes its keys. A missing key of a moved record is written out as the
// text "[#]", whereas the leftover copy of that record still lacks it. A picked row showing "[#]"
// matches a record whose keys are absent.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountDelete,
    ::testing::Values(
        DeleteCase{"OnlyRecord",
                   "[accounts]\ncount=0\nacc0_user=a\nacc0_pass=pa\nacc0_url=http://a\n",
                   {"0", "a", "http://a"},
                   true,
                   {{"count", "-1"}}},
        DeleteCase{"FirstOfThreeLeavesStaleKeys",
                   threeRecords(),
                   {"0", "a", "http://a"},
                   true,
                   {{"count", "1"},
                    {"acc0_user", "b"},
                    {"acc0_pass", "pb"},
                    {"acc0_url", "http://b"},
                    {"acc1_user", "c"},
                    {"acc1_pass", "pc"},
                    {"acc1_url", "http://c"},
                    {"acc2_user", "c"},
                    {"acc2_pass", "pc"},
                    {"acc2_url", "http://c"}}},
        DeleteCase{"MiddleOfThree",
                   threeRecords(),
                   {"1", "b", "http://b"},
                   true,
                   {{"count", "1"},
                    {"acc0_user", "a"},
                    {"acc0_pass", "pa"},
                    {"acc0_url", "http://a"},
                    {"acc1_user", "c"},
                    {"acc1_pass", "pc"},
                    {"acc1_url", "http://c"},
                    {"acc2_user", "c"},
                    {"acc2_pass", "pc"},
                    {"acc2_url", "http://c"}}},
        DeleteCase{"LastLeavesNothingStale",
                   threeRecords(),
                   {"2", "c", "http://c"},
                   true,
                   {{"count", "1"},
                    {"acc0_user", "a"},
                    {"acc0_pass", "pa"},
                    {"acc0_url", "http://a"},
                    {"acc1_user", "b"},
                    {"acc1_pass", "pb"},
                    {"acc1_url", "http://b"}}},
        // Listed with its missing address as "[#]", as the list shows it.
        DeleteCase{"MissingUrlMovesAsPlaceholder",
                   "[accounts]\ncount=1\nacc0_user=a\nacc0_pass=pa\nacc0_url=u\nacc1_user=b\nacc1_pass=pb\n",
                   {"0", "a", "u"},
                   true,
                   {{"count", "0"},
                    {"acc0_user", "b"},
                    {"acc0_pass", "pb"},
                    {"acc0_url", "[#]"},
                    {"acc1_user", "b"},
                    {"acc1_pass", "pb"}}},
        DeleteCase{"PickedRecordWithMissingKeys",
                   "[accounts]\ncount=1\nacc0_pass=pa\nacc1_user=b\nacc1_pass=pb\nacc1_url=u\n",
                   {"0", "[#]", "[#]"},
                   true,
                   {{"count", "0"},
                    {"acc0_user", "b"},
                    {"acc0_pass", "pb"},
                    {"acc0_url", "u"},
                    {"acc1_user", "b"},
                    {"acc1_pass", "pb"},
                    {"acc1_url", "u"}}},
        DeleteCase{"NumberAboveCount",
                   "[accounts]\ncount=1\nacc0_user=a\nacc1_user=b\nacc1_pass=pb\nacc1_url=http://b\n",
                   {"7", "x", "http://x"},
                   false,
                   {}},
        // The number is compared as the list wrote it.
        DeleteCase{"NumberComparedAsText",
                   "[accounts]\ncount=0\nacc0_user=a\nacc0_pass=pa\nacc0_url=u\n",
                   {"00", "a", "u"},
                   false,
                   {}},
        DeleteCase{"OtherUser", threeRecords(), {"1", "x", "http://b"}, false, {}},
        DeleteCase{"OtherAddress", threeRecords(), {"1", "b", "http://x"}, false, {}},
        DeleteCase{"NoSection", "[proxy]\nserver=x\n", {"0", "[#]", "[#]"}, false, {}},
        DeleteCase{"NegativeCount", "[accounts]\ncount=-5\nacc0_user=a\n", {"0", "a", "[#]"}, false, {}}),
    [](const ::testing::TestParamInfo<DeleteCase>& param) { return std::string(param.param.name); });

// Two windows on one folder: the list of one was taken before another process changed the records. The
// delete of its row removes the record the user saw, or nothing when that record is no longer at its place.
struct StaleListCase
{
    const char* name;
    // Runs on a second store between the listing and the deletion, in the place of the other
    // process.
    std::function<void(IniStore&)> meanwhile;
    bool deleted;
    // The users listed at the end, after the change by the other store and the attempted deletion.
    std::vector<std::string> usersAfter;
};

class AccountDeleteFromAnOldList : public ::testing::TestWithParam<StaleListCase>
{
};

TEST_P(AccountDeleteFromAnOldList, RemovesOnlyTheRecordTheUserSaw)
{
    // Needed by the case that appends, since appending seals a password.
    PasswordKeyHome home;
    TempProgramFolder dir;
    dir.writeConfig(threeRecords());
    // Two stores are opened on one path. The deletion through this one must judge by the file as
    // the other left it, not by what was listed earlier.
    IniStore window(dir.configPath());
    const std::vector<AccountRow> shown = listAccounts(window);
    ASSERT_EQ(shown.at(1), (AccountRow{"1", "b", "http://b"}));

    IniStore other(dir.configPath());
    GetParam().meanwhile(other);
    // Taken after the other store's change: a refused deletion has to preserve that change, not
    // the original text.
    const std::string before = dir.readConfig();

    const DeleteResult result = deleteAccount(window, shown.at(1));
    EXPECT_EQ(result.deleted, GetParam().deleted);
    std::vector<std::string> users;
    for (const AccountRow& row : listAccounts(window))
        users.push_back(row.user);
    EXPECT_EQ(users, GetParam().usersAfter);
    EXPECT_EQ(result.rows, listAccounts(window));
    if (!GetParam().deleted) {
        EXPECT_EQ(dir.readConfig(), before);
    }
}

// Each case tries to delete row 1, user b, as listed from the records a, b and c.
INSTANTIATE_TEST_SUITE_P(Table, AccountDeleteFromAnOldList,
                         ::testing::Values(StaleListCase{"FirstDeletedBefore",
                                                         [](IniStore& store) {
                                                             // b moves to place 0 and c to place 1, so the row
                                                             // now meets c and is refused, although b still
                                                             // exists.
                                                             deleteAccount(store, {"0", "a", "http://a"});
                                                         },
                                                         false,
                                                         {"b", "c"}},
                                           StaleListCase{"PickedDeletedBefore",
                                                         [](IniStore& store) {
                                                             // c has moved into place 1. Going by the number
                                                             // alone would delete the wrong account.
                                                             deleteAccount(store, {"1", "b", "http://b"});
                                                         },
                                                         false,
                                                         {"a", "c"}},
                                           StaleListCase{"Appended",
                                                         [](IniStore& store) {
                                                             // The new record goes to number 3 and leaves place 1
                                                             // as it was, so the old row still fits.
                                                             appendAccount(store, {"d", "pd", "http://d"});
                                                         },
                                                         true,
                                                         {"a", "c", "d"}},
                                           StaleListCase{"SameRowChanged",
                                                         [](IniStore& store) {
                                                             // Number and user still match; the changed address
                                                             // alone is enough to refuse.
                                                             store.writeString("accounts", "acc1_url",
                                                                               "http://b2");
                                                         },
                                                         false,
                                                         {"a", "b", "c"}},
                                           StaleListCase{"Unchanged", [](IniStore&) {}, true, {"a", "c"}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(AccountList, DeletionMovesProtectedValuesUnchanged)
{
    appendAccount(m_store, {"a", "pa", "ua"});
    appendAccount(m_store, {"b", "pb", "ub"});
    // The sealed text as stored, to be compared with the key it is moved to.
    const std::string sealed = accountKeys(m_dir).at("acc1_pass");
    EXPECT_TRUE(deleteAccount(m_store, {"0", "a", "ua"}).deleted);
    EXPECT_EQ(accountKeys(m_dir).at("acc0_pass"), sealed);
    // What was sealed as record 1 opens as record 0, so a seal must not depend on the record's
    // number, or deletions would make passwords unreadable.
    EXPECT_EQ(readAccount(m_store, 0).password, "pb");
}

// An append or a delete that cannot be written whole changes nothing: no record is half written and count
// stays as it was.
struct FailedOperationCase
{
    const char* name;
    std::function<void(IniStore&)> operation;
};

class AccountFailedOperation : public ::testing::TestWithParam<FailedOperationCase>
{
};

// The key home serves the append; the deletion works on plain values. Both operations run against
// the same file and the same limit.
TEST_P(AccountFailedOperation, LeavesTheFileAsItWas)
{
    PasswordKeyHome home;
    TempProgramFolder dir;
    // Records 1 and 2 are counted but have no keys: a deletion of record 0 moves them down as "[#]".
    const std::string before = "[accounts]\ncount=2\nacc0_user=a\nacc0_pass=pa\nacc0_url=http://a\n";
    dir.writeConfig(before);
    IniStore store(dir.configPath());
    {
        // Room for one more short key, as a key-by-key write would have had, but not for the whole
        // operation: a sealed record, or six "[#]" keys in place of three short ones.
        FileSizeLimit limit(before.size() + 24);
        // The file has 62 bytes, so the limit is 86. The deletion would need 101: 11 for the
        // header, 8 for count and 41 for each of two records of "[#]". The append goes over as
        // well, as its user and address lines alone take 12 and 28 bytes.
        EXPECT_THROW(GetParam().operation(store), WriteError);
    }
    EXPECT_EQ(dir.readConfig(), before);
    // count is still 2: record 0 and the two records without keys.
    EXPECT_EQ(listAccounts(store).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, AccountFailedOperation,
                         ::testing::Values(
                             FailedOperationCase{
                                 "Append",
                                 [](IniStore& store) {
                                     appendAccount(store, {"u", "Kennwort-4711", "http://host/notify"});
                                 }},
                             FailedOperationCase{"Delete",
                                                 [](IniStore& store) {
                                                     deleteAccount(store, {"0", "a", "http://a"});
                                                 }}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(AccountList, PasswordsNeverReachTheFileInTheClear)
{
    // The passwords differ while user and address are the same, so after the deletion only the
    // passwords show which record moved where.
    const std::string passwords[] = {"Kennwort-Erster", "Kennwort-Zweiter", "Kennwort-Dritter"};
    for (const auto& password : passwords)
        appendAccount(m_store, {"u", password, "http://x"});
    EXPECT_TRUE(deleteAccount(m_store, {"0", "u", "http://x"}).deleted);
    // Searches the whole text, including the keys that the deletion leaves behind above count.
    const std::string text = m_dir.readConfig();
    for (const auto& password : passwords)
        EXPECT_EQ(text.find(password), std::string::npos) << password;
    EXPECT_EQ(readAccount(m_store, 0).password, passwords[1]);
    EXPECT_EQ(readAccount(m_store, 1).password, passwords[2]);
}

// A hand-edited count. Up to the bound it keeps its meaning, with "[#]" for every missing key; above it, it
// cannot describe records of a file the store reads, and no operation goes through that many: the list
// refuses, and an append or a delete writes nothing and says why.
struct CountCase
{
    const char* name;
    // Kept as text, because the table also needs hexadecimal notation and a number too large for
    // an int.
    std::string count;                  // as the file holds it
    // One more than the count, since records start at 0: 524286 gives 524287 rows.
    std::optional<std::size_t> listed;  // rows of the list; none when the list refuses
    std::optional<std::string> refusal; // what an append's WriteError says after the path; none: it appends
    std::string appendedCount;          // count after an append that went through
    // False does not promise a successful deletion: it may still fail for size, or find no record
    // to delete.
    bool deleteRefused;                 // a delete raises WriteError ("... nicht gelesen werden kann: ...")
};

class AccountCount : public ::testing::TestWithParam<CountCase>
{
protected:
    // file() supplies both the starting text and the bytes expected after a refusal, so the two
    // cannot drift apart.
    void SetUp() override { m_dir.writeConfig(file()); }

    // Two records under the count of the case.
    std::string file() const
    {
        return "[accounts]\ncount=" + GetParam().count +
               "\nacc0_user=a\nacc0_pass=pa\nacc0_url=http://a\nacc1_user=b\nacc1_pass=pb\nacc1_url=http://"
               "b\n";
    }

    PasswordKeyHome m_home;
    TempProgramFolder m_dir;
    IniStore m_store{m_dir.configPath()};
};

TEST(AccountCountBound, NoFileWithinTheSizeCapHoldsMoreCompleteRecords)
{
    // The shortest complete record, with line ends, and the cap it is measured against.
    const std::string shortest = "acc0_user=\nacc0_pass=\nacc0_url=\n";
    // The lines take 11, 11 and 10 bytes. Longer record numbers, the header and count are left
    // out, so a real file holds fewer records than this reckoning allows.
    EXPECT_EQ(shortest.size(), 32u);
    EXPECT_EQ(kMaxAccountCount, 524287);
    // The records 0 to kMaxAccountCount, each at its shortest, fit; one more does not.
    EXPECT_LE(static_cast<std::size_t>(kMaxAccountCount + 1) * shortest.size() - 1,
              briefwart::platform::kMaxWholeFileBytes);
    // One byte is taken off because the last line may lack its line end. Records 0 to 524287 need
    // 524288 * 32 - 1 = 16777215 bytes, and one more record makes 16777247. Changing either
    // constant alone can break this pair of checks.
    EXPECT_GT(static_cast<std::size_t>(kMaxAccountCount + 2) * shortest.size() - 1,
              briefwart::platform::kMaxWholeFileBytes);
}

TEST_P(AccountCount, List)
{
    const CountCase& c = GetParam();
    // Has to be a named object: it then lasts through all the reads below, whereas a temporary
    // would be gone at the end of this statement.
    IniStore::Snapshot snapshot(m_store);
    // Above the bound even asking for the last number raises the error, so a caller cannot start a
    // loop over such a count.
    if (!c.listed) {
        EXPECT_THROW(listAccounts(m_store), AccountCountError);
        EXPECT_THROW(lastAccountIndex(m_store), AccountCountError);
        return;
    }
    const std::vector<AccountRow> rows = listAccounts(m_store);
    ASSERT_EQ(rows.size(), *c.listed);
    // The rows picked out below need at least three entries; the cases of the table list either
    // none or more than 500000.
    if (rows.empty())
        return;
    EXPECT_EQ(rows[0], (AccountRow{"0", "a", "http://a"}));
    EXPECT_EQ(rows[1], (AccountRow{"1", "b", "http://b"}));
    EXPECT_EQ(rows[2], (AccountRow{"2", "[#]", "[#]"}));
    EXPECT_EQ(rows.back(), (AccountRow{std::to_string(rows.size() - 1), "[#]", "[#]"}));
}

TEST_P(AccountCount, Append)
{
    const CountCase& c = GetParam();
    // At the bound itself the list still works, but the append would need number 524288, so it is
    // refused with a shorter reason than a count that is already too high.
    if (c.refusal) {
        try {
            appendAccount(m_store, {"neu", "pn", "http://neu"});
            FAIL() << "the append went through";
        } catch (const WriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "In " + m_dir.configPath() + " kann nicht geschrieben werden" + *c.refusal);
        }
        EXPECT_EQ(m_dir.readConfig(), file());
        return;
    }
    appendAccount(m_store, {"neu", "pn", "http://neu"});
    EXPECT_EQ(m_store.readString("accounts", "count", ""), c.appendedCount);
    const std::string n = c.appendedCount;
    // A negative number goes into the key as it is: after count=-5 the user stands under
    // "acc-4_user".
    EXPECT_EQ(m_store.readString("accounts", "acc" + n + "_user", ""), "neu");
    EXPECT_EQ(m_store.readString("accounts", "acc" + n + "_url", ""), "http://neu");
    // The record appended is one that a reader shows, unless the count is still negative.
    if (n.front() != '-') {
        // Taken after the append, so that it covers the new record. With a negative count the list
        // would be empty and back() would have nothing to refer to.
        IniStore::Snapshot snapshot(m_store);
        EXPECT_EQ(listAccounts(m_store).back(), (AccountRow{n, "neu", "http://neu"}));
    }
}

TEST_P(AccountCount, Delete)
{
    const CountCase& c = GetParam();
    // A count above the bound is reported before the row is compared, even though record 1 is
    // present and matches it.
    if (c.deleteRefused) {
        try {
            deleteAccount(m_store, {"1", "b", "http://b"});
            FAIL() << "the delete went through";
        } catch (const WriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "In " + m_dir.configPath() +
                          " kann nicht geschrieben werden, weil die Datei nicht gelesen "
                          "werden kann: zu viele Accounts");
        }
        EXPECT_EQ(m_dir.readConfig(), file());
        return;
    }
    // With at least 41 bytes for a record of "[#]", some 524000 of them come to more than 21
    // million bytes, well above the bound of about 16.8 million.
    if (c.listed && *c.listed > 2) {
        // Every record is rewritten, the missing ones as "[#]": more than the file may hold, so nothing is.
        EXPECT_THROW(deleteAccount(m_store, {"1", "b", "http://b"}), WriteError);
        EXPECT_EQ(m_dir.readConfig(), file());
        return;
    }
    // No records: the row names none of them, and the file stays as it is.
    const DeleteResult result = deleteAccount(m_store, {"1", "b", "http://b"});
    // The file does hold keys for record 1, but the count does not cover them, so the row finds no
    // match.
    EXPECT_FALSE(result.deleted);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(m_dir.readConfig(), file());
}

// The cases sit on both sides of two limits: 524287 is the highest count accepted, and 2147483647
// the largest an int holds, in decimal and in hexadecimal. One above that is no longer a number to
// the store and acts like a missing count, so the list is empty instead of refused. From -5 the
// append goes to -4.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountCount,
    ::testing::Values(CountCase{"BelowTheBound", "524286", 524287, std::nullopt, "524287", false},
                      CountCase{"TheBound", "524287", 524288, ": zu viele Accounts", "", false},
                      CountCase{"AboveTheBound", "524288", std::nullopt,
                                ", weil die Datei nicht gelesen werden kann: zu viele Accounts", "", true},
                      CountCase{"LargestInt", "2147483647", std::nullopt,
                                ", weil die Datei nicht gelesen werden kann: zu viele Accounts", "", true},
                      CountCase{"LargestIntInHex", "$7FFFFFFF", std::nullopt,
                                ", weil die Datei nicht gelesen werden kann: zu viele Accounts", "", true},
                      // Not an integer of the file: read as -1, no records; an append then takes number 0.
                      CountCase{"TooBigForInt", "2147483648", 0, std::nullopt, "0", false},
                      CountCase{"Negative", "-5", 0, std::nullopt, "-4", false}),
    [](const auto& tc) { return std::string(tc.param.name); });
