// The settings store under writers that die at random moments and writers that run at the same time.
// Writers are forked processes: the enrolment process appends beside the running program, and a process can
// be killed at any instruction.
#include "EditorSave.h"
#include "PasswordKeyHome.h"
#include "TempProgramFolder.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/PasswordProtection.h"
#include "config/SettingsPages.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace briefwart::config;

namespace {

// --- what the file must look like at any moment ---------------------------------------------------------

// Every line is a section header, a key with "=", or empty: the file the store writes, never a torn one.
bool wellFormed(const std::string& bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        if (end == std::string::npos)
            return false; // the store ends every line
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool header = line.size() >= 2 && line.front() == '[' && line.back() == ']';
        if (!line.empty() && !header && line.find('=') == std::string::npos)
            return false;
    }
    return true;
}

// The records of the file by their account's number; empty optional for a record that is half written or
// mixes two accounts (user, password and address must all belong to the same number).
std::optional<std::vector<std::string>> accountIds(const IniStore& store)
{
    const IniStore::Snapshot snapshot(store);
    std::vector<std::string> ids;
    for (const AccountRow& row : listAccounts(store)) {
        const std::string& user = row.user;
        if (user.size() < 2 || user.front() != 'u')
            return std::nullopt;
        const std::string id = user.substr(1);
        const AccountRecord record = readAccount(store, static_cast<std::int32_t>(ids.size()));
        if (record.url != "http://127.0.0.1/" + id || record.password != "p" + id)
            return std::nullopt;
        ids.push_back(id);
    }
    return ids;
}

AccountRecord accountOf(const std::string& id) { return {"u" + id, "p" + id, "http://127.0.0.1/" + id}; }

std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string() != "config.ini")
            names.push_back(entry.path().filename().string());
    return names;
}

// --- the operations a killed writer runs ----------------------------------------------------------------

// Operation number seq: appends account seq, applies the settings page marked seq, or deletes record 0.
enum class Operation { Append, Apply, Delete };

Operation operationOf(int seq) { return static_cast<Operation>(seq % 3); }

PrefsPage pageOf(int seq)
{
    PrefsPage page;
    page.useProxy = seq % 2 == 0;
    page.proxyServer = "proxy" + std::to_string(seq);
    page.proxyPort = std::to_string(seq);
    page.showWindow = seq % 4 < 2;
    page.playSound = true;
    page.ownSound = false;
    page.ownSoundSource = "/sounds/" + std::to_string(seq) + ".mp3";
    page.listSound = seq % 6;
    page.interval = std::to_string(seq);
    return page;
}

// Deletes the first record as a window would: lists, then deletes the row it listed, and lists again when
// another process changed the first record meanwhile.
void deleteFirst(IniStore& store)
{
    for (;;) {
        const std::vector<AccountRow> rows = listAccounts(store);
        if (rows.empty() || deleteAccount(store, rows.front()).deleted)
            return;
    }
}

void perform(IniStore& store, int seq)
{
    switch (operationOf(seq)) {
    case Operation::Append:
        appendAccount(store, accountOf(std::to_string(seq)));
        break;
    case Operation::Apply:
        applyPrefsPage(store, pageOf(seq));
        break;
    case Operation::Delete:
        deleteFirst(store);
        break;
    }
}

// What the file holds as far as these operations go.
struct Model
{
    std::vector<std::string> ids;
    int lastApply = -1;

    void apply(int seq)
    {
        switch (operationOf(seq)) {
        case Operation::Append:
            ids.push_back(std::to_string(seq));
            break;
        case Operation::Apply:
            lastApply = seq;
            break;
        case Operation::Delete:
            if (!ids.empty())
                ids.erase(ids.begin());
            break;
        }
    }
    bool operator==(const Model&) const = default;
};

