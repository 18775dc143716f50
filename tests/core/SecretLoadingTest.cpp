// The secret store's library is opened at its first use, not at start: a process that lists its accounts
// and seals no password never maps it. This binary links neither the library nor gio, so what the maps
// show is what the product code opened; it runs alone, as the library stays loaded once opened.
#include "MappedLibraries.h"
#include "PasswordKeyHome.h"
#include "TempProgramFolder.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/PasswordProtection.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace briefwart::config;

TEST(SecretLoading, LibraryIsMappedOnlyWhenAPasswordIsFirstSealed)
{
    // The reader sees what is mapped.
    ASSERT_TRUE(libraryMapped("libc.so.6"));

    const PasswordKeyHome home;
    const TempProgramFolder dir;
    const IniStore store(dir.configPath());
    EXPECT_TRUE(listAccounts(store).empty());
    EXPECT_FALSE(libraryMapped("libsecret-1.so"));
    EXPECT_FALSE(libraryMapped("libgio-2.0.so"));

    // The session's bus does not answer, so the key goes into the file once the library found no store.
    const std::string stored = protectPassword("geheim");
    EXPECT_TRUE(libraryMapped("libsecret-1.so"));
    EXPECT_TRUE(libraryMapped("libgio-2.0.so"));
    EXPECT_TRUE(std::filesystem::exists(home.keyPath()));
    EXPECT_EQ(unprotectPassword(stored), "geheim");
}
