// The engines' path, file and cache helpers: adding projects with their parents, marking
// fetched subtrees, mapping server items to local paths (never out of their folder), the
// digest of a local file, scanning a folder for an add, and what a file operation records
// in the cache.

#include "client/engine/EngineHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

// Codes 0 to 3 have a word; the neighbours on both sides, -1 and 4, must give an empty string.
TEST(EngineHelpers, OperationWords) {
    EXPECT_EQ(GetOperationName(0), "Getting");
    EXPECT_EQ(GetOperationName(1), "Checking out");
    EXPECT_EQ(GetOperationName(2), "Checking in");
    EXPECT_EQ(GetOperationName(3), "Undoing Check out");
    EXPECT_EQ(GetOperationName(4), "");
    EXPECT_EQ(GetOperationName(-1), "");
}

TEST(EngineHelpers, EnsureProjectAddsTheMissingParentsOrRefusesAPathThatIsNoProject) {
    struct Case {
        std::string path;
        int result;
    };
    // The rows share one cache, so their order matters: "$/A/B" finds the projects that "$/a/b/c"
    // added just before. The refused paths lack the "$/" start, are empty, or hold an empty step,
    // a ".." step or a control character.
    const Case cases[] = {
        {"$/", 1},  {"$/a/b/c", 1}, {"$/A/B", 1},  // case-blind: already there
        {"foo", 0}, {"", 0},        {"$/a//b", 0}, {"$/x/../y", 0}, {"$/x/\x01y", 0},
    };
    CProjectTreeCache cache;
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureProjectInCache(c.path, cache), c.result) << c.path;
    }
    // The parent was never asked for in this spelling; it came into the cache on the way to
    // "$/a/b/c".
    EXPECT_EQ(cache.HasProject("$/a/b"), 1);
    EXPECT_EQ(cache.HasProject("$/x/.."), 0);
    // A refused step added nothing below its parent.
    CProjectInfoArray underX;
    // Steps are added from the root down until one is refused, so "$/x" itself exists after
    // "$/x/../y" fails. ASSERT is used because an empty list proves nothing unless the project was
    // found.
    ASSERT_EQ(cache.GetSubProjects("$/x", underX), 1);
    EXPECT_TRUE(underX.empty());
}

// The mark goes down to every project below "$/a" but not sideways or up: "$/e" was not fetched,
// so the root above both must not count as loaded either.
TEST(EngineHelpers, MarkingASubtreeFetchedLeavesItsSiblingsAlone) {
    CProjectTreeCache cache;
    ASSERT_EQ(EnsureProjectInCache("$/a/b/c", cache), 1);
    ASSERT_EQ(EnsureProjectInCache("$/a/d", cache), 1);
    ASSERT_EQ(EnsureProjectInCache("$/e", cache), 1);
    MarkProjectTreeLoaded("$/a", cache);
    for (const char* path : {"$/a", "$/a/b", "$/a/b/c", "$/a/d"}) {
        EXPECT_EQ(cache.IsProjectTreeLoaded(path), 1) << path;
    }
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/e"), 0);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/"), 0);
}

TEST(EngineHelpers, RemovingAndFoldingCachedItems) {
    CProjectTreeCache cache;
    ASSERT_EQ(EnsureProjectInCache("$/a", cache), 1);
    ASSERT_EQ(cache.AddItem("$/a", "f.txt"), 1);
    // The item was added as "$/a/f.txt" and is addressed here in capitals, so the update has to
    // find it without regard to case.
    SetCachedCheckOutFolder("$/A/F.TXT", "/w", "desk-7", cache);
    EXPECT_EQ(cache.GetItemByPath("$/a/f.txt").checkOutFolder, "/w");
    EXPECT_EQ(cache.GetItemByPath("$/a/f.txt").checkOutComputer, "desk-7");
    // Setting a folder for an item that is not cached must not create the item.
    SetCachedCheckOutFolder("$/a/none.txt", "/w", "desk-7", cache);
    EXPECT_EQ(cache.HasItemByPath("$/a/none.txt"), 0);
    // Removing an unknown item does nothing; the next call removes the real one, again under
    // another spelling.
    RemoveCachedItem("$/a/none.txt", cache);
    RemoveCachedItem("$/a/F.txt", cache);
    EXPECT_EQ(cache.HasItemByPath("$/a/f.txt"), 0);
}

