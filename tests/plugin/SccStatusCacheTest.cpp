// The file-status cache of an IDE context with a clock the test sets: freshness at the
// time-out's edge, time-out 0, entries from the future, the never-expire mode, renames and
// the projects known to exist.

#include <gtest/gtest.h>

#include <string>

#include "plugin/common/SccStatusCache.h"

namespace qst {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

class CSetClock : public ILocalClock {
public:
    platform::COleDateTime Now() const override { return platform::COleDateTime(now); }
    double now = 45000.5;  // 2023-03-15 12:00:00
};

class SccStatusCacheTest : public ::testing::Test {
protected:
    void SetUp() override { SetStatusCacheTimeout(2); }
    void TearDown() override { SetStatusCacheTimeout(60); }

    // Stores the file's entry, then moves the clock by the age.
    void StoreAged(const std::string& path, double ageSeconds) {
        cache.SetEntry(cache.MakeEntry(path, 17));
        clock.now += ageSeconds * kSecond;
    }
    bool Fresh(const std::string& path) {
        CSccStatusEntry entry;
        return cache.IsFresh(path, entry);
    }

    CSetClock clock;
    CSccStatusCache cache{&clock};
};

TEST_F(SccStatusCacheTest, AnEntryIsFreshUntilTheTimeOutAndThenGone) {
    struct Case {
        double ageSeconds;
        bool fresh;
    };
    // Two minutes: the age is counted in whole minutes after rounding to the second.
    for (const Case c : {Case{0, true}, Case{60, true}, Case{119, true}, Case{119.4, true},
                         Case{120, false}, Case{3600, false}}) {
        SCOPED_TRACE(c.ageSeconds);
        cache.Clear();
        StoreAged("/work/a.c", c.ageSeconds);
        CSccStatusEntry entry;
        EXPECT_EQ(cache.IsFresh("/work/a.c", entry), c.fresh);
        // The entry is handed out even when it proves stale.
        EXPECT_EQ(entry.status, 17);
        // A stale entry is removed by the lookup; a fresh one stays.
        EXPECT_EQ(Fresh("/work/a.c"), c.fresh);
        EXPECT_EQ(cache.EntryCount(), c.fresh ? 1U : 0U);
    }
}

TEST_F(SccStatusCacheTest, TimeOutZeroExpiresEveryPastEntryButNotOnesFromTheFuture) {
    SetStatusCacheTimeout(0);
    StoreAged("/work/now.c", 0);
    EXPECT_FALSE(Fresh("/work/now.c"));
    StoreAged("/work/old.c", 30);
    EXPECT_FALSE(Fresh("/work/old.c"));
    // Stored an hour from now (the clock was set back): fresh, with any time-out.
    StoreAged("/work/future.c", -3600);
    EXPECT_TRUE(Fresh("/work/future.c"));
    SetStatusCacheTimeout(2);
    EXPECT_TRUE(Fresh("/work/future.c"));
}

TEST_F(SccStatusCacheTest, NeverExpireModeKeepsOldEntriesUntilTheModeChanges) {
    StoreAged("/work/a.c", 3600);
    cache.SetMode(CSccStatusCache::kModeNeverExpire);
    EXPECT_TRUE(Fresh("/work/a.c"));
    EXPECT_EQ(cache.EntryCount(), 1U);
    cache.SetMode(5);
    EXPECT_FALSE(Fresh("/work/a.c"));
    EXPECT_EQ(cache.EntryCount(), 1U);
    cache.SetMode(CSccStatusCache::kModeExpireByAge);
    EXPECT_FALSE(Fresh("/work/a.c"));
    EXPECT_EQ(cache.EntryCount(), 0U);
    // Clearing keeps the mode.
    cache.SetMode(CSccStatusCache::kModeNeverExpire);
    cache.Clear();
    EXPECT_EQ(cache.GetMode(), CSccStatusCache::kModeNeverExpire);
}

TEST_F(SccStatusCacheTest, LocalPathsAreKeyedExactly) {
    StoreAged("/work/Main.c", 0);
    EXPECT_TRUE(Fresh("/work/Main.c"));
    EXPECT_FALSE(Fresh("/work/main.c"));
}

TEST_F(SccStatusCacheTest, RenameMovesTheEntryAndRestampsIt) {
    StoreAged("/work/old.c", 100);
    cache.RenameEntry("/work/none.c", "/work/other.c");
    EXPECT_EQ(cache.EntryCount(), 1U);
    cache.SetEntry(cache.MakeEntry("/work/new.c", 3));
    cache.RenameEntry("/work/old.c", "/work/new.c");
    EXPECT_EQ(cache.EntryCount(), 1U);
    clock.now += 100 * kSecond;
    CSccStatusEntry entry;
    // Restamped at the rename: 100 s old now, not 200 s.
    EXPECT_TRUE(cache.IsFresh("/work/new.c", entry));
    EXPECT_EQ(entry.path, "/work/new.c");
    EXPECT_EQ(entry.status, 17);
}

TEST_F(SccStatusCacheTest, KnownProjectsAreTheListedOnesAndTheirAncestors) {
    EXPECT_FALSE(cache.IsProjectKnownToExist("$/"));
    cache.AddProject("$/Web/Site");
    cache.AddProject("$/Web/Site");
    EXPECT_EQ(cache.GetProjects().size(), 2U);
    struct Case {
        const char* path;
        bool known;
    };
    for (const Case c : {Case{"$/", true}, Case{"$", true}, Case{"$/Web", true},
                         Case{"$/web/site", true}, Case{"$/Web/Site/", true}, Case{"$/We", false},
                         Case{"$/Web/Site/Images", false}, Case{"$/Web/Sites", false}}) {
        EXPECT_EQ(cache.IsProjectKnownToExist(c.path), c.known) << c.path;
    }
    cache.Clear();
    EXPECT_FALSE(cache.IsProjectKnownToExist("$/Web"));
}

}  // namespace
}  // namespace qst
