// The store's work with the file system's own rules on POSIX systems: file modes and links, the file's
// identity, writers in processes of their own (fork), read-only folders and the file size limit.
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"
#include "UnreadableFileCases.h"
#include "config/IniStore.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using briefwart::config::ConversionError;
using briefwart::config::IniStore;
using briefwart::config::WriteError;
using briefwart::platform::kMaxWholeFileBytes;

namespace {

// The order of the names is unspecified. The callers do not depend on it: they compare with a list
// of one name or look at each name by itself.
std::vector<std::string> folderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// config.ini holding "[a]" with "k=old" and then NUL bytes up to size, as a sparse file. Returns 0: the
// file's mode is left as it is.
unsigned sizedFile(const TempProgramFolder& dir, std::uintmax_t size)
{
    dir.writeConfig("[a]\nk=old\n");
    // Extending keeps the text at the start and makes the added part read as zero bytes, so a file
    // near the read cap is made without writing that much data.
    std::filesystem::resize_file(dir.configPath(), size);
    return 0;
}

} // namespace

TEST(IniWrite, ReplacedFileKeepsItsMode)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    store.writeString("a", "k", "1");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replaced
    // file that merely took the default would be noticed.
    ASSERT_EQ(::chmod(dir.configPath().c_str(), 0640), 0);
    store.writeString("a", "k", "2");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(dir.configPath().c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(IniUpdate, ChangingNothingOrFailingLeavesTheFileAlone)
{
    TempProgramFolder dir;
    const std::string before = "[a]\nk=1\n";
    dir.writeConfig(before);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(dir.configPath().c_str(), &st), 0);
    // A new file put in the old one's place has another inode even when its bytes are the same,
    // which comparing the contents alone would not show.
    const ino_t inode = st.st_ino;
    IniStore store(dir.configPath());
    // The key does not exist, so this edit runs to its end without changing anything, and update
    // has no reason to write.
    store.update([](IniStore::Edit& edit) { edit.deleteKey("a", "absent"); });
    // The exception leaves the callback after k has been set to 2 in the edit. update must hand it
    // on to the caller and drop the change, so the file still says k=1.
    EXPECT_THROW(store.update([](IniStore::Edit& edit) {
        edit.writeString("a", "k", "2");
        throw ConversionError("abgebrochen");
    }),
                 ConversionError);
    EXPECT_EQ(dir.readConfig(), before);
    ASSERT_EQ(::stat(dir.configPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the file was replaced";
}

TEST(CreateFileOnce, FirstFileWinsWithItsModeAndNothingElseIsLeft)
{
    TempProgramFolder dir;
    const std::string path = dir.dir() + "key";
    EXPECT_TRUE(briefwart::platform::createFileOnce(path, "erster", 0600));
    // An existing file is an ordinary result, false, and not an error. Neither the second content
    // nor the second mode may get through, which the checks below confirm with "erster" and 0600.
    EXPECT_FALSE(briefwart::platform::createFileOnce(path, "zweiter", 0644));
    EXPECT_EQ(dir.readFile("key"), "erster");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Comparing the whole list also shows that no helper file stays behind, neither from the
    // successful call nor from the one that came second.
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"key"});
    // A missing folder is reported by an exception, so a caller can tell it from the false that
    // means the file was already there.
    EXPECT_THROW(briefwart::platform::createFileOnce(dir.dir() + "missing/key", "x", 0600),
                 std::runtime_error);
}

// Writers in threads of one process and in processes of their own, as the enrolment process writes
// beside the running program.
enum class Writers { Threads, Processes };

class ParallelWriters : public ::testing::TestWithParam<Writers>
{
};

