/*
 * Checks the project tree cache, first as a tree in memory and then through its file on the disk.
 * The file tests bind several cache objects to one file and take each through the same cycle:
 * lock, reload or save, close. Dump turns a tree into text, so two caches compare in one
 * expectation, and CurrentLayout writes valid files by hand so that a test can spoil a single
 * line. Tests that need a second process or a failing write use fork or a limit on the file size.
 */
#include "client/foundation/ProjectTreeCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/MemoryProjectTree.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::COleDateTime;
using namespace std::string_literals;

// Ends in a slash because Fixture appends the bare file name to it.
constexpr char kFixtures[] = QST_TEST_DATA_DIR "/cache/";

std::string Fixture(const std::string& name) {
    return test::ReadFile(kFixtures + name);
}

std::string DateText(const COleDateTime& date) {
    // An invalid date has no fields to print, so it gets a text that no valid date can produce.
    if (!date.IsValid()) {
        return "(invalid)";
    }
    // The format goes down to whole seconds only, so the milliseconds are appended by hand: 7 ms
    // becomes ".007".
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", date.GetMillisecond());
    return date.Format("%Y-%m-%d %H:%M:%S") + ms;
}

COleDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int millisecond = 0) {
    return COleDateTime(year, month, day, hour, minute, second, millisecond);
}

// Everything the cache keeps of a tree, as text: failures show what differs.
std::string Dump(const CProjectTreeCache& cache) {
    std::ostringstream out;
    out << "current " << cache.GetCurrentProject() << "\n";
    // Held in a std::function because a plain lambda cannot call itself by name. The walk is depth
    // first, a project's items before its sub-projects.
    std::function<void(const std::string&)> project = [&](const std::string& path) {
        const CProjectInfo info = cache.GetProjectInfo(path);
        out << "project " << path << " name=" << info.name << " cloaked=" << info.cloaked
            << " fetched=" << info.subProjectsFetched << " marked=" << info.webProject << "\n";
        CFileItemInfoArray items;
        cache.GetProjectItems(path, items);
        for (const CFileItemInfo& item : items) {
            out << "  item " << item.name << " folder=" << item.checkOutFolder
                << " date=" << DateText(item.date) << " icon=" << item.iconCode
                << " users=" << item.checkedOutUsers << " local=" << item.localVersion
                << " remote=" << item.remoteVersion << " copy=" << DateText(item.localCopyTime)
                << "\n";
            for (const auto& [key, copy] : item.localCopies) {
                out << "    copy " << key << " v" << copy.version << " "
                    << DateText(copy.secondDate);
                // A negative size means that it is not known and prints nothing, while a size of 0
                // is printed as "0 bytes".
                if (copy.size >= 0) {
                    out << " " << copy.size << " bytes";
                }
                out << "\n";
            }
        }
        CProjectInfoArray subProjects;
        cache.GetSubProjects(path, subProjects);
        for (const CProjectInfo& sub : subProjects) {
            // The root already ends in a slash; adding one more would ask for "$//Web".
            project((path == "$/" ? path : path + "/") + sub.name);
        }
    };
    // A cleared cache lacks even the root, and then there is nothing to walk.
    if (cache.HasProject("$/")) {
        project("$/");
    }
    // The keys are in lower case: a folder set for "$/Alpha" prints under "$/alpha".
    for (const auto& [key, folder] : cache.GetWorkingFolders()) {
        out << "folder " << key << " = " << folder << "\n";
    }
    return out.str();
}

CProjectInfo Project(const std::string& name, bool cloaked = false) {
    CProjectInfo info;
    info.name = name;
    info.cloaked = cloaked;
    return info;
}

CFileItemInfo Item(const std::string& name, const std::string& folder, COleDateTime date, int icon,
                   const std::string& users, int local, int remote, COleDateTime copyTime) {
    CFileItemInfo item;
    item.name = name;
    item.checkOutFolder = folder;
    item.date = date;
    item.iconCode = icon;
    item.checkedOutUsers = users;
    item.localVersion = local;
    item.remoteVersion = remote;
    item.localCopyTime = copyTime;
    return item;
}

// The tree of the fixture "tree-7.0.qst"; without the sizes of the local copies, the tree of
// "tree-6.1.qst".
void BuildFixtureTree(CProjectTreeCache& cache, bool sizes = true) {
    // Starts from the bare root, so the tree does not depend on what the cache held before.
    cache.Reset();
    ASSERT_TRUE(cache.AddProject("$/", "Web"));
    ASSERT_TRUE(cache.AddProject("$/Web", "Site"));
    ASSERT_TRUE(cache.AddProject("$/", "Tools"));
    // Written in another letter case than the project was added with; the call has to find "$/Web"
    // all the same.
    cache.CloakProject("$/web");
    cache.SetCurrentProject("$/Web/Site");
    ASSERT_TRUE(cache.AddItemFromFile("$/", Item("top.cfg", "", Date(2024, 1, 2, 3, 4, 5), 0, "", 1,
                                                 1, Date(2024, 1, 2, 3, 4, 5))));
    ASSERT_TRUE(cache.AddItemFromFile(
        "$/Web",
        Item("readme.txt", "", Date(2023, 12, 31, 23, 59, 59, 999), 2, "", 0, 3, COleDateTime())));
    CFileItemInfo index = Item("Index.html", "/home/ann/site", Date(2024, 3, 1, 10, 0, 0, 250), 5,
                               "ann,Bob", 4, 5, Date(2024, 3, 2, 8, 30));
    index.localCopies["/work/site/Index.html"].version = 4;
    index.localCopies["/work/site/Index.html"].secondDate = Date(2024, 3, 2, 8, 30, 0, 125);
    // 5000000000 does not fit in 32 bits, so the size has to survive as a 64-bit number. With
    // sizes set to false it is -1, the value for a size not known.
    index.localCopies["/work/site/Index.html"].size = sizes ? 5000000000 : -1;
    index.localCopies["/work/site 2/Index.html"].version = 3;
    index.localCopies["/work/site 2/Index.html"].secondDate = Date(2024, 3, 1, 9, 0);
    // A known size of 0 has to stay apart from -1 in the file.
    index.localCopies["/work/site 2/Index.html"].size = sizes ? 0 : -1;
    ASSERT_TRUE(cache.AddItemFromFile("$/Web/Site", index));
    ASSERT_TRUE(cache.AddItemFromFile(
        "$/Web/Site", Item("a b.css", "", Date(2024, 3, 1), 0, "", 1, 1, Date(2024, 3, 1, 12, 0))));
    // The blanks around the folder must not come back: a project below it later resolves to
    // "/work/web/site".
    ASSERT_TRUE(cache.SetWorkingFolder("$/Web", "  /work/web "));
    ASSERT_TRUE(cache.SetWorkingFolder("$/TOOLS", "/opt/my tools"));
}

// The lines of a current-layout file around a tree and a working-folder section, with the
// section's offset filled in.
std::string CurrentLayout(const std::string& current, const std::vector<std::string>& tree,
                          const std::vector<std::string>& folders,
                          const std::string& version = "$$$Version: 6.1") {
    // The order is the version line, the current project, the offset field, the tree and the
    // working folders. Only the last part is found through the offset, so every byte before it
    // counts.
    std::string head = version + "\r\n" + current + "\r\n";
    std::string body;
    for (const std::string& line : tree) {
        body += line + "\r\n";
    }
    // Three empty lines follow the tree lines given by the caller, before the working-folder
    // section starts.
    body += "\r\n\r\n\r\n";
    // The 12 is the offset line itself, ten characters with CR and LF. Current project "$/" and
    // the tree lines "$/", "0" and three empty ones give 21 + 12 + 19 = 52, the position of the
    // section's first byte.
    const std::size_t offset = head.size() + 12 + body.size();
    char field[16];
    std::snprintf(field, sizeof field, "%10zu\r\n", offset);
    std::string section;
    for (const std::string& line : folders) {
        section += line + "\r\n";
    }
    return head + field + body + section + "\r\n";
}

