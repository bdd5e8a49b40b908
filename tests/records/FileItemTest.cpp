/*
 * Checks how a file's status is worked out from three things: what the file system shows, the
 * record kept for the copy at exactly that path, and the remote version. UpdateFileStatus looks
 * the path up in the item's localCopies, stores the status and the local version in the item and
 * returns the status; one form is handed the file's state, another reads it from disk. Further
 * tests cover who holds a check-out, what ending one clears, and how its folder is shown. The last
 * ones make sure that copied records share no entries. Much of this runs as tables of cases.
 */
#include "client/records/FileItem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::COleDateTime;

// COleDateTime counts in days, and a day has 86,400,000 milliseconds. A hundredth of this is used
// as rounding noise that must not count as a change.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

// kGotAt plays the time recorded when the copy was fetched, and kEditedAt the time of a file
// written an hour and a half later.
const COleDateTime kGotAt(2024, 3, 1, 10, 0, 0);
const COleDateTime kEditedAt(2024, 3, 1, 11, 30, 0);
const std::string kPath = "/work/Proj/Main.cpp";

// Serves both as a last-write time that could not be read and as a record without a reference
// time.
COleDateTime NullDate() {
    COleDateTime date;
    date.SetStatus(COleDateTime::null);
    return date;
}

// Fills in existence and time and leaves the size at its default, so the tables judge by time
// alone.
LocalFileState FileAt(const COleDateTime& lastWrite) {
    return {true, lastWrite};
}

// The key is kept apart from the version and time so that a row can file a record under a path
// other than the one being asked about.
struct MapEntry {
    std::string key;
    std::int32_t version;
    COleDateTime time;
};

struct StatusCase {
    const char* what;
    LocalFileState local;
    std::int32_t remoteVersion;
    // The record of a local copy, under its key; none for a file the cache has no record of.
    std::optional<MapEntry> entry;
    // The icon code and the users matter when the versions are equal and the file has changed:
    // they separate Edited from Renegade. With an older local version a change means Needs Merge,
    // and with a newer one Renegade, even if the user holds the file.
    std::int32_t iconCode;
    const char* users;
    std::int32_t expectedStatus;
    std::int32_t expectedLocalVersion;
};

// The record's own version and time belong to whatever copy was recorded last in the
// working folder; every case gives them values that would judge the file differently, so
// only the record of the copy at this path can decide.
constexpr std::int32_t kRecordVersion = 4;
const COleDateTime kRecordTime(2023, 1, 1, 0, 0, 0);