TEST_P(ParallelWriters, LoseNoKey)
{
    TempProgramFolder dir;
    constexpr int kWriters = 3;
    constexpr int kKeys = 15;
    // Each writer opens a store of its own on the same path, so locking inside a single object
    // would not be enough to keep them apart. Each write has to preserve the keys that the others
    // put into the file in the meantime.
    const auto write = [&dir](int w) {
        IniStore store(dir.configPath());
        for (int k = 0; k < kKeys; ++k)
            store.writeInteger("s" + std::to_string(w), "k" + std::to_string(k), k);
    };
    if (GetParam() == Writers::Threads) {
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w)
            threads.emplace_back(write, w);
        // The threads use the lambda's reference to dir and must have ended before the file is
        // read back below.
        for (auto& t : threads)
            t.join();
    } else {
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // No exception may leave the child, or it would unwind into the child's copy of
                // the test runner. It becomes exit status 1 instead, and _exit ends the child
                // without flushing output buffers inherited from the parent or running exit
                // handlers.
                int status = 0;
                try {
                    write(w);
                } catch (...) {
                    status = 1;
                }
                ::_exit(status);
            }
            children.push_back(pid);
        }
        // The parent waits for each child before reading the file, so the check sees the final
        // state and no child is left as a zombie.
        for (const pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // The exit status has a meaning only after a normal end, hence WIFEXITED first; a
            // child ended by a signal fails here too.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    IniStore store(dir.configPath());
    // Three writers with 15 keys each make 45 values. The default of -1 is never written, so a
    // lost key cannot pass for a stored one.
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(store.readInteger("s" + std::to_string(w), "k" + std::to_string(k), -1), k);
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

INSTANTIATE_TEST_SUITE_P(IniWrite, ParallelWriters, ::testing::Values(Writers::Threads, Writers::Processes),
                         [](const ::testing::TestParamInfo<Writers>& param) {
                             return param.param == Writers::Threads ? "Threads" : "Processes";
                         });

// --- failing writes ---------------------------------------------------------------------------------

TEST(IniWriteError, ReadOnlyFolderKeepsEarlierKeysAndTheFileWhole)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    store.writeString("proxy", "server", "before");
    // Taken after the first successful write, so the comparison at the end covers the complete
    // file and not only the keys.
    const std::string before = dir.readConfig();
    {
        // The guard lives for this block only, so the last checks run after it has been destroyed.
        ReadOnlyFolder readOnly(dir.dir());
        try {
            store.writeString("proxy", "port", "8080");
            FAIL() << "the write into a read-only folder succeeded";
        } catch (const WriteError& e) {
            EXPECT_EQ(std::string(e.what()), "In " + dir.configPath() + " kann nicht geschrieben werden");
        }
        EXPECT_THROW(store.writeInteger("interval", "interval", 3), WriteError);
        EXPECT_THROW(store.writeBool("aktion", "playsound", true), WriteError);
        // Unlike the write methods, deleteKey does not report that the file could not be changed.
        // The read after it shows that the key is still there, so the lack of an exception is no
        // sign of success.
        EXPECT_NO_THROW(store.deleteKey("proxy", "server"));
        EXPECT_EQ(store.readString("proxy", "server", ""), "before");
    }
    EXPECT_EQ(dir.readConfig(), before);
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

TEST(IniWriteError, MissingFileInReadOnlyFolderStaysMissing)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    {
        ReadOnlyFolder readOnly(dir.dir());
        EXPECT_THROW(store.writeString("proxy", "server", "x"), WriteError);
    }
    // The failed write must not leave an empty file behind that a later start would take for a
    // configuration.
    EXPECT_FALSE(dir.configExists());
}

