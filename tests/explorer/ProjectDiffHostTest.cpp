// The project difference flows over the explorer's controller as their host against the
// test server: a project compared with its working folder, Reconcile getting what the folder
// lacks and adding what the project lacks until the two are alike, a file row checked out,
// and a server file viewed from the private temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/ProjectCompare.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/ReconcileRules.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P"],
    "files": {"$/P/a.txt": "alpha\n", "$/P/b.txt": "beta\n"}}}})";

// Binary mode keeps line endings as they are on disk, so a comparison covers them too. A file that
// cannot be opened reads as empty, which fails any check against expected content.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The frame's side of the controller and the views the flows fill, without a window: work
// runs at once, lines are kept.
class CPlainWindow final : public IFrameForExplorer, public IFrameForFlows {
public:
    // Runs the work before returning: no event loop exists here, so deferred work would otherwise
    // never run.
    void AfterCurrentEvent(const std::function<void()>& work) override { work(); }
    void DrainReports() override {}
    void StateChanged() override {}
    void FailureLine(const std::string& text) override { lines.push_back(text); }
    void InfoLine(const std::string& text) override { lines.push_back(text); }
    void ClearViews() override {}
    void RebuildProjectItem(const std::string&) override {}
    void FillTreeAt(const std::string&, bool) override {}
    // Counted so that a test can tell that a command refreshed the explorer's list, and how often.
    void RefillFileList() override { ++refills; }
    void RewriteFileListRows(const std::vector<int>&) override {}
    void ClearFileListSelection() override {}
    void SetLocationBarText(const std::string&) override {}
    void ShowWorkingFolder(const std::string&) override {}
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon,
                                    MessageBoxButtons) override {
        // Message box texts join the failure and information lines, so printing this one list
        // shows everything the flows reported through the frame.
        lines.push_back(text);
        return MessageBoxResult::ok;
    }
    void OnWindowThread(const std::function<void()>& show) override { show(); }
    void ShowFileDifferenceDialog(const std::string&, const std::string&, int) override {}
    bool AskToSetWorkingFolder(const std::string&) override { return false; }

    // In order of arrival, whichever of the three reporting methods added them.
    std::vector<std::string> lines;
    int refills = 0;
};

// The windows' own asks: every dialog confirmed as it opens.
class CConfirmingWindows final : public IProjectDiffWindow, public IReconcileWindow {
public:
    // Questions answered No; the rest kept as errors.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons) override {
        // A question's text is dropped and answered No, so errors holds only the messages that
        // were not questions.
        if (icon == MessageBoxIcon::question) {
            return MessageBoxResult::no;
        }
        errors.push_back(text);
        return MessageBoxResult::ok;
    }
    int Locked(const std::function<int()>& work) override { return work(); }
    bool ShiftDown() override { return false; }
    // Confirms without touching the result, so the flow goes on with whatever options it had put
    // there before asking.
    bool AskOptions(EverydayCommand, const OptionDialogInput&, OptionDialogResult&) override {
        return true;
    }
    std::optional<AddFolderChoices> AskAddFolder(const std::string&, const std::string&) override {
        return AddFolderChoices{.byFieldName = ByFieldName{},
                                .comment = {},
                                .recursive = true,
                                .storeOnlyLatest = false,
                                .fileType = AddedFileType::autoDetect,
                                .targetProject = {}};
    }
    std::optional<AddFilesChoices> AskAddFiles(const std::string&, const std::string&,
                                               bool) override {
        return AddFilesChoices{.byFieldName = ByFieldName{},
                               .comment = {},
                               .storeOnlyLatest = false,
                               .fileType = AddedFileType::autoDetect};
    }
    // The program path is never run, because the launcher below only records. The last argument is
    // left as the caller passed it.
    bool ChooseViewer(const std::string&, std::string& program, std::string&) override {
        program = "/usr/bin/less";
        return true;
    }
    bool DeleteOnServer(const std::vector<std::string>&, const std::string&) override {
        return false;
    }
    bool AskDeleteLocal(const std::string&) override { return false; }
    void ShowFileProperties(const FilePropertiesData&, const std::string&) override {}
    bool ShowProjectProperties(const ProjectPropertiesData&) override { return false; }
    bool AskCheckIn(const OptionDialogInput&, OptionDialogResult&) override { return true; }
    IFrameForFlows& Views() override { return views; }

    // Keeps a reference only, so the views must outlive this object; the fixture declares its
    // window earlier for that reason.
    explicit CConfirmingWindows(IFrameForFlows& views_) : views(views_) {}
    IFrameForFlows& views;
    std::vector<std::string> errors;
};

