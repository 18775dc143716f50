// The numbered account records of the section "accounts".
#pragma once

#include "config/IniStore.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace briefwart::config {

struct AccountRecord
{
    std::string user;
    std::string password;
    std::string url;
};

// One row of the account list: the record number as decimal text, the user name and the address.
struct AccountRow
{
    std::string number;
    std::string user;
    std::string url;

    bool operator==(const AccountRow&) const = default;
};

// The largest count that can stand for records of a file the store reads. A record is three key lines,
// "acc0_user=", "acc0_pass=" and "acc0_url=" at the shortest, 29 bytes with one-digit numbers and one byte
// for each line end but the file's last: k records take at least 32 * k - 1 bytes, so a file within
// kMaxWholeFileBytes holds at most 524288 of them, numbered 0 to 524287. A hand-edited count above that
// cannot describe the file's records, and every record between would read as "[#]".
inline constexpr std::int32_t kMaxAccountCount =
    static_cast<std::int32_t>((platform::kMaxWholeFileBytes + 1) / 32) - 1;
static_assert(kMaxAccountCount == 524287);

// Why the records cannot be read, or one more cannot be counted: count is above kMaxAccountCount.
inline constexpr std::string_view kTooManyAccounts = "zu viele Accounts";

// A count above kMaxAccountCount; what() is kTooManyAccounts, the reason for the file's messages.
class AccountCountError : public std::runtime_error
{
public:
    AccountCountError()
        : std::runtime_error(std::string(kTooManyAccounts))
    {
    }
};

// The stored "count": the number of the last record, so the records are 0 to it; -1 when absent or
// unreadable. Throws AccountCountError above kMaxAccountCount: no list, round, append or delete goes
// through that many records.
std::int32_t lastAccountIndex(const IniReader& store);

// Record n, every key read with the default "[#]"; the password is turned back from its stored form.
// Throws PasswordError (see PasswordProtection.h) when a protected value cannot be opened.
AccountRecord readAccount(const IniReader& store, std::int32_t n);

// Rows for the account list, records 0 to count; passwords are not read. On a store, take a Snapshot first:
// the list then comes from one reading of the file. Throws AccountCountError as lastAccountIndex does.
std::vector<AccountRow> listAccounts(const IniReader& store);

// Adds one record after the last: count first, then user, protected password, url. One operation on the
// file: the record is there whole or not at all, and a concurrent append or delete waits for it. Raises
// WriteError and writes nothing when count is above kMaxAccountCount ("In <path> kann nicht geschrieben
// werden, weil die Datei nicht gelesen werden kann: zu viele Accounts") or is kMaxAccountCount already, so
// that the new record would be counted where no reader looks ("In <path> kann nicht geschrieben werden: zu
// viele Accounts").
void appendAccount(IniStore& store, const AccountRecord& record);

struct DeleteResult
{
    // False when the file no longer holds the listed record under its number: nothing was written.
    bool deleted = false;
    // The account list as the file holds it after the operation.
    std::vector<AccountRow> rows;
};

// Removes the record the user picked, as the list showed it, and moves later records down. Under the lock
// of the operation, the record with the listed number must still have the listed user name and address:
// when another process has deleted, moved or changed records since the list was taken, the file is left as
// it is. One operation on the file, like appendAccount. A count above kMaxAccountCount raises WriteError
// with the reason kTooManyAccounts, as for a file that cannot be read, and nothing is written.
DeleteResult deleteAccount(IniStore& store, const AccountRow& listed);

} // namespace briefwart::config
