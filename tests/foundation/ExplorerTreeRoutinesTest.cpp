/*
 * Checks the routines that keep the project tree, its cache in memory and the cache file in step,
 * along with local file status, diff temp names and check-outs. Most cases fill a
 * CProjectTreeCache by path, call a routine and compare what the cache or an in-memory tree then
 * holds. Work on the cache file runs in a set order: OpenLocalCache, LockCacheFile, Reload where
 * the stored projects are wanted, SaveCacheFile, CloseCacheFile. The cycle routines return 1 on
 * success, or 0 with a line sent to the failure sink.
 */
#include "client/foundation/ExplorerTreeRoutines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "tests/support/MemoryProjectTree.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using platform::COleDateTime;

// GoogleTest builds a new fixture for each TEST_F, so the failure list starts empty every time.
// m_dir must stay declared before m_profile, which is constructed from it and is destroyed before
// it.
class ExplorerTreeRoutinesTest : public testing::Test {
protected:
    // A cache bound to its file, holding the projects given.
    static void Fill(CProjectTreeCache& cache, const std::vector<std::string>& projects) {
        // Projects are added in the order given; the callers list a parent before its children,
        // such as "$/a" before "$/a/y".
        for (const std::string& path : projects) {
            std::string parent;
            std::string name;
            SplitItemPath(path, parent, name);
            cache.AddProject(parent, name);
        }
    }

    std::vector<std::string> failures;
    // The sink holds a pointer to this fixture, so it must not outlive the test. Lines from
    // several calls collect in one vector, in call order.
    FailureLineSink Failures() {
        return [this](const std::string& line) { failures.push_back(line); };
    }

    test::TempDir m_dir;
    test::ScopedProfileFolders m_profile{m_dir};
};

TEST_F(ExplorerTreeRoutinesTest, ProjectImagesFollowTheCloakedAndMarkedFlags) {
    CProjectTreeCache cache;
    Fill(cache, {"$/plain", "$/cloaked", "$/web", "$/both"});
    cache.CloakProject("$/cloaked");
    cache.CloakProject("$/both");
    cache.MarkProjects({"$/web", "$/both"});
    // The image is a sum: cloaked adds 2 and marked adds 4, so "$/both" gets 2 + 4 = 6. A path the
    // cache does not hold gets 0, like a plain project.
    const std::pair<const char*, int> cases[] = {
        {"$/plain", 0}, {"$/cloaked", 2}, {"$/web", 4}, {"$/both", 6}, {"$/missing", 0}};
    for (const auto& [path, image] : cases) {
        EXPECT_EQ(GetProjectImageIndex(path, cache), image) << path;
    }
}

TEST_F(ExplorerTreeRoutinesTest, RefreshingAnItemRebuildsItsWholeCachedSubtreeSortedByName) {
    CProjectTreeCache cache;
    // "z" is added before "y", so the sorted order expected below cannot come from the order of
    // adding.
    Fill(cache, {"$/b", "$/a", "$/a/z", "$/a/y", "$/a/y/deep", "$/c"});
    cache.CloakProject("$/a/z");
    cache.MarkProjects({"$/a"});
    test::MemoryProjectTree tree;
    // A stale child that the cache no longer holds.
    const TreeItemId a = tree.InsertItem(tree.GetRootItem(), "a", 0, 1);
    tree.InsertItem(a, "gone", 0, 1);

    RefreshProjectTreeItem(tree, cache, "$/a");
    // The node "a" went in with images 0/1 and must now show 4/5, because the cache has it marked.
    // The second number of each pair is one above the first.
    EXPECT_EQ(tree.Dump(),
              (std::vector<std::string>{"$/a 4/5", "$/a/y 0/1", "$/a/y/deep 0/1", "$/a/z 2/3"}));
    // Extra removals would show in this count even if the final dump looked right.
    EXPECT_EQ(tree.deleted, 1);

    // The root: its sub-projects join it directly, every level below them too.
    RefreshProjectTreeItem(tree, cache, "$/");
    // "$/a" is already in the tree from the first refresh and must appear once, so refreshing the
    // root may not add a second copy.
    EXPECT_EQ(tree.Dump(), (std::vector<std::string>{"$/a 4/5", "$/a/y 0/1", "$/a/y/deep 0/1",
                                                     "$/a/z 2/3", "$/b 0/1", "$/c 0/1"}));
}