// Pipes, devices and links in the file's place.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"Pipe", [](const auto& d) { ASSERT_EQ(::mkfifo(d.configPath().c_str(), 0600), 0); },
                       "keine gewöhnliche Datei"},
        UnreadableCase{"LinkToADevice",
                       [](const auto& d) { std::filesystem::create_symlink("/dev/zero", d.configPath()); },
                       "keine gewöhnliche Datei"},
        UnreadableCase{"LinkLoop",
                       [](const auto& d) { std::filesystem::create_symlink("config.ini", d.configPath()); },
                       "zu viele symbolische Verknüpfungen"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(IniRead, MissingFileOrDanglingLinkIsNoProblem)
{
    TempProgramFolder dir;
    // A file that does not exist yet is a normal state, so the text that names the problem is
    // empty. Each check in this test uses a fresh store, so nothing read earlier can influence it.
    EXPECT_EQ(IniStore(dir.configPath()).readProblem(), "");
    // The link's target is relative and is looked up from the folder of the link. It does not
    // exist yet, which has to count like a missing file.
    std::filesystem::create_symlink("absent.ini", dir.configPath());
    EXPECT_EQ(IniStore(dir.configPath()).readProblem(), "");
    // The same link now leads to a readable file, which must be accepted too: being a link is not
    // a problem in itself.
    dir.writeFile("absent.ini", "[a]\nk=v\n");
    EXPECT_EQ(IniStore(dir.configPath()).readProblem(), "");
}

TEST(IniWriteError, WriteCutShortOnTheDiskLeavesTheFileWhole)
{
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    store.writeString("proxy", "server", "before");
    const std::string before = dir.readConfig();
    {
        // Room for one short key more; the long value's file is cut short on the disk.
        FileSizeLimit limit(before.size() + 16);
        // The limit applies to the size of the whole file, not to what is added. The short line
        // port=8080 fits into the 16 bytes to spare, which proves that writing still works under
        // the limit.
        store.writeString("proxy", "port", "8080");
        const std::string fitted = dir.readConfig();
        // Fatal, because the checks below compare with fitted: if the short write had changed
        // nothing, they would say nothing about keeping the newest state.
        ASSERT_NE(fitted, before);
        try {
            // 3000 characters are far beyond the spare room, so this write starts and then fails
            // on the disk.
            store.writeString("aktion", "ownsound_src", std::string(3000, 'a'));
            FAIL() << "a write past the file size limit succeeded";
        } catch (const WriteError& e) {
            EXPECT_EQ(std::string(e.what()), "In " + dir.configPath() + " kann nicht geschrieben werden");
        }
        // The state to be kept is the one after the short write, not the one from before the
        // limit.
        EXPECT_EQ(dir.readConfig(), fitted);
    }
    EXPECT_EQ(store.readString("proxy", "server", ""), "before");
    EXPECT_EQ(store.readString("proxy", "port", ""), "8080");
    // The default comes back, so not even a shortened value of the failed key got into the file.
    EXPECT_EQ(store.readString("aktion", "ownsound_src", "absent"), "absent");
    EXPECT_EQ(folderEntries(dir.dir()), std::vector<std::string>{"config.ini"});
}

// --- the file that is there -------------------------------------------------------------------------

// What became of a write that ran in a child process of its own.
// ReadRefused: the write error that names why the existing file cannot be read.
enum class Outcome { Written, WriteError, ReadRefused, OtherError, Killed };

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    // The enumerator's value is the index, so this list has to keep the order of Outcome and grow
    // together with it.
    static const char* const names[] = {"Written", "WriteError", "ReadRefused", "OtherError", "Killed"};
    return out << names[static_cast<int>(outcome)];
}

struct ExistingFileCase
{
    const char* name;
    // Prepares the folder; returns the mode the file has afterwards, 0 when not looked at.
    std::function<unsigned(const TempProgramFolder&)> prepare;
    // The new value for key k in section [a], whose value is "old" in the prepared files that have
    // content.
    std::string value;
    // RLIMIT_FSIZE for the writer, 0 for none; SIGXFSZ keeps its default action, which ends the process.
    rlim_t fileSizeLimit;
    Outcome outcome;
    // Where the file's bytes live after following links, relative to the folder.
    const char* realFile;
};

class ExistingFile : public ::testing::TestWithParam<ExistingFileCase>
{
};