// A check-out folder counts here only when no other computer is named with it.
TEST(EngineHelpers, TheCheckOutFolderOfAnotherComputerIsNotUsedHere) {
    struct Case {
        const char* computer;
        const char* folder;
    };
    // The asking computer is "desk-7" in each row and the item's folder is "/w"; only the computer
    // recorded with the item changes. An empty result means that there is no folder to use on this
    // computer.
    const Case cases[] = {
        {"", "/w"},        // recorded without a computer: this one's
        {"DESK-7", "/w"},  // names compare without regard to case
        {"other-pc", ""},  // another computer's folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        CFileItemInfo item;
        item.checkOutFolder = "/w";
        item.checkOutComputer = c.computer;
        EXPECT_EQ(LocalCheckOutFolder(item, "desk-7"), c.folder);
    }
}

TEST(EngineHelpers, ProjectInPathList) {
    struct Case {
        std::string item;
        std::string list;
        bool expected;
    };
    // An empty list takes in every item. Otherwise the item's own project has to be named between
    // semicolons, with or without a closing slash and in any case. Projects above it do not count:
    // "$/A/B/x.txt" lies in "$/A/B", so "$/A" does not cover it. The empty piece after the
    // semicolon in "$/A;" matches nothing.
    const Case cases[] = {
        {"$/A/x.txt", "", true},
        {"$/b/x.txt", "$/A;$/B/", true},
        {"$/A/B/x.txt", "$/A;$/B/", false},
        {"$/a/x.txt", "$/A;$/B/", true},
        {"$/C/x.txt", "$/A;$/B/", false},
        {"$/x.txt", "$/", true},
        {"$/x.txt", "$/A;", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsProjectInPathList(c.item, c.list), c.expected) << c.item << " in " << c.list;
    }
}

TEST(EngineHelpers, MappingAServerItemNeverLeavesTheLocalFolder) {
    struct Case {
        std::string project;
        std::string folder;
        std::string item;
        std::string expected;
    };
    // The part of the item below the project is appended to the folder with exactly one slash:
    // "$/A/b/c.txt" below "$/A" leaves "b/c.txt", which gives "/w/b/c.txt". The project has to end
    // at a step boundary, or "$/AB/x.txt" would pass as lying below "$/A". An empty string is the
    // refusal, so a caller has to test for it before using the path.
    const Case cases[] = {
        {"$/A", "/w", "$/A/b/c.txt", "/w/b/c.txt"},
        {"$/A", "/w/", "$/a/x.txt", "/w/x.txt"},
        {"$/", "/w", "$/x.txt", "/w/x.txt"},
        {"$/A/", "/w", "$/A/x.txt", "/w/x.txt"},
        {"$/A", "/w", "$/A", ""},           // the project itself
        {"$/A", "/w", "$/AB/x.txt", ""},    // not below it
        {"$/A", "/w", "$/A/../x.txt", ""},  // would climb out
        {"$/A", "/w", "$/A/b//c.txt", ""},  // an empty step
        {"$/A", "/w", "$/A/x.txt/", ""},    // no name at the end
        {"A", "/w", "A/x.txt", ""},         // not server paths
        {"$/A", "", "$/A/x.txt", ""},       // no folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapProjectPathToLocal(c.project, c.folder, c.item), c.expected)
            << c.item << " below " << c.project << " in " << c.folder;
    }
}

TEST(EngineHelpers, TheDigestOfALocalFile) {
    test::TempDir folder;
    const std::string path = folder.WriteFile("abc.txt", "abc");
    Digest digest{};
    std::string message;
    ASSERT_EQ(GetLocalChecksum(path, digest, message), 0) << message;
    EXPECT_EQ(message, "Completed");
    // Written out as fixed bytes and not computed by the helper, so a change to how the digest is
    // made fails here.
    const Digest expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                             0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(digest, expected);
    EXPECT_EQ(LocalFileDiffersFromDigest(path, expected), 0);
    Digest other = expected;
    // Turns the last byte from 0x72 into 0x73, so a comparison that stopped short of the sixteenth
    // byte would miss the difference.
    other[15] ^= 1;
    EXPECT_NE(LocalFileDiffersFromDigest(path, other), 0);

    // On failure the message has to name the file, since the status alone does not say which one
    // could not be read.
    EXPECT_NE(GetLocalChecksum(folder / "missing.txt", digest, message), 0);
    EXPECT_NE(message.find("missing.txt"), std::string::npos) << message;
    // The same missing file differs from a real digest but equals the zero digest, so a result of
    // 0 does not by itself prove that the file exists.
    EXPECT_NE(LocalFileDiffersFromDigest(folder / "missing.txt", expected), 0);
    EXPECT_EQ(LocalFileDiffersFromDigest(folder / "missing.txt", Digest{}), 0)
        << "a file that cannot be read counts as the zero digest";
}