TEST_F(ExplorerTreeRoutinesTest, CacheCyclesKeepWhatAnotherProcessSaved) {
    CProjectTreeCache mine;
    // Every cache in this test opens with the same server, database and user, and so works on the
    // same file.
    mine.OpenLocalCache("srv", "db", "user");
    std::string message;
    ASSERT_TRUE(mine.LockCacheFile(message)) << message;
    Fill(mine, {"$/P", "$/P/Sub"});
    ASSERT_TRUE(mine.SaveCacheFile(message)) << message;
    // Closed before the other cache takes its lock, so the two cycles follow each other and do not
    // overlap.
    mine.CloseCacheFile();

    // Another process adds a project meanwhile.
    {
        CProjectTreeCache other;
        other.OpenLocalCache("srv", "db", "user");
        ASSERT_TRUE(other.LockCacheFile(message));
        // The other cache reads the saved projects before it adds its own, so what it saves covers
        // both sides.
        ASSERT_TRUE(other.Reload(0, message));
        Fill(other, {"$/Theirs"});
        ASSERT_TRUE(other.SaveCacheFile(message));
        other.CloseCacheFile();
    }

    // The working folder goes into the file without losing their project or re-reading
    // the tree here.
    ASSERT_EQ(SetWorkingFolderInCache(mine, "$/P", "/work/p", Failures()), 1);
    // The child takes the folder set on its parent with its own name appended: "/work/p" becomes
    // "/work/p/Sub".
    EXPECT_EQ(mine.GetWorkingFolder("$/P/Sub"), "/work/p/Sub");
    EXPECT_FALSE(mine.HasProject("$/Theirs"));

    // Unlike the working folder change, cloaking also takes in what the file holds, which is why
    // "$/Theirs" turns up in this cache only now.
    ASSERT_EQ(CloakProjectInCache(mine, "$/P/Sub", Failures()), 1);
    EXPECT_TRUE(mine.HasProject("$/Theirs"));
    EXPECT_TRUE(mine.GetProjectInfo("$/P/Sub").cloaked);
    ASSERT_EQ(UncloakProjectInCache(mine, "$/P/Sub", Failures()), 1);
    EXPECT_EQ(SyncProjectTreeCacheFile(mine, message), 1) << message;
    EXPECT_TRUE(failures.empty());

    // A new cache knows only what it reads from the file, so the checks on it prove that the
    // changes were saved and not just made in memory.
    CProjectTreeCache reader;
    reader.OpenLocalCache("srv", "db", "user");
    ASSERT_TRUE(reader.LockCacheFile(message));
    ASSERT_TRUE(reader.Reload(0, message));
    reader.CloseCacheFile();
    EXPECT_TRUE(reader.HasProject("$/Theirs"));
    EXPECT_FALSE(reader.GetProjectInfo("$/P/Sub").cloaked);
    EXPECT_EQ(reader.GetWorkingFolder("$/P"), "/work/p");
}

TEST_F(ExplorerTreeRoutinesTest, CyclesWithoutACacheFileReportTheLockFailure) {
    // OpenLocalCache is not called here, so there is no file to lock. Each cycle must then return
    // 0, report one line and leave the project uncloaked in memory.
    CProjectTreeCache cache;
    Fill(cache, {"$/P"});
    EXPECT_EQ(CloakProjectInCache(cache, "$/P", Failures()), 0);
    EXPECT_EQ(SetWorkingFolderInCache(cache, "$/P", "/w", Failures()), 0);
    EXPECT_EQ(failures, (std::vector<std::string>{kTextCacheNoLocalCache, kTextCacheNoLocalCache}));
    EXPECT_FALSE(cache.GetProjectInfo("$/P").cloaked);
    std::string message;
    // The sync takes no sink; the same failure text comes back through message.
    EXPECT_EQ(SyncProjectTreeCacheFile(cache, message), 0);
    EXPECT_EQ(message, kTextCacheNoLocalCache);
}

