// The numbered account records of the section "accounts".
#pragma once

#include "config/IniStore.h"

#include <cstdint>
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

// Number of the last record (count), -1 when absent or unreadable.
std::int32_t accountCount(const IniReader& store);

// Record n, every key read with the default "[#]"; the password is turned back from its stored form.
// Throws PasswordError (see PasswordProtection.h) when a protected value cannot be opened.
AccountRecord readAccount(const IniReader& store, std::int32_t n);

// Rows for the account list, records 0 to count; passwords are not read. On a store, take a Snapshot first:
// the list then comes from one reading of the file.
std::vector<AccountRow> listAccounts(const IniReader& store);

// Adds one record after the last: count first, then user, protected password, url. One operation on the
// file: the record is there whole or not at all, and a concurrent append or delete waits for it.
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
// it is. One operation on the file, like appendAccount.
DeleteResult deleteAccount(IniStore& store, const AccountRow& listed);

} // namespace briefwart::config