std::vector<std::string> ItemLines(const std::string& name) {
    // The nine lines of one item, in the order of the file. Tests spoil them by position, counted
    // from the name: the icon code is three lines after it and a version five.
    return {name, "", "2020-01-01 00:00:00.000",  "0", "", "1",
            "1",  "", "0x" + std::string(32, '0')};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Base of the tests that touch the file. Each cache made by Bound names the same file, so two
// objects in one test, or in two processes, meet at one lock.
class ProjectTreeCacheTest : public testing::Test {
protected:
    // A cache bound to the test's cache file whose lock tries do not wait.
    static std::unique_ptr<CProjectTreeCache> Bound() {
        auto cache = std::make_unique<CProjectTreeCache>();
        cache->OpenLocalCache("srv", "db", "user");
        cache->GetLocalCache()->SetRetrySleep([](int) {});
        return cache;
    }
    std::string CachePath() const {
        // Built from the three names that Bound passes to OpenLocalCache, so the two have to
        // change together.
        return m_dir / "profile/Orvanta/Quillstone for VSS/srv__db_user.qst";
    }
    void WriteCacheFile(const std::string& bytes) const {
        // A test may write the file before a cache has had a reason to make its folder.
        std::filesystem::create_directories(std::filesystem::path(CachePath()).parent_path());
        std::FILE* file = std::fopen(CachePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string CacheBytes() const { return test::ReadFile(CachePath()); }

    // Leaves the lock held. The test has to call CloseCacheFile itself, or the next object's lock
    // tries fail.
    static void Lock(CProjectTreeCache& cache) {
        std::string message;
        ASSERT_EQ(cache.LockCacheFile(message), 1) << message;
    }
    // Saves without a reload first, so the file becomes this object's tree and loses what others
    // have saved since it last read.
    static void Save(CProjectTreeCache& cache) {
        std::string message;
        ASSERT_EQ(cache.LockCacheFile(message), 1) << message;
        // An EXPECT and not an ASSERT, so that the lock is given up even when the save fails.
        EXPECT_EQ(cache.SaveCacheFile(message), 1) << message;
        cache.CloseCacheFile();
    }
    // Locks, reloads and closes; returns the reload's result.
    static int Load(CProjectTreeCache& cache, int keep, std::string& message) {
        if (!cache.LockCacheFile(message)) {
            // Keeps a lock that was not won apart from a reload that failed, which gives 0.
            return -1;
        }
        const int result = cache.Reload(keep, message);
        cache.CloseCacheFile();
        return result;
    }
    // A new object that knows only what the file holds. Tests use it to prove that a change has
    // reached the disk.
    static std::unique_ptr<CProjectTreeCache> Loaded() {
        auto cache = Bound();
        std::string message;
        EXPECT_EQ(Load(*cache, 0, message), 1) << message;
        return cache;
    }

    // Defined after the test that calls it. It returns nothing because the ASSERT macros it uses
    // can leave only a void function.
    void TwoProcessesTakeTurns(bool background);

    test::TempDir m_dir;
    test::ScopedProfileFolders m_profile{m_dir};
};

// ---- The tree in memory ----

TEST(ProjectTreeCacheMemory, ProjectsMatchInAnyCaseAndKeepTheirFirstCase) {
    CProjectTreeCache cache;
    EXPECT_TRUE(cache.HasProject("$/"));
    EXPECT_EQ(cache.GetProjectInfo("$/").name, "$/");
    ASSERT_EQ(cache.AddProject("$/", "Foo"), 1);
    // The name is taken in another letter case, so nothing is added and the first spelling stays.
    EXPECT_EQ(cache.AddProject("$/", "foo"), 0);
    EXPECT_EQ(cache.AddProject("$/FOO", "Bar"), 1);
    EXPECT_EQ(cache.AddProject("$/missing", "x"), 0);
    EXPECT_TRUE(cache.HasProject("$/FOO"));
    EXPECT_EQ(cache.GetProjectInfo("$/fOO").name, "Foo");
    EXPECT_EQ(cache.GetProjectInfo("$/foo/bar").name, "Bar");
    EXPECT_TRUE(cache.HasSubProject("$/", "FOO"));

    // Added out of order on purpose; the list comes back sorted without regard to case, as "A",
    // "b", "c".
    for (const char* name : {"b", "A", "c"}) {
        cache.AddProject("$/Foo/Bar", name);
    }
    // The stale entry shows that a successful call replaces the array. The later call for a
    // missing project leaves the array as it is.
    CProjectInfoArray subs{Project("stale")};
    ASSERT_EQ(cache.GetSubProjects("$/foo/bar", subs), 1);
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].name + subs[1].name + subs[2].name, "Abc");
    EXPECT_EQ(cache.GetSubProjects("$/none", subs), 0);
    EXPECT_EQ(subs.size(), 3u);
}

// A name becomes a line of the file and a component of local paths. A slash, a backslash, a
// control character, "." and ".." are therefore refused on every way in: adding, renaming and
// updating.
TEST(ProjectTreeCacheMemory, NamesThatCannotBeLinesOrPathComponentsAreRefused) {
    // The s suffix keeps the NUL inside the last name. As a plain literal it would end at "x",
    // which is a valid name.
    const std::string bad[] = {"",     ".",    "..",        "a/b",  "a\\b", "\\",
                               "a\nb", "a\rb", "tab\there", "\x7f", "x\0y"s};
    for (const std::string& name : bad) {
        CProjectTreeCache cache;
        cache.AddProject("$/", "p");
        cache.AddItem("$/p", "f.txt");
        EXPECT_EQ(cache.AddProject("$/", name), 0) << name;
        EXPECT_EQ(cache.AddItem("$/p", name), 0) << name;
        const CProjectInfo renamed = Project(name);
        EXPECT_EQ(cache.RenameProject("$/p", renamed), 0) << name;
        EXPECT_EQ(cache.GetProjectInfo("$/p").name, "p");
        CFileItemInfo item;
        item.name = name;
        EXPECT_EQ(cache.UpdateItem("$/p", "f.txt", item), 0) << name;
        EXPECT_EQ(cache.GetItem("$/p", "f.txt").name, "f.txt");
    }
    // An item named like the tag of a local-copy entry would be read back as one.
    CProjectTreeCache cache;
    EXPECT_EQ(cache.AddItem("$/", "$MAP$"), 0);
    EXPECT_EQ(cache.AddItem("$/", "map"), 1);
    // The tag matters only where the file expects an item or a local-copy entry, so a project may
    // have this name.
    EXPECT_EQ(cache.AddProject("$/", "$map$"), 1);
    // No project path grows past the bound.
    std::string parent = "$/";
    int depth = 0;
    while (cache.AddProject(parent, std::string(100, 'd'))) {
        parent += (parent == "$/" ? "" : "/") + std::string(100, 'd');
        ++depth;
    }
    // The first level makes 2 + 100 characters and each further one 101, so ten levels make 1011.
    // An eleventh would make 1112 and is refused.
    EXPECT_EQ(depth, 10);
    EXPECT_LE(parent.size(), kMaxProjectPathLength);
}

TEST(ProjectTreeCacheMemory, RemovingAProjectTakesItsSubtreeItemsAndWorkingFolders) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.AddProject("$/a", "b");
    cache.AddProject("$/a/b", "c");
    cache.AddProject("$/", "keep");
    for (const char* path : {"$/a", "$/a/b", "$/a/b/c", "$/keep"}) {
        cache.AddItem(path, "f.txt");
        // Skipping the "$" gives every project a folder of its own: "$/a/b" gets "/w/a/b".
        cache.SetWorkingFolder(path, std::string("/w") + (path + 1));
    }
    // The root cannot be removed, so a tree always has a place to add to until it is cleared as a
    // whole.
    EXPECT_EQ(cache.RemoveProject("$/"), 0);
    EXPECT_EQ(cache.RemoveProject("$/A"), 1);
    for (const char* path : {"$/a", "$/a/b", "$/a/b/c"}) {
        EXPECT_FALSE(cache.HasProject(path)) << path;
        EXPECT_FALSE(cache.HasItem(path, "f.txt")) << path;
        // The working folders are kept beside the tree, so removing a project has to clear their
        // entries for the whole subtree too.
        EXPECT_EQ(cache.GetWorkingFolders().count(path), 0u) << path;
    }
    EXPECT_TRUE(cache.HasItem("$/keep", "F.TXT"));
    EXPECT_EQ(cache.GetWorkingFolder("$/keep"), "/w/keep");
    // Removing a sub-project that is not there counts as done. Only a missing parent is a failure.
    EXPECT_EQ(cache.RemoveSubProject("$/", "none"), 1);
    EXPECT_EQ(cache.RemoveSubProject("$/none", "x"), 0);
}