TEST_F(ExplorerTreeRoutinesTest, LocalStatusOfTheCurrentProjectsFiles) {
    const std::string folder = m_dir / "work";
    fs::create_directories(folder);
    CProjectTreeCache cache;
    Fill(cache, {"$/P"});
    // LoadProjectFileItems is given no project, so the current one set here decides whose files it
    // works on.
    cache.SetCurrentProject("$/P");

    // Each file: its server and local versions, whether a copy is on disk and whether it
    // was changed after the get.
    struct Case {
        const char* name;
        int remote;
        int local;
        bool onDisk;
        bool changed;
        std::int32_t status;
    };
    // Local 3 against remote 5 is old, or needs a merge if the copy was changed too. Equal
    // versions give normal or renegade by the same test, and local 3 above remote 2 is more
    // recent. Local version 0 is unknown even with a copy on disk.
    const Case cases[] = {
        {"old.txt", 5, 3, true, false, kFileStatusOld},
        {"merge.txt", 5, 3, true, true, kFileStatusNeedsMerge},
        {"normal.txt", 4, 4, true, false, kFileStatusNormal},
        {"renegade.txt", 4, 4, true, true, kFileStatusRenegade},
        {"recent.txt", 2, 3, true, false, kFileStatusMoreRecent},
        {"missing.txt", 2, 2, false, false, kFileStatusMissing},
        {"unknown.txt", 2, 0, true, false, kFileStatusUnknown},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        CFileItemInfo item;
        item.name = c.name;
        item.remoteVersion = c.remote;
        item.localVersion = c.local;
        if (c.onDisk) {
            // The temporary stream closes at the end of this statement, so the text is written
            // before the file's time is read.
            std::ofstream(path) << "text";
            const LocalFileState state = ReadLocalFileState(path);
            CLocalCopy& copy = item.localCopies[path];
            copy.version = c.local;
            // Dates of this type count in days, so subtracting 1.0 records a time one day before
            // the file's own, and the file looks changed since the get. An equal time means it is
            // untouched.
            copy.secondDate = c.changed ? state.lastWriteTime - 1.0 : state.lastWriteTime;
        }
        ASSERT_TRUE(cache.AddItemFromFile("$/P", item));
    }

    // Without a working folder every file is missing.
    LoadProjectFileItems(cache, "admin");
    for (const Case& c : cases) {
        EXPECT_EQ(cache.GetItem("$/P", c.name).status, kFileStatusMissing) << c.name;
    }

    cache.SetWorkingFolder("$/P", folder);
    // The second load must replace the missing status left by the first, so a status already set
    // may not stop it from being worked out again.
    LoadProjectFileItems(cache, "admin");
    for (const Case& c : cases) {
        const CFileItemInfo item = cache.GetItem("$/P", c.name);
        EXPECT_EQ(item.status, c.status) << c.name;
        // Both conditions count: missing.txt has a version but no copy, and unknown.txt has a copy
        // but version 0.
        EXPECT_EQ(item.localModification.IsValid(), c.onDisk && c.local > 0) << c.name;
    }
}

