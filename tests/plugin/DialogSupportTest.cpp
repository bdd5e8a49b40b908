// What the plug-in dialogs share without windows: help topics, the files below a folder,
// the first working folder of a project and the one cache load of a process.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/ProjectTreeCache.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ProjectTreeLookup.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// The expected topic follows from the dialog id and, for id 1083 alone in this table, from the sub
// kind as well.
TEST(DialogSupport, HelpTopicsOfTheDialogs) {
    struct Case {
        unsigned id;
        int subKind;
        int topic;
    };
    // Sub kinds 0, 1 and 2 of id 1083 give 518, 519 and 521, while 3 and -1 fall outside them and
    // give 0. Id 1001 gives 3471 for sub kind 0 and 7 alike, and the unlisted id 1000 gives 0.
    for (const Case c :
         {Case{1001, 0, 3471}, Case{1019, 0, 3234}, Case{1061, 0, 32421}, Case{1083, 0, 518},
          Case{1083, 1, 519}, Case{1083, 2, 521}, Case{1083, 3, 0}, Case{1083, -1, 0},
          Case{1124, 0, 348}, Case{1125, 0, 304}, Case{1126, 0, 3041}, Case{6000, 0, 106},
          Case{1000, 0, 0}, Case{1001, 7, 3471}}) {
        EXPECT_EQ(HelpTopicForDialog(c.id, c.subKind), c.topic) << c.id << "/" << c.subKind;
    }
}

TEST(DialogSupport, ShowHelpHandsTheTopicToTheViewer) {
    struct CViewer : IHelpViewer {
        void OpenHelpTopic(const std::string& file, int topic, HostWindow) override {
            opened.push_back(file + "#" + std::to_string(topic));
        }
        std::vector<std::string> opened;
    } viewer;
    SetHelpViewer(&viewer);
    SetHelpFilePath("/opt/qst/QSTVHelp.chm");
    EXPECT_EQ(ShowHelpTopicForDialog(1058, nullptr), 345);
    // An id without a topic returns 0 but still opens the viewer, which is why the list below ends
    // in "#0".
    EXPECT_EQ(ShowHelpTopicForDialog(4242, nullptr), 0);
    // The viewer lives on this test's stack, so its registration has to end before the test
    // returns, or a dangling pointer would stay behind.
    SetHelpViewer(nullptr);
    EXPECT_EQ(viewer.opened,
              (std::vector<std::string>{"/opt/qst/QSTVHelp.chm#345", "/opt/qst/QSTVHelp.chm#0"}));
}

TEST(DialogSupport, CollectFolderFilesWalksEveryFolderWithoutFollowingLinks) {
    test::TempDir root;
    std::filesystem::create_directories(root / "a/deeper");
    root.WriteFile("b.txt", "b");
    root.WriteFile("a/inner.txt", "i");
    root.WriteFile("a/deeper/d.txt", "d");
    // The link's target lies outside the walked folder, so secret.txt could only show up in the
    // list if the walk followed the link.
    test::TempDir outside;
    outside.WriteFile("secret.txt", "s");
    std::filesystem::create_directory_symlink(outside.Path(), root / "link");

    // The entry already present shows that files are appended to the list. The root is passed with
    // a trailing slash, which must not turn into a doubled one in the results.
    std::vector<std::string> files{"kept"};
    ASSERT_TRUE(CollectFolderFiles(root.Path() + "/", files));
    EXPECT_EQ(files, (std::vector<std::string>{"kept", root / "a/deeper/d.txt",
                                               root / "a/inner.txt", root / "b.txt"}));
    std::vector<std::string> none;
    // A single name of 300 characters is longer than the 255 bytes that Linux file systems
    // commonly allow, so the folder cannot be opened. The call reports failure and leaves the list
    // empty.
    EXPECT_FALSE(CollectFolderFiles("/" + std::string(300, 'x'), none));
    EXPECT_TRUE(none.empty());
}

TEST(DialogSupport, SortWithIndexKeepsEqualValuesInOrder) {
    std::vector<unsigned> values{5, 1, 5, 0, 1};
    std::vector<unsigned> order{9};
    // Each entry of order is the position its value had before sorting: 0 stood at 3, the ones at
    // 1 and 4, the fives at 0 and 2. The old content of order, here 9, is discarded, even when
    // there is nothing to sort.
    SortWithIndex(values, order);
    EXPECT_EQ(values, (std::vector<unsigned>{0, 1, 1, 5, 5}));
    EXPECT_EQ(order, (std::vector<unsigned>{3, 1, 4, 0, 2}));
    std::vector<unsigned> none;
    SortWithIndex(none, order);
    EXPECT_TRUE(order.empty());
}