TEST(ProjectTreeCacheMemory, RenamingMovesTheSubtreeAndItsWorkingFolders) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.AddProject("$/a", "b");
    cache.AddProject("$/a/b", "c");
    cache.AddProject("$/", "b");
    // "$/ab" starts with the text "$/a" without being below it. Moving entries by the bare prefix
    // would drag it along.
    cache.AddProject("$/", "ab");
    cache.SetWorkingFolder("$/a/b", "/w/ab");
    cache.SetWorkingFolder("$/ab", "/w/other");
    cache.AddItem("$/a/b/c", "deep.txt");

    // Only the letter case: the record changes, the keys stay.
    CProjectInfo sameName{"A", true, true, false, "text"};
    // The record is taken as a whole, flags and text included, and a project does not clash with
    // its own name.
    EXPECT_EQ(cache.RenameProject("$/a", sameName), 1);
    EXPECT_EQ(cache.GetProjectInfo("$/a"), sameName);

    // A name a sibling has: refused, and nothing changes, so the file never holds two
    // sub-projects of one name.
    const CProjectInfo clash = Project("B");
    // "B" clashes with the sibling "$/b" although the letter case differs.
    EXPECT_EQ(cache.RenameProject("$/a", clash), 0);
    EXPECT_EQ(cache.GetProjectInfo("$/a"), sameName);

    const CProjectInfo moved = Project("x");
    ASSERT_EQ(cache.RenameProject("$/A", moved), 1);
    EXPECT_FALSE(cache.HasProject("$/a"));
    EXPECT_FALSE(cache.HasProject("$/a/b"));
    // Everything below the project moves with it: "$/a/b/c" is now "$/x/b/c", and its item and
    // working folder are found under the new path.
    EXPECT_TRUE(cache.HasProject("$/x/b/c"));
    EXPECT_TRUE(cache.HasItem("$/X/B/C", "deep.txt"));
    EXPECT_EQ(cache.GetWorkingFolder("$/x/b"), "/w/ab");
    EXPECT_EQ(cache.GetWorkingFolder("$/ab"), "/w/other") << "a sibling sharing the prefix";
    EXPECT_TRUE(cache.HasSubProject("$/x", "b"));

    const CProjectInfo root = Project("renamed", true);
    EXPECT_EQ(cache.RenameProject("$/", root), 1);
    // The root takes the flags of the new record but keeps "$/" as its name, since every path
    // starts with it.
    EXPECT_EQ(cache.GetProjectInfo("$/").name, "$/");
    EXPECT_TRUE(cache.GetProjectInfo("$/").cloaked);
    EXPECT_EQ(cache.RenameProject("$/none", moved), 0);
}

TEST(ProjectTreeCacheMemory, ItemsAreUpdatedAndRenamedWithoutCollisions) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "p");
    ASSERT_EQ(cache.AddItem("$/p", "f.txt"), 1);
    ASSERT_EQ(cache.AddItem("$/p", "g.txt"), 1);
    EXPECT_EQ(cache.AddItem("$/p", "F.TXT"), 0);
    EXPECT_EQ(cache.AddItem("$/none", "x"), 0);

    // The pointer leads into the cache, so a change made through it counts at once, without a call
    // to UpdateItem.
    CFileItemInfo* found = cache.FindItem("$/P", "F.txt");
    ASSERT_NE(found, nullptr);
    found->remoteVersion = 9;
    EXPECT_EQ(cache.GetItemByPath("$/p/f.txt").remoteVersion, 9);

    // GetItem gives a copy. Changing its name touches nothing until the update, and that is
    // refused because g.txt has the name already.
    CFileItemInfo clash = cache.GetItem("$/p", "f.txt");
    clash.name = "G.TXT";
    EXPECT_EQ(cache.UpdateItem("$/p", "f.txt", clash), 0);
    EXPECT_EQ(cache.GetItem("$/p", "f.txt").name, "f.txt");
    EXPECT_EQ(cache.GetItem("$/p", "g.txt").remoteVersion, 0);

    CFileItemInfo renamed = cache.GetItem("$/p", "f.txt");
    renamed.name = "h.txt";
    // An update under a free name is a rename: the item leaves its old key and is found under the
    // new one.
    EXPECT_EQ(cache.UpdateItemByPath("$/p/F.TXT", renamed), 1);
    EXPECT_FALSE(cache.HasItemByPath("$/p/f.txt"));
    EXPECT_EQ(cache.GetItem("$/p", "H.txt"), renamed);
    EXPECT_EQ(cache.UpdateItem("$/p", "none", renamed), 0);

    // Unlike GetSubProjects, GetProjectItems appends to the array it is given, so a caller that
    // wants one project's items has to pass an empty one.
    CFileItemInfoArray items(1);
    EXPECT_EQ(cache.GetProjectItems("$/", items), 1);
    EXPECT_EQ(items.size(), 1u) << "a project without items leaves the array as it was";
    EXPECT_EQ(cache.GetProjectItems("$/p", items), 1);
    EXPECT_EQ(items.size(), 3u) << "items are appended";
    EXPECT_EQ(cache.GetProjectItems("$/none", items), 0);
    // A walk in place sees the items in the same order and may change them.
    std::vector<std::string> names;
    EXPECT_EQ(cache.VisitProjectItems(
                  "$/P", [&](const CFileItemInfo& item) { names.push_back(item.name); }),
              1);
    // Index 0 is the entry the array started with; the project's two items follow it.
    EXPECT_EQ(names, (std::vector<std::string>{items[1].name, items[2].name}));
    EXPECT_EQ(cache.ChangeProjectItems("$/p", [](CFileItemInfo& item) { item.localVersion = 4; }),
              1);
    EXPECT_EQ(cache.GetItem("$/p", "g.txt").localVersion, 4);
    EXPECT_EQ(cache.GetItem("$/p", "h.txt").localVersion, 4);
    EXPECT_EQ(cache.VisitProjectItems("$/none", [](const CFileItemInfo&) { FAIL(); }), 0);
    // As with sub-projects, removing an item that is not there gives 1.
    EXPECT_EQ(cache.RemoveItem("$/p", "none"), 1);
    EXPECT_EQ(cache.RemoveItem("$/p", "G.txt"), 1);
    EXPECT_EQ(cache.FindItem("$/p", "g.txt"), nullptr);
}

TEST(ProjectTreeCacheMemory, WorkingFoldersResolveThroughTheNearestAncestor) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "App");
    cache.AddProject("$/App", "Src");
    cache.AddProject("$/App/Src", "Lib");
    cache.AddProject("$/", "Other");
    // The text is stored as given, double slash included. The slashes are cut only when a
    // sub-project's path is added to it, so "$/App/Src/Lib" gives "/work/Src/Lib".
    ASSERT_EQ(cache.SetWorkingFolder("$/app", "/work//"), 1);

    struct Case {
        const char* project;
        const char* expected;
    };
    const Case cases[] = {
        {"$/App", "/work//"},  // its own entry, exactly as stored
        {"$/App/Src/Lib", "/work/Src/Lib"},
        {"$/app/SRC", "/work/SRC"},  // the rest keeps the caller's letter case
        {"$/Other", ""},
        {"$/App/Missing", ""},  // not cached
        {"$/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.GetWorkingFolder(c.project), c.expected) << c.project;
    }

    // A folder of "/" must not give "//Other". The root's entry now also serves projects that have
    // no nearer one.
    ASSERT_EQ(cache.SetWorkingFolder("$/", "/"), 1);
    EXPECT_EQ(cache.GetWorkingFolder("$/Other"), "/Other");
    // A folder of nothing but blanks removes the entry. "$/App/Src" then resolves through the
    // root, to "/" and "App/Src".
    EXPECT_EQ(cache.SetWorkingFolder("$/App", " \t "), 1);
    EXPECT_EQ(cache.GetWorkingFolders().count("$/app"), 0u);
    EXPECT_EQ(cache.GetWorkingFolder("$/App/Src"), "/App/Src");

    // A folder holding a control character would break its line of the file.
    EXPECT_EQ(cache.SetWorkingFolder("$/Other", "/a\nb"), 0);
    // The refused folder leaves no trace, and the project still resolves through the root.
    EXPECT_EQ(cache.GetWorkingFolder("$/Other"), "/Other");
    EXPECT_EQ(cache.SetWorkingFolder("$/Missing", "/m"), 0);
    EXPECT_EQ(cache.GetWorkingFolders().count("$/missing"), 0u);
}