TEST(FileStatus, WorkedOutFromTheRecordOfTheCopyAtThisPath) {
    // Value-initialized, so exists is false.
    const LocalFileState missing{};
    const LocalFileState unreadableTime = FileAt(NullDate());
    const LocalFileState unchanged = FileAt(kGotAt);
    const LocalFileState edited = FileAt(kEditedAt);
    const COleDateTime invalid = NullDate();
    const std::optional<MapEntry> none;
    const auto here = [](std::int32_t version, const COleDateTime& time) {
        return std::optional<MapEntry>(MapEntry{kPath, version, time});
    };
    // The rows spell this name "alice" and "ALICE", so holders must be matched without regard to
    // case.
    const char* me = "Alice";

    // The rows follow the order of the decision: does the file exist, can its time be read, is
    // there a record with a version above 0, how do the versions compare, has the file changed.
    // The local version shows how far it got. A missing file leaves the item's 4 alone, an
    // unreadable time still takes the record's 5, and a file without a usable record gets 0.
    const StatusCase cases[] = {
        // what the file system shows comes first
        {"no local file", missing, 5, here(5, kGotAt), 0, "", kFileStatusMissing, kRecordVersion},
        {"missing without a record", missing, 5, none, 0, "", kFileStatusMissing, kRecordVersion},
        {"time cannot be read", unreadableTime, 5, here(5, kGotAt), 0, "", kFileStatusUnknown, 5},

        // a file without a record of its own has no local version, whatever other copies'
        // records say
        {"no record of any copy", unchanged, 5, none, 0, "", kFileStatusUnknown, 0},
        {"only another folder's copy has one", edited, 5,
         MapEntry{"/elsewhere/Main.cpp", 5, kGotAt}, 0, "", kFileStatusUnknown, 0},
        {"a record under another letter case is another path's", unchanged, 5,
         MapEntry{"/work/proj/main.cpp", 5, kGotAt}, 0, "", kFileStatusUnknown, 0},
        {"a record without a known version", unchanged, 5, here(0, kGotAt), 0, "",
         kFileStatusUnknown, 0},
        {"a record with a negative version", unchanged, 5, here(-1, kGotAt), 0, "",
         kFileStatusUnknown, 0},

        // versions and changes, by the copy's record
        {"equal, unchanged", unchanged, 5, here(5, kGotAt), 0, "", kFileStatusNormal, 5},
        {"equal, changed, held by me", edited, 5, here(5, kGotAt), kIconCheckedOut, "alice",
         kFileStatusEdited, 5},
        {"equal, changed, held by me among others", edited, 5, here(5, kGotAt),
         kIconSharedCheckedOutBySeveral, "bob,ALICE", kFileStatusEdited, 5},
        {"equal, changed, held by someone else", edited, 5, here(5, kGotAt), kIconCheckedOut, "bob",
         kFileStatusRenegade, 5},
        {"equal, changed, not checked out", edited, 5, here(5, kGotAt), kIconNotCheckedOut, "",
         kFileStatusRenegade, 5},
        {"older, unchanged", unchanged, 5, here(3, kGotAt), 0, "", kFileStatusOld, 3},
        {"older, changed", edited, 5, here(3, kGotAt), kIconCheckedOut, "alice",
         kFileStatusNeedsMerge, 3},
        {"newer, unchanged", unchanged, 5, here(6, kGotAt), 0, "", kFileStatusMoreRecent, 6},
        {"newer, changed even when held by me", edited, 5, here(6, kGotAt), kIconCheckedOut,
         "alice", kFileStatusRenegade, 6},

        // the reference time compares to the millisecond
        {"differs by rounding noise only", FileAt(kGotAt + kOneMillisecond / 100), 5,
         here(5, kGotAt), 0, "", kFileStatusNormal, 5},
        {"differs by one millisecond", FileAt(kGotAt + kOneMillisecond), 5, here(5, kGotAt), 0, "",
         kFileStatusRenegade, 5},
        {"no reference time", unchanged, 5, here(5, invalid), 0, "", kFileStatusRenegade, 5},
    };

    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFileItemInfo item;
        item.localVersion = kRecordVersion;
        item.remoteVersion = c.remoteVersion;
        item.localCopyTime = kRecordTime;
        item.iconCode = c.iconCode;
        item.checkedOutUsers = c.users;
        // No row expects -1, so a call that returned a status without storing it would be noticed.
        item.status = -1;
        // A row without an entry leaves the map empty. Indexing with the row's key creates the
        // record, and secondDate is the time that the file's last write is compared with.
        if (c.entry) {
            CLocalCopy& copy = item.localCopies[c.entry->key];
            copy.version = c.entry->version;
            copy.secondDate = c.entry->time;
        }

        EXPECT_EQ(UpdateFileStatus(item, kPath, c.local, me), c.expectedStatus);
        EXPECT_EQ(item.status, c.expectedStatus);
        EXPECT_EQ(item.localVersion, c.expectedLocalVersion);
    }
}

