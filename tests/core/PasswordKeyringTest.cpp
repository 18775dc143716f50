// The password key in the desktop session's secret store: a private bus (one per test process, since a
// process keeps its session bus) with a secret store daemon started per test in a private home, unlocked
// or locked. Nothing on that bus can show the store's unlock prompt, which is how a refused prompt looks.
#include "PasswordKeyHome.h"
#include "PrivateBus.h"
#include "TempProgramFolder.h"
#include "config/AccountList.h"
#include "config/PasswordProtection.h"
#include "platform/SecretStore.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace briefwart::config;

namespace {

const std::string kOpenError = "Das gespeicherte Passwort kann nicht entschlüsselt werden";
const std::string kKeyError = "Der Schlüssel für die Passwörter kann nicht gelesen oder angelegt werden";
const std::string kSecrets = "org.freedesktop.secrets";

bool installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

template <typename Call> std::string failureOf(Call call)
{
    try {
        call();
    } catch (const PasswordError& e) {
        return e.what();
    }
    return "no error";
}

// The bus of this test process, in a folder of its own, removed at the end.
class ProcessBus
{
public:
    ProcessBus()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/briefwart-bus-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_folder = pattern;
            m_bus = std::make_unique<PrivateBus>(m_folder);
        }
    }
    ~ProcessBus()
    {
        m_bus.reset();
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    ProcessBus(const ProcessBus&) = delete;
    ProcessBus& operator=(const ProcessBus&) = delete;

    PrivateBus* bus() const { return m_bus && m_bus->started() ? m_bus.get() : nullptr; }
    std::string failure() const { return m_bus ? m_bus->failure() : "no temporary folder"; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    std::unique_ptr<PrivateBus> m_bus;
};

ProcessBus& processBus()
{
    static ProcessBus bus;
    return bus;
}

// Takes the named variables out of this process's environment while it lives.
class EnvironmentWithout
{
public:
    explicit EnvironmentWithout(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~EnvironmentWithout()
    {
        for (const auto& [name, value] : m_saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
    }
    EnvironmentWithout(const EnvironmentWithout&) = delete;
    EnvironmentWithout& operator=(const EnvironmentWithout&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Counts the calls that ask the store to unlock (each brings up its unlock prompt), watching the bus as a
// monitor does.
class UnlockWatch
{
public:
    explicit UnlockWatch(const PrivateBus& bus)
        : m_bus(bus)
        , m_log(processBus().folder() + "/unlock-calls.log")
    {
        const std::string pidFile = processBus().folder() + "/unlock-watch.pid";
        std::filesystem::remove(m_log);
        if (bus.run("timeout 120 dbus-monitor --session \"type=method_call,interface=org.freedesktop.Secret."
                    "Service,member=Unlock\" >" +
                    m_log + " 2>&1 & echo $! >" + pidFile) != 0)
            return;
        m_pid = static_cast<pid_t>(std::atol(bus.output("cat " + pidFile).c_str()));
        // The monitor is in place once the bus has taken its name away again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_watching && std::chrono::steady_clock::now() < until) {
            m_watching = bus.output("cat " + m_log).find("member=NameLost") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~UnlockWatch()
    {
        if (m_pid > 1)
            ::kill(m_pid, SIGTERM);
    }
    UnlockWatch(const UnlockWatch&) = delete;
    UnlockWatch& operator=(const UnlockWatch&) = delete;

    bool watching() const { return m_watching; }

    // The calls seen so far. The monitor writes a little after the call, so a late one is waited for.
    int calls() const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string log = m_bus.output("cat " + m_log);
        int seen = 0;
        for (auto at = log.find("member=Unlock"); at != std::string::npos;
             at = log.find("member=Unlock", at + 1))
            ++seen;
        return seen;
    }

private:
    const PrivateBus& m_bus;
    std::string m_log;
    pid_t m_pid = -1;
    bool m_watching = false;
};

} // namespace

class PasswordKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
            if (!installed(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        m_bus = processBus().bus();
        if (m_bus == nullptr)
            GTEST_SKIP() << "no private bus: " << processBus().failure();
        m_home.useBus(m_bus->address());
        // Each case is a fresh start, which forgets a refused unlock of the case before.
        allowUnlockPrompt();
    }

    void TearDown() override
    {
        if (m_bus == nullptr)
            return;
        // The next test starts with an empty store and no daemon.
        if (m_storeStarted) {
            EXPECT_TRUE(m_bus->endOwner(kSecrets, 5000));
        }
        std::error_code ignored;
        std::filesystem::remove_all(processBus().folder() + "/home/data/keyrings", ignored);
        std::filesystem::remove_all(processBus().folder() + "/run/keyring", ignored);
    }

    // Starts the secret store daemon with its login collection unlocked.
    bool startUnlockedStore()
    {
        m_storeStarted = m_bus->run("timeout 10 gnome-keyring-daemon --unlock --components=secrets",
                                    "login-passwort") == 0 &&
                         m_bus->waitForName(kSecrets, 5000);
        return m_storeStarted;
    }

    // Locks the login collection, as the desktop does when the user locks the store.
    void lockStore() const
    {
        ASSERT_EQ(m_bus->run("timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                             "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                             "array:objpath:/org/freedesktop/secrets/collection/login"),
                  0);
    }

    // The key as the store's own tool reads it; empty when the store holds none.
    std::string keyInStore() const
    {
        return m_bus->output("timeout 10 secret-tool lookup name password-key");
    }

    bool keyFileExists() const { return std::filesystem::exists(m_home.keyPath()); }

    PasswordKeyHome m_home;
    PrivateBus* m_bus = nullptr;
    bool m_storeStarted = false;
};

#define START_UNLOCKED_STORE_OR_SKIP()                                                                       \
    if (!startUnlockedStore())                                                                               \
    GTEST_SKIP() << "gnome-keyring-daemon cannot start here"

TEST_F(PasswordKeyring, EnrolledPasswordRoundTripsThroughTheStoreWithoutAKeyFile)
{
    START_UNLOCKED_STORE_OR_SKIP();
    const std::string stored = protectPassword("geh eim&1");
    EXPECT_TRUE(isProtected(stored));
    EXPECT_EQ(stored.find("geh eim"), std::string::npos);
    EXPECT_EQ(unprotectPassword(stored), "geh eim&1");
    EXPECT_FALSE(keyFileExists());
    if (installed("secret-tool")) {
        // 32 bytes in Base64.
        EXPECT_EQ(keyInStore().size(), 44u);
    }
    // Later protections use the same key.
    EXPECT_EQ(unprotectPassword(protectPassword("zwei")), "zwei");
    EXPECT_EQ(unprotectPassword(stored), "geh eim&1");
}

TEST_F(PasswordKeyring, KeyFileMovesIntoTheStoreAndIsRemoved)
{
    // Sealed while the session had no secret store: the key went into the file.
    const std::string stored = protectPassword("geheim");
    ASSERT_TRUE(keyFileExists());

    START_UNLOCKED_STORE_OR_SKIP();
    EXPECT_EQ(unprotectPassword(stored), "geheim");
    EXPECT_FALSE(keyFileExists());
    if (installed("secret-tool")) {
        EXPECT_EQ(keyInStore().size(), 44u);
    }
    // The store alone opens it now, and new values are sealed with the same key.
    EXPECT_EQ(unprotectPassword(stored), "geheim");
    EXPECT_EQ(unprotectPassword(protectPassword("neu")), "neu");
    EXPECT_FALSE(keyFileExists());
}

TEST_F(PasswordKeyring, LockedStoreWhoseUnlockIsRefusedGivesTheAccountsError)
{
    START_UNLOCKED_STORE_OR_SKIP();
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    appendAccount(store, AccountRecord{"anna", "geheim", "http://127.0.0.1:1/n.php"});
    const std::string stored = store.readString("accounts", "acc0_pass", "[#]");
    ASSERT_TRUE(isProtected(stored));

    lockStore();
    EXPECT_EQ(failureOf([&] { readAccount(store, 0); }),
              "Das Passwort von Account 0 kann nicht entschlüsselt werden");
    EXPECT_EQ(failureOf([&] { unprotectPassword(stored); }), kOpenError);
    EXPECT_EQ(failureOf([&] { protectPassword("x"); }), kKeyError);
    // A refusal never falls back to a key file, and the file keeps the sealed form.
    EXPECT_FALSE(keyFileExists());
    EXPECT_EQ(store.readString("accounts", "acc0_pass", "[#]"), stored);
}

TEST_F(PasswordKeyring, ValueSealedWithAnotherKeyStillFails)
{
    // Sealed with a key file that is then gone (another user's, say); the store makes its own key.
    const std::string foreign = protectPassword("geheim");
    std::filesystem::remove(m_home.keyPath());
    START_UNLOCKED_STORE_OR_SKIP();
    const std::string own = protectPassword("eigen");
    EXPECT_EQ(failureOf([&] { unprotectPassword(foreign); }), kOpenError);
    EXPECT_EQ(unprotectPassword(own), "eigen");
    EXPECT_FALSE(keyFileExists());
}

TEST_F(PasswordKeyring, BusWithoutASecretStoreUsesTheKeyFile)
{
    const std::string stored = protectPassword("geheim");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_home.keyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(unprotectPassword(stored), "geheim");
}

TEST_F(PasswordKeyring, StoreThatNeverAnswersFailsAtTheDeadline)
{
    if (m_bus->run("/usr/bin/python3 -c \"import dbus\"") != 0)
        GTEST_SKIP() << "python3-dbus is not installed";
    ASSERT_EQ(
        m_bus->run("timeout 30 /usr/bin/python3 " BRIEFWART_TEST_DATA_DIR "/silent_secret_service.py 30 &"),
        0);
    ASSERT_TRUE(m_bus->waitForName(kSecrets, 5000));
    m_storeStarted = true;

    using briefwart::platform::SecretStore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            std::unique_ptr<SecretStore> store =
                SecretStore::open(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
            if (store)
                store->lookup("password-key");
        },
        briefwart::platform::SecretStoreError);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(PasswordKeyring, FirstEnrolmentsAtOnceShareOneKey)
{
    START_UNLOCKED_STORE_OR_SKIP();
    if (!installed("secret-tool"))
        GTEST_SKIP() << "secret-tool is not installed";
    // Each try starts from an empty store and an empty key folder, with two enrolments let go together.
    constexpr int kTries = 20;
    int split = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        m_bus->run("timeout 10 secret-tool clear name password-key");
        ASSERT_EQ(keyInStore(), "");
        std::filesystem::remove_all(m_home.dir() + "/briefwart");
        std::string sealed[2];
        std::string failure[2];
        std::latch start(2);
        std::vector<std::thread> enrolments;
        for (int i = 0; i < 2; ++i)
            enrolments.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    sealed[i] = protectPassword("geheim" + std::to_string(i));
                } catch (const PasswordError& e) {
                    failure[i] = e.what();
                }
            });
        for (std::thread& enrolment : enrolments)
            enrolment.join();
        ASSERT_EQ(failure[0] + failure[1], "");
        const bool bothOpen = failureOf([&] { unprotectPassword(sealed[0]); }) == "no error" &&
                              failureOf([&] { unprotectPassword(sealed[1]); }) == "no error";
        split += bothOpen ? 0 : 1;
        if (bothOpen) {
            EXPECT_EQ(unprotectPassword(sealed[0]), "geheim0");
            EXPECT_EQ(unprotectPassword(sealed[1]), "geheim1");
        }
    }
    EXPECT_EQ(split, 0) << "tries whose two enrolments did not end with one key: " << split << " of "
                        << kTries;
    EXPECT_FALSE(keyFileExists());
}

