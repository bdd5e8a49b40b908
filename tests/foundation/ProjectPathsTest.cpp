/*
 * Checks the free functions that split and join server paths, prepare and empty local folders,
 * choose the temp folder, decide on command dialogs and fill the project tree. The functions that
 * depend on settings read the stored ones themselves, so their tests run on a fixture with its own
 * profile folders and store a change before the call. A recording prompt and an in-memory tree
 * control take the place of the user interface, and the tests read back what was shown or
 * expanded. The last tests cover filling the tree from a cache and loading that cache from its
 * file.
 */
#include "client/foundation/ProjectPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "tests/support/MemoryProjectTree.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

// Answers OK at once and keeps what it was asked to show, so a test can prove that a box appeared
// as well as that none did.
class RecordingPrompt : public IMessageBoxPrompt {
public:
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons) override {
        shown.push_back(text);
        icons.push_back(icon);
        return MessageBoxResult::ok;
    }
    std::vector<std::string> shown;
    std::vector<MessageBoxIcon> icons;
};

// Gives every test its own profile and application-data folders (settings and caches).
class ProjectPathsTest : public testing::Test {
protected:
    // Reads the stored settings afresh, so a test sees what the function under test has written
    // and not its own older object.
    static CClientSettings LoadedSettings() {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        return settings;
    }
    // A change reaches the functions under test only once it is stored. A failed ASSERT_EQ leaves
    // this helper alone; the calling test goes on.
    static void SaveSettings(CClientSettings& settings) {
        std::string message;
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    // The folder expected when the setting is empty or cannot be used.
    std::string Fallback() const { return m_dir / "appdata/Orvanta/Quillstone for VSS/temp"; }

    // Declared before m_profile, which is built from it and is destroyed first.
    test::TempDir m_dir;
    test::ScopedProfileFolders m_profile{m_dir};
};

// The two pairs of functions differ at the edges. For the root, SplitItemPath gives an empty name
// where GetProjectItemName gives "$/"; for a path without a slash it gives an empty parent where
// GetParentProjectPath gives "$/".
TEST(ProjectPaths, ServerPathsSplitAndJoin) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
        const char* parentProject;
        const char* itemName;
    };
    const Case cases[] = {
        {"$/", "$/", "", "$/", "$/"},
        {"$/a", "$/", "a", "$/", "a"},
        {"$/a/b.txt", "$/a", "b.txt", "$/a", "b.txt"},
        {"plain", "", "plain", "$/", "plain"},
    };
    for (const Case& c : cases) {
        std::string parent;
        std::string name;
        SplitItemPath(c.path, parent, name);
        EXPECT_EQ(parent, c.parent) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(GetParentProjectPath(c.path), c.parentProject) << c.path;
        EXPECT_EQ(GetProjectItemName(c.path), c.itemName) << c.path;
    }

    const std::pair<const char*, CStringArray> ancestors[] = {
        {"$/", {}},
        {"$/a", {"$/"}},
        {"$/a/b/c", {"$/", "$/a", "$/a/b"}},
    };
    for (const auto& [path, expected] : ancestors) {
        // The stale entry proves that the result replaces the array's content instead of being
        // added to it.
        CStringArray result{"stale"};
        GetAncestorProjectPaths(path, result);
        EXPECT_EQ(result, expected) << path;
    }

    // A missing "$" or "$/" is supplied, blanks and slashes around the project go, and so do
    // slashes around the name: " $/p// " and "/a.txt/" give "$/p/a.txt". An empty name leaves the
    // project with a trailing slash.
    const std::array<std::array<const char*, 3>, 8> joins = {{
        {"$/", "a.txt", "$/a.txt"},
        {"$", "a.txt", "$/a.txt"},
        {"", "a.txt", "$/a.txt"},
        {"$/p", "a.txt", "$/p/a.txt"},
        {" $/p// ", "/a.txt/", "$/p/a.txt"},
        {"$/p", "", "$/p/"},
        {"$/p", " a b ", "$/p/ a b "},  // a name's own blanks are its own
        {"$/p/q", "sub", "$/p/q/sub"},
    }};
    for (const auto& [project, name, joined] : joins) {
        EXPECT_EQ(JoinServerPath(project, name), joined) << project << " + " << name;
    }
}

