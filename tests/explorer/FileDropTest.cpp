// Local files and folders dropped on the explorer's views, handled against the test server:
// checked-out files checked in from the working folder (and refused from any other), new
// files and folders added with the working-folder offer, files others have checked out or
// the server already holds reported, and a cancelled Add Folder dialog ending the folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/FileDrop.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

using test::CTestExplorerEngine;
using test::TempDir;
using test::WriteFileAt;

// The three files of $/P differ only in who has them checked out: the test's own admin, bob, or
// nobody. That state decides which way a dropped file of the same name goes. $/Q has no files, so
// whatever a test finds there was added by its drop.
constexpr char kFixture[] = R"({"users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/P", "$/Q"],
    "files": {
      "$/P/mine.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/P/bobs.txt": {"text": "bob\n", "checkouts": [{"user": "bob"}]},
      "$/P/plain.txt": "plain\n"}}}})";

// The explorer and the window that took the drop: the engine runs its calls at once;
// dialogs and questions answer from scripts; what it was asked to show is recorded.
class CDropHost final : public test::CExplorerHostDouble, public IFrameForDrops {
public:
    explicit CDropHost(CTestExplorerEngine& engine) : m_engine(engine) {}

    // The explorer.
    CProjectTreeCache& Cache() override { return m_engine.GetProjectTreeCache(); }
    CClientSettings Settings() override { return CClientSettings::Loaded(); }
    std::string LoggedInUser() const override { return m_engine.GetUserName(); }
    // Runs the steps on the calling thread and hands back their status, so a test can look at the
    // server and the cache as soon as the handler returns.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        CEngineCalls engineCalls(m_engine);
        return steps(engineCalls);
    }
    void FailureLine(const std::string& text) override { failures.push_back(text); }
    void RebuildProjectItem(const std::string& path) override { rebuilt.push_back(path); }
    // Counts calls and drops the path and the flag, so the tests can check how often the tree was
    // refreshed but not where.
    void FillTreeAt(const std::string&, bool) override { ++treeRefreshes; }
    void RefillFileList() override { ++listRefills; }
    void ClearFileListSelection() override {}
    void SetLocationBarText(const std::string&) override {}
    void ShowWorkingFolder(const std::string& folder) override { shownFolder = folder; }

    // The window.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        // Icon and buttons must both match for a box to count as a question. A box with any other
        // pair goes on to the two checks below, fails the test unless it is a warning with OK, and
        // is still kept among the warnings.
        if (icon == MessageBoxIcon::question && buttons == MessageBoxButtons::yesNo) {
            questions.push_back(text);
            return yes ? MessageBoxResult::yes : MessageBoxResult::no;
        }
        EXPECT_EQ(icon, MessageBoxIcon::warning) << text;
        EXPECT_EQ(buttons, MessageBoxButtons::ok) << text;
        warnings.push_back(text);
        return MessageBoxResult::ok;
    }
    std::optional<ShareNameChoices> AskShareRename(const std::string&) override {
        return std::nullopt;
    }
    // One object plays the window and its views, so refreshes asked for through either end in the
    // same counters.
    IFrameForFlows& Views() override { return *this; }

    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override {
        // Recorded before the answer is looked up, so a cancelled dialog is in the list as well.
        dialogs.push_back("Add Folder " + folder + " " + project);
        // An exhausted queue counts as a cancel, and a scripted false is a cancel that uses up its
        // answer. A test that expects a dialog to be accepted must therefore queue a true for it.
        if (folderAnswers.empty() || !folderAnswers.front()) {
            if (!folderAnswers.empty()) {
                folderAnswers.pop_front();
            }
            return std::nullopt;
        }
        folderAnswers.pop_front();
        // The recursive choice lets the files inside a dropped folder come along; the empty target
        // project leaves the drop's own project as the destination.
        return AddFolderChoices{.byFieldName = ByFieldName{},
                                .comment = "folder comment",
                                .recursive = true,
                                .storeOnlyLatest = false,
                                .fileType = AddedFileType::autoDetect,
                                .targetProject = {}};
    }
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override {
        // The file name and the server path can belong to different files: for a.txt and b.txt
        // dropped together the line reads "Add File b.txt $/Q/a.txt several".
        dialogs.push_back("Add File " + lastFileName + " " + firstServerPath +
                          (singleFile ? " single" : " several"));
        return AddFilesChoices{.byFieldName = ByFieldName{},
                               .comment = "added by drop",
                               .storeOnlyLatest = false,
                               .fileType = AddedFileType::autoDetect};
    }
    // Always accepts, with default options apart from the comment, so no test here covers a
    // cancelled check-in.
    std::optional<CCheckInOptions> AskCheckIn(const std::string& project,
                                              const std::string& folder) override {
        dialogs.push_back("Check In " + project + " " + folder);
        CCheckInOptions options;
        options.comment = "checked in by drop";
        return options;
    }

    // One answer for each yes/no question of a test; unless a test changes it, an offered working
    // folder is accepted.
    bool yes = true;
    std::deque<bool> folderAnswers;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    std::vector<std::string> failures;
    std::vector<std::string> dialogs;
    std::vector<std::string> rebuilt;
    int treeRefreshes = 0;
    int listRefills = 0;
    std::string shownFolder;