TEST_F(PasswordKeyring, StoreKilledDuringEnrolmentsLeavesOneKeyForEveryPassword)
{
    START_UNLOCKED_STORE_OR_SKIP();
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    std::atomic<int> appended{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> failures;
    std::thread enrolments([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            try {
                appendAccount(store, AccountRecord{"u" + std::to_string(i), "pw" + std::to_string(i),
                                                   "http://127.0.0.1:1/n.php"});
                ++appended;
            } catch (const PasswordError& e) {
                failures.push_back(e.what());
            }
        }
    });
    // A few enrolments go through, then the store dies without warning in the middle of the next ones.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (appended < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool killed = m_bus->endOwner(kSecrets, 5000, SIGKILL);
    m_storeStarted = false;
    const int beforeOutage = appended;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    enrolments.join();
    ASSERT_TRUE(killed);
    ASSERT_GE(beforeOutage, 3);
    // With the store gone, enrolments fail with the key error and nothing falls back to a key file.
    EXPECT_FALSE(failures.empty());
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, kKeyError);
    EXPECT_FALSE(keyFileExists());

    // The store is back: one key opens every password that was stored.
    ASSERT_TRUE(startUnlockedStore());
    const std::int32_t count = lastAccountIndex(store);
    EXPECT_EQ(count + 1, appended.load());
    for (std::int32_t n = 0; n <= count; ++n) {
        const AccountRecord record = readAccount(store, n);
        EXPECT_EQ("pw" + record.user.substr(1), record.password);
    }
    EXPECT_FALSE(keyFileExists());
}

