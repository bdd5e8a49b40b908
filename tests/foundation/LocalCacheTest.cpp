/*
 * Checks where a local cache puts its files, how it takes its lock and what it reports when either
 * fails. The fixture points two environment variables into a temporary folder, so the cache builds
 * its real paths but they land there. A test then makes a CLocalCache from three names, compares
 * its paths, and opens and closes it while looking at modes and contents on the disk. Contention
 * between processes comes from a forked child that holds the lock, and message boxes go to a
 * recorder. A cache must be constructed after the folders it is to use are set.
 */
#include "client/foundation/LocalCache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::string_literals;

constexpr char kProductPath[] = "/Orvanta/Quillstone for VSS";

// Answers every message box with OK and remembers what it was shown.
class RecordingPrompt : public IMessageBoxPrompt {
public:
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        EXPECT_EQ(buttons, MessageBoxButtons::ok);
        shown.emplace_back(text, icon);
        return MessageBoxResult::ok;
    }
    // In the order of the calls, so a test can share one prompt between several caches and check
    // both the count and the newest entry.
    std::vector<std::pair<std::string, MessageBoxIcon>> shown;
};

// Points the profile and application-data folders into the test's own folder.
class LocalCacheTest : public testing::Test {
protected:
    void SetUp() override {
        m_profile = m_dir / "profile";
        m_appData = m_dir / "appdata";
        SetFolders(m_profile, m_appData);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // The profile becomes XDG_DATA_HOME, under which the cache file lives, and appData becomes
    // XDG_CONFIG_HOME, under which the older place is looked for. Only the environment changes
    // here: m_profile and m_appData keep their values, so CacheFolder() and OlderFolder() go on
    // naming the fixture's own places after a test has pointed the variables elsewhere.
    void SetFolders(const std::string& profile, const std::string& appData) {
        for (const auto& [name, value] :
             {std::pair{"XDG_DATA_HOME"s, profile}, std::pair{"XDG_CONFIG_HOME"s, appData}}) {
            // A value that is already saved is not overwritten, so a second call within one test
            // does not replace the value to be restored with the test's own folder.
            if (const char* old = std::getenv(name.c_str()); old && !m_saved.count(name)) {
                m_saved[name] = old;
            }
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::string CacheFolder() const { return m_profile + kProductPath; }
    std::string OlderFolder() const { return m_appData + kProductPath; }

    test::TempDir m_dir;
    std::string m_profile;
    std::string m_appData;
    std::map<std::string, std::string> m_saved;
};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, which lets callers compare with plain octal modes such as
    // 0600.
    return info.st_mode & 07777;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Another process of ours that holds the lock of a cache until told to let go.
class LockHolder {
public:
    // Two pipes keep both processes in step: the child reports on toParent whether it got the
    // lock, then blocks on toChild until the parent closes its end. The constructor returns after
    // that report, so Locked() is settled as soon as the object exists.
    explicit LockHolder(const std::string& server) {
        int toChild[2];
        int toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // The child must drop its copy of this write end. A read reports end of file only when
            // no write end is open, so with the copy left open the wait below would not finish
            // when the parent closes its own.
            close(toChild[1]);
            close(toParent[0]);
            CLocalCache cache(server, "db", "user", 1, 0);
            const char state = cache.Open() != nullptr ? 'L' : 'F';
            (void)!write(toParent[1], &state, 1);
            // No byte is ever sent; the read returns because Release() closes the pipe.
            char go = 0;
            (void)!read(toChild[0], &go, 1);
            cache.Close();
            // Leaves without running the exit handlers and static destructors copied from the
            // parent, so the child does not carry on as a second test run.
            _exit(0);
        }
        close(toChild[0]);
        // With the parent's copy closed, a child that dies before reporting gives end of file
        // here, and the read below fails its check instead of blocking.
        close(toParent[1]);
        m_release = toChild[1];
        char state = 0;
        EXPECT_EQ(read(toParent[0], &state, 1), 1);
        close(toParent[0]);
        m_locked = state == 'L';
    }
    ~LockHolder() { Release(); }

    bool Locked() const { return m_locked; }
    // Lets the child close its cache and waits for it to end.
    void Release() {
        // Covers a failed fork or pipe as well as a second call: m_pid becomes -1 after the first
        // release, so the destructor does nothing when a test has already let the child go.
        if (m_pid <= 0) {
            return;
        }
        close(m_release);
        int status = 0;
        // Waiting for the child to end means its cache is closed by the time Release() returns, so
        // the caller may try the lock at once.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

TEST_F(LocalCacheTest, PlacesTheFileAndItsLockFromTheThreeNames) {
    CLocalCache cache("S", "D", "U", kCacheLockRetryCount, kCacheLockRetryPause);
    ASSERT_TRUE(cache.IsPlaced()) << cache.GetMessage();
    EXPECT_EQ(cache.GetCacheFolder(), CacheFolder());
    EXPECT_EQ(cache.GetCacheFilePath(), CacheFolder() + "/S__D_U.qst");
    EXPECT_EQ(cache.GetLockFilePath(), CacheFolder() + "/S__D_U.qst.lck");
    EXPECT_EQ(cache.GetOlderCacheFilePath(), OlderFolder() + "/S__D_U.qst");
    EXPECT_FALSE(std::filesystem::exists(m_profile)) << "nothing is made before the open";

    // Trailing slashes on the folders must not show up in the paths, or one cache would be known
    // under several spellings.
    SetFolders(m_profile + "//", m_appData + "/");
    CLocalCache slashed("S", "D", "U", 1, 0);
    EXPECT_EQ(slashed.GetCacheFilePath(), CacheFolder() + "/S__D_U.qst");
    EXPECT_EQ(slashed.GetOlderCacheFilePath(), OlderFolder() + "/S__D_U.qst");
}

// Two servers on one host (two ports, or tunnels to loopback) never share a cache file; a
// server on the usual port keeps the name its cache always had.
TEST_F(LocalCacheTest, TheServersPartOfTheNameCarriesAnyPortButTheUsualOne) {
    const std::pair<std::pair<const char*, int>, const char*> cases[] = {
        {{"srv", 8877}, "srv"},
        {{"127.0.0.1", 4000}, "127.0.0.1:4000"},
        {{"127.0.0.1", 4001}, "127.0.0.1:4001"},
        {{"srv.example.org", 1}, "srv.example.org:1"},
    };
    for (const auto& [server, name] : cases) {
        EXPECT_EQ(CacheServerName(server.first, server.second), name);
    }
    CLocalCache first(CacheServerName("127.0.0.1", 4000), "Main", "admin", 1, 0);
    CLocalCache second(CacheServerName("127.0.0.1", 4001), "Main", "admin", 1, 0);
    ASSERT_TRUE(first.IsPlaced()) << first.GetMessage();
    ASSERT_TRUE(second.IsPlaced()) << second.GetMessage();
    EXPECT_EQ(first.GetCacheFilePath(), CacheFolder() + "/127.0.0.1:4000__Main_admin.qst");
    // Both caches are open at the same time and have a single try each, so a shared lock file
    // would make the second open fail.
    EXPECT_NE(first.Open(), nullptr);
    EXPECT_NE(second.Open(), nullptr) << "the other server's cache is locked by the first";
}

TEST_F(LocalCacheTest, NamesThatCannotBePartOfAFileNameAreRefused) {
    // The s suffix on the name with the zero byte matters: as a plain literal it would end at that
    // byte and arrive as "a", which is a valid name.
    const std::string bad[] = {"",  ".",    "..",    "a/b",  "..\\x", "a\\b",
                               "/", "a\nb", "a\x01", "\x7F", "a\0b"s, "\t"};
    for (const std::string& name : bad) {
        // Puts the bad name in each of the three places in turn while the other two stay valid, so
        // a check missing for one place is noticed.
        for (int position = 0; position < 3; ++position) {
            std::string names[3] = {"srv", "db", "user"};
            names[position] = name;
            RecordingPrompt prompt;
            CLocalCache cache(names[0], names[1], names[2], 1, 0, &prompt);
            EXPECT_FALSE(cache.IsPlaced()) << position << " [" << name << "]";
            EXPECT_EQ(cache.Open(), nullptr);
            EXPECT_NE(cache.GetMessage().find("cannot be part of a local cache file name"),
                      std::string::npos);
            // The message stays on one line even when the refused name itself contains a line
            // break.
            EXPECT_EQ(cache.GetMessage().find('\n'), std::string::npos);
            // One box in total, although the cache was both constructed and opened: Open() on a
            // cache without a place fails without showing the message again.
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].second, MessageBoxIcon::error);
        }
    }
    // Dots inside a name are only characters; the path stays in the cache folder.
    CLocalCache dots("...", "..db", "user.", 1, 0);
    ASSERT_TRUE(dots.IsPlaced());
    EXPECT_EQ(dots.GetCacheFilePath(), CacheFolder() + "/...__..db_user..qst");
    EXPECT_NE(dots.Open(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/...__..db_user..qst.lck"));
}

TEST_F(LocalCacheTest, TooLongPlacesAreRefusedWithAMessageBox) {
    // The folder alone is one character longer than the limit, before the product path is added.
    const std::string deep = "/" + std::string(kMaxCachePathLength, 'p');
    SetFolders(deep, m_appData);
    RecordingPrompt prompt;
    CLocalCache cache("S", "D", "U", 1, 0, &prompt);
    EXPECT_FALSE(cache.IsPlaced());
    EXPECT_EQ(cache.Open(), nullptr);
    const std::string expected =
        "The length of local cache directory \"" + deep + kProductPath + "\" is too long.";
    EXPECT_EQ(cache.GetMessage(), expected);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].first, expected);

    SetFolders(m_profile, m_appData);
    // The folders are short again, so only the file name can be at fault: the server part uses up
    // the whole limit and the separators, the other names and the extension come on top. The box
    // appears at construction, since this cache is not opened.
    CLocalCache longName(std::string(kMaxCacheFileNameLength, 's'), "D", "U", 1, 0, &prompt);
    EXPECT_FALSE(longName.IsPlaced());
    EXPECT_EQ(prompt.shown.size(), 2u);
}

// The first open locks but makes no cache file, which only a whole save may put in place:
// an empty one left by a save that failed would read as a damaged cache.
TEST_F(LocalCacheTest, FirstOpenMakesNoFileLaterOpensReuse) {
    CLocalCache cache("S", "D", "U", 1, 0);
    platform::CDiskFile* file = cache.Open();
    ASSERT_NE(file, nullptr) << cache.GetMessage();
    EXPECT_TRUE(cache.IsNew());
    EXPECT_TRUE(cache.IsLockHeld());
    EXPECT_EQ(ModeOf(CacheFolder()), 0700u);
    EXPECT_FALSE(std::filesystem::exists(cache.GetCacheFilePath()));
    cache.Close();
    EXPECT_FALSE(cache.IsLockHeld());
    // IsNew() describes the current open, so closing resets it.
    EXPECT_FALSE(cache.IsNew());
    EXPECT_FALSE(std::filesystem::exists(cache.GetCacheFilePath()));
    EXPECT_TRUE(std::filesystem::exists(cache.GetLockFilePath())) << "the lock file stays";

    // Stands in for a finished save. The read-only mode set next has to be lifted by the open,
    // because the cache must be able to write the file later.
    WriteBytes(cache.GetCacheFilePath(), "tree");
    chmod(cache.GetCacheFilePath().c_str(), 0444);
    file = cache.Open();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(cache.IsNew());
    char bytes[8] = {};
    std::size_t got = 0;
    // Read returns a status, with 0 for success, and puts the byte count in got; asking for 8
    // bytes of a 4-byte file is not an error.
    ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "tree");
    EXPECT_EQ(ModeOf(cache.GetCacheFilePath()) & S_IWUSR, S_IWUSR) << "read-only is cleared";
    cache.Close();

    // A file that an older client left readable to others becomes private.
    chmod(cache.GetCacheFilePath().c_str(), 0644);
    ASSERT_NE(cache.Open(), nullptr);
    EXPECT_EQ(ModeOf(cache.GetCacheFilePath()), 0600u);
}

TEST_F(LocalCacheTest, FileAtTheOlderPlaceIsMovedOnFirstOpen) {
    std::filesystem::create_directories(OlderFolder());
    const std::string older = OlderFolder() + "/S__D_U.qst";
    WriteBytes(older, "old tree\r\n");
    // Read-only at the old place, which must not stop the move. The line ending in the contents
    // shows that the bytes arrive unconverted.
    chmod(older.c_str(), 0444);

    CLocalCache cache("S", "D", "U", 1, 0);
    ASSERT_NE(cache.Open(), nullptr) << cache.GetMessage();
    EXPECT_FALSE(cache.IsNew());
    EXPECT_EQ(test::ReadFile(cache.GetCacheFilePath()), "old tree\r\n");
    EXPECT_FALSE(std::filesystem::exists(older));
}

TEST_F(LocalCacheTest, FolderProblemsAreShownAndOpenFails) {
    // A file where the cache folder should be.
    std::filesystem::create_directories(m_profile + "/Orvanta");
    WriteBytes(CacheFolder(), "");
    EXPECT_FALSE(FolderExists(CacheFolder()));
    EXPECT_FALSE(FolderExists(CacheFolder() + "/missing"));
    EXPECT_TRUE(FolderExists(m_profile + "/Orvanta"));
    RecordingPrompt prompt;
    CLocalCache blocked("S", "D", "U", 1, 0, &prompt);
    EXPECT_EQ(blocked.Open(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].first,
              "A file with the same name \"" + CacheFolder() + "\" exists already.");

    // A file where a parent folder should be: the folder cannot be made.
    const std::string underFile = CacheFolder() + "/deeper";
    SetFolders(underFile, m_appData);
    CLocalCache unmakeable("S", "D", "U", 1, 0, &prompt);
    EXPECT_EQ(unmakeable.Open(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[1].first, "Error creating directory " + underFile + kProductPath +
                                         " for project tree cache file.");
    EXPECT_EQ(prompt.shown[1].second, MessageBoxIcon::error);
}

TEST(RetryCounter, IsExhaustedAfterItsTriesEachWaitingThePause) {
    std::vector<int> waits;
    // The third argument replaces the real sleep, so the pauses are recorded without spending any
    // time.
    CRetryCounter counter(3, 40, [&](int ms) { waits.push_back(ms); });
    int rounds = 0;
    while (!counter.IsExhausted()) {
        counter.Wait();
        ++rounds;
    }
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(waits, (std::vector<int>{40, 40, 40}));
    // A count of zero or less is exhausted from the start, so a loop like the one above would not
    // run at all.
    EXPECT_TRUE(CRetryCounter(0, 1).IsExhausted());
    EXPECT_TRUE(CRetryCounter(-2, 1).IsExhausted());
}

TEST_F(LocalCacheTest, SecondProcessWaitsItsRetriesThenFails) {
    LockHolder holder("srv");
    ASSERT_TRUE(holder.Locked());

    // The project-tree cache's numbers, with waits shortened but counted.
    std::vector<int> waits;
    CLocalCache cache("srv", "db", "user", kCacheLockRetryCount, kCacheLockRetryPause);
    cache.SetRetrySleep([&](int ms) {
        waits.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(cache.Open(), nullptr);
    EXPECT_EQ(cache.GetMessage(), "Failed to update cache file. Please try again later");
    EXPECT_FALSE(cache.IsLockHeld());
    // Ten waits of 500 ms are what the two constants ask for. The replaced sleep takes about 2 ms
    // each time, so the test does not spend the five seconds.
    EXPECT_EQ(waits, std::vector<int>(10, 500));

    // Real sleeps: three tries 60 ms apart take at least 180 ms.
    CLocalCache shortWait("srv", "db", "user", 3, 60);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(shortWait.Open(), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));
    EXPECT_EQ(shortWait.GetMessage(), kTextCacheLockFailed);

    holder.Release();
    // The same object that failed above can be opened again once the lock is free.
    EXPECT_NE(cache.Open(), nullptr) << cache.GetMessage();
}

TEST_F(LocalCacheTest, LockFreedDuringTheRetriesIsTaken) {
    LockHolder holder("srv");
    ASSERT_TRUE(holder.Locked());
    int waits = 0;
    CLocalCache cache("srv", "db", "user", kCacheLockRetryCount, kCacheLockRetryPause);
    cache.SetRetrySleep([&](int) {
        // Lets the child go from inside the third wait. Release() returns when the child has
        // ended, so the next try finds the lock free and no fourth wait follows.
        if (++waits == 3) {
            holder.Release();
        }
    });
    ASSERT_NE(cache.Open(), nullptr) << cache.GetMessage();
    EXPECT_EQ(waits, 3);

    // While we hold it, a second object of this process waits too.
    CLocalCache other("srv", "db", "user", 2, 0);
    EXPECT_EQ(other.Open(), nullptr);
    EXPECT_EQ(other.GetMessage(), kTextCacheLockFailed);
    cache.Close();
    EXPECT_NE(other.Open(), nullptr);
}

}  // namespace
}  // namespace qst