TEST(DialogSupport, AncestorPathsRootFirst) {
    std::vector<std::string> ancestors{"kept"};
    SplitAncestorPaths("$/a/b/c.txt", ancestors);
    EXPECT_EQ(ancestors, (std::vector<std::string>{"kept", "$/", "$/a", "$/a/b"}));
    std::vector<std::string> root;
    // A path's last part is left out of its ancestors, but the root is its own single entry.
    SplitAncestorPaths("$/", root);
    EXPECT_EQ(root, (std::vector<std::string>{"$/"}));
}

TEST(DialogSupport, CountingLocalAndCachedFiles) {
    test::TempDir root;
    std::filesystem::create_directories(root / "sub/deeper");
    root.WriteFile("a", "1");
    root.WriteFile("b", "2");
    root.WriteFile("sub/c", "3");
    root.WriteFile("sub/deeper/d", "4");
    std::filesystem::create_directory_symlink(root / "sub", root / "link");
    EXPECT_EQ(CProjectTreeHelper::CountLocalFiles(root.Path() + "/", false), 2);
    // The four are a, b, sub/c and sub/deeper/d; following the link would count the two files
    // under sub again and give 6.
    EXPECT_EQ(CProjectTreeHelper::CountLocalFiles(root.Path(), true), 4);
    EXPECT_EQ(CProjectTreeHelper::CountLocalFiles(root / "missing", true), 0);
    // Unlike CollectFolderFiles, the count has no way to signal failure: a missing or unusable
    // folder counts as 0.
    EXPECT_EQ(CProjectTreeHelper::CountLocalFiles("/" + std::string(260, 'x'), true), 0);

    CProjectTreeCache cache;
    ASSERT_EQ(cache.AddProject("$/", "Web"), 1);
    ASSERT_EQ(cache.AddProject("$/Web", "Site"), 1);
    cache.AddItem("$/", "top.txt");
    cache.AddItem("$/Web", "index.html");
    cache.AddItem("$/Web/Site", "a.css");
    cache.AddItem("$/Web/Site", "b.css");
    // The root holds one file itself, Web one and Site two, so the counts are 1 for the root
    // alone, 1 + 1 + 2 = 4 below it and 1 + 2 = 3 below Web.
    EXPECT_EQ(CProjectTreeHelper::CountCachedProjectFiles(cache, "$/", false), 1);
    EXPECT_EQ(CProjectTreeHelper::CountCachedProjectFiles(cache, "$/", true), 4);
    EXPECT_EQ(CProjectTreeHelper::CountCachedProjectFiles(cache, "$/Web", true), 3);
}

TEST(DialogSupport, AProjectGetsAFirstWorkingFolderOnlyOnce) {
    test::TempDir folder;
    CProjectTreeCache cache;
    cache.OpenLocalCache("127.0.0.1", "Main", "admin");
    int created = 0;
    std::string message;
    // The load counts once for the process, so created can only be 1 here if no earlier test in
    // the same process has loaded.
    ASSERT_TRUE(CProjectTreeHelper::LoadProjectTreeCacheOnce(cache, created, message));
    EXPECT_EQ(created, 1);
    ASSERT_EQ(cache.AddProject("$/", "Web"), 1);
    ASSERT_EQ(cache.AddProject("$/Web", "Site"), 1);

    EXPECT_TRUE(SetProjectWorkingFolder(cache, "$/Web", folder / "web"));
    EXPECT_EQ(cache.GetWorkingFolder("$/Web"), folder / "web");
    // The child inherits its parent's folder, so nothing changes for it.
    EXPECT_TRUE(SetProjectWorkingFolder(cache, "$/Web/Site", folder / "elsewhere"));
    // The inherited folder is the parent's folder plus the child's name. The call above still
    // returned true although it set nothing.
    EXPECT_EQ(cache.GetWorkingFolder("$/Web/Site"), folder / "web/Site");

    // A second load in the same process does nothing.
    ASSERT_TRUE(CProjectTreeHelper::LoadProjectTreeCacheOnce(cache, created, message));
    EXPECT_EQ(created, 0);
    // The projects added after the first load are still there, so the repeated call did not reset
    // the cache.
    EXPECT_EQ(cache.HasProject("$/Web/Site"), 1);
}

}  // namespace
}  // namespace qst