TEST_F(ExplorerTreeRoutinesTest, DiffTempNamesAreNewPrivateFiles) {
    const std::string folder = m_dir.Path();
    // The process id and thread id are joined without a separator: 120 and 121 would give
    // "120121".
    const std::string ids = std::to_string(static_cast<unsigned>(getpid())) +
                            std::to_string(static_cast<unsigned>(gettid()));
    // The folder is passed with a trailing slash here and without one below; both must give a
    // single slash in the result.
    const std::string first = MakeDiffTempName(folder + "/", kDiffTempCompare);
    EXPECT_EQ(first, folder + "/~_~CompareDiffRemote" + ids + "~_~");
    struct stat info {};
    // The call creates the file and does not just make up a name. Mode 0600 lets its owner alone
    // read and write it.
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same name again is taken: the next one carries a number.
    const std::string second = MakeDiffTempName(folder, kDiffTempCompare);
    EXPECT_EQ(second, folder + "/~_~CompareDiffRemote" + ids + "_1~_~");

    // A link planted at the name is never written through.
    const std::string target = m_dir / "victim";
    std::ofstream(target) << "keep";
    const std::string planted = folder + "/~_~ToDiffRemote" + ids + "~_~";
    fs::create_symlink(target, planted);
    const std::string third = MakeDiffTempName(folder, kDiffTempToDiff);
    EXPECT_EQ(third, folder + "/~_~ToDiffRemote" + ids + "_1~_~");
    std::ifstream victim(target);
    std::string kept;
    victim >> kept;
    EXPECT_EQ(kept, "keep");

    // A folder that does not exist gives an empty name and no exception, so callers have to test
    // for it.
    EXPECT_EQ(MakeDiffTempName(m_dir / "no-such-folder", kDiffTempCompare), "");
}

TEST_F(ExplorerTreeRoutinesTest, CheckOutsOfTheCurrentUser) {
    CProjectTreeCache cache;
    Fill(cache, {"$/P"});
    struct Case {
        const char* name;
        std::int32_t code;
        const char* users;
        bool mine;
    };
    // Two things must hold: the icon code is one of the checked-out codes, and the user is in the
    // comma-separated list. Case is ignored, so "Admin" matches "admin". free.txt and pinned.txt
    // name admin, but their codes rule them out.
    const Case cases[] = {
        {"one.txt", kIconCheckedOut, "Admin", true},
        {"shared.txt", kIconSharedCheckedOut, "admin", true},
        {"other.txt", kIconCheckedOut, "bob", false},
        {"several.txt", kIconCheckedOutBySeveral, "bob,admin", true},
        {"severalShared.txt", kIconSharedCheckedOutBySeveral, "bob,carl", false},
        {"free.txt", kIconNotCheckedOut, "admin", false},
        {"pinned.txt", kIconPinned, "admin", false},
    };
    for (const Case& c : cases) {
        CFileItemInfo item;
        item.name = c.name;
        item.iconCode = c.code;
        item.checkedOutUsers = c.users;
        ASSERT_TRUE(cache.AddItemFromFile("$/P", item));
    }
    for (const Case& c : cases) {
        EXPECT_EQ(IsFileCheckedOutByCurrentUser(cache, "$/P", c.name, "admin"), c.mine ? 1 : 0)
            << c.name;
    }
    EXPECT_EQ(IsFileCheckedOutByCurrentUser(cache, "$/P", "absent.txt", "admin"), 0);
}

TEST(ClientUiToolsDialogs, DayCountsAndBrowseFolders) {
    // Valid counts run from 1 to 364. Leading blanks and text after the number are let through, so
    // " 7 days" passes as 7, while text with no number or one too large to hold is invalid.
    const std::pair<const char*, bool> counts[] = {
        {"365", true},      {"0", true},    {"364", false}, {"1", false},
        {" 7 days", false}, {"days", true}, {"-3", true},   {"99999999999999999999999", true},
        {"", true}};
    for (const auto& [text, invalid] : counts) {
        EXPECT_EQ(CClientUiTools::IsInvalidDayCount(text), invalid) << text;
    }
    EXPECT_EQ(CClientUiTools::BrowseStartFolder("  /home/u/work//  "), "/home/u/work");
    EXPECT_EQ(CClientUiTools::BrowseStartFolder("/"), "/");
    // The path is 1 + 259 = 260 characters long, which is already too long and gives an empty
    // text.
    EXPECT_EQ(CClientUiTools::BrowseStartFolder("/" + std::string(259, 'a')), "");
}

}  // namespace
}  // namespace qst