TEST(ProjectTreeCacheMemory, FlagsAndMarks) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.AddProject("$/", "b");
    EXPECT_EQ(cache.SetProjectTreeLoaded("$/A"), 1);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/a"), 1);
    EXPECT_EQ(cache.ClearProjectTreeLoaded("$/a"), 1);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/a"), 0);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/none"), 0);
    EXPECT_EQ(cache.CloakProject("$/none"), 0);
    EXPECT_EQ(cache.CloakProject("$/b"), 1);
    EXPECT_EQ(cache.UncloakProject("$/b"), 1);
    EXPECT_FALSE(cache.GetProjectInfo("$/b").cloaked);

    // The result counts the paths given, not the projects marked: "$/none" is not cached and still
    // counts.
    EXPECT_EQ(cache.MarkProjects({"$/A", "$/none", "$/b"}), 3);
    EXPECT_TRUE(cache.GetProjectInfo("$/a").webProject);
    EXPECT_TRUE(cache.GetProjectInfo("$/b").webProject);
    // Each call sets the marks anew, so "$/a" loses its mark here and an empty list clears them
    // all.
    EXPECT_EQ(cache.MarkProjects({"$/b"}), 1);
    EXPECT_FALSE(cache.GetProjectInfo("$/a").webProject);
    EXPECT_EQ(cache.MarkProjects({}), 0);
    EXPECT_FALSE(cache.GetProjectInfo("$/b").webProject);
}

TEST(ProjectTreeCacheMemory, SplitPathAndClear) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    // A path without a slash comes back as both parent and name, and a trailing slash gives an
    // empty name.
    const Case cases[] = {{"$/a", "$/", "a"},
                          {"$/", "$/", ""},
                          {"$/a/b", "$/a", "b"},
                          {"plain", "plain", "plain"},
                          {"$/a/", "$/a", ""}};
    for (const Case& c : cases) {
        std::string parent;
        std::string name;
        CProjectTreeCache::SplitPath(c.path, parent, name);
        EXPECT_EQ(parent, c.parent) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }

    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.SetCurrentProject("$/a");
    // Clear takes the root as well, so nothing can be added any more, but it leaves the current
    // project. Reset brings back the root and makes it the current project.
    cache.Clear();
    EXPECT_FALSE(cache.HasProject("$/"));
    EXPECT_EQ(cache.AddProject("$/", "a"), 0);
    EXPECT_EQ(cache.GetCurrentProject(), "$/a");
    cache.Reset();
    EXPECT_TRUE(cache.HasProject("$/"));
    EXPECT_EQ(cache.GetCurrentProject(), "$/");
}

// ---- The cache file ----