TEST_F(PasswordKeyring, KeyInTheStoreIsNeverReplacedByAKeyFileInASessionWithoutTheStore)
{
    START_UNLOCKED_STORE_OR_SKIP();
    const std::string stored = protectPassword("geheim");
    const std::string marker = m_home.dir() + "/briefwart/password.keyring";
    EXPECT_TRUE(std::filesystem::exists(marker));
    // A key stored by an older version left no marker: the first use leaves it.
    std::filesystem::remove(marker);
    EXPECT_EQ(unprotectPassword(stored), "geheim");
    EXPECT_TRUE(std::filesystem::exists(marker));

    // A session whose bus has no store, then one without a session bus at all.
    ASSERT_TRUE(m_bus->endOwner(kSecrets, 5000));
    m_storeStarted = false;
    EXPECT_EQ(failureOf([] { protectPassword("neu"); }), kKeyError);
    EXPECT_EQ(failureOf([&] { unprotectPassword(stored); }), kOpenError);
    {
        const EnvironmentWithout noBus({"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"});
        EXPECT_EQ(failureOf([] { protectPassword("neu"); }), kKeyError);
        EXPECT_EQ(failureOf([&] { unprotectPassword(stored); }), kOpenError);
    }
    EXPECT_FALSE(keyFileExists());

    // Back in the session with the store, the one key still opens it.
    ASSERT_TRUE(startUnlockedStore());
    EXPECT_EQ(unprotectPassword(stored), "geheim");
}