// The same file in two folders, each with its record: each folder's list judges its own copy
// by its own record, and a third folder's copy of the name by none.
TEST(FileStatus, EachFolderHasItsOwnCopy) {
    CFileItemInfo item;
    item.remoteVersion = 3;
    item.localCopies["/b/shared.txt"] = {2, kGotAt};
    item.localCopies["/c/shared.txt"] = {3, kGotAt};
    struct Case {
        const char* path;
        LocalFileState local;
        std::int32_t status;
        std::int32_t localVersion;
    };
    // All rows run on the same item, so the local version goes 2, 0, 3, 2. Each call has to take
    // it from its own path's record, not from what the previous call left in the item. The remote
    // version is 3, which makes the /b copy old and the /c copy current.
    const Case cases[] = {
        {"/b/shared.txt", FileAt(kGotAt), kFileStatusOld, 2},
        {"/a/shared.txt", FileAt(kEditedAt), kFileStatusUnknown, 0},
        {"/c/shared.txt", FileAt(kEditedAt), kFileStatusRenegade, 3},
        {"/b/shared.txt", FileAt(kEditedAt), kFileStatusNeedsMerge, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UpdateFileStatus(item, c.path, c.local, "alice"), c.status);
        EXPECT_EQ(item.localVersion, c.localVersion);
    }
}

TEST(FileStatus, LocalModificationTakesTheTimeOnlyWhenItWasRead) {
    const COleDateTime before(2000, 1, 1, 0, 0, 0);
    CFileItemInfo item;
    item.remoteVersion = 1;
    item.localCopies[kPath] = {1, kGotAt};
    item.localModification = before;

    // The file exists but its time is null, so the earlier modification time must survive; a null
    // date must not replace a good one.
    UpdateFileStatus(item, kPath, FileAt(NullDate()), "alice");
    EXPECT_EQ(item.localModification, before);

    UpdateFileStatus(item, kPath, FileAt(kEditedAt), "alice");
    EXPECT_EQ(item.localModification, kEditedAt);
}

void SetLastWrite(const std::string& path, std::time_t seconds, long nanoseconds) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileStatus, ReadsTheFileSystem) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("Main.cpp", "int main() {}\n");
    std::filesystem::create_directory(dir / "Folder");
    // 2024-03-01 10:00:00.123456789 UTC; the tests run in UTC.
    SetLastWrite(path, 1709287200, 123456789);

    EXPECT_FALSE(ReadLocalFileState(dir / "absent").exists);
    // A folder is reported as not existing, which is why asking for its status further down gives
    // Missing.
    EXPECT_FALSE(ReadLocalFileState(dir / "Folder").exists);
    const LocalFileState state = ReadLocalFileState(path);
    ASSERT_TRUE(state.exists);
    // The nanoseconds are cut to whole milliseconds: 123456789 becomes 123.
    EXPECT_EQ(state.lastWriteTime, COleDateTime(2024, 3, 1, 10, 0, 0, 123));

    // An engine records the copy's time right after a get; the same file then shows
    // Normal until it is written again.
    CFileItemInfo item;
    item.localVersion = 4;
    item.remoteVersion = 4;
    CLocalCopy& copy = item.localCopies[path];
    copy.version = 4;
    // Recorded through the same function that reads the file later, so both times have lost the
    // same digits and compare equal.
    copy.secondDate = ReadLocalFileState(path).lastWriteTime;
    EXPECT_EQ(UpdateFileStatus(item, path, "alice"), kFileStatusNormal);
    EXPECT_EQ(item.localModification, copy.secondDate);

    // One minute later than the recorded time. The versions are both 4 and nobody holds the file,
    // so the change makes it Renegade.
    SetLastWrite(path, 1709287260, 0);
    EXPECT_EQ(UpdateFileStatus(item, path, "alice"), kFileStatusRenegade);
    EXPECT_EQ(UpdateFileStatus(item, dir / "Folder", "alice"), kFileStatusMissing);

    // A change whose time was put back (cp -p, rsync -t, touch -r) still shows by its size.
    SetLastWrite(path, 1709287200, 123456789);
    // copy refers to the entry inside the item, so setting a field here changes what the next
    // UpdateFileStatus call sees.
    copy.size = ReadLocalFileState(path).size;
    EXPECT_EQ(copy.size, 14);
    EXPECT_EQ(UpdateFileStatus(item, path, "alice"), kFileStatusNormal);
    // The text grows from 14 to 25 bytes, and the next line puts the recorded time back, so the
    // size is the one thing left that gives the change away.
    dir.WriteFile("Main.cpp", "int main() { return 1; }\n");
    SetLastWrite(path, 1709287200, 123456789);
    EXPECT_EQ(UpdateFileStatus(item, path, "alice"), kFileStatusRenegade);
    // A record an earlier version wrote holds no size: its time alone judges, as it did then.
    copy.size = -1;
    EXPECT_EQ(UpdateFileStatus(item, path, "alice"), kFileStatusNormal);
}