TEST_F(ProjectTreeCacheTest, SavedTreeMatchesTheFixtureAndReadsBack) {
    auto cache = Bound();
    BuildFixtureTree(*cache);
    std::string message;
    ASSERT_EQ(cache->LockCacheFile(message), 1) << message;
    // No save has made a file yet, which under the lock shows as a new one.
    EXPECT_EQ(cache->IsCacheFileNew(), 1);
    ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
    EXPECT_EQ(message, kTextCompleted);
    cache->CloseCacheFile();
    // The whole file is compared byte for byte, so a change to what a save writes fails here
    // first.
    EXPECT_EQ(CacheBytes(), Fixture("tree-7.0.qst"));
    struct stat info {};
    ASSERT_EQ(stat(CachePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the tree is the user's own";

    auto other = Loaded();
    EXPECT_EQ(Dump(*other), Dump(*cache));
    EXPECT_EQ(other->GetCurrentProject(), "$/Web/Site");
    // "$/Web" has the folder, and the rest of the path is added in the caller's letter case.
    // Case-blind keys must work in the tree read back too.
    EXPECT_EQ(other->GetWorkingFolder("$/web/site"), "/work/web/site");
}

TEST_F(ProjectTreeCacheTest, DatesReadBackToTheMillisecond) {
    auto cache = Bound();
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    // The year 150 lies before the zero date, 1899-12-30, where the day number is negative. The 7
    // ms show whether anything is rounded on the way.
    CFileItemInfo item = Item("f.txt", "", Date(150, 2, 3, 4, 5, 6, 7), 0, "", 1, 1, invalid);
    item.localCopies["/w/f.txt"].secondDate = Date(2024, 2, 29, 23, 59, 59, 999);
    ASSERT_TRUE(cache->AddItemFromFile("$/", item));
    Save(*cache);
    const CFileItemInfo read = Loaded()->GetItem("$/", "f.txt");
    EXPECT_EQ(read.date, item.date);
    EXPECT_EQ(read.localCopies.at("/w/f.txt").secondDate, item.localCopies["/w/f.txt"].secondDate);
    // A date with no value is written as an empty line and reads back as the zero date.
    EXPECT_EQ(read.localCopyTime, COleDateTime());
}

TEST_F(ProjectTreeCacheTest, EmptyTreeKeepsItsCurrentProjectAndWorkingFolders) {
    auto cache = Bound();
    // The current project does not have to be in the tree; it is kept as text and written as it
    // is.
    cache->SetCurrentProject("$/gone/elsewhere");
    cache->SetWorkingFolder("$/", "/root folder");
    Save(*cache);
    const std::string bytes = CacheBytes();
    // The section offset is always ten characters wide and names the section's first byte.
    const std::size_t line = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    // The two line ends skipped are those of the version line and the current project, so this is
    // the third line.
    const std::string offsetLine = bytes.substr(line, bytes.find("\r\n", line) - line);
    ASSERT_EQ(offsetLine.size(), 10u);
    EXPECT_EQ(offsetLine.front(), ' ');
    // The root's own line in the tree is followed by its flags, so this text matches only the
    // entry in the section.
    EXPECT_EQ(std::stoul(offsetLine), bytes.find("$/\r\n/root folder\r\n"));

    auto other = Loaded();
    EXPECT_EQ(Dump(*other),
              "current $/gone/elsewhere\n"
              "project $/ name=$/ cloaked=0 fetched=0 marked=0\n"
              "folder $/ = /root folder\n");
}

TEST_F(ProjectTreeCacheTest, OlderLayoutsAreReadAndSavedInTheCurrentOne) {
    // One file of each older layout with the tree it has to give. The flag at the end tells
    // whether the working-folder section can be rewritten on its own, which of these three only
    // the 5.3 file allows.
    struct Case {
        const char* fixture;
        const char* dump;
        bool sectionAtOffset;
    };
    // The 5.2 items come back with versions 0 and the zero date, 1899-12-30, as the time of the
    // local copy.
    const Case cases[] = {
        {"layout-5.2.qst",
         "current $/Alpha/Sub\n"
         "project $/ name=$/ cloaked=0 fetched=0 marked=0\n"
         "  item root.txt folder= date=2003-01-02 03:04:05.000 icon=0 users= local=0 remote=0 "
         "copy=1899-12-30 00:00:00.000\n"
         "project $/Alpha name=Alpha cloaked=1 fetched=0 marked=0\n"
         "  item alpha.txt folder= date=1899-12-30 00:00:00.000 icon=5 users=bob,carl local=0 "
         "remote=0 copy=1899-12-30 00:00:00.000\n"
         "project $/Alpha/Sub name=Sub cloaked=0 fetched=0 marked=0\n"
         "  item one.txt folder=/co/one date=2003-05-06 07:08:09.000 icon=3 users=ann local=0 "
         "remote=0 copy=1899-12-30 00:00:00.000\n"
         "  item two.txt folder= date=2003-05-07 00:00:00.000 icon=0 users= local=0 remote=0 "
         "copy=1899-12-30 00:00:00.000\n"
         "project $/Beta name=Beta cloaked=0 fetched=0 marked=0\n"
         "folder $/alpha = /work/alpha\n"
         "folder $/beta = /work/beta\n",
         false},
        {"layout-5.3.qst",
         "current $/Docs\n"
         "project $/ name=$/ cloaked=0 fetched=0 marked=0\n"
         "project $/Docs name=Docs cloaked=0 fetched=0 marked=0\n"
         "  item guide.txt folder= date=2015-06-07 08:09:10.011 icon=0 users= local=3 remote=3 "
         "copy=2015-06-08 09:10:11.012\n"
         "    copy /home/u/docs/guide.txt v3 2015-06-08 09:10:11.012\n"
         "folder $/docs = /home/u/docs\n",
         true},
        {"layout-5.3.1.qst",
         "current $/Lib\n"
         "project $/ name=$/ cloaked=1 fetched=0 marked=0\n"
         "project $/Lib name=Lib cloaked=0 fetched=0 marked=0\n"
         "  item lib.c folder= date=2010-10-10 10:10:10.010 icon=0 users= local=7 remote=9 "
         "copy=2010-10-11 00:00:00.000\n"
         "    copy /other/lib.c v6 1899-12-30 00:00:00.000\n"
         "    copy /src/lib/lib.c v7 2010-10-11 00:00:00.500\n"
         "  item lib.h folder=/co/lib date=2010-10-12 00:00:00.000 icon=4 users=dan local=2 "
         "remote=2 copy=2010-10-12 00:00:00.000\n"
         "folder $/lib = /src/lib\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        WriteCacheFile(Fixture(c.fixture));
        auto cache = Bound();
        std::string message;
        // The lock stays held from here to the save, as reload, header read, rewrite and save all
        // need it.
        Lock(*cache);
        ASSERT_EQ(cache->Reload(0, message), 1) << message;
        EXPECT_EQ(Dump(*cache), c.dump);

        // Only the current layout has a section that can be rewritten in place.
        ASSERT_EQ(cache->ReadHeader(message), 1) << message;
        // The folder is set after the header read, so that it goes on top of what the read brings
        // from the file.
        cache->SetWorkingFolder("$/", "/new");
        EXPECT_EQ(cache->RewriteWorkingFolders(message), c.sectionAtOffset ? 1 : 0);
        if (!c.sectionAtOffset) {
            EXPECT_EQ(message, kTextCacheFormatError);
            // A refused rewrite must not have touched a single byte.
            EXPECT_EQ(CacheBytes(), Fixture(c.fixture));
        }
        ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
        cache->CloseCacheFile();
        EXPECT_EQ(CacheBytes().substr(0, 17), "$$$Version: 7.0\r\n");
        auto again = Loaded();
        // The tree dumped here includes the folder "/new", so the save in the current layout has
        // to carry it along with the old content.
        EXPECT_EQ(Dump(*again), Dump(*cache));
    }
}

// The layout before 7.0 kept no size of a local copy: its copies read back with the size not
// known, which the local status then leaves to the time, as that version did.
TEST_F(ProjectTreeCacheTest, ALocalCopyOfTheLayoutBeforeSevenHasNoSize) {
    WriteCacheFile(Fixture("tree-6.1.qst"));
    CProjectTreeCache expected;
    // With sizes off both local copies have -1, the one with a size of 0 in the newer fixture as
    // well.
    BuildFixtureTree(expected, false);
    EXPECT_EQ(Dump(*Loaded()), Dump(expected));
}

TEST_F(ProjectTreeCacheTest, VersionLinesAreComparedAsText) {
    const std::vector<std::string> tree = {"$/", "0", "", "", ""};
    struct Case {
        const char* version;
        bool accepted;
    };
    // The line is compared character by character without regard to case. "10.0" therefore passes
    // as an old version, since '1' sorts before '6' and '7', while 6.3 and 7.2 are refused
    // although 7.0 is taken.
    const Case cases[] = {
        {"$$$Version: 6.1", true},   {"$$$Version: 6.2", true},
        {"$$$Version: 6.3", false},  {"$$$Version: 7.0", true},
        {"$$$Version: 7.0.1", true}, {"$$$Version: 7.1", true},
        {"$$$Version: 7.2", false},  {"$$$Version: 10.0", true},
        {"$$$version: 5.3", true},   {"$$$VERSION: 6.0", true},
        {"$$$Version: 5.1", true},   {"Version: 5.3", false},
        {"#!/bin/sh", false},        {"", false},
    };
    for (const Case& c : cases) {
        // The same bytes follow every version line. They hold no items, whose lines differ between
        // the layouts.
        WriteCacheFile(CurrentLayout("$/", tree, {"$/", "/w"}, c.version));
        auto cache = Bound();
        std::string message;
        EXPECT_EQ(Load(*cache, 0, message), c.accepted ? 1 : 0) << c.version;
        EXPECT_EQ(message, c.accepted ? kTextCompleted : kTextCacheFormatError) << c.version;
        if (c.accepted) {
            EXPECT_EQ(cache->GetWorkingFolder("$/"), "/w") << c.version;
        }
    }
}

TEST_F(ProjectTreeCacheTest, FlagsLinesAndDuplicateItems) {
    // The flags line is a set of bits, and 2 is the one for cloaked: 3 and 2 read as cloaked, 1
    // does not.
    const std::vector<std::string> tree = Concat({
        {"$/", "0", "Three", "3", "", ""},
        {"One", "1", "", ""},
        {"Two", "2", ""},
        ItemLines("f.txt"),
        ItemLines("F.TXT"),
        {"", "", ""},
    });
    WriteCacheFile(CurrentLayout("$/", tree, {}));
    auto cache = Loaded();
    EXPECT_TRUE(cache->GetProjectInfo("$/Three").cloaked);
    EXPECT_FALSE(cache->GetProjectInfo("$/One").cloaked);
    EXPECT_TRUE(cache->GetProjectInfo("$/Two").cloaked);
    CFileItemInfoArray items;
    cache->GetProjectItems("$/Two", items);
    // Two items that differ only in letter case do not make the file unreadable. The first one is
    // kept and the second dropped.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "f.txt");
}

TEST_F(ProjectTreeCacheTest, MalformedFilesAreRefusedAndNeverOverwritten) {
    const std::vector<std::string> good =
        Concat({{"$/", "0", "p", "0", ""}, ItemLines("f.txt"), {"", "", ""}});
    // Puts one line of the good tree out of order and computes the offset anew, so that only this
    // line is wrong. The index counts tree lines: 2 is the project name, 3 its flags, 5 the item
    // name, 8 the icon code, 10 a version.
    auto replaced = [&](std::size_t index, const std::string& line) {
        std::vector<std::string> tree = good;
        tree[index] = line;
        return CurrentLayout("$/", tree, {"$/p", "/w/p"});
    };
    std::string badOffset = CurrentLayout("$/", good, {"$/p", "/w/p"});
    // The version line takes bytes 0 to 16, so a search from 17 finds the end of the current
    // project's line. The offset field starts right after it.
    const std::size_t offsetAt = badOffset.find("\r\n", 17) + 2;
    std::string pastEnd = badOffset;
    pastEnd.replace(offsetAt, 10, "     99999");
    // Pads to the ten characters of the field, so that replacing it moves no other byte.
    auto field = [](std::size_t value) {
        std::string text = std::to_string(value);
        return std::string(10 - text.size(), ' ') + text;
    };
    std::string midLine = badOffset;
    // The file ends in CR LF CR LF. Three bytes before the end is the LF of the "/w/p" line, which
    // is no place for a section to start.
    midLine.replace(offsetAt, 10, field(badOffset.size() - 3));
    std::string notNumber = badOffset;
    notNumber.replace(offsetAt, 10, "      12ab");
    // The name and the empty line after it take 9 bytes, so the cut at 20 falls inside the date.
    std::string truncated = badOffset.substr(0, badOffset.find("f.txt") + 20);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. In the 7.0 layout a
    // local copy has a line for its size; without it an empty line stands where a number is
    // needed, and the lowest number taken is -1.
    const Case cases[] = {
        {"project name with a slash", replaced(2, "p/q")},
        {"project name of two dots", replaced(2, "..")},
        {"item name with a slash", replaced(5, "a/b")},
        {"item named like the map tag", replaced(5, "$map$")},
        {"flags that are no number", replaced(3, "x")},
        {"root that is not $/", replaced(0, "$/x")},
        {"icon code that is no number", replaced(8, "three")},
        {"version past 32 bits", replaced(10, "4294967296")},
        {"offset past the end", pastEnd},
        {"offset inside a line", midLine},
        {"offset that is no number", notNumber},
        {"file cut short", truncated},
        {"working folder with a control character", CurrentLayout("$/", good, {"$/p", "/w\x01"})},
        {"map entry cut short",
         CurrentLayout("$/", Concat({{"$/", "0", ""}, ItemLines("f.txt"), {"$map$", "/w/f.txt"}}),
                       {})},
        {"newer layout", CurrentLayout("$/", good, {}, "$$$Version: 7.2")},
        {"local copy without its size",
         CurrentLayout("$/",
                       Concat({{"$/", "0", ""},
                               ItemLines("f.txt"),
                               {"$map$", "/w/f.txt", "1", "2020-01-01 00:00:00.000", "", ""}}),
                       {}, "$$$Version: 7.0")},
        {"local copy size below -1",
         CurrentLayout(
             "$/",
             Concat({{"$/", "0", ""},
                     ItemLines("f.txt"),
                     {"$map$", "/w/f.txt", "1", "2020-01-01 00:00:00.000", "-2", "", ""}}),
             {}, "$$$Version: 7.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCacheFile(c.bytes);
        auto cache = Bound();
        // The tree in memory differs from each file, so a reload that failed half-way and left
        // part of the file behind would show in the dump.
        cache->AddProject("$/", "in memory");
        cache->SetWorkingFolder("$/in memory", "/mine");
        const std::string before = Dump(*cache);
        std::string message;
        Lock(*cache);
        EXPECT_EQ(cache->Reload(1, message), 0);
        EXPECT_EQ(message, kTextCacheFormatError);
        EXPECT_EQ(Dump(*cache), before) << "the tree in memory stays as it was";
        EXPECT_TRUE(cache->IsCacheFileUnreadable());
        // The failed reload marks the file as unreadable, and the mark makes the save refuse.
        // Otherwise a file from a newer client would be lost to the first save of this one.
        EXPECT_EQ(cache->SaveCacheFile(message), 0);
        EXPECT_EQ(message, kTextCacheNotOverwritten);
        cache->CloseCacheFile();
        EXPECT_EQ(CacheBytes(), c.bytes);
    }
}

TEST_F(ProjectTreeCacheTest, AFileThatReadsAgainCanBeSavedAgain) {
    // "9.9" sorts after the versions that are taken, so the file counts as one of a newer layout.
    WriteCacheFile("$$$Version: 9.9\r\n");
    auto cache = Bound();
    std::string message;
    Lock(*cache);
    EXPECT_EQ(cache->Reload(1, message), 0);
    EXPECT_EQ(cache->SaveCacheFile(message), 0);
    cache->CloseCacheFile();

    WriteCacheFile(CurrentLayout("$/", {"$/", "0", "Fixed", "0", "", "", "", ""}, {}));
    Lock(*cache);
    // A reload that succeeds lifts the refusal, so the same object can save again without being
    // rebuilt.
    ASSERT_EQ(cache->Reload(1, message), 1) << message;
    EXPECT_TRUE(cache->HasProject("$/Fixed"));
    EXPECT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();

    // An empty file holds nothing a save could lose.
    WriteCacheFile("");
    Lock(*cache);
    // The reload still fails, as there is no version line, but it does not set the mark that
    // blocks a save.
    EXPECT_EQ(cache->Reload(1, message), 0);
    EXPECT_FALSE(cache->IsCacheFileUnreadable());
    EXPECT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();
    EXPECT_TRUE(Loaded()->HasProject("$/Fixed"));
}

TEST_F(ProjectTreeCacheTest, TextsThatWouldBreakTheFileRefuseTheSave) {
    auto cache = Bound();
    cache->AddItem("$/", "f.txt");
    Save(*cache);
    const std::string saved = CacheBytes();

    // These changes go through the pointer of FindItem and so pass by the checks of UpdateItem.
    // The save itself has to find them, since one stray line end would shift every line after it.
    // The plain "other.txt" is refused because the record no longer has the name it is stored
    // under.
    const std::function<void(CFileItemInfo&)> changes[] = {
        [](CFileItemInfo& item) { item.checkedOutUsers = "ann\r\n$map$"; },
        [](CFileItemInfo& item) { item.checkOutFolder = "/a\n"; },
        [](CFileItemInfo& item) { item.localCopies["/x\ny"].version = 1; },
        [](CFileItemInfo& item) { item.name = "other.txt"; },
        [](CFileItemInfo& item) { item.name = "f/x"; },
        [](CFileItemInfo& item) { item.checkedOutUsers = "ends in CR\r"; },
    };
    for (const auto& change : changes) {
        // Put back after each round, so that every change meets an otherwise sound tree.
        const CFileItemInfo original = cache->GetItem("$/", "f.txt");
        change(*cache->FindItem("$/", "f.txt"));
        std::string message;
        Lock(*cache);
        EXPECT_EQ(cache->SaveCacheFile(message), 0);
        // rfind at position 0 asks whether the message starts with this text; more may follow it.
        EXPECT_EQ(message.rfind(kTextCacheBadText, 0), 0u) << message;
        cache->CloseCacheFile();
        EXPECT_EQ(CacheBytes(), saved);
        *cache->FindItem("$/", "f.txt") = original;
    }
    // The current project is a line of the file too and goes through the same check.
    cache->SetCurrentProject("$/\n");
    std::string message;
    Lock(*cache);
    EXPECT_EQ(cache->SaveCacheFile(message), 0);
    cache->CloseCacheFile();
    EXPECT_EQ(CacheBytes(), saved);
}

TEST_F(ProjectTreeCacheTest, ReloadIsSkippedWhileTheFileIsUnchanged) {
    auto cache = Bound();
    cache->AddProject("$/", "saved");
    Save(*cache);

    // Memory only: an unchanged file is not read again, so this survives the reload.
    cache->AddProject("$/", "unsaved");
    std::string message;
    Lock(*cache);
    // The object's own save is also the state it remembers, so it does not take its own file for a
    // changed one.
    EXPECT_EQ(cache->IsCacheFileChanged(), 0);
    ASSERT_EQ(cache->Reload(1, message), 1);
    EXPECT_TRUE(cache->HasProject("$/unsaved"));
    cache->CloseCacheFile();

    // Bytes changed in place behind the same time and size count as unchanged too.
    struct stat before {};
    ASSERT_EQ(stat(CachePath().c_str(), &before), 0);
    std::string bytes = CacheBytes();
    bytes.replace(bytes.find("saved"), 5, "SAVED");
    {
        // Writing over the existing bytes keeps the same file and the same length; only the times
        // move, and they are put back below.
        std::FILE* file = std::fopen(CachePath().c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, CachePath().c_str(), times, 0), 0);
    Lock(*cache);
    // This is the price of not reading the file: a change that keeps its identity, size and time
    // goes unnoticed. Saves do not work that way, as they put a new file in place.
    EXPECT_EQ(cache->IsCacheFileChanged(), 0);
    cache->CloseCacheFile();

    // Another process's save within the same clock tick keeps the time but not the file.
    auto other = Loaded();
    other->AddProject("$/", "theirs");
    Save(*other);
    // Puts the old time back, so the change has to show in something other than the time.
    ASSERT_EQ(utimensat(AT_FDCWD, CachePath().c_str(), times, 0), 0);
    Lock(*cache);
    EXPECT_EQ(cache->IsCacheFileChanged(), 1);
    ASSERT_EQ(cache->Reload(1, message), 1);
    cache->CloseCacheFile();
    EXPECT_TRUE(cache->HasProject("$/theirs"));
    // Reading the changed file replaces the tree in memory, and a project that was never saved
    // goes with it.
    EXPECT_FALSE(cache->HasProject("$/unsaved"));
}

TEST_F(ProjectTreeCacheTest, KeepingReloadCarriesFlagsOverToTheTreeRead) {
    auto mine = Bound();
    mine->AddProject("$/", "a");
    mine->AddProject("$/a", "b");
    mine->AddProject("$/a/b", "c");
    mine->AddProject("$/", "web");
    Save(*mine);
    // These marks live in memory only. They are set after the save, and the reload has to carry
    // them over by path.
    mine->SetProjectTreeLoaded("$/a");
    mine->SetProjectTreeLoaded("$/a/b");
    mine->MarkProjects({"$/web", "$/a/b"});
    mine->SetCurrentProject("$/A/B/C");

    auto theirs = Loaded();
    // Takes "$/a/b/c" as well, so the current project of the other object and one of its marks
    // lose their place.
    theirs->RemoveProject("$/a/b");
    theirs->SetCurrentProject("$/web");
    Save(*theirs);

    std::string message;
    Lock(*mine);
    // The tree comes from the file; loaded flags, marks and the current project come from memory
    // as far as their projects still exist.
    ASSERT_EQ(mine->Reload(1, message), 1) << message;
    mine->CloseCacheFile();
    EXPECT_FALSE(mine->HasProject("$/a/b"));
    EXPECT_EQ(mine->IsProjectTreeLoaded("$/a"), 1);
    EXPECT_TRUE(mine->GetProjectInfo("$/web").webProject);
    // "$/A/B/C" is gone and so is its parent. The answer keeps the spelling of the path that was
    // set.
    EXPECT_EQ(mine->GetCurrentProject(), "$/A") << "the nearest cached ancestor";

    // Without keeping, the file's current project and no flags.
    theirs->AddProject("$/", "new");
    // Saved once more so that the file differs from the one this object has just read.
    Save(*theirs);
    Lock(*mine);
    ASSERT_EQ(mine->Reload(0, message), 1);
    mine->CloseCacheFile();
    EXPECT_EQ(mine->GetCurrentProject(), "$/web");
    EXPECT_EQ(mine->IsProjectTreeLoaded("$/a"), 0);
    EXPECT_FALSE(mine->GetProjectInfo("$/web").webProject);
}

TEST_F(ProjectTreeCacheTest, WorkingFoldersAreRewrittenWithoutTouchingTheTree) {
    auto mine = Bound();
    mine->AddProject("$/", "p");
    Save(*mine);
    auto theirs = Loaded();
    theirs->AddProject("$/", "theirs");
    theirs->SetWorkingFolder("$/theirs", "/w/theirs");
    Save(*theirs);
    // Everything up to the first byte of the working-folder section. The search text takes in the
    // folder line, so it does not stop at the project's name in the tree.
    const std::string treePart = CacheBytes().substr(0, CacheBytes().find("$/theirs\r\n/w"));

    // The store-one-folder cycle: the file's folders are merged in, the tree is kept.
    std::string message;
    ASSERT_EQ(mine->SetWorkingFolder("$/p", "/w/p"), 1);
    Lock(*mine);
    // Under the lock the header read brings in the folders others have stored. Without it the
    // rewrite would drop the entry for "$/theirs".
    ASSERT_EQ(mine->ReadHeader(message), 1) << message;
    EXPECT_FALSE(mine->HasProject("$/theirs")) << "the header read leaves the tree alone";
    // Stored again after the header read, so that the new folder holds whatever the file had for
    // the project.
    mine->SetWorkingFolder("$/p", "/w/p");
    ASSERT_EQ(mine->RewriteWorkingFolders(message), 1) << message;
    mine->CloseCacheFile();
    const std::string bytes = CacheBytes();
    EXPECT_EQ(bytes.substr(0, treePart.size()), treePart);
    // The entries are ordered by key, "$/p" before "$/theirs", and an empty line ends the section.
    EXPECT_EQ(bytes.substr(treePart.size()), "$/p\r\n/w/p\r\n$/theirs\r\n/w/theirs\r\n\r\n");

    // This process never read their tree, so its next reload does.
    Lock(*mine);
    // The rewrite must not record the file as read: this object has the folders but not the
    // project "$/theirs".
    EXPECT_EQ(mine->IsCacheFileChanged(), 1);
    ASSERT_EQ(mine->Reload(1, message), 1);
    mine->CloseCacheFile();
    EXPECT_TRUE(mine->HasProject("$/theirs"));
    EXPECT_EQ(mine->GetWorkingFolder("$/p"), "/w/p");

    // Right after its own save, an in-place rewrite keeps memory and file in step.
    Save(*mine);
    Lock(*mine);
    mine->SetWorkingFolder("$/p", "/w/p2");
    ASSERT_EQ(mine->RewriteWorkingFolders(message), 1) << message;
    mine->CloseCacheFile();
    Lock(*mine);
    // Here the object knew the whole file before the rewrite, so its own change to the section
    // does not make the file look changed.
    EXPECT_EQ(mine->IsCacheFileChanged(), 0);
    mine->CloseCacheFile();
    EXPECT_EQ(Loaded()->GetWorkingFolder("$/p"), "/w/p2");
}

TEST_F(ProjectTreeCacheTest, OperationsNeedTheFileBoundAndLocked) {
    CProjectTreeCache unbound;
    std::string message;
    EXPECT_EQ(unbound.LockCacheFile(message), 0);
    EXPECT_EQ(message, kTextCacheNoLocalCache);
    EXPECT_EQ(unbound.GetOpenCacheFile(), nullptr);
    EXPECT_EQ(unbound.IsCacheFileNew(), 0);
    // Closing without a file bound has to do nothing, as callers may close on every way out.
    unbound.CloseCacheFile();

    auto cache = Bound();
    using Operation = int (CProjectTreeCache::*)(std::string&);
    // The three share one signature, so a pointer to member runs them through the same check.
    // Without the lock each gives 0 and the same message.
    for (Operation operation : {&CProjectTreeCache::SaveCacheFile, &CProjectTreeCache::ReadHeader,
                                &CProjectTreeCache::RewriteWorkingFolders}) {
        EXPECT_EQ(((*cache).*operation)(message), 0);
        EXPECT_EQ(message, kTextCacheNotLocked);
    }
    EXPECT_EQ(cache->Reload(1, message), 0);
    EXPECT_EQ(message, kTextCacheNotLocked);

    // A second holder in this process waits for the lock like another process would.
    auto holder = Bound();
    Lock(*holder);
    // The open file is there as soon as the lock is held, even though no cache file exists yet.
    EXPECT_NE(holder->GetOpenCacheFile(), nullptr);
    // A POSIX record lock would let a second object of the same process in. Here it has to be
    // refused.
    EXPECT_EQ(cache->LockCacheFile(message), 0);
    EXPECT_EQ(message, kTextCacheLockFailed);
    holder->CloseCacheFile();
    EXPECT_EQ(holder->GetOpenCacheFile(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(CachePath())) << "a lock that saved nothing made no file";
    EXPECT_EQ(cache->LockCacheFile(message), 1);
    // The first holder closed without saving, so the file still counts as new for the next one.
    EXPECT_EQ(cache->IsCacheFileNew(), 1);
    cache->CloseCacheFile();
}

// Before the first save there is no cache file: a reload under the lock finds nothing to
// read, and keeps the tree in memory (or empties it when nothing is to be kept); a first
// save that fails leaves no file at all, neither an empty one nor one cut short, which the
// next process would take for a damaged cache.
TEST_F(ProjectTreeCacheTest, ACacheFileIsMadeOnlyByAWholeSave) {
    auto cache = Bound();
    cache->AddProject("$/", "known");
    // Stays locked over the reload and the failing save, as in a real first cycle.
    Lock(*cache);
    EXPECT_EQ(cache->IsCacheFileNew(), 1);
    std::string message;
    EXPECT_EQ(cache->Reload(1, message), 1) << message;
    EXPECT_TRUE(cache->HasProject("$/known")) << "memory is all there is";
    {
        // 16 bytes are fewer than the version line with its line end, which takes 17, so the first
        // save must fail. The limit ends with this block and the later save can write again.
        const test::CFileSizeLimit limit(16);
        EXPECT_EQ(cache->SaveCacheFile(message), 0);
    }
    // The system's own reason has to reach the user, not just the fact that the save failed.
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    cache->CloseCacheFile();
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(CachePath()).parent_path())) {
        names.push_back(entry.path().filename());
    }
    // Only the lock file may be left: no cache file and no temporary one.
    EXPECT_EQ(names, std::vector<std::string>{"srv__db_user.qst.lck"});

    Lock(*cache);
    // With 0 nothing is kept, and as there is no file either, the result is the bare root.
    EXPECT_EQ(cache->Reload(0, message), 1) << message;
    EXPECT_FALSE(cache->HasProject("$/known")) << "nothing kept: the empty tree";
    cache->AddProject("$/", "saved");
    EXPECT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();
    EXPECT_TRUE(Loaded()->HasProject("$/saved"));
}

TEST_F(ProjectTreeCacheTest, AFailedWriteLeavesTheOldFileWhole) {
    auto cache = Bound();
    cache->AddProject("$/", "old");
    Save(*cache);
    const std::string saved = CacheBytes();
    struct stat before {};
    ASSERT_EQ(stat(CachePath().c_str(), &before), 0);

    // The child may write only a few bytes per file, so its save fails part-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default the signal for a file grown too large ends the process. Ignored, it lets the
        // write fail with an error that the save has to handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        CProjectTreeCache big;
        big.OpenLocalCache("srv", "db", "user");
        // Fifty projects make a file much longer than the 64 bytes allowed.
        for (int i = 0; i < 50; ++i) {
            big.AddProject("$/", "project" + std::to_string(i));
        }
        std::string message;
        if (!big.LockCacheFile(message)) {
            // _exit skips the exit handlers copied from the parent. The status 2 means that the
            // lock was not won, 1 a wrong result or message, 0 that the save failed and named the
            // file.
            _exit(2);
        }
        const int result = big.SaveCacheFile(message);
        _exit(result == 0 && message.find("File: " + big.GetLocalCache()->GetCacheFilePath()) !=
                                 std::string::npos
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CacheBytes(), saved);
    struct stat after {};
    ASSERT_EQ(stat(CachePath().c_str(), &after), 0);
    // The same inode means that the old file was never replaced, not even by an equal copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Nothing is left beside the cache file but its lock.
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(CachePath()).parent_path())) {
        names.push_back(entry.path().filename());
    }
    // The two names are the cache file and its lock, so the failed save has removed its temporary
    // file.
    EXPECT_EQ(names.size(), 2u);
}

// A save whose last step fails on its own thread (here the rename, over a folder put in the
// file's place) leaves the old file and no temporary one; the failure is told once, memory
// keeps the tree over the old file at the next reload, and the next save writes it.
TEST_F(ProjectTreeCacheTest, ASaveFinishedInTheBackgroundThatFailsLosesNothing) {
    auto cache = Bound();
    cache->AddProject("$/", "old");
    Save(*cache);
    const std::string saved = CacheBytes();
    const std::string aside = CachePath() + ".aside";

    // From here on a save returns before its last step, the replacement of the file, has been
    // done.
    cache->SetSyncSavesInBackground(true);
    Lock(*cache);
    std::string message;
    ASSERT_EQ(cache->Reload(1, message), 1) << message;
    cache->AddProject("$/", "new");
    // The 1 covers only what was done up to here. Whether the file reached its place is told by
    // FinishBackgroundSave.
    ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
    EXPECT_EQ(CacheBytes(), saved) << "replaced only once on the disk";
    // The old file goes aside and a folder takes its name, as a file cannot be renamed over a
    // folder. This has to happen before the close, while the save has not yet replaced the file.
    ASSERT_EQ(rename(CachePath().c_str(), aside.c_str()), 0);
    std::filesystem::create_directories(CachePath() + "/in-the-way");
    cache->CloseCacheFile();
    // Waits for the save on its thread and returns its result. The failure comes up here because
    // SaveCacheFile has already returned 1.
    EXPECT_EQ(cache->FinishBackgroundSave(message), 0);
    EXPECT_NE(message.find(CachePath()), std::string::npos) << message;
    EXPECT_EQ(cache->FinishBackgroundSave(message), 1) << "told once";

    // Takes the obstacle away and puts the old file back, so the next cycle meets what a failed
    // save leaves behind.
    std::filesystem::remove_all(CachePath());
    ASSERT_EQ(rename(aside.c_str(), CachePath().c_str()), 0);
    EXPECT_EQ(CacheBytes(), saved);
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(CachePath()).parent_path())) {
        names.push_back(entry.path().filename());
    }
    EXPECT_EQ(names.size(), 2u) << "the cache file and its lock";

    Lock(*cache);
    ASSERT_EQ(cache->Reload(1, message), 1) << message;
    // "$/new" never reached the disk. A reload that trusted the old file would lose it without a
    // word.
    EXPECT_TRUE(cache->HasProject("$/new"));
    ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();
    ASSERT_EQ(cache->FinishBackgroundSave(message), 1) << message;
    EXPECT_TRUE(Loaded()->HasProject("$/new"));
}