// The settings page as the file holds it: the number of the apply that wrote it, -1 for none, or
// std::nullopt when its keys come from different applies (an apply half written).
std::optional<int> appliedPage(const IniStore& store)
{
    const std::string server = store.readString("proxy", "server", "");
    if (server.empty())
        return store.readString("interval", "interval", "").empty() ? std::optional<int>(-1) : std::nullopt;
    const int seq = std::stoi(server.substr(5));
    const PrefsPage page = pageOf(seq);
    const bool whole = store.readBool("proxy", "useproxy", !page.useProxy) == page.useProxy &&
                       store.readString("proxy", "port", "") == page.proxyPort &&
                       store.readBool("aktion", "showwindow", !page.showWindow) == page.showWindow &&
                       store.readString("aktion", "ownsound_src", "") == page.ownSoundSource &&
                       store.readInteger("aktion", "listsound", -2) == page.listSound &&
                       store.readString("interval", "interval", "") == page.interval;
    return whole ? std::optional<int>(seq) : std::nullopt;
}

// Runs operations from firstSeq on and reports the number of each finished one on the pipe, until killed.
// Reports kReady first, once it is set up, so that the delay before the kill counts from there.
constexpr int kReady = -1000000;

[[noreturn]] void runUntilKilled(const std::string& path, int report, int firstSeq)
{
    IniStore store(path);
    try {
        // Reading a record, its password included, loads what the operations need before the delay starts.
        if (lastAccountIndex(store) >= 0)
            (void)readAccount(store, 0);
    } catch (...) {
        ::_exit(3);
    }
    if (::write(report, &kReady, sizeof kReady) != static_cast<ssize_t>(sizeof kReady))
        ::_exit(4);
    for (int seq = firstSeq;; ++seq) {
        try {
            perform(store, seq);
        } catch (...) {
            ::_exit(3);
        }
        if (::write(report, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq))
            ::_exit(4);
    }
}

// The numbers of the operations the child reported finished, in order.
std::vector<int> reported(int fd)
{
    std::vector<int> seqs;
    int seq = 0;
    std::size_t have = 0;
    char* bytes = reinterpret_cast<char*>(&seq);
    for (;;) {
        const ssize_t n = ::read(fd, bytes + have, sizeof seq - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
        if (have == sizeof seq) {
            seqs.push_back(seq);
            have = 0;
        }
    }
    return seqs;
}

} // namespace