class CRecordingLauncher final : public platform::IProcessLauncher {
public:
    // Keeps the last argument of each launch, where the view test expects the file. A launch
    // without arguments still adds an empty entry, so the size of the list stays the number of
    // launches.
    int Launch(const std::string&, const std::vector<std::string>& arguments) override {
        files.push_back(arguments.empty() ? std::string() : arguments.back());
        return 0;
    }
    std::vector<std::string> files;
};

class ProjectDiffHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture);
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        // The tree view has read the projects before a comparison is asked for.
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
                  0)
            << message;
        // This object is not handed to the controller, so the changes reach it only through the
        // store. They must be saved before ApplySettings is called.
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetEndOfLine(1);
        settings.SetReadOnlyFlagForNotCheckout(0);
        ListCommandDialogFlags flags;
        flags.getLatest = flags.checkOut = flags.undoCheckOut = flags.editAndView = 0;
        settings.SetListCommandDialogFlags(flags);
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
        // As a login does: the engine's private folder made in the temporary folder.
        controller.ApplySettings();
        // The same folder that Compare uses, and the one the engine must later name as the
        // check-out folder.
        controller.StoreWorkingFolder("$/P", work.Path());
        controller.SetProcessLauncher(&launcher);
    }

    // The project against its working folder, every kind of row shown.
    int Compare(std::unique_ptr<CProjectCompare>& compare, CCompareResultList& project,
                CCompareResultList& folder) {
        ProjectDiffOptions options;
        options.showSame = true;
        // The project is the compare location and the folder the to location, so a selection built
        // from these rows must set compareIsProject.
        compare = MakeProjectDifference(host, {true, "$/P", false, work.Path()}, options);
        if (!compare) {
            // No comparison was made, so there is nothing to collect. The callers assert on 0 and
            // stop before using the lists.
            return -1;
        }
        std::string message;
        const int status = CompareProjectDifference(host, *compare, message);
        // Expectations rather than assertions, because a fatal GoogleTest assertion can only be
        // used in a function returning void.
        EXPECT_EQ(status, 0) << message;
        EXPECT_EQ(compare->CollectDifferences(project, folder), 0);
        return status;
    }

    static std::vector<CompareStatus> Statuses(const CCompareResultList& list) {
        std::vector<CompareStatus> statuses;
        for (const CCompareResultItem& item : list.items) {
            statuses.push_back(item.status);
        }
        return statuses;
    }

    // Declared first, so it is in place before the other members are built and goes away after
    // them.
    test::CPrivateDataFolders folders;
    test::TempDir data;
    test::TempDir work;
    std::unique_ptr<test::TestServer> server;
    test::CScriptedQuestionDialogs questions;
    CPlainWindow window;
    std::unique_ptr<CQSTOperationEngine> made = std::make_unique<CQSTOperationEngine>();
    // Bound before the pointer is moved into the controller. Moving a unique_ptr does not move the
    // object, so this still refers to the engine the controller now owns. The order of these
    // members must stay.
    CQSTOperationEngine& engine = *made;
    // The last argument runs the steps directly on the calling thread and passes their result
    // back.
    CExplorerController controller{window, std::move(made), &questions, nullptr,
                                   [](const std::function<int()>& steps) { return steps(); }};
    // The windows' host is the controller itself.
    IProjectDiffHost& host{controller};
    CConfirmingWindows windows{window};
    CRecordingLauncher launcher;
};