// A reload in the cycle of a save finds the file saved, not the one before it, and the next
// cycle of another object waits for the save on its way to the disk.
TEST_F(ProjectTreeCacheTest, ASaveFinishingInTheBackgroundIsWhatTheNextReaderFinds) {
    auto cache = Bound();
    Save(*cache);
    cache->SetSyncSavesInBackground(true);
    std::string message;
    Lock(*cache);
    cache->AddProject("$/", "first");
    ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
    // Added after the save and so only in memory. If the reload below read the file, this project
    // would be gone.
    cache->AddProject("$/", "later");
    // The file is this object's own save: nothing is read over memory.
    ASSERT_EQ(cache->Reload(1, message), 1) << message;
    EXPECT_TRUE(cache->HasProject("$/first"));
    EXPECT_TRUE(cache->HasProject("$/later"));
    cache->AddProject("$/", "second");
    // A second save in the same cycle, while the first may still be on its way; the later one has
    // to win.
    ASSERT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();

    // Waits between its tries as the clients do.
    CProjectTreeCache other;
    // Bound would not do here: without pauses its tries could run out while the saving thread
    // still holds the lock.
    other.OpenLocalCache("srv", "db", "user");
    EXPECT_EQ(Load(other, 0, message), 1) << message;
    EXPECT_TRUE(other.HasProject("$/second"));
    EXPECT_EQ(cache->FinishBackgroundSave(message), 1) << message;
    // Its own next cycle does not read back what it wrote itself.
    Lock(*cache);
    // Known to memory only, so it shows whether the reload took the file for a changed one.
    cache->AddProject("$/", "memory");
    ASSERT_EQ(cache->Reload(1, message), 1) << message;
    EXPECT_TRUE(cache->HasProject("$/memory"));
    cache->CloseCacheFile();
}