TEST(EngineHelpers, ScanningAFolderListsByNameAndNeverFollowsAFolderLink) {
    test::TempDir root;
    const std::string top = root / "src";
    // Creates "src" as well, so it has to come before the files are written. Each stream below is
    // a temporary that closes at the end of its statement, so the contents are on disk before the
    // scan.
    fs::create_directories(top + "/sub/deeper");
    fs::create_directories(root / "outside");
    std::ofstream(top + "/b.txt") << "b";
    std::ofstream(top + "/.hidden") << "h";
    std::ofstream(top + "/sub/s.txt") << "s";
    std::ofstream(top + "/sub/deeper/d.txt") << "d";
    std::ofstream(root / "outside/o.txt") << "o";
    // Two kinds of link: this one leads to a folder and must appear in none of the lists, nor may
    // "o.txt" behind it; the next leads to a file and is listed under its own name.
    fs::create_directory_symlink(root / "outside", top + "/link");
    fs::create_symlink(top + "/b.txt", top + "/a-link.txt");

    std::vector<std::string> files;
    std::vector<std::string> serverFiles;
    std::vector<std::string> folders;
    std::vector<std::string> projects;
    // The lists pair up by index: files[i] goes to serverFiles[i] and folders[i] to projects[i].
    // With the root as the project the names must come out as "$/b.txt", without a doubled slash.
    ScanLocalFolder(top, "$/", true, files, serverFiles, folders, projects);
    // A sub-folder is scanned where its name falls, before the entries after it.
    EXPECT_EQ(files,
              (std::vector<std::string>{top + "/.hidden", top + "/a-link.txt", top + "/b.txt",
                                        top + "/sub/deeper/d.txt", top + "/sub/s.txt"}));
    EXPECT_EQ(serverFiles, (std::vector<std::string>{"$/.hidden", "$/a-link.txt", "$/b.txt",
                                                     "$/sub/deeper/d.txt", "$/sub/s.txt"}));
    EXPECT_EQ(folders, (std::vector<std::string>{top + "/sub", top + "/sub/deeper"}));
    EXPECT_EQ(projects, (std::vector<std::string>{"$/sub", "$/sub/deeper"}));

    // Emptied so that the second scan is judged alone, whether or not the helper clears its
    // outputs.
    files.clear();
    serverFiles.clear();
    folders.clear();
    projects.clear();
    // Without recursion only the entries directly in the folder are listed, and "sub" is not
    // reported as a folder either. The closing slash on the local folder must not change the
    // server names.
    ScanLocalFolder(top + "/", "$/P", false, files, serverFiles, folders, projects);
    EXPECT_EQ(serverFiles,
              (std::vector<std::string>{"$/P/.hidden", "$/P/a-link.txt", "$/P/b.txt"}));
    EXPECT_TRUE(folders.empty());
}

