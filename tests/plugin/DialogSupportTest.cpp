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

TEST(DialogSupport, HelpTopicsOfTheDialogs) {
    struct Case {
        unsigned id;
        int subKind;
        int topic;
    };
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
    EXPECT_EQ(ShowHelpTopicForDialog(4242, nullptr), 0);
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
    test::TempDir outside;
    outside.WriteFile("secret.txt", "s");
    std::filesystem::create_directory_symlink(outside.Path(), root / "link");

    std::vector<std::string> files{"kept"};
    ASSERT_TRUE(CollectFolderFiles(root.Path() + "/", files));
    EXPECT_EQ(files,
              (std::vector<std::string>{"kept", root / "a/deeper/d.txt", root / "a/inner.txt",
                                        root / "b.txt", root / "link"}));
    std::vector<std::string> none;
    EXPECT_FALSE(CollectFolderFiles("/" + std::string(300, 'x'), none));
    EXPECT_TRUE(none.empty());
}

TEST(DialogSupport, AProjectGetsAFirstWorkingFolderOnlyOnce) {
    test::TempDir folder;
    CProjectTreeCache cache;
    cache.OpenLocalCache("127.0.0.1", "Main", "admin");
    int created = 0;
    std::string message;
    ASSERT_TRUE(CProjectTreeHelper::LoadProjectTreeCacheOnce(cache, created, message));
    EXPECT_EQ(created, 1);
    ASSERT_EQ(cache.AddProject("$/", "Web"), 1);
    ASSERT_EQ(cache.AddProject("$/Web", "Site"), 1);

    EXPECT_TRUE(SetProjectWorkingFolder(cache, "$/Web", folder / "web"));
    EXPECT_EQ(cache.GetWorkingFolder("$/Web"), folder / "web");
    // The child inherits its parent's folder, so nothing changes for it.
    EXPECT_TRUE(SetProjectWorkingFolder(cache, "$/Web/Site", folder / "elsewhere"));
    EXPECT_EQ(cache.GetWorkingFolder("$/Web/Site"), folder / "web/Site");

    // A second load in the same process does nothing.
    ASSERT_TRUE(CProjectTreeHelper::LoadProjectTreeCacheOnce(cache, created, message));
    EXPECT_EQ(created, 0);
    EXPECT_EQ(cache.HasProject("$/Web/Site"), 1);
}

}  // namespace
}  // namespace qst