TEST(StoreKilled, NoOperationIsLostHalfWrittenOrLeftAsATemporary)
{
    PasswordKeyHome home;
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    Model model;
    // Up to kKills kills within the time bound. The bound ends the test on a slow machine and is no
    // failure: every property is checked after each kill that ran, and kMinKills, which a loaded two-core
    // machine under the sanitizers reaches several times over, keeps the sample wide enough to fall into
    // every part of every kind of operation.
    constexpr int kKills = 300;
    constexpr int kMinKills = 100;
    // The writer is killed after a random delay of up to about two and a half operations, so that kills
    // fall into every part of them. Three appends time an operation here and give the deletions accounts
    // to start with; a forked writer can be slower (copied pages, sanitizers, a busy machine), so the window
    // grows while kills find no operation finished and shrinks while they find many.
    const auto started = std::chrono::steady_clock::now();
    for (int seq = -3; seq < 0; ++seq) {
        perform(store, 3 * seq);
        model.apply(3 * seq);
    }
    const auto perOperation = (std::chrono::steady_clock::now() - started) / 3;
    constexpr int kMinWindowUs = 200;
    constexpr int kMaxWindowUs = 2000000;
    int windowUs = std::clamp(
        static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(perOperation).count() * 5 / 2),
        kMinWindowUs, kMaxWindowUs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    std::mt19937 random(20261216);
    int next = 0;
    int kills = 0;
    int leftovers = 0;
    for (; kills < kKills && std::chrono::steady_clock::now() < deadline; ++kills) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runUntilKilled(dir.configPath(), fds[1], next);
        }
        ::close(fds[1]);
        // Forking takes longer than an operation under some builds: the delay counts from the child's start.
        int ready = 0;
        ASSERT_EQ(::read(fds[0], &ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
        ASSERT_EQ(ready, kReady);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, windowUs)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed: " << status;
        const std::vector<int> done = reported(fds[0]);
        ::close(fds[0]);
        if (done.empty())
            windowUs = std::min(windowUs + windowUs / 4, kMaxWindowUs);
        else if (done.size() > 3)
            windowUs = std::max(windowUs - windowUs / 5, kMinWindowUs);

        for (const int seq : done) {
            ASSERT_EQ(seq, next);
            model.apply(next++);
        }
        // The operation that was running when the kill came is in the file whole, or not at all.
        Model withRunning = model;
        withRunning.apply(next);

        const std::string bytes = dir.readConfig();
        ASSERT_TRUE(wellFormed(bytes)) << "after kill " << kills << ":\n" << bytes;
        const std::optional<std::vector<std::string>> ids = accountIds(store);
        ASSERT_TRUE(ids.has_value()) << "a record is half written or mixed after kill " << kills << ":\n"
                                     << bytes;
        const std::optional<int> page = appliedPage(store);
        ASSERT_TRUE(page.has_value()) << "the settings page is half written after kill " << kills;
        const Model found{*ids, *page};
        if (found == withRunning && !(found == model)) {
            model = found;
            ++next;
        } else {
            ASSERT_EQ(found.ids, model.ids) << "after kill " << kills << " during operation " << next;
            ASSERT_EQ(found.lastApply, model.lastApply) << "after kill " << kills;
        }
        // Only the killed writer's temporary can be there, and only until the next writer takes the lock.
        const std::vector<std::string> left = temporaries(dir.dir());
        ASSERT_LE(left.size(), 1u);
        leftovers += static_cast<int>(left.size());
    }
    EXPECT_GE(kills, kMinKills) << "the time bound ended the kills too early to show anything";
    // Every kind of operation finished many times between the kills.
    EXPECT_GE(next, 60);

    appendAccount(store, accountOf("last"));
    EXPECT_EQ(temporaries(dir.dir()), std::vector<std::string>{});
    std::cout << "[ info ] " << kills << " kills over " << next << " operations; a temporary stood after "
              << leftovers << " of them until the next write\n";
}

// --- writers at the same time ---------------------------------------------------------------------------