TEST(ProjectPaths, ListContainsName) {
    struct Case {
        const char* list;
        const char* name;
        int expected;
    };
    // An empty element stops the splitting, and what follows counts as one last element: "a,,b"
    // holds "a" and ",b", so "b" is not found but ",b" is.
    const Case cases[] = {
        {"a,b,c", "B", 1}, {"a,b,c", "d", 0}, {"ann", "ANN", 1},
        {"a, b", "b", 0},                                        // elements are not trimmed
        {"a, b", " b", 1}, {"", "x", 0},      {"a,,b", "b", 0},  // an empty element ends
        {"a,,b", ",b", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListContainsName(c.list, c.name), c.expected) << c.list << " / " << c.name;
    }
}

TEST(ProjectPaths, NearestCachedProject) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.AddProject("$/a", "b");
    // The search starts at the parent, so the cached "$/a/b" itself gives "$/a". The answer keeps
    // the caller's letter case, and with nothing nearer it is the root.
    const std::pair<const char*, const char*> cases[] = {
        {"$/a/b/c/d", "$/a/b"}, {"$/A/B/x", "$/A/B"}, {"$/a/b", "$/a"},
        {"$/x", "$/"},          {"$/", "$/"},         {"plain", "$/"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FindNearestCachedProject(path, cache), expected) << path;
    }
}

TEST(ProjectPaths, LocalPaths) {
    EXPECT_EQ(IsFullLocalPath("/x"), 1);
    EXPECT_EQ(IsFullLocalPath("x/y"), 0);
    EXPECT_EQ(IsFullLocalPath("./x"), 0);
    EXPECT_EQ(IsFullLocalPath(""), 0);

    // A path without a slash comes back as both folder and name, and a trailing slash means an
    // empty name. The root keeps its slash as a folder, other folders lose theirs.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/file.txt", "/", "file.txt"},
        {"/dir/file.txt", "/dir", "file.txt"},
        {"file.txt", "file.txt", "file.txt"},
        {"/dir/", "/dir", ""},
    };
    for (const auto& [path, folder, name] : cases) {
        std::string gotFolder;
        std::string gotName;
        SplitLocalFilePath(path, gotFolder, gotName);
        EXPECT_EQ(gotFolder, folder) << path;
        EXPECT_EQ(gotName, name) << path;
    }

    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    // The name is that of the running test program, so this line has to follow a renamed test
    // target.
    EXPECT_EQ(name, "foundation_tests");
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