TEST_F(ProjectDiffHostTest, ReconcileMakesTheProjectAndItsFolderAlike) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the comparison reads the folder.
    std::ofstream(work.Path() + "/c.txt") << "gamma\n";
    std::unique_ptr<CProjectCompare> compare;
    CCompareResultList project;
    CCompareResultList folder;
    ASSERT_EQ(Compare(compare, project, folder), 0);
    // Two files only on the server and one only in the folder: the project's list has a row for
    // c.txt as well, although the project lacks it.
    ASSERT_EQ(project.items.size(), 3u);

    bool cancelled = false;
    // Get applies to a.txt and b.txt, which the folder lacks, and Add to c.txt, which the project
    // lacks. The other two answers are Ignore.
    const ReconcileRunResult result =
        RunReconcile({kAnswerGet, kAnswerAdd, kAnswerIgnore, kAnswerIgnore}, project.items,
                     folder.items, true, host, windows, cancelled);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadAll(work.Path() + "/a.txt"), "alpha\n");
    EXPECT_EQ(ReadAll(work.Path() + "/b.txt"), "beta\n");

    // Compared again: every row alike on both sides, c.txt now on the server too.
    ASSERT_EQ(Compare(compare, project, folder), 0);
    // Three copies of one status, so the row count is checked too; rows left over from the first
    // comparison would fail it.
    EXPECT_EQ(Statuses(project), std::vector<CompareStatus>(3, CompareStatus::CompareSame));
    // The answers are remembered.
    EXPECT_EQ(StoredReconcileAnswers(CClientSettings::Loaded()),
              (ReconcileAnswers{kReconcileGet, kReconcileAdd, kReconcileIgnore, kReconcileIgnore}));
}

TEST_F(ProjectDiffHostTest, AFileRowIsCheckedOutAndAServerFileViewedFromThePrivateFolder) {
    // The same content as on the server, so the row exists on both sides.
    std::ofstream(work.Path() + "/a.txt") << "alpha\n";
    std::unique_ptr<CProjectCompare> compare;
    CCompareResultList project;
    CCompareResultList folder;
    ASSERT_EQ(Compare(compare, project, folder), 0);
    // The rows of a.txt: the project's and the folder's.
    std::size_t row = 0;
    // The bound is tested first, so a missing row ends the loop at the size and the assertion
    // below reports it.
    while (row < project.items.size() && project.items[row].name != "a.txt") {
        ++row;
    }
    ASSERT_LT(row, project.items.size());
    ProjectDiffSelection selection;
    selection.compareIsProject = true;
    selection.leftActive = true;
    selection.items = {project.items[row]};
    // The same index serves both lists, since row n on one side belongs to row n on the other.
    selection.partners = {folder.items[row]};

    const ProjectDiffOutcome outcome =
        RunProjectDiffServerCommand(EverydayCommand::checkOut, selection, host, windows);
    EXPECT_EQ(outcome, (ProjectDiffOutcome{0, true}));
    EXPECT_EQ(window.refills, 1);
    EXPECT_EQ(engine.GetLocalCheckOutFolder("$/P/a.txt"), work.Path());

    ASSERT_TRUE(RunProjectDiffView(selection, host, windows))
        << testing::PrintToString(window.lines);
    ASSERT_EQ(launcher.files.size(), 1u);
    const std::string viewed = launcher.files.front();
    // The viewer gets a copy in the private folder, not the working file, which has the same name
    // and content.
    EXPECT_EQ(fs::path(viewed).parent_path().string(), controller.PrivateTempFolder());
    EXPECT_EQ(ReadAll(viewed), "alpha\n");
    EXPECT_TRUE(questions.asked.empty());
}

}  // namespace
}  // namespace qst