// The write runs in a child process, so that a file-size limit or a signal cannot touch the test itself.
Outcome writeInChild(const std::string& path, const std::string& value, rlim_t fileSizeLimit)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return Outcome::OtherError;
    if (pid == 0) {
        // The exit code carries the result to the parent: 0 written, 1 the plain write error, 3
        // the write error that names a reading problem, 2 anything else. Since 2 is preset, the
        // last catch block can stay empty.
        int code = 2;
        if (fileSizeLimit != 0) {
            struct rlimit limit
            {
            };
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit is lowered. The hard limit read just before is passed back
            // unchanged.
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::signal(SIGXFSZ, SIG_DFL);
        try {
            IniStore store(path);
            store.writeString("a", "k", value);
            // Set only once writeString has returned, so an exception from the constructor or from
            // the write cannot count as success.
            code = 0;
        } catch (const WriteError& e) {
            const std::string plain = "In " + path + " kann nicht geschrieben werden";
            // This text begins with the plain message, so the plain one is tested for equality and
            // this one as a prefix. What follows the colon names the cause and may vary.
            const std::string refused = plain + ", weil die Datei nicht gelesen werden kann: ";
            if (e.what() == plain)
                code = 1;
            else if (std::string(e.what()).rfind(refused, 0) == 0)
                code = 3;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    // A child ended by a signal, such as SIGXFSZ with its default action, has not exited normally
    // and counts as Killed. A failed waitpid gives the same result.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return Outcome::Killed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return Outcome::Written;
    case 1:
        return Outcome::WriteError;
    case 3:
        return Outcome::ReadRefused;
    default:
        return Outcome::OtherError;
    }
}

unsigned modeOf(const std::string& path)
{
    struct stat st
    {
    };
    // lstat looks at the path itself and does not follow a link. The mask also keeps the set-id
    // and sticky bits, so a change in those is noticed; a path that cannot be looked at gives 0.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_P(ExistingFile, IsWrittenOrRefusedWhole)
{
    const ExistingFileCase& c = GetParam();
    TempProgramFolder dir;
    // The preparation has to come first, since the contents and the kind of the file are recorded
    // right after it for the later comparison.
    const unsigned mode = c.prepare(dir);
    const std::string real = dir.dir() + c.realFile;
    const std::string before = dir.readFile(c.realFile);
    // is_symlink asks about the name itself, so a link whose target is missing, or which leads
    // back to itself, counts as a link too.
    const bool wasLink = std::filesystem::is_symlink(dir.configPath());

    EXPECT_EQ(writeInChild(dir.configPath(), c.value, c.fileSizeLimit), c.outcome);

    // This store is created after the child has ended, so it can know the new value only from the
    // file.
    IniStore store(dir.configPath());
    if (c.outcome == Outcome::Written) {
        EXPECT_EQ(store.readString("a", "k", "absent"), c.value);
    } else {
        // A refused write must leave all bytes as they were, not just the old value of the key.
        EXPECT_EQ(dir.readFile(c.realFile), before);
    }
    if (mode != 0) {
        EXPECT_EQ(modeOf(real), mode);
    }
    // The name the store was given stays what it was: a link stays a link.
    EXPECT_EQ(std::filesystem::is_symlink(dir.configPath()), wasLink);
    // The search covers the folder of the real file. For the linked cases that is real/, beside
    // the target, and not the folder that holds the link.
    const std::string realFolder = std::filesystem::path(real).parent_path().string();
    for (const auto& name : folderEntries(realFolder))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

namespace {

unsigned plainFile(const TempProgramFolder& dir, unsigned mode)
{
    dir.writeConfig("[a]\nk=old\n");
    ::chmod(dir.configPath().c_str(), mode);
    // Passed back so that the test expects exactly this mode afterwards. chmod sets it regardless
    // of the umask.
    return mode;
}

// config.ini is a link to real/config.ini, which exists with the given mode unless mode is 0.
unsigned linkedFile(const TempProgramFolder& dir, const char* target, unsigned mode)
{
    std::filesystem::create_directory(dir.dir() + "real");
    // With mode 0 the folder is made but not the file, so the link dangles and the write has to
    // create its target.
    if (mode != 0) {
        dir.writeFile("real/config.ini", "[a]\nk=old\n");
        ::chmod((dir.dir() + "real/config.ini").c_str(), mode);
    }
    // The target goes into the link as given: a relative one is resolved from the folder of the
    // link, not from the current directory.
    std::filesystem::create_symlink(target, dir.configPath());
    return mode;
}

unsigned creationMode()
{
    // umask hands out the old mask only while setting a new one, so it is set to 0 and put back at
    // once. With a mask of 022 the result is 0666 & ~022 = 0644. The mask belongs to the whole
    // process, so a file created by another thread in between would miss it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

} // namespace

// Replacing a file needs rights on its folder only, so the read-only cases show that the file's
// own mode is respected as well. Near the read cap, "new" is as long as "old" and the size stays
// 64 bytes below the cap. The value of 100 characters is 97 longer than "old", which would end 33
// bytes above it. In FileSizeLimit, 3000 characters meet a limit of 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExistingFile,
    ::testing::Values(
        ExistingFileCase{"ReadOnlyFile", [](const auto& d) { return plainFile(d, 0444); }, "new", 0,
                         Outcome::WriteError, "config.ini"},
        // Writable for its group, but its owner made it read-only: refused, also for root.
        ExistingFileCase{"ReadOnlyForItsOwner", [](const auto& d) { return plainFile(d, 0464); }, "new", 0,
                         Outcome::WriteError, "config.ini"},
        ExistingFileCase{"PrivateModeKept", [](const auto& d) { return plainFile(d, 0600); }, "new", 0,
                         Outcome::Written, "config.ini"},
        ExistingFileCase{"SharedModeKept", [](const auto& d) { return plainFile(d, 0664); }, "new", 0,
                         Outcome::Written, "config.ini"},
        ExistingFileCase{"NewFileTakesTheUmask", [](const auto&) { return creationMode(); }, "new", 0,
                         Outcome::Written, "config.ini"},
        ExistingFileCase{"RelativeLinkReplacesItsTarget",
                         [](const auto& d) { return linkedFile(d, "real/config.ini", 0640); }, "new", 0,
                         Outcome::Written, "real/config.ini"},
        ExistingFileCase{
            "AbsoluteLinkReplacesItsTarget",
            [](const auto& d) { return linkedFile(d, (d.dir() + "real/config.ini").c_str(), 0600); }, "new",
            0, Outcome::Written, "real/config.ini"},
        ExistingFileCase{"LinkToAMissingFileCreatesIt",
                         [](const auto& d) {
                             // The result is 0 here and would switch off the check of the mode, so
                             // it is ignored and the mode of a newly created file is returned
                             // instead.
                             linkedFile(d, "real/config.ini", 0);
                             return creationMode();
                         },
                         "new", 0, Outcome::Written, "real/config.ini"},
        ExistingFileCase{"LinkToAReadOnlyFile",
                         [](const auto& d) { return linkedFile(d, "real/config.ini", 0444); }, "new", 0,
                         Outcome::WriteError, "real/config.ini"},
        ExistingFileCase{"LinkToItself",
                         [](const auto& d) {
                             std::filesystem::create_symlink("config.ini", d.configPath());
                             // Following this link never ends at a file, so there is no mode to
                             // compare and 0 skips that check.
                             return 0u;
                         },
                         "new", 0, Outcome::ReadRefused, "config.ini"},
        // A file larger than a read takes in is not replaced by one built from nothing, and no write makes
        // a file that large.
        ExistingFileCase{"FileBelowTheReadCap",
                         [](const auto& d) { return sizedFile(d, kMaxWholeFileBytes - 64); }, "new", 0,
                         Outcome::Written, "config.ini"},
        ExistingFileCase{"FileAboveTheReadCap",
                         [](const auto& d) { return sizedFile(d, kMaxWholeFileBytes + 1); }, "new", 0,
                         Outcome::ReadRefused, "config.ini"},
        ExistingFileCase{"WriteThatWouldPassTheReadCap",
                         [](const auto& d) { return sizedFile(d, kMaxWholeFileBytes - 64); },
                         std::string(100, 'x'), 0, Outcome::WriteError, "config.ini"},
        // The file cannot grow past the limit: the writer gets the write error instead of SIGXFSZ.
        ExistingFileCase{"FileSizeLimit", [](const auto& d) { return plainFile(d, 0640); },
                         std::string(3000, 'x'), 64, Outcome::WriteError, "config.ini"}),
    [](const auto& tc) { return std::string(tc.param.name); });