// Both ways a save ends: on the saving thread, or on a thread of its own that holds the lock
// until the new file is in place, so the other process never reads the file before it.
TEST_F(ProjectTreeCacheTest, TwoProcessesUpdateOneFileUnderTheLock) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "synced in the background" : "synced by the saver");
        // Each way starts without a file or lock of the round before, or the names saved there
        // would hide lost ones.
        std::filesystem::remove_all(std::filesystem::path(CachePath()).parent_path());
        TwoProcessesTakeTurns(background);
    }
}

void ProjectTreeCacheTest::TwoProcessesTakeTurns(bool background) {
    // The file exists before the two start, so their first cycle reads a file like the later ones.
    Save(*Bound());
    constexpr int kRounds = 40;
    // The two take turns: each hands the turn over right after its save, while it still
    // holds the lock, so the other is already waiting for the lock and its whole cycle
    // falls within a tick or two of the file-time clock after the first one's save.
    int turnTo[2][2];
    ASSERT_EQ(pipe(turnTo[0]), 0);
    ASSERT_EQ(pipe(turnTo[1]), 0);
    std::vector<pid_t> children;
    // Forked from the same state; each child runs its rounds in the block below and never returns
    // to the test.
    for (int id = 0; id < 2; ++id) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int other = 1 - id;
            auto cache = Bound();
            // Gives up the processor between the tries instead of going straight on, so the holder
            // of the lock can finish.
            cache->GetLocalCache()->SetRetrySleep([](int) { sched_yield(); });
            cache->SetSyncSavesInBackground(background);
            int failures = 0;
            for (int round = 0; round < kRounds; ++round) {
                char token = 0;
                // Process 0 starts round 0 without a token. After that each waits for one byte per
                // round, so the saves alternate 0, 1, 0, 1.
                if ((id == 1 || round > 0) && read(turnTo[id][0], &token, 1) != 1) {
                    _exit(2);
                }
                std::string message;
                int tries = 0;
                // A refused lock only means that the other process still has it. The count ends
                // the wait if the lock never comes free, and the reload then fails and is counted.
                while (!cache->LockCacheFile(message) && ++tries < 1000000) {
                }
                const std::string name = "c" + std::to_string(id) + "_" + std::to_string(round);
                // Reload, change and save lie under one lock. Without the reload a save would
                // write a tree that lacks the other process's latest project.
                if (!cache->Reload(1, message) || !cache->AddProject("$/", name) ||
                    !cache->SetWorkingFolder("$/" + name, "/w/" + name) ||
                    !cache->SaveCacheFile(message)) {
                    ++failures;
                }
                (void)!write(turnTo[other][1], &token, 1);
                cache->CloseCacheFile();
            }
            std::string message;
            // The last save may still be running on its thread, and leaving the process would cut
            // it off. Its result counts as a failure like the others.
            failures += cache->FinishBackgroundSave(message) == 0 ? 1 : 0;
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (auto& ends : turnTo) {
        // The parent has the pipes open for the children only, and closes them once both have
        // ended.
        close(ends[0]);
        close(ends[1]);
    }
    auto cache = Loaded();
    for (int id = 0; id < 2; ++id) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string name = "c" + std::to_string(id) + "_" + std::to_string(round);
            // Two processes with 40 rounds each leave 80 projects. One save over an unread file
            // would show as a missing name or folder.
            EXPECT_TRUE(cache->HasProject("$/" + name)) << name;
            EXPECT_EQ(cache->GetWorkingFolder("$/" + name), "/w/" + name);
        }
    }
}