TEST(FileStatus, NamesOfTheStatuses) {
    // The named statuses run from 0 to 7. The values on either side, 8 and -1, and the smallest
    // integer must give "Unknown" too, so a status outside the range is still safe to show.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "Unknown"},     {1, "Missing"},  {2, "Normal"},          {3, "Old"},
        {4, "More Recent"}, {5, "Edited"},   {6, "Renegade"},        {7, "Needs Merge"},
        {8, "Unknown"},     {-1, "Unknown"}, {INT32_MIN, "Unknown"},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_STREQ(GetFileStatusName(status), name) << status;
    }
}

TEST(CheckOut, WhoHoldsIt) {
    struct Case {
        std::int32_t iconCode;
        const char* users;
        const char* loggedIn;
        bool holds;
    };
    // The icon code decides how the users are read. With a single holder the whole text is
    // compared; with several it is a list split at commas, where blanks around a name are dropped
    // and a name must match in full, so "bob" is not found in "bobby". An empty login holds
    // nothing, even where the list has an empty entry. Under codes that mean no check-out, a
    // matching name does not count.
    const Case cases[] = {
        {kIconCheckedOut, "Bob", "bob", true},
        {kIconSharedCheckedOut, "bob", "bob", true},
        {kIconCheckedOut, "ann,bob", "BOB", false},  // one holder: the whole text must match
        {kIconCheckedOutBySeveral, "ann,bob", "BOB", true},
        {kIconSharedCheckedOutBySeveral, "ann, bob", "bob", true},
        {kIconCheckedOutBySeveral, "ann,bob", "ann", true},
        {kIconCheckedOutBySeveral, "ann,bobby", "bob", false},
        {kIconCheckedOutBySeveral, "ann,,bob", "", false},
        {kIconCheckedOut, "", "", false},
        {kIconNotCheckedOut, "bob", "bob", false},
        {kIconShared, "bob", "bob", false},
        {kIconPinned, "bob", "bob", false},
        {kIconSharedPinned, "bob", "bob", false},
    };
    for (const Case& c : cases) {
        CFileItemInfo item;
        item.iconCode = c.iconCode;
        item.checkedOutUsers = c.users;
        EXPECT_EQ(HoldsCheckOut(item, c.loggedIn), c.holds)
            << "code " << c.iconCode << ", users '" << c.users << "', user '" << c.loggedIn << "'";
    }
}

TEST(CheckOut, EndingItKeepsTheShareState) {
    // The shared forms fall back to plain shared and the others to not checked out. Codes that
    // were no check-out, the pinned ones among them, stay as they are.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {kIconCheckedOut, kIconNotCheckedOut},    {kIconCheckedOutBySeveral, kIconNotCheckedOut},
        {kIconSharedCheckedOut, kIconShared},     {kIconSharedCheckedOutBySeveral, kIconShared},
        {kIconNotCheckedOut, kIconNotCheckedOut}, {kIconPinned, kIconPinned},
        {kIconSharedPinned, kIconSharedPinned},
    };
    for (const auto& [before, after] : cases) {
        CFileItemInfo item;
        item.iconCode = before;
        item.checkedOutUsers = "ann,bob";
        item.checkOutFolder = "/home/ann/work";
        EndCheckOut(item);
        EXPECT_EQ(item.iconCode, after) << before;
        // The holder and the folder are cleared in the rows where the icon code does not change as
        // well.
        EXPECT_EQ(item.checkedOutUsers, "");
        EXPECT_EQ(item.checkOutFolder, "");
    }
}