namespace {

// Forks one writer per job; all start together once every one is forked. Each must finish without error.
void runTogether(const std::vector<std::function<void()>>& jobs)
{
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const auto& job : jobs) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // The gate opens when the parent closes its end: read returns 0 in every child at once.
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            int code = 0;
            try {
                job();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // A writer that has not finished within the bound is stuck: it is killed and the test fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const pid_t pid : children) {
        int status = -1;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "a writer did not finish within the time bound";
            continue;
        }
        EXPECT_EQ(ended, pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to)
{
    std::vector<std::string> ids;
    for (int i = from; i < to; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

} // namespace

class StoreRace : public ::testing::Test
{
protected:
    PasswordKeyHome m_home;
    TempProgramFolder m_dir;
    IniStore m_store{m_dir.configPath()};

    std::function<void()> appending(const std::string& prefix, int count)
    {
        return [this, prefix, count] {
            IniStore store(m_dir.configPath());
            for (const auto& id : numbered(prefix, 0, count))
                appendAccount(store, accountOf(id));
        };
    }
};

TEST_F(StoreRace, TwoEnrolmentsAtOnceKeepEveryAccountOnce)
{
    constexpr int kEach = 40;
    runTogether({appending("a", kEach), appending("b", kEach)});
    const auto ids = accountIds(m_store);
    ASSERT_TRUE(ids.has_value()) << m_dir.readConfig();
    // Each writer's accounts in its own order, interleaved with the other's, each exactly once.
    std::vector<std::string> fromA;
    std::vector<std::string> fromB;
    for (const auto& id : *ids)
        (id.front() == 'a' ? fromA : fromB).push_back(id);
    EXPECT_EQ(fromA, numbered("a", 0, kEach));
    EXPECT_EQ(fromB, numbered("b", 0, kEach));
}

TEST_F(StoreRace, EnrolmentAgainstDeletionsLosesAndDuplicatesNothing)
{
    constexpr int kOld = 40;
    constexpr int kDeletes = 30;
    constexpr int kNew = 40;
    for (const auto& id : numbered("o", 0, kOld))
        appendAccount(m_store, accountOf(id));
    runTogether({appending("n", kNew), [this] {
                     IniStore store(m_dir.configPath());
                     for (int i = 0; i < kDeletes; ++i)
                         deleteFirst(store);
                 }});
    const auto ids = accountIds(m_store);
    ASSERT_TRUE(ids.has_value()) << m_dir.readConfig();
    // The deletions always take the first record, an old one; the new accounts follow the rest of them.
    std::vector<std::string> expected = numbered("o", kDeletes, kOld);
    const std::vector<std::string> added = numbered("n", 0, kNew);
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(*ids, expected);
}

// --- an editor beside the program ---------------------------------------------------------------------

namespace {

// An editor that saves config.ini in place: reads the file, empties it and writes it anew with a line of its
// own changed, through one descriptor, in bursts of saves with pauses of one to three times `pause` between
// them, until the pipe end `stop` reaches its end; then writes the number of its saves to `report`. Its own
// line may be lost when the store replaces the file between its read and its write; nothing else it writes
// differs from what it read.
[[noreturn]] void editInPlaceUntilStopped(const std::string& path, std::chrono::microseconds pause, int stop,
                                          int report)
{
    std::mt19937 random(20270103);
    int saves = 0;
    int bursts = 0;
    for (;;) {
        pollfd stopped{stop, POLLIN, 0};
        if (::poll(&stopped, 1, 0) != 0)
            break;
        // A few saves in a row, each of them emptying the file for a moment, then a pause.
        for (int burst = 0; burst < 8; ++burst) {
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd < 0)
                ::_exit(3);
            std::string bytes;
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, static_cast<std::size_t>(n));
            bytes = withEditorLine(std::move(bytes), saves);
            if (::ftruncate(fd, 0) != 0 ||
                ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
                ::_exit(4);
            ::close(fd);
            ++saves;
        }
        // Every sixteenth pause is long: on a loaded machine an operation can take longer than any short
        // pause, and without a quiet moment now and then every attempt of a kind would meet a burst.
        ++bursts;
        const auto quiet = bursts % 16 == 0
                               ? std::max(pause * 5, std::chrono::microseconds(std::chrono::milliseconds(5)))
                               : std::chrono::microseconds(std::uniform_int_distribution<long>(
                                     pause.count(), pause.count() * 3)(random));
        std::this_thread::sleep_for(quiet);
    }
    if (::write(report, &saves, sizeof saves) != static_cast<ssize_t>(sizeof saves))
        ::_exit(4);
    ::_exit(0);
}

// Runs op count times and reports on the pipe the number of each that finished; one that was refused
// because the file kept changing is not reported, as the user would have been told.
[[noreturn]] void reportFinished(const std::function<void(int)>& op, int count, int report)
{
    for (int i = 0; i < count; ++i) {
        try {
            op(i);
        } catch (const WriteError&) {
            continue;
        } catch (...) {
            ::_exit(3);
        }
        if (::write(report, &i, sizeof i) != static_cast<ssize_t>(sizeof i))
            ::_exit(4);
    }
    ::_exit(0);
}

pid_t forkRunning(const std::function<void()>& job)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        job();
    return pid;
}

bool endedWell(pid_t pid)
{
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Enrolments and applies of the settings page while an editor saves the file in place: every account that
// was there, and every one whose enrolment finished, is in the file exactly once, in its order; the settings
// page is the last one applied, whole; the other sections stay.
TEST_F(StoreRace, EditorSavingInPlaceLosesNoAccountOfEnrolmentsOrApplies)
{
    constexpr int kOld = 20;
    constexpr int kEach = 40;
    constexpr int kApplies = 40;
    const auto started = std::chrono::steady_clock::now();
    for (const auto& id : numbered("o", 0, kOld))
        appendAccount(m_store, accountOf(id));
    applyTimePage(m_store, {true, "zeit.example", "37"});
    // The editor pauses for one to three operations of the store, as long as one takes on this machine and
    // build: its bursts fall into every part of the operations, and an operation still finds the file
    // unchanged at most of its attempts.
    const auto pause = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                                    (std::chrono::steady_clock::now() - started) / (kOld + 1)),
                                std::chrono::microseconds(200));