TEST(ProjectPaths, EnsureFolderPath) {
    test::TempDir dir;
    // The levels are created one below the other, and a folder that exists already counts as
    // success, with or without the trailing slash.
    EXPECT_EQ(EnsureFolderPath(dir / "a/b/c/"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_EQ(EnsureFolderPath(dir / "a/b/c"), 1);
    EXPECT_EQ(EnsureFolderPath("/"), 1);
    EXPECT_EQ(EnsureFolderPath(""), 0);
    // A regular file can be neither a level of the path nor its end, so both calls give 0.
    dir.WriteFile("file", "x");
    EXPECT_EQ(EnsureFolderPath(dir / "file/sub"), 0);
    EXPECT_EQ(EnsureFolderPath(dir / "file"), 0);
}

// The folder itself stays and only its content goes. Links inside are removed as links, which is
// why the files they lead to must still be there afterwards.
TEST(ProjectPaths, DeleteFolderTreeEmptiesTheFolderButNeverFollowsLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "outside/kept");
    dir.WriteFile("outside/kept/precious.txt", "keep me");
    dir.WriteFile("outside/file.txt", "keep me too");
    const std::string top = dir / "top";
    fs::create_directories(top + "/sub/deeper");
    dir.WriteFile("top/read-only.txt", "x");
    dir.WriteFile("top/sub/inner.txt", "x");
    dir.WriteFile("top/sub/deeper/x", "x");
    chmod((top + "/read-only.txt").c_str(), 0444);
    fs::create_directory_symlink(dir / "outside/kept", top + "/sub/folder-link");
    fs::create_symlink(dir / "outside/file.txt", top + "/file-link");
    // Comes last, since an ordinary user can create nothing in the folder after this. Its entries
    // cannot be removed either until the function has given the write permission back.
    chmod((top + "/sub").c_str(), 0555);

    EXPECT_EQ(DeleteFolderTree(top + "/"), 1);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_TRUE(fs::is_empty(top));
    EXPECT_EQ(test::ReadFile(dir / "outside/kept/precious.txt"), "keep me");
    EXPECT_EQ(test::ReadFile(dir / "outside/file.txt"), "keep me too");

    // A link given as the folder is refused, with or without a trailing slash.
    fs::create_directory_symlink(dir / "outside", dir / "link");
    EXPECT_EQ(DeleteFolderTree(dir / "link"), 0);
    // With a trailing slash the system resolves the link and reports a plain folder, so a check on
    // the path as given would miss it.
    EXPECT_EQ(DeleteFolderTree(dir / "link/"), 0);
    EXPECT_TRUE(fs::exists(dir / "outside/kept/precious.txt"));
    EXPECT_EQ(DeleteFolderTree("/"), 0);
    EXPECT_EQ(DeleteFolderTree(""), 0);
    EXPECT_EQ(DeleteFolderTree(dir / "missing"), 0);
    EXPECT_EQ(DeleteFolderTree(dir / "outside/file.txt"), 0);
    // One slash and PATH_MAX letters are more than a system call accepts as a path.
    EXPECT_EQ(DeleteFolderTree("/" + std::string(PATH_MAX, 'x')), 0);
}

// The steps build on one another through the stored setting: an empty one falls back without a
// word, an existing folder is used, a missing one is created, and a file in the folder's place
// falls back with one message.
TEST_F(ProjectPathsTest, ValidateTempFolderUsesTheSettingOrFallsBack) {
    RecordingPrompt prompt;
    std::string folder = "stale";
    ASSERT_EQ(ValidateTempFolder(folder, &prompt), 1);
    EXPECT_EQ(folder, Fallback());
    EXPECT_TRUE(fs::is_directory(Fallback()));
    EXPECT_TRUE(prompt.shown.empty()) << "an empty setting falls back silently";

    const std::string usable = m_dir / "usable";
    fs::create_directory(usable);
    CClientSettings settings = LoadedSettings();
    settings.SetTempDirectory(usable);
    SaveSettings(settings);
    ASSERT_EQ(ValidateTempFolder(folder, &prompt), 1);
    EXPECT_EQ(folder, usable);
    EXPECT_TRUE(fs::is_empty(usable)) << "the probe folder is removed again";

    const std::string missing = m_dir / "made/on/demand";
    settings.SetTempDirectory(missing);
    SaveSettings(settings);
    ASSERT_EQ(ValidateTempFolder(folder, &prompt), 1);
    EXPECT_EQ(folder, missing);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_TRUE(prompt.shown.empty());

    const std::string file = m_dir.WriteFile("not-a-folder", "x");
    settings.SetTempDirectory(file);
    SaveSettings(settings);
    ASSERT_EQ(ValidateTempFolder(folder, &prompt), 1);
    EXPECT_EQ(folder, Fallback());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0], "The folder " + file +
                                   " for temp files specified in options is not available.\n"
                                   "The system uses " +
                                   Fallback() + " as the temp folder.");
    EXPECT_EQ(prompt.icons[0], MessageBoxIcon::information);
    // The unusable folder is also cleared from the stored settings, so the next call takes the
    // silent path of an empty setting.
    EXPECT_EQ(LoadedSettings().GetTempDirectory(), "");
}

TEST_F(ProjectPathsTest, ShouldShowCommandDialogFollowsTheSettingsAndShift) {
    CClientSettings settings = LoadedSettings();
    // The two sets differ only in the third flag, 1 for the tree and 0 for the list. That is why
    // undoing a check-out asks from the tree but not from the list.
    settings.SetTreeCommandDialogFlags({1, 0, 1, 1});
    settings.SetListCommandDialogFlags({1, 0, 0, 1});
    SaveSettings(settings);
    struct Case {
        int type;
        bool fromTree;
        bool shift;
        int expected;
    };
    // Shift brings up a dialog whose flag is off: check-out from the tree goes from 0 to 1. It
    // changes nothing for edit-and-view from the tree or for the numbers 6 and -1, which give 0
    // with Shift held.
    const Case cases[] = {
        {kDialogCommandGetLatest, true, false, 1},
        {kDialogCommandCheckOut, true, false, 0},
        {kDialogCommandCheckOut, true, true, 1},
        {kDialogCommandUndoCheckOut, true, false, 1},
        {kDialogCommandGetLatest, false, false, 1},
        {kDialogCommandUndoCheckOut, false, false, 0},
        {kDialogCommandUndoCheckOut, false, true, 1},
        {kDialogCommandEditAndView, true, true, 0},
        {kDialogCommandEditAndView, false, false, 1},
        {kDialogCommandOther, false, false, 0},
        {kDialogCommandOther, false, true, 1},
        {kDialogCommandDeploy, true, false, 0},
        {kDialogCommandDeploy, true, true, 1},
        {6, false, true, 0},
        {-1, true, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShouldShowCommandDialog(c.type, c.fromTree, c.shift), c.expected)
            << c.type << " tree=" << c.fromTree << " shift=" << c.shift;
    }
}