TEST_F(ProjectTreeCacheTest, AnUnreadableFileIsMovedAsideBeforeAFreshSave) {
    // The third line has to hold the section's offset, and this text is no number.
    const std::string bad = "$$$Version: 5.3\r\n$/\r\nnot an offset\r\n";
    WriteCacheFile(bad);
    auto cache = Bound();
    std::string message;
    Lock(*cache);
    ASSERT_EQ(cache->Reload(0, message), 0);
    std::string keptAs;
    // The file is moved under the lock, so no other process can save to it in between. The new
    // path comes back in keptAs, for a message to the user.
    ASSERT_EQ(cache->SetAsideCacheFile(keptAs, message), 1) << message;
    EXPECT_EQ(keptAs.rfind(CachePath() + ".unreadable.", 0), 0u) << keptAs;
    EXPECT_EQ(test::ReadFile(keptAs), bad);
    EXPECT_FALSE(std::filesystem::exists(CachePath()));
    cache->Reset();
    // With the unreadable file out of the way the save is no longer refused, and the fresh tree
    // gets a file of its own.
    EXPECT_EQ(cache->SaveCacheFile(message), 1) << message;
    cache->CloseCacheFile();
    EXPECT_TRUE(Loaded()->HasProject("$/"));
    struct stat info {};
    ASSERT_EQ(stat(CachePath().c_str(), &info), 0);
    // The new file is again readable by its owner only, whatever mode the damaged one had.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace qst