// What a file operation records, by where the copy lies and what the record says: every
// copy its own record under its path; the item's own version and time only for the working
// folder's copy. The cached item starts with a record of its working-folder copy at version 2.
TEST(EngineHelpers, AFileResultRecordsTheCopyWhereItLies) {
    // Two distinct times, so that a check can tell a kept value from one that the operation wrote.
    const platform::COleDateTime before(2024, 1, 1, 0, 0, 0);
    const platform::COleDateTime after(2024, 6, 1, 12, 0, 0);
    // Has to agree with the working folder "/w/p" set for each row, since that decides which copy
    // counts as the item's own.
    const std::string workingCopy = "/w/p/f.txt";
    struct Case {
        const char* what;
        std::string localPath;
        // Versions passed to the operation. A remote of 0 keeps the cached 3; a local of 0 drops
        // the copy's record, and -1 leaves the local state alone.
        int remote;
        int local;
        bool add;
        // Governs only the item's own localCopyTime: in the row where it is false, the record of
        // the copy still gets the new time and size.
        bool remember;
        bool cached;  // the item was cached before
        // Expected afterwards; -1 for "not cached".
        int remoteAfter;
        int localAfter;
        // True when the item's localCopyTime ends up as the operation's time. It is also true when
        // local version 0 forgets the working copy.
        bool timeRemembered;
        // The version of the record of the copy at localPath; 0 for none. A record that was
        // there before keeps its time, a new one has the operation's.
        int copyVersion;
    };
    const Case cases[] = {
        {"in the working folder", workingCopy, 5, 5, true, true, true, 5, 5, true, 5},
        {"elsewhere: its own record, not the item's version", "/x/f.txt", 5, 5, true, true, true, 5,
         2, false, 5},
        {"server version 0 keeps the cached one", workingCopy, 0, 4, true, false, true, 3, 4, false,
         4},
        {"local version -1 keeps the local state", workingCopy, 6, -1, true, true, true, 6, 2,
         false, 2},
        {"local version 0 forgets the copy", workingCopy, 6, 0, true, true, true, 6, 0, true, 0},
        {"local version 0 elsewhere forgets that copy alone", "/x/f.txt", 6, 0, true, true, true, 6,
         2, false, 0},
        {"missing and not to be added", workingCopy, 5, 5, false, true, false, -1, -1, false, 0},
        {"missing and added", workingCopy, 5, 5, true, true, false, 5, 5, true, 5},
        {"the folder compares exactly", "/W/P/f.txt", 5, 5, true, true, true, 5, 2, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new cache for each row, so that no row sees the records of an earlier one.
        CProjectTreeCache cache;
        ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
        ASSERT_EQ(cache.SetWorkingFolder("$/p", "/w/p"), 1);
        if (c.cached) {
            ASSERT_EQ(cache.AddItem("$/p", "f.txt"), 1);
            // This is a copy, so the changes reach the cache only through UpdateItemByPath below.
            CFileItemInfo item = cache.GetItemByPath("$/p/f.txt");
            item.remoteVersion = 3;
            item.localVersion = 2;
            item.localCopyTime = before;
            item.localCopies[workingCopy] = {2, before};
            ASSERT_EQ(cache.UpdateItemByPath("$/p/f.txt", item), 1);
        }
        CFileResultRecordArray records;
        // Only adds to records; the cache is not passed here and changes in the next call. The
        // stamp holds the time and the size 42 that the checks below look for.
        AppendFileResult("$/p/f.txt", c.localPath, c.remote, c.local, c.add, c.remember,
                         CLocalStamp{after, 42}, false, after, records);
        UpdateCachedFileItems(records, cache);
        // The row that must not add the item ends here, as there is no item left to check.
        if (c.remoteAfter < 0) {
            EXPECT_EQ(cache.HasItemByPath("$/p/f.txt"), 0);
            continue;
        }
        const CFileItemInfo item = cache.GetItemByPath("$/p/f.txt");
        EXPECT_EQ(item.remoteVersion, c.remoteAfter);
        EXPECT_EQ(item.localVersion, c.localAfter);
        EXPECT_EQ(item.localCopyTime == after, c.timeRemembered);
        const auto copy = item.localCopies.find(c.localPath);
        // Must stop the row on a mismatch, because the checks below read through the iterator.
        ASSERT_EQ(copy != item.localCopies.end(), c.copyVersion != 0);
        if (c.copyVersion != 0) {
            EXPECT_EQ(copy->second.version, c.copyVersion);
            EXPECT_EQ(copy->second.secondDate, c.local == -1 ? before : after);
            // The starting record was made without a size and so reads -1. With local version -1
            // it is left whole, so neither its time nor its size may change.
            EXPECT_EQ(copy->second.size, c.local == -1 ? -1 : 42) << "the size with the time";
        }
        // Rows whose item was not cached start without a working-folder record, so there is none
        // to compare.
        if (c.cached && c.localPath != workingCopy) {
            ASSERT_EQ(item.localCopies.count(workingCopy), 1U)
                << "a copy elsewhere leaves the working folder's record";
            EXPECT_EQ(item.localCopies.at(workingCopy), (CLocalCopy{2, before}));
        }
    }
}

}  // namespace
}  // namespace qst