TEST(ProjectTreeView, ItemsAreFoundOrInsertedAlongAPath) {
    test::MemoryProjectTree tree;
    const TreeItemId root = tree.GetRootItem();
    EXPECT_EQ(FindProjectTreeItem("$/", root, tree), root);
    const TreeItemId b = FindProjectTreeItem("$/Alpha/Beta", root, tree);
    ASSERT_NE(b, kNoTreeItem);
    // The root, "Alpha" and "Beta": looking up a path inserts the levels that are missing on the
    // way.
    EXPECT_EQ(tree.Count(), 3u);
    EXPECT_EQ(tree.At(b).text, "Beta");
    EXPECT_EQ(tree.At(b).image, 0);
    EXPECT_EQ(tree.At(b).selectedImage, 1);
    EXPECT_EQ(FindProjectTreeItem("$/ALPHA/beta", root, tree), b);
    EXPECT_EQ(tree.Count(), 3u) << "names match without regard to case";
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, b), "$/Alpha/Beta");
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, root), "$/");
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, kNoTreeItem), "");

    // With inserts refused the missing "Gamma" cannot be made, and the caller gets kNoTreeItem
    // instead of the nearest parent.
    tree.refuseInserts = true;
    EXPECT_EQ(FindProjectTreeItem("$/Alpha/Gamma", root, tree), kNoTreeItem);

    tree.refuseInserts = false;
    // With false as the fourth argument only the ancestors are expanded, so "Gamma" is not in the
    // list and the root alone expands nothing. With true the target is expanded as well. The last
    // argument is handed to every expansion.
    ExpandProjectTreeToPath("$/Alpha/Beta/Gamma", root, tree, false, 1);
    EXPECT_EQ(tree.expanded, (std::vector<std::string>{"$/", "$/Alpha", "$/Alpha/Beta"}));
    EXPECT_EQ(tree.expandOptions, (std::vector<int>{1, 1, 1}));
    tree.expanded.clear();
    ExpandProjectTreeToPath("$/Alpha", root, tree, true, 0);
    EXPECT_EQ(tree.expanded, (std::vector<std::string>{"$/", "$/Alpha"}));
    tree.expanded.clear();
    ExpandProjectTreeToPath("$/", root, tree, false, 0);
    EXPECT_TRUE(tree.expanded.empty());
}