private:
    CTestExplorerEngine& m_engine;
};

// Gives each test a fresh server, a logged-in engine whose cache is already filled, and a host on
// top of it.
class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture);
        engine = std::make_unique<CTestExplorerEngine>();
        // A fatal check inside the helper leaves only the helper; this wrapper also stops SetUp,
        // so nothing below runs on an engine that is not logged in.
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        bool cancelled = false;
        // The tree view has read the tree before anything is dropped on it.
        ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
                  0)
            << message;
        // Puts the files of $/P in the cache, which is what lets a drop tell known files from new
        // ones. The list of $/Q is not read here; the fixture has no files in it.
        ASSERT_EQ(engine->RefreshFileList("$/P", cancelled, message), 0) << message;
        host = std::make_unique<CDropHost>(*engine);
    }
    CProjectTreeCache& cache() { return engine->GetProjectTreeCache(); }
    // Counts the requests with this code that the server has seen, which shows whether an
    // operation reached it and not just what the client reported.
    std::size_t Count(int code) const { return test::RequestLines(*server, code).size(); }
    std::string Local(const std::string& name) const { return work / name; }

    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    TempDir elsewhere;
    // Members are destroyed in reverse order: the host goes before the engine it refers to, the
    // engine before the server, and the temporary folders after these.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    std::unique_ptr<CDropHost> host;
    std::string message;
};

TEST_F(FileDropTest, FilesAreCheckedInAddedOrReportedByWhatTheCacheKnows) {
    // The working folder must be the folder the files are dropped from, or mine.txt would be
    // refused instead of checked in.
    cache().SetWorkingFolder("$/P", work.Path());
    // One file for each outcome: mine.txt is checked in, bobs.txt and plain.txt are reported,
    // new.txt is added.
    for (const char* name : {"mine.txt", "bobs.txt", "plain.txt", "new.txt"}) {
        WriteFileAt(Local(name), std::string("local ") + name + "\n");
    }
    CFileDropHandler handler(*host, *host);
    handler.HandleFileDrop(
        {}, {Local("mine.txt"), Local("bobs.txt"), Local("plain.txt"), Local("new.txt")}, "$/P");

    // The check-in dialog comes before the add dialog. The latter says "single" because plain.txt
    // has been refused by then and new.txt is the one file left to add.
    EXPECT_EQ(host->dialogs, (std::vector<std::string>{"Check In $/P " + work.Path(),
                                                       "Add File new.txt $/P/new.txt single"}));
    EXPECT_EQ(host->failures,
              (std::vector<std::string>{"File $/P/bobs.txt is not checked out",
                                        "Adding " + Local("plain.txt") +
                                            ": A file exists in server already, the file can not "
                                            "be added!"}));
    // $/P already has a working folder, so the add makes no offer to set one.
    EXPECT_TRUE(host->questions.empty());
    // The check-in and the add share one refill of the list.
    EXPECT_EQ(host->listRefills, 1);
    // The server took the check-in and the add.
    EXPECT_EQ(Count(80), 1U);
    EXPECT_EQ(Count(40), 1U);
    // The cache has to follow the server without another refresh: the new file is in it, and the
    // checked-in one has lost its checked-out mark.
    EXPECT_TRUE(cache().HasItem("$/P", "new.txt"));
    EXPECT_EQ(cache().GetItem("$/P", "mine.txt").iconCode, kIconNotCheckedOut);
}

