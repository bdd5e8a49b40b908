// The rules of the item dialogs: the file-name check of Rename, the too-long path limit,
// Delete's quoted item text and the paths parsed back from it, Label's caption, the order in
// which Branch stops, and the texts of Add File's comment and Add Folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ListControls.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

TEST(ItemDialogRulesTest, TheFileNameCheckOfRename) {
    const std::string invalidCharacters = "Invalid character:\\ / : ; * ? \" < > |";
    struct Case {
        const char* name;
        bool accepted;
        std::string message;
    };
    const Case cases[] = {
        {"", false, "Invalid file name : "},
        {"   ", false, "Invalid file name : "},
        {" . ", false, "Invalid file name : "},
        {"$x", false, "Invalid file name: $x"},
        {"..b", false, "Invalid file name: ..b"},
        {"..", false, "Invalid file name: .."},
        {"b.", false, "Invalid file name: b."},
        {" b. ", false, "Invalid file name: b."},
        {"b..", true, "Completed"},
        {"a/b", false, invalidCharacters},
        {"a\\b", false, invalidCharacters},
        {"a|b", false, invalidCharacters},
        {"a\"b", false, invalidCharacters},
        {".profile", true, "Completed"},
        {"  new name.txt ", true, "Completed"},
        {"a$b", true, "Completed"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckNewFileName(c.name, message), c.accepted) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(ItemDialogRulesTest, NewPathsAndTheLengthLimit) {
    EXPECT_EQ(ChildServerPath("$/", "New"), "$/New");
    EXPECT_EQ(ChildServerPath("$/a", "New"), "$/a/New");
    // 250 + "/" + 9 = 260 characters; 258 is the longest taken.
    const std::string parent = "$/" + std::string(248, 'p');
    ASSERT_EQ(parent.size(), 250u);
    const std::string path = ChildServerPath(parent, "123456789");
    EXPECT_TRUE(IsServerPathTooLong(path));
    EXPECT_EQ(CreateProjectTooLongText(path),
              "Creating project: the full path of project " + path +
                  " is too long. It should be less than 259 characters.");
    EXPECT_FALSE(IsServerPathTooLong(std::string(258, 'x')));
    EXPECT_TRUE(IsServerPathTooLong(std::string(259, 'x')));
    EXPECT_EQ(
        RenameTooLongText("$/x"),
        "Renaming: the new full path $/x is too long. It should be less than 259 characters.");
    EXPECT_EQ(RenameCaption("a.txt"), "Rename  a.txt");
}

TEST(ItemDialogRulesTest, DeleteItemTextAndItsParsingBack) {
    EXPECT_EQ(DeleteItemText({"a.txt", "b.txt"}), "\"a.txt\" \"b.txt\"");
    EXPECT_EQ(DeleteItemText({}), "");
    struct Case {
        std::string text;
        std::string base;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"\"a.txt\" \"b.txt\"", "$/p", {"$/p/a.txt", "$/p/b.txt"}},
        // The root takes no second "/", written either way.
        {"\"a.txt\"", "$/", {"$/a.txt"}},
        {"\"a.txt\"", "$", {"$/a.txt"}},
        // Names with blanks stay whole; blanks between quoted names do not matter.
        {"  \"a b.txt\"    \"c\"  ", "$/p", {"$/p/a b.txt", "$/p/c"}},
        {"", "$/p", {}},
        // An unclosed quote takes the rest as the last name.
        {"\"a.txt\" \"b", "$/p", {"$/p/a.txt", "$/p/b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDeleteItemText(c.text, c.base), c.paths) << c.text;
    }
    // Round trip of what the dialog shows.
    EXPECT_EQ(ParseDeleteItemText(DeleteItemText({"x", "y z"}), "$/q/r"),
              (std::vector<std::string>{"$/q/r/x", "$/q/r/y z"}));
    // A project typed or offered by the tree.
    EXPECT_TRUE(IsDeletableProjectText("$/p"));
    EXPECT_TRUE(IsDeletableProjectText("$/a/b"));
    EXPECT_FALSE(IsDeletableProjectText("$/"));
    EXPECT_FALSE(IsDeletableProjectText("$"));
    EXPECT_FALSE(IsDeletableProjectText("p/q"));
    EXPECT_FALSE(IsDeletableProjectText("\"a.txt\""));
}

TEST(ItemDialogRulesTest, LabelCaption) {
    EXPECT_EQ(LabelCaption("$/p", {}), "Label $/p");
    EXPECT_EQ(LabelCaption("$/p", {"a.txt"}), "Label $/p/a.txt");
    EXPECT_EQ(LabelCaption("$/", {"a.txt"}), "Label $/a.txt");
    EXPECT_EQ(LabelCaption("$/p", {"a.txt", "b.txt"}), "Label Multiple");
}

TEST(ItemDialogRulesTest, BranchStopsAtTheFirstFailureOrCancel) {
    struct Case {
        std::vector<int> statuses;
        int cancelAt;
        bool allDone;
        std::vector<std::string> branched;
    };
    const std::vector<std::string> paths = {"$/p/a", "$/p/b", "$/p/c"};
    const Case cases[] = {
        {{0, 0, 0}, -1, true, paths},
        {{0, 30002, 0}, -1, false, {"$/p/a", "$/p/b"}},
        {{30002, 0, 0}, -1, false, {"$/p/a"}},
        // Cancelled after the server branched the first: nothing further.
        {{0, 0, 0}, 0, false, {"$/p/a"}},
        {{0, 0, 0}, 2, false, paths},
    };
    for (const Case& c : cases) {
        std::vector<std::string> branched;
        const bool done = BranchInOrder(paths, [&](const std::string& path, bool& cancelled) {
            const int index = static_cast<int>(branched.size());
            branched.push_back(path);
            cancelled = index == c.cancelAt;
            return c.statuses[index];
        });
        EXPECT_EQ(done, c.allDone);
        EXPECT_EQ(branched, c.branched);
    }
    EXPECT_TRUE(BranchInOrder({}, [](const std::string&, bool&) { return 1; }));
}

TEST(ItemDialogRulesTest, AddCommentAndAddFolderTexts) {
    EXPECT_EQ(AddFileCommentCaption("b.txt", true), "Add File b.txt");
    EXPECT_EQ(AddFileCommentCaption("b.txt", false), "Add Files");
    EXPECT_EQ(AddFileCommentLabel("$/p/a.txt"), "Co&mment\t$/p/a.txt");

    AddFolderTexts texts = AddFolderTextsFor("/home/u/src", "$/p", false);
    EXPECT_EQ(texts.caption, "Add Folder /home/u/src");
    EXPECT_EQ(texts.label, "Co&mment   $/p/src");
    EXPECT_EQ(texts.targetProject, "$/p/src");
    texts = AddFolderTextsFor("/home/u/src", "$/", false);
    EXPECT_EQ(texts.label, "Co&mment   $/src");
    EXPECT_EQ(texts.targetProject, "$/src");
    texts = AddFolderTextsFor("/home/u/src", "$/p", true);
    EXPECT_EQ(texts.caption, "Add Folder");
    EXPECT_EQ(texts.label, "Co&mment");
}

TEST(ItemDialogRulesTest, AddFileFiltersAndTheFilesItLeavesOut) {
    // The filters offered: the configured groups only when the first is "All Files".
    struct FilterCase {
        CFileTypeGroupArray groups;
        std::vector<std::string> entries;
    };
    const FilterCase filterCases[] = {
        {{}, {"All Files (*.*)"}},
        {{{"Sources", "*.cpp;*.h"}, {"All Files", "*.*"}}, {"All Files (*.*)"}},
        {{{"all files", "*.*;;"}, {"Sources", "*.cpp;*.h;"}, {"Web", "*.htm"}},
         {"all files (*.*)", "Sources (*.cpp;*.h)", "Web (*.htm)"}},
    };
    for (const FilterCase& c : filterCases) {
        EXPECT_EQ(AddFileFilterEntries(c.groups), c.entries);
    }

    // What the list shows of a folder linked to its tree.
    struct ListCase {
        const char* filter;
        const char* name;
        bool folder;
        bool inProject;
        bool hidden;
    };
    const ListCase listCases[] = {
        {"All Files (*.*)", "main.cpp", false, false, false},
        {"All Files (*.*)", "README", false, false, false},  // no extension: only "*"
        {"Sources (*.cpp;*.h)", "README", false, false, true},
        {"Sources (*.cpp;*.h)", "util.H", false, false, false},  // extension, any case
        {"Sources (*.cpp;*.h)", "notes.txt", false, false, true},
        {"Archives (*.gz)", "x.tar.gz", false, false, false},  // the last extension counts
        {"Archives (*.tar.gz)", "x.tar.gz", false, false, true},
        {"All Files (*.*)", "src", true, false, true},          // folders never
        {"All Files (*.*)", "vssver.scc", false, false, true},  // source-control files
        {"All Files (*.*)", "MSSCCPRJ.scc", false, false, true},
        {"All Files (*.*)", "VSSVER2.SCC", false, false, true},
        {"All Files (*.*)", "qsts.scc", false, false, true},
        {"All Files (*.*)", "other.scc", false, false, false},
        {"All Files (*.*)", "a.txt", false, true, true},  // the project holds it already
    };
    for (const ListCase& c : listCases) {
        EXPECT_EQ(IsAddFileListEntryHidden(c.name, c.folder, true, c.filter, c.inProject), c.hidden)
            << c.filter << " " << c.name;
    }
}

TEST(ItemDialogRulesTest, AddFileChecksEveryFilesPath) {
    EXPECT_EQ(AddFileCaption("$/P"), "Add Files to $/P");
    const std::string project = "$/" + std::string(245, 'p');
    const AddFilesPlan plan = PlanAddFiles(project, {"/w/a.txt", "/w/much-longer.txt", "/w/b"});
    EXPECT_EQ(plan.localPaths,
              (std::vector<std::string>{"/w/a.txt", "/w/much-longer.txt", "/w/b"}));
    EXPECT_EQ(plan.serverPaths,
              (std::vector<std::string>{project + "/a.txt", project + "/much-longer.txt",
                                        project + "/b"}));
    // Only the file in the middle is too long; the last one alone would pass.
    EXPECT_EQ(plan.tooLong, std::vector<std::string>{project + "/much-longer.txt"});
    EXPECT_EQ(AddFileTooLongText("$/x"),
              "Adding $/x : the file path is too long. It should be less than 259 characters.");
    EXPECT_TRUE(PlanAddFiles("$/", {"/w/a.txt"}).tooLong.empty());
    EXPECT_EQ(PlanAddFiles("$/", {"/w/a.txt"}).serverPaths, std::vector<std::string>{"$/a.txt"});
    // Server paths hold the names in Windows-1252 (a name that is no UTF-8 is that already);
    // a name Windows-1252 cannot hold is left out, and said why.
    const AddFilesPlan names =
        PlanAddFiles("$/P", {"/w/caf\xC3\xA9.txt", "/w/old\xE9.txt", "/w/\xE6\xBC\xA2.txt"});
    EXPECT_EQ(names.localPaths, (std::vector<std::string>{"/w/caf\xC3\xA9.txt", "/w/old\xE9.txt"}));
    EXPECT_EQ(names.serverPaths, (std::vector<std::string>{"$/P/caf\xE9.txt", "$/P/old\xE9.txt"}));
    ASSERT_EQ(names.refused.size(), 1u);
    EXPECT_NE(names.refused[0].find("/w/\xE6\xBC\xA2.txt"), std::string::npos) << names.refused[0];
    EXPECT_EQ(WorkingFolderOfferText("/w", "$/P"),
              "Set /w as your personal working folder for the project $/P?");
}

TEST(ItemDialogRulesTest, AddFileFolderChecksLeaveTheCurrentFolderAlone) {
    test::TempDir temp;
    const std::string base = temp.Path();
    const std::string before = std::filesystem::current_path().string();
    EXPECT_EQ(CheckAddFolder(""), "Invalid path:");
    EXPECT_EQ(CheckAddFolder("/"), "You can not add the root folder:/");
    EXPECT_EQ(CheckAddFolder(base), "");
    EXPECT_EQ(CheckAddFolder(base + "/missing"),
              "Access to the folder " + base + "/missing denied");
    std::filesystem::create_directories(base + "/locked");
    std::filesystem::permissions(base + "/locked", std::filesystem::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(CheckAddFolder(base + "/locked"),
                  "Access to the folder " + base + "/locked denied");
    }
    std::filesystem::permissions(base + "/locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::current_path().string(), before);
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

class CWorkingFolderStepsTest : public ::testing::Test {
protected:
    WorkingFolderCheck Check(const std::string& name, const std::string& folder,
                             bool createAnswer = true) {
        asked.clear();
        return CheckWorkingFolderName(name, folder, [&](const std::string& question) {
            asked.push_back(question);
            return createAnswer;
        });
    }
    test::TempDir temp;
    std::vector<std::string> asked;
};

TEST_F(CWorkingFolderStepsTest, NamesCompletedCheckedAndCreated) {
    const std::string base = temp.Path();
    std::filesystem::create_directories(base + "/work");
    struct Case {
        std::string name;
        std::string folder;
        bool accepted;
        std::string path;
        std::string message;
    };
    const std::string longName(260, 'n');
    // The root is taken only where this user may write into it.
    const bool rootWritable = ::access("/", W_OK) == 0;
    const Case cases[] = {
        // A name below the folder the tree shows, slashes at its ends dropped.
        {"work", base, true, base + "/work", ""},
        {" work/ ", base + "/", true, base + "/work", ""},
        {base + "/work/", "/elsewhere", true, base + "/work", ""},
        // The root keeps its "/".
        {"/", base, rootWritable, rootWritable ? "/" : "",
         rootWritable ? "" : "The folder / cannot be written: Permission denied"},
        // Empty clears the working folder.
        {"   ", base, true, "", ""},
        {longName, base, false, "", "The length of path \"" + longName + "\" is too long."},
        {"a?b", base, false, "", "Invalid path: " + base + "/a?b"},
        {"a|b", base, false, "", "Invalid path: " + base + "/a|b"},
        {base + "//work", base, false, "", "Invalid path: " + base + "//work"},
    };
    for (const Case& c : cases) {
        const WorkingFolderCheck check = Check(c.name, c.folder);
        EXPECT_EQ(check.accepted, c.accepted) << c.name;
        EXPECT_EQ(check.path, c.path) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
    EXPECT_EQ(CheckNewFolderName("ok name"), "");
    EXPECT_EQ(CheckNewFolderName("a:b"), "Invalid folder name a:b");
}

TEST_F(CWorkingFolderStepsTest, AMissingFolderIsOfferedAFileRefusedAndALockedFolderDenied) {
    const std::string base = temp.Path();
    // No: nothing made, no message, the dialog stays.
    WorkingFolderCheck check = Check("new/deep", base, false);
    EXPECT_FALSE(check.accepted);
    EXPECT_EQ(check.message, "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "The folder " + base + "/new/deep does not exist,create it?");
    EXPECT_FALSE(std::filesystem::exists(base + "/new"));
    // Yes: made with its parents.
    check = Check("new/deep", base, true);
    EXPECT_TRUE(check.accepted);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/new/deep"));

    { std::ofstream(base + "/file.txt") << "x"; }
    check = Check("file.txt", base);
    EXPECT_EQ(check.message, "A file with the same name \"" + base + "/file.txt\" exists already.");
    EXPECT_TRUE(asked.empty());

    // A folder that cannot be entered; the current folder of the process is left alone.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::create_directories(base + "/locked");
    std::filesystem::permissions(base + "/locked", std::filesystem::perms::none);
    if (::geteuid() != 0) {
        check = Check("locked", base);
        EXPECT_FALSE(check.accepted);
        EXPECT_EQ(check.message, "Access to the folder " + base + "/locked denied");
    }
    std::filesystem::permissions(base + "/locked", std::filesystem::perms::owner_all);
    check = Check("locked", base);
    EXPECT_TRUE(check.accepted);
    EXPECT_EQ(std::filesystem::current_path().string(), before);

    // A creation that fails says so.
    std::filesystem::permissions(
        base + "/locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {
        check = Check("locked/sub", base);
        EXPECT_EQ(check.message, "Error creating directory " + base + "/locked/sub.");
    }
    std::filesystem::permissions(base + "/locked", std::filesystem::perms::owner_all);
}

// Files are fetched into the working folder: one that cannot be written is refused with the
// system's reason, and the probe leaves nothing behind in one that can.
TEST_F(CWorkingFolderStepsTest, AFolderThatCannotBeWrittenIsRefusedWithTheReason) {
    const std::string base = temp.Path();
    std::filesystem::create_directories(base + "/open");
    WorkingFolderCheck check = Check("open", base);
    EXPECT_TRUE(check.accepted) << check.message;
    EXPECT_TRUE(std::filesystem::is_empty(base + "/open"));

    // sysfs takes no new files from anyone, root included.
    if (std::filesystem::is_directory("/sys")) {
        check = Check("/sys", base);
        EXPECT_FALSE(check.accepted);
        EXPECT_EQ(check.message.rfind("The folder /sys cannot be written: ", 0), 0u)
            << check.message;
        EXPECT_GT(check.message.size(), std::string("The folder /sys cannot be written: ").size());
    }
    // A folder without write permission, for a user the permission binds.
    std::filesystem::create_directories(base + "/readonly");
    std::filesystem::permissions(base + "/readonly", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {
        check = Check("readonly", base);
        EXPECT_FALSE(check.accepted);
        EXPECT_EQ(check.message,
                  "The folder " + base + "/readonly cannot be written: Permission denied");
    }
    std::filesystem::permissions(base + "/readonly", std::filesystem::perms::owner_all);
}

// Set Working Folder opens at the project's working folder, else at the home folder: never
// at the program's own folder.
TEST(ItemDialogRulesTest, SetWorkingFolderOpensAtTheWorkingFolderElseAtHome) {
    EXPECT_EQ(WorkingFolderStart("/home/alice/work", "/home/alice"), "/home/alice/work");
    EXPECT_EQ(WorkingFolderStart("", "/home/alice"), "/home/alice");
    EXPECT_EQ(WorkingFolderStart("", ""), "/");
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

TEST(ItemDialogRulesTest, TheFetchDecisionsOfTheDialogTrees) {
    struct Case {
        int option;
        bool fetched;
        bool fetch;
    };
    const Case cases[] = {
        // Only the first time, every time, never.
        {0, false, true}, {0, true, false},  {1, false, true},
        {1, true, true},  {2, false, false}, {2, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShouldFetchProject(c.option, c.fetched), c.fetch) << c.option << c.fetched;
    }
    // Select project: only what was never read, and never while a fetch runs.
    EXPECT_TRUE(SelectProjectFetches(false, false));
    EXPECT_FALSE(SelectProjectFetches(true, false));
    EXPECT_FALSE(SelectProjectFetches(false, true));
}

// Whoever selects a project in Select project's tree, the path field shows it; the tree's
// own selection while it is filled at opening reads nothing from the server.
TEST(ItemDialogRulesTest, SelectProjectShowsEverySelectionAndReadsOnlyTheUsers) {
    struct Case {
        const char* name;
        bool fetched;
        bool running;
        bool filling;
        bool fetch;
    };
    const Case cases[] = {
        {"user selects a project read before", true, false, false, false},
        {"user selects a project never read", false, false, false, true},
        {"user selects while a read runs", false, true, false, false},
        {"tree filled at opening, project read before", true, false, true, false},
        {"tree filled at opening, project never read", false, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectProjectOnSelection("$/A/B", c.fetched, c.running, c.filling),
                  (SelectProjectStep{"$/A/B", c.fetch}))
            << c.name;
    }
}

TEST(ItemDialogRulesTest, TheDescendantRuleOfShare) {
    struct Case {
        const char* source;
        const char* target;
        bool refused;
    };
    const Case cases[] = {
        {"$/", "$/a", true},       // the root
        {"$/a", "$/a", true},      // equal
        {"$/a", "$/a/b", true},    // child
        {"$/a", "$/a/b/c", true},  // grandchild
        {"$/a", "$/ab", false},    // a sibling sharing a prefix
        {"$/a", "$/b/a", false},   // elsewhere
        {"$/a/b", "$/a", false},   // the parent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsShareUnderDescendantPath(c.source, c.target), c.refused)
            << c.source << " -> " << c.target;
    }
}

// Deleting a project moves the views off it only when they are in it.
TEST(ItemDialogRulesTest, AProjectIsAtOrBelowAnother) {
    struct Case {
        const char* path;
        const char* project;
        bool below;
    };
    const Case cases[] = {
        {"$/a", "$/a", true},       {"$/A/b", "$/a", true}, {"$/a/b/c", "$/a/b", true},
        {"$/ab", "$/a", false},     {"$/b", "$/a", false},  {"$/a", "$/a/b", false},
        {"$/anything", "$/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsProjectAtOrBelow(c.path, c.project), c.below) << c.path << " in " << c.project;
    }
}

TEST(ItemDialogRulesTest, WhatLoadingAProjectInShareDoes) {
    struct Case {
        int option;
        bool fetched;
        bool expanded;
        bool running;
        // fetch, only after success, dialog item, main item, main tree, main list
        ShareTreeLoad load;
    };
    const Case cases[] = {
        // Nothing to read: "never" shows the cache, "first time" has shown it already.
        {2, false, true, false, {false, false, true, false, false, false}},
        {2, true, false, false, {false, false, true, false, false, false}},
        {0, true, true, false, {false, false, false, false, false, false}},
        {0, true, false, false, {false, false, false, false, false, false}},
        // An expansion follows a read that succeeded; "every time" also refills the tree.
        {1, true, true, false, {true, true, true, true, true, false}},
        {0, false, true, false, {true, true, true, true, false, false}},
        // A selection follows whatever the read gave, the explorer's list too.
        {1, true, false, false, {true, false, true, true, true, true}},
        {0, false, false, false, {true, false, true, true, true, true}},
        // Nothing starts while the dialog's own request runs.
        {1, false, false, true, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const ShareTreeLoad load = ShareTreeLoadFor(c.option, c.fetched, c.expanded, c.running);
        const auto facts = [](const ShareTreeLoad& l) {
            return std::vector<bool>{l.fetch,           l.onlyAfterSuccess, l.rebuildDialogItem,
                                     l.rebuildMainItem, l.refillMainTree,   l.refillMainList};
        };
        EXPECT_EQ(facts(load), facts(c.load))
            << c.option << " fetched " << c.fetched << " expanded " << c.expanded;
    }
    EXPECT_EQ(ShareProposedName("$/a/Lib"), "Lib");
    EXPECT_EQ(ShareProposedName("$/"), "$/");
    EXPECT_EQ(ShareCaption("$/Q", ""), "Share With $/Q");
    EXPECT_EQ(ShareCaption("$/Q", "$/P"), "Share from $/P");
}

TEST(ItemDialogRulesTest, MovesOkRuleAndCaption) {
    struct Case {
        const char* current;
        const char* destination;
        bool allowed;
    };
    const Case cases[] = {
        {"$/", "$/b", false},     // the root never moves, nor do its files here
        {"$/a", "$/a", false},    // itself
        {"$/a", "$/a/b", false},  // below itself
        {"$/a/b", "$/a", false},  // its parent
        {"$/a/b", "$/A", false},  // its parent in another case
        {"$/a", "$/", false},     // a top-level project's parent
        {"$/a", "$/ab", true},    // only a prefix of the name
        {"$/a/b", "$/c", true},  {"$/a/b", "$/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMoveDestinationAllowed(c.current, c.destination), c.allowed)
            << c.current << " -> " << c.destination;
    }
    EXPECT_EQ(MoveCaption("$/p", {}), "Move  $/p");
    EXPECT_EQ(MoveCaption("$/p", {"$/p/a.txt"}), "Move  $/p/a.txt");
    EXPECT_EQ(MoveCaption("$/p", {"$/p/a.txt", "$/p/b.txt"}), "Move  Multiple");
}

TEST(ItemDialogRulesTest, RecoverAndPurgePruneExactlyTheirEntries) {
    EXPECT_EQ(DeletedEntryText("x", true), "$x");
    EXPECT_EQ(DeletedEntryText("x", false), "x");
    const DeletedEntryTarget project = DeletedEntryTargetOf("$/p", "$x");
    EXPECT_EQ(project.path, "$/p/x");
    EXPECT_TRUE(project.project);
    const DeletedEntryTarget rootFile = DeletedEntryTargetOf("$/", "x");
    EXPECT_EQ(rootFile.path, "$/x");
    EXPECT_FALSE(rootFile.project);

    struct Case {
        std::vector<std::string> entries;
        std::vector<DeletedEntryTarget> targets;
        std::vector<std::string> done;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        // A file x never takes the project entry "$x", nor the other way round.
        {{"$x", "x"}, {{"$/p/x", false}}, {"$/p/x"}, {"$x"}},
        {{"$x", "x"}, {{"$/p/x", true}}, {"$/p/x"}, {"x"}},
        {{"$x", "x"}, {{"$/p/x", false}, {"$/p/x", true}}, {"$/p/x"}, {"$x"}},
        {{"$x", "x", "y"}, {{"$/p/x", false}, {"$/p/x", true}}, {"$/p/x", "$/p/x"}, {"y"}},
        // Only what the server acted on goes; case does not matter.
        {{"a", "b", "$c"}, {{"$/p/a", false}, {"$/p/C", true}}, {"$/p/C"}, {"a", "b"}},
        {{"a", "b"}, {{"$/p/a", false}, {"$/p/b", false}}, {}, {"a", "b"}},
        {{"a", "b"}, {{"$/p/a", false}, {"$/p/b", false}}, {"$/p/a", "$/p/b"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> entries = c.entries;
        PruneDeletedEntries(entries, c.targets, c.done);
        EXPECT_EQ(entries, c.left);
    }
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

TEST(ItemDialogRulesTest, FilePropertiesTexts) {
    EXPECT_EQ(FileSizeText(0), "0 bytes");
    EXPECT_EQ(FileSizeText(1234), "1234 bytes");
    EXPECT_EQ(SharingProjectSelection({"$/a", "$/P/Q", "$/p/q"}, "$/p/Q"), 1);
    EXPECT_EQ(SharingProjectSelection({"$/a"}, "$/b"), -1);
    EXPECT_EQ(SharingProjectSelection({}, "$/b"), -1);
}

}  // namespace
}  // namespace qst