TEST_F(ProjectPathsTest, FillingTheTreeExpandsFromTheCacheAndNeverWritesTheOption) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "a");
    cache.AddProject("$/a", "b");
    cache.AddProject("$/a/b", "c");
    // Only "$/a" is marked as loaded beforehand, which lets the checks below tell a mark that was
    // there from one set just for the filling.
    cache.SetProjectTreeLoaded("$/a");
    std::string message;
    ASSERT_EQ(StoreAutoRefreshOption(2, message), 1) << message;

    // While the tree expands, what the explorer's expansion handler would read: the option
    // comes with the expansion, and the setting stays the user's throughout.
    test::MemoryProjectTree tree;
    std::vector<std::string> seen;
    tree.onExpand = [&](TreeItemId item) {
        const std::string path = GetProjectPathOfTreeItem(tree, item);
        const CClientSettings settings = CClientSettings::Loaded();
        seen.push_back(path + " fetched=" + std::to_string(cache.IsProjectTreeLoaded(path)) +
                       " option=" + std::to_string(settings.GetAutoRefreshOption()));
    };
    FillProjectTreeCtrlAt(cache, tree, "$/a/b/c", false, 0);
    // Each ancestor looks fetched while it expands, also "$/" and "$/a/b", which are not. The
    // option in the settings stays 2 although the expansions carry 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"$/ fetched=1 option=2", "$/a fetched=1 option=2",
                                              "$/a/b fetched=1 option=2"}));
    EXPECT_EQ(tree.expandOptions, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, tree.selected), "$/a/b/c");
    // The marks lent for the expansion are taken back and the one set before the call stays.
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/"), 0);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/a"), 1);
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/a/b"), 0);
    EXPECT_EQ(LoadedSettings().GetAutoRefreshOption(), 2);

    // A path the cache does not hold shows its nearest cached ancestor; a fetched target
    // is expanded too.
    seen.clear();
    cache.SetProjectTreeLoaded("$/a/b");
    cache.SetCurrentProject("$/a/b/zz/top");
    FillProjectTreeCtrl(cache, tree, true, 0);
    // The nearest cached ancestor of "$/a/b/zz/top" is "$/a/b", and it is loaded, so the
    // expansions are "$/", "$/a" and "$/a/b" itself.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, tree.selected), "$/a/b");
    EXPECT_EQ(cache.IsProjectTreeLoaded("$/"), 0);
}

TEST_F(ProjectPathsTest, LoadProjectTreeCacheStartsFreshWithoutLosingAFile) {
    CProjectTreeCache cache;
    cache.OpenLocalCache("srv", "db", "user");
    // Lock tries follow one another without a pause, which keeps the refused lock at the end of
    // this test quick.
    cache.GetLocalCache()->SetRetrySleep([](int) {});
    cache.AddProject("$/", "left from before");
    int newFile = -1;
    std::string message;
    ASSERT_EQ(LoadProjectTreeCache(cache, newFile, message), 1);
    EXPECT_EQ(message, kTextCompleted);
    EXPECT_EQ(newFile, 1);
    EXPECT_FALSE(cache.HasProject("$/left from before"));
    const std::string path = cache.GetLocalCache()->GetCacheFilePath();
    // The load has already written a file for the new cache. The 17 characters are the version
    // line with its CR and LF.
    EXPECT_EQ(test::ReadFile(path).substr(0, 17), "$$$Version: 7.0\r\n");

    cache.AddProject("$/", "saved");
    std::string ignored;
    ASSERT_EQ(cache.LockCacheFile(ignored), 1);
    ASSERT_EQ(cache.SaveCacheFile(ignored), 1);
    cache.CloseCacheFile();
    CProjectTreeCache other;
    other.OpenLocalCache("srv", "db", "user");
    ASSERT_EQ(LoadProjectTreeCache(other, newFile, message), 1);
    EXPECT_EQ(newFile, 0);
    EXPECT_TRUE(other.HasProject("$/saved"));

    // A damaged file is kept under another name, and a fresh tree takes its place.
    const std::string damaged = "$$$Version: 6.1\r\n$/\r\n      9999\r\n";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(damaged.data(), 1, damaged.size(), file);
        std::fclose(file);
    }
    ASSERT_EQ(LoadProjectTreeCache(other, newFile, message), 1);
    const std::string kept = path + ".unreadable.";
    const std::size_t at = message.find(kept);
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_NE(message.find(kTextCacheFormatError), std::string::npos) << message;
    // Six more characters follow ".unreadable." in the kept file's name. They differ from run to
    // run, so the test takes the name out of the message.
    const std::string keptPath = message.substr(at, kept.size() + 6);
    EXPECT_EQ(test::ReadFile(keptPath), damaged);
    EXPECT_FALSE(other.HasProject("$/saved"));
    EXPECT_TRUE(other.HasProject("$/"));
    EXPECT_EQ(test::ReadFile(path).substr(0, 17), "$$$Version: 7.0\r\n");

    // Another holder of the lock: the lock's reason comes back.
    ASSERT_EQ(other.LockCacheFile(ignored), 1);
    // The lock is held by another object of this same process, and that alone is enough to refuse
    // the load.
    EXPECT_EQ(LoadProjectTreeCache(cache, newFile, message), 0);
    EXPECT_EQ(message, kTextCacheLockFailed);
    other.CloseCacheFile();
}

}  // namespace
}  // namespace qst
