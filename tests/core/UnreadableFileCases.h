// A config.ini that exists but is no file to read: every read gives its default at once, the store says
// why, and every write is refused with that reason, leaving what is there as it was. None of them waits:
// a pipe without a writer would hold an open for reading until one came, and a second writer behind the
// first one's lock. The store tests of every system instantiate it with the cases that system can make
// (a folder, a file above the read cap), the POSIX ones with pipes, devices and links as well.
#pragma once

#include "TempProgramFolder.h"
#include "config/IniStore.h"
#include "platform/Utf8Path.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct UnreadableCase
{
    const char* name;
    std::function<void(const TempProgramFolder&)> prepare;
    const char* reason;
};

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P(UnreadableFile, ReadsDefaultsSaysWhyAndRefusesWrites)
{
    using briefwart::config::IniStore;
    TempProgramFolder dir;
    GetParam().prepare(dir);
    const auto typeOf = [&] { return std::filesystem::symlink_status(dir.configPath()).type(); };
    const auto typeBefore = typeOf();
    IniStore store(dir.configPath());

    EXPECT_EQ(store.readProblem(), dir.configPath() + " kann nicht gelesen werden: " + GetParam().reason);
    EXPECT_EQ(store.readString("a", "k", "dflt"), "dflt");
    {
        const IniStore::Snapshot snapshot(store);
        EXPECT_EQ(store.readString("a", "k", "dflt"), "dflt");
        EXPECT_EQ(store.readProblem(), dir.configPath() + " kann nicht gelesen werden: " + GetParam().reason);
    }
    for (int writer = 0; writer < 2; ++writer) {
        try {
            IniStore(dir.configPath()).writeString("a", "k", "new");
            ADD_FAILURE() << "a write replaced an unreadable file";
        } catch (const briefwart::config::WriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "In " + dir.configPath() +
                          " kann nicht geschrieben werden, weil die Datei nicht gelesen "
                          "werden kann: " +
                          GetParam().reason);
        }
    }
    EXPECT_EQ(typeOf(), typeBefore);
    // Nothing is left beside it; the Windows store's lock file (config.ini.lock) stays by design.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(briefwart::platform::utf8Path(dir.dir()))) {
        if (entry.path().extension() != ".lock")
            entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"config.ini"});
}
