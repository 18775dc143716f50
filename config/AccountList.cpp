#include "config/AccountList.h"

#include "config/PasswordProtection.h"

namespace briefwart::config {

namespace {

constexpr std::string_view kSection = "accounts";
constexpr std::string_view kMissing = "[#]";

std::string keyOf(std::int32_t n, std::string_view suffix)
{
    return "acc" + std::to_string(n) + std::string(suffix);
}

// count + 1 with the wrap-around of 32-bit arithmetic, so a hand-edited maximum cannot overflow.
std::int32_t nextNumber(std::int32_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}

} // namespace

std::int32_t accountCount(const IniReader& store) { return store.readInteger(kSection, "count", -1); }

AccountRecord readAccount(const IniReader& store, std::int32_t n)
{
    AccountRecord record;
    record.user = store.readString(kSection, keyOf(n, "_user"), kMissing);
    const std::string stored = store.readString(kSection, keyOf(n, "_pass"), kMissing);
    try {
        record.password = unprotectPassword(stored);
    } catch (const PasswordError&) {
        throw PasswordError("Das Passwort von Account " + std::to_string(n) +
                            " kann nicht entschlüsselt werden");
    }
    record.url = store.readString(kSection, keyOf(n, "_url"), kMissing);
    return record;
}

std::vector<AccountRow> listAccounts(const IniReader& store)
{
    std::vector<AccountRow> rows;
    const std::int32_t count = accountCount(store);
    for (std::int32_t n = 0; n <= count; ++n) {
        rows.push_back({std::to_string(n), store.readString(kSection, keyOf(n, "_user"), kMissing),
                        store.readString(kSection, keyOf(n, "_url"), kMissing)});
        if (n == count)
            break; // count may be the largest int32; ++n would overflow
    }
    return rows;
}

void appendAccount(IniStore& store, const AccountRecord& record)
{
    // The password is sealed before the file is locked: it may take a while and fail on its own.
    const std::string sealed = protectPassword(record.password);
    store.update([&](IniStore::Edit& edit) {
        const std::int32_t n = nextNumber(accountCount(edit));
        edit.writeInteger(kSection, "count", n);
        edit.writeString(kSection, keyOf(n, "_user"), record.user);
        edit.writeString(kSection, keyOf(n, "_pass"), sealed);
        edit.writeString(kSection, keyOf(n, "_url"), record.url);
    });
}

void deleteAccount(IniStore& store, const std::string& selectedCaption)
{
    static constexpr std::string_view kSuffixes[] = {"_user", "_pass", "_url"};
    store.update([&](IniStore::Edit& edit) {
        const std::int32_t count = accountCount(edit);
        std::int32_t kept = 0;
        for (std::int32_t n = 0; n <= count; ++n) {
            if (selectedCaption == std::to_string(n)) {
                for (const auto suffix : kSuffixes)
                    edit.deleteKey(kSection, keyOf(n, suffix));
            } else {
                // Stored values move unchanged, protected or not; a missing key comes out as "[#]".
                for (const auto suffix : kSuffixes)
                    edit.writeString(kSection, keyOf(kept, suffix),
                                     edit.readString(kSection, keyOf(n, suffix), kMissing));
                ++kept;
            }
            if (n == count)
                break;
        }
        edit.writeInteger(kSection, "count", kept - 1);
    });
}

} // namespace briefwart::config