TEST_F(PasswordKeyring, RefusedUnlockIsAskedAgainOnlyWhenTheUserActs)
{
    START_UNLOCKED_STORE_OR_SKIP();
    TempProgramFolder dir;
    IniStore store(dir.configPath());
    appendAccount(store, AccountRecord{"anna", "geheim", "http://127.0.0.1:1/n.php"});
    lockStore();
    const UnlockWatch unlocks(*m_bus);
    ASSERT_TRUE(unlocks.watching());
    const std::string roundError = "Das Passwort von Account 0 kann nicht entschlüsselt werden";

    // The first round asks; the prompt is refused.
    EXPECT_EQ(failureOf([&] { readAccount(store, 0); }), roundError);
    EXPECT_EQ(unlocks.calls(), 1);
    // Later rounds fail the same way without asking again.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(failureOf([&] { readAccount(store, 0); }), roundError);
    EXPECT_EQ(failureOf([] { protectPassword("x"); }), kKeyError);
    EXPECT_EQ(unlocks.calls(), 1);

    // The user acts: the next call asks again.
    allowUnlockPrompt();
    EXPECT_EQ(failureOf([&] { readAccount(store, 0); }), roundError);
    EXPECT_EQ(unlocks.calls(), 2);
    EXPECT_FALSE(keyFileExists());
}