TEST_F(FileDropTest, CheckedOutFilesFromAnotherFolderAreRefusedWhileNewOnesAreStillAdded) {
    cache().SetWorkingFolder("$/P", work.Path());
    // Both files lie outside the working folder of $/P. Only the name mine.txt is known there as
    // checked out by the user, so the folder matters for that file and not for fresh.txt.
    const std::string mine = elsewhere / "mine.txt";
    const std::string fresh = elsewhere / "fresh.txt";
    WriteFileAt(mine, "changed\n");
    WriteFileAt(fresh, "fresh\n");
    CFileDropHandler(*host, *host).ClassifyDroppedFiles({mine, fresh}, "$/P");

    EXPECT_EQ(host->warnings,
              std::vector<std::string>{"File $/P/mine.txt was checked out to " + work.Path() +
                                       ", not to " + elsewhere.Path() +
                                       ". The file will not be checked in."});
    // The refusal is decided on the client, so no check-in request goes out, while the add of the
    // other file does.
    EXPECT_EQ(Count(80), 0U);
    EXPECT_EQ(Count(40), 1U);
    EXPECT_TRUE(cache().HasItem("$/P", "fresh.txt"));
    // Adding from another folder must not move a working folder that is already set.
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), work.Path());
}

TEST_F(FileDropTest, NewFilesOfAProjectWithoutWorkingFolderOfferTheDropFolder) {
    WriteFileAt(Local("a.txt"), "a\n");
    WriteFileAt(Local("b.txt"), "b\n");
    cache().SetCurrentProject("$/Q");
    CFileDropHandler(*host, *host).ClassifyDroppedFiles({Local("a.txt"), Local("b.txt")}, "$/Q");
    EXPECT_EQ(host->dialogs, std::vector<std::string>{"Add File b.txt $/Q/a.txt several"});
    // Two files from the same folder lead to one question, and the host's default Yes accepts it.
    EXPECT_EQ(host->questions, std::vector<std::string>{"Set " + work.Path() +
                                                        " as your personal working folder for "
                                                        "the project $/Q?"});
    EXPECT_EQ(host->shownFolder, work.Path());
    EXPECT_EQ(cache().GetWorkingFolder("$/Q"), work.Path());
    EXPECT_TRUE(cache().HasItem("$/Q", "a.txt"));
    EXPECT_TRUE(cache().HasItem("$/Q", "b.txt"));
}

TEST_F(FileDropTest, FoldersAskOncePerFolderAndACancelSkipsTheRest) {
    for (const char* name : {"one", "two", "three"}) {
        WriteFileAt(work / (std::string(name) + "/inside.txt"), "x\n");
    }
    // The second answer cancels, so the third is never taken from the queue.
    host->folderAnswers = {true, false, true};
    host->yes = true;
    const int result = CFileDropHandler(*host, *host)
                           .AddDroppedFolders({work / "one", work / "two", work / "three"}, "$/Q");
    // One folder was added before the cancel, and the result is 1; the next test, where none is
    // added, gets 0.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(host->dialogs, (std::vector<std::string>{"Add Folder " + (work / "one") + " $/Q",
                                                       "Add Folder " + (work / "two") + " $/Q"}));
    // The offer concerns the project made from the folder, $/Q/one, and not the project the folder
    // was dropped on.
    EXPECT_EQ(host->questions, std::vector<std::string>{
                                   "Set " + (work / "one") +
                                   " as your personal working folder for the project $/Q/one?"});
    EXPECT_TRUE(cache().HasProject("$/Q/one"));
    EXPECT_TRUE(cache().HasItem("$/Q/one", "inside.txt"));
    EXPECT_FALSE(cache().HasProject("$/Q/two"));
    EXPECT_FALSE(cache().HasProject("$/Q/three"));
    EXPECT_EQ(cache().GetWorkingFolder("$/Q/one"), work / "one");
    // The tree is refreshed once, after a drop that ended early, so the folder added before the
    // cancel still shows.
    EXPECT_EQ(host->treeRefreshes, 1);
    EXPECT_EQ(host->rebuilt, std::vector<std::string>{"$/"});
}

TEST_F(FileDropTest, AFolderAddTheServerRefusesEndsTheFolders) {
    WriteFileAt(work / "one/inside.txt", "x\n");
    // Two accepting answers are queued so that a second dialog could succeed. Seeing one dialog
    // then proves that the failed add ended the loop, not a cancel.
    host->folderAnswers = {true, true};
    host->yes = false;
    // A project the cache does not hold: the engine refuses before any request.
    EXPECT_EQ(
        CFileDropHandler(*host, *host).AddDroppedFolders({work / "one", work / "one"}, "$/Gone"),
        0);
    EXPECT_EQ(host->dialogs.size(), 1U);
    EXPECT_EQ(host->treeRefreshes, 0);
    // An empty string is what the cache gives when no working folder is set, so the failed add
    // left none behind.
    EXPECT_EQ(cache().GetWorkingFolder("$/Gone/one"), "");
}

}  // namespace
}  // namespace qst
