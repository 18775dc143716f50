#include "config/AccountList.h"

#include "config/PasswordProtection.h"
#include "config/SettingsKeys.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace briefwart::config {

namespace {

using keys::kRecordPassword;
using keys::kRecordUrl;
using keys::kRecordUser;
constexpr std::string_view kSection = keys::kAccountsSection;
constexpr std::string_view kMissing = accountRecords::kMissing;

std::string keyOf(std::int32_t n, std::string_view suffix)
{
    return std::string(keys::kRecordPrefix) + std::to_string(n) + std::string(suffix);
}

// Runs one operation on the file; a count found above the bound stops it before it writes anything, with
// the message of a file that cannot be read.
void updateAccounts(IniStore& store, const std::function<void(IniStore::Edit&)>& change)
{
    try {
        store.update(change);
    } catch (const AccountCountError& e) {
        throw WriteError(unwritableUnreadableText(store.path(), e.what()));
    }
}

} // namespace

std::int32_t lastAccountIndex(const IniReader& store)
{
    const std::int32_t last = readSetting(store, accountRecords::kCount);
    if (last > kMaxAccountCount)
        throw AccountCountError();
    return last;
}

AccountRecord readAccount(const IniReader& store, std::int32_t n)
{
    AccountRecord record;
    record.user = store.readString(kSection, keyOf(n, kRecordUser), kMissing);
    const std::string stored = store.readString(kSection, keyOf(n, kRecordPassword), kMissing);
    try {
        record.password = unprotectPassword(stored);
    } catch (const PasswordError&) {
        throw PasswordError("Das Passwort von Account " + std::to_string(n) +
                            " kann nicht entschlüsselt werden");
    }
    record.url = store.readString(kSection, keyOf(n, kRecordUrl), kMissing);
    return record;
}

std::vector<AccountRow> listAccounts(const IniReader& store)
{
    std::vector<AccountRow> rows;
    const std::int32_t last = lastAccountIndex(store);
    if (last >= 0)
        rows.reserve(static_cast<std::size_t>(last) + 1);
    for (std::int32_t n = 0; n <= last; ++n)
        rows.push_back({std::to_string(n), store.readString(kSection, keyOf(n, kRecordUser), kMissing),
                        store.readString(kSection, keyOf(n, kRecordUrl), kMissing)});
    return rows;
}

void appendAccount(IniStore& store, const AccountRecord& record)
{
    // The password is sealed before the file is locked: it may take a while and fail on its own.
    const std::string sealed = protectPassword(record.password);
    bool full = false;
    updateAccounts(store, [&](IniStore::Edit& edit) {
        full = false;
        const std::int32_t last = lastAccountIndex(edit);
        // One more would be counted above the bound, where no list or round would ever show it.
        if (last == kMaxAccountCount) {
            full = true;
            return;
        }
        const std::int32_t n = last + 1;
        edit.writeInteger(keys::kAccountCount.section, keys::kAccountCount.name, n);
        edit.writeString(kSection, keyOf(n, kRecordUser), record.user);
        edit.writeString(kSection, keyOf(n, kRecordPassword), sealed);
        edit.writeString(kSection, keyOf(n, kRecordUrl), record.url);
    });
    if (full)
        throw WriteError(unwritableText(store.path()) + ": " + std::string(kTooManyAccounts));
}

DeleteResult deleteAccount(IniStore& store, const AccountRow& listed)
{
    static constexpr std::string_view kSuffixes[] = {kRecordUser, kRecordPassword, kRecordUrl};
    DeleteResult result;
    updateAccounts(store, [&](IniStore::Edit& edit) {
        result = {};
        const std::int32_t last = lastAccountIndex(edit);
        // The number is compared as text, as the list wrote it.
        const std::optional<std::int32_t> number = parseInteger(listed.number);
        const std::int32_t picked =
            number && *number >= 0 && *number <= last && std::to_string(*number) == listed.number ? *number
                                                                                                  : -1;
        // Another process may have changed the records since the list was taken: delete only the record that
        // the user saw under that number.
        if (picked < 0 || edit.readString(kSection, keyOf(picked, kRecordUser), kMissing) != listed.user ||
            edit.readString(kSection, keyOf(picked, kRecordUrl), kMissing) != listed.url) {
            result.rows = listAccounts(edit);
            return;
        }
        // Each record after the picked one moves down by one number; the records before it are rewritten in
        // place. Every key is written where it stands, so the file keeps its order, and a key that is missing
        // comes out as "[#]". The keys of the last number stay behind unless that record was the one deleted.
        // Every key read is one that no write has reached yet, so the values are gathered first and written
        // in one pass: a count of many records that are not in the file adds all their keys at once.
        std::vector<std::pair<std::string, std::string>> rewritten;
        rewritten.reserve(static_cast<std::size_t>(last) * 3);
        const auto copy = [&](std::int32_t from, std::int32_t to) {
            for (const auto suffix : kSuffixes)
                rewritten.emplace_back(keyOf(to, suffix),
                                       edit.readString(kSection, keyOf(from, suffix), kMissing));
        };
        for (std::int32_t n = 0; n < picked; ++n)
            copy(n, n);
        for (std::int32_t n = picked; n < last; ++n)
            copy(n + 1, n);
        edit.writeStrings(kSection, rewritten);
        if (picked == last)
            for (const auto suffix : kSuffixes)
                edit.deleteKey(kSection, keyOf(last, suffix));
        edit.writeInteger(keys::kAccountCount.section, keys::kAccountCount.name, last - 1);
        result.deleted = true;
        result.rows = listAccounts(edit);
    });
    return result;
}

} // namespace briefwart::config