TEST(CheckOut, FolderTextNamesAnotherComputer) {
    struct Case {
        const char* folder;
        const char* computer;
        const char* text;
    };
    // The computer goes in brackets in front of the folder when it is known and is not this one.
    // Without a folder the text is empty, with no lone "[other]" left over.
    const Case cases[] = {
        {"/home/ann/work", "", "/home/ann/work"},
        {"/home/ann/work", "HOST", "/home/ann/work"},  // this computer, in another case
        {"/home/ann/work", "other", "[other]/home/ann/work"},
        {"", "other", ""},
    };
    for (const Case& c : cases) {
        CFileItemInfo item;
        item.checkOutFolder = c.folder;
        item.checkOutComputer = c.computer;
        // "host" plays this computer, so the "HOST" row shows that case is ignored when the names
        // are compared.
        EXPECT_EQ(CheckOutFolderText(item, "host"), c.text) << c.computer;
    }
}

CFileItemInfo RecordWithCopies(std::initializer_list<std::pair<const char*, std::int32_t>> copies) {
    CFileItemInfo item;
    item.name = "Main.cpp";
    for (const auto& [path, version] : copies) {
        CLocalCopy& copy = item.localCopies[path];
        copy.version = version;
        // Adding a number moves the date by that many days, so copies with different versions also
        // have different times: version 1 is dated one day after kGotAt.
        copy.secondDate = kGotAt + version;
    }
    return item;
}

TEST(FileItemInfo, CopiesOwnTheirLocalCopies) {
    const CFileItemInfo original =
        RecordWithCopies({{"/a/Main.cpp", 1}, {"/b/Main.cpp", 2}, {"/c/Main.cpp", 3}});

    CFileItemInfo copy = original;
    ASSERT_EQ(copy, original);
    // The copy has one entry changed, one removed and one added. The original must still have its
    // three entries with their old versions, which would fail if the two shared a map.
    copy.localCopies["/a/Main.cpp"].version = 9;
    copy.localCopies.erase("/b/Main.cpp");
    copy.localCopies["/d/Main.cpp"].version = 4;
    EXPECT_EQ(original.localCopies.size(), 3u);
    EXPECT_EQ(original.localCopies.at("/a/Main.cpp").version, 1);
    EXPECT_EQ(original.localCopies.at("/b/Main.cpp").version, 2);

    // Assignment replaces the target's entries instead of merging them.
    CFileItemInfo target = RecordWithCopies({{"/x/Main.cpp", 7}, {"/a/Main.cpp", 8}});
    // The target has one path in common with the original, /a, and one of its own, /x. Equality
    // afterwards requires that /x is gone and that /a has version 1 again instead of 8.
    target = original;
    EXPECT_EQ(target, original);

    CFileItemInfo& self = target;
    // Assigning an item to itself must keep its entries; an assignment that emptied the target
    // before copying would lose all three.
    target = self;
    EXPECT_EQ(target, original);

    // Arrays of records copy by value through the cache.
    CFileItemInfoArray items{original, original};
    CFileItemInfoArray handedOut = items;
    // Clearing the entries in the second array must not reach the first, so a caller can change
    // the records it was given without touching the source.
    handedOut[1].localCopies.clear();
    EXPECT_EQ(items[1].localCopies.size(), 3u);
}

TEST(FileItemInfo, LocalCopiesAreKeyedByTheExactPath) {
    CFileItemInfo item = RecordWithCopies({{"/w/Main.cpp", 1}});
    item.localCopies["/w/main.cpp"].version = 2;
    item.localCopies["/w/Main.cpp"].version = 3;  // an existing key: its entry is rewritten

    ASSERT_EQ(item.localCopies.size(), 2u);
    EXPECT_EQ(item.localCopies.at("/w/Main.cpp").version, 3);
    // Only the version was assigned through the existing key, so the entry keeps the time
    // RecordWithCopies gave it, one day after kGotAt. The path that differs in one letter's case
    // has an entry of its own.
    EXPECT_EQ(item.localCopies.at("/w/Main.cpp").secondDate, kGotAt + 1);
    EXPECT_EQ(item.localCopies.at("/w/main.cpp").version, 2);
}

}  // namespace
}  // namespace qst