    int stop[2];
    int editorReport[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(editorReport), 0);
    const pid_t editor = forkRunning([&] {
        // The pipe's end comes when the test closes its writing end: the editor holds none of its own.
        ::close(stop[1]);
        ::close(editorReport[0]);
        editInPlaceUntilStopped(m_dir.configPath(), pause, stop[0], editorReport[1]);
    });
    ASSERT_GE(editor, 0);
    ::close(editorReport[1]);

    struct Writer
    {
        pid_t pid;
        int report;
    };
    const auto start = [&](const std::function<void(int)>& op, int count) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = forkRunning([&] {
            ::close(fds[0]);
            reportFinished(op, count, fds[1]);
        });
        ::close(fds[1]);
        return Writer{pid, fds[0]};
    };
    const std::string path = m_dir.configPath();
    const auto enrol = [path](const std::string& prefix) {
        return [path, prefix](int i) {
            IniStore store(path);
            appendAccount(store, accountOf(prefix + std::to_string(i)));
        };
    };
    const Writer a = start(enrol("a"), kEach);
    const Writer b = start(enrol("b"), kEach);
    const Writer apply = start(
        [path](int i) {
            IniStore store(path);
            applyPrefsPage(store, pageOf(i));
        },
        kApplies);
    std::vector<std::vector<int>> finished;
    for (const Writer& writer : {a, b, apply}) {
        finished.push_back(reported(writer.report));
        ::close(writer.report);
        EXPECT_TRUE(endedWell(writer.pid));
    }
    ::close(stop[1]);
    int saves = 0;
    EXPECT_EQ(::read(editorReport[0], &saves, sizeof saves), static_cast<ssize_t>(sizeof saves));
    ::close(editorReport[0]);
    ::close(stop[0]);
    EXPECT_TRUE(endedWell(editor));

    const auto ids = accountIds(m_store);
    ASSERT_TRUE(ids.has_value()) << m_dir.readConfig();
    std::vector<std::string> old;
    std::vector<std::string> fromA;
    std::vector<std::string> fromB;
    for (const auto& id : *ids)
        (id.front() == 'o' ? old : id.front() == 'a' ? fromA : fromB).push_back(id);
    const auto idsOf = [](const std::string& prefix, const std::vector<int>& numbers) {
        std::vector<std::string> out;
        for (const int i : numbers)
            out.push_back(prefix + std::to_string(i));
        return out;
    };
    EXPECT_EQ(old, numbered("o", 0, kOld));
    EXPECT_EQ(fromA, idsOf("a", finished[0]));
    EXPECT_EQ(fromB, idsOf("b", finished[1]));
    // Operations refused because the file kept changing are allowed, but not all of a kind.
    EXPECT_FALSE(finished[0].empty());
    EXPECT_FALSE(finished[1].empty());
    ASSERT_FALSE(finished[2].empty());
    EXPECT_EQ(appliedPage(m_store), finished[2].back());
    EXPECT_EQ(m_store.readString("time", "server", ""), "zeit.example");
    EXPECT_TRUE(wellFormed(m_dir.readConfig())) << m_dir.readConfig();
    std::cout << "[ info ] " << saves << " saves of the editor; " << finished[0].size() + finished[1].size()
              << " of " << 2 * kEach << " enrolments and " << finished[2].size() << " of " << kApplies
              << " applies finished\n";
}
