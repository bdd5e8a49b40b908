// The explorer's controller without its window, against the test server: one worker at a
// time, the frame's operation commands (what they ask, which engine call, what is refreshed
// afterwards), the jump to a typed location, Cloak and Web Deploy, the login's requests and
// state, and an operation's calls after its connection was lost.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/records/FileItem.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

using test::TempDir;

constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/P", "$/P/Deep", "$/P/Deep/Er", "$/Web"],
    "web_projects": {"$/Web": "/srv/www/web"},
    "files": {"$/P/a.txt": "alpha\n", "$/P/b.txt": "beta\n", "$/Web/i.htm": "<p>\n"}}}})";

// The frame as the controller sees it, with the views and output window the flows fill: work
// runs at once on this thread, dialogs answer as the test says, and what the controller and
// the commands (CRecordingCommandUi) asked the window to show is recorded.
class CRecordingWindow final : public IFrameForExplorer, public IFrameForFlows {
public:
    // The controller's workers run here, after what a window beside them tries meanwhile.
    int RunWithEventLoop(const std::function<int()>& work) {
        runningSeen.push_back(controller->IsOperationRunning());
        if (beside) {
            // Once: a run it starts does not try again.
            const std::function<void()> once = std::exchange(beside, nullptr);
            once();
            beside = once;
        }
        return work();
    }
    // Kept until the test ends the event (EndEvent).
    void AfterCurrentEvent(const std::function<void()>& work) override {
        afterEvent.push_back(work);
    }
    void EndEvent() {
        std::vector<std::function<void()>> work;
        work.swap(afterEvent);
        for (const std::function<void()>& each : work) {
            each();
        }
    }
    void DrainReports() override { ++drains; }
    void StateChanged() override {
        if (controller == nullptr) {
            return;
        }
        states.push_back(std::string(controller->IsConnected() ? "connected" : "not connected") +
                         (controller->IsOperationRunning() ? ", running" : ""));
    }
    void FailureLine(const std::string& text) override { output.push_back("! " + text); }
    void InfoLine(const std::string& text) override { output.push_back(text); }
    void ClearViews() override { states.push_back("views cleared"); }
    void RebuildProjectItem(const std::string& path) override { rebuilt.push_back(path); }
    void FillTreeAt(const std::string& path, bool) override { treeFilledAt.push_back(path); }
    void RefillFileList() override { ++listRefills; }
    void ClearFileListSelection() override {}
    void SetLocationBarText(const std::string&) override {}
    void ShowWorkingFolder(const std::string& folder) override { shownFolder = folder; }
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon,
                                    MessageBoxButtons) override {
        boxes.push_back(text);
        RunWhileShown();
        return MessageBoxResult::ok;
    }
    void OnWindowThread(const std::function<void()>& show) override {
        ++windowThreadRuns;
        show();
    }
    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override {
        asked.push_back("file difference " + serverPath + " " + std::to_string(version) + " [" +
                        localFile + "]");
        RunWhileShown();
    }
    void RunWhileShown() {
        if (whileShown) {
            whileShown();
        }
    }
    bool AskToSetWorkingFolder(const std::string& project) override {
        asked.push_back("working folder " + project);
        if (workingFolderAnswer.empty()) {
            return false;
        }
        controller->StoreWorkingFolder(project, workingFolderAnswer);
        return true;
    }
    void RewriteFileListRows(const std::vector<int>& rows) override { rewrittenRows = rows; }

    CExplorerController* controller = nullptr;
    // What a window shown for the engine does while it shows, and what a window beside a
    // worker does while it runs.
    std::function<void()> whileShown;
    std::function<void()> beside;
    std::vector<std::function<void()>> afterEvent;
    CommandSelection selection;
    bool shift = false;
    bool optionsOk = true;
    bool deployOk = true;
    OptionDialogResult optionsAnswer;
    std::string workingFolderAnswer;

    std::vector<bool> runningSeen;
    // The connected and running states each change showed, and the views cleared.
    std::vector<std::string> states;
    int drains = 0;
    std::vector<std::string> output;
    std::vector<std::string> asked;
    std::vector<std::string> boxes;
    std::vector<std::string> rebuilt;
    std::vector<std::string> treeFilledAt;
    std::vector<int> rewrittenRows;
    int listRefills = 0;
    std::string shownFolder;
    int windowThreadRuns = 0;
};

// What the frame's operation commands ask of the window: the window's selection, answers and
// records.
class CRecordingCommandUi final : public IFrameForCommands, public IOperationDialogs {
public:
    explicit CRecordingCommandUi(CRecordingWindow& window) : m_window(window) {}

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        return m_window.ShowMessageBox(text, icon, buttons);
    }
    CommandSelection Selection() const override { return m_window.selection; }
    std::string FirstSelectedFile() const override {
        return m_window.selection.names.empty() ? std::string() : m_window.selection.names.front();
    }
    bool AskDeployOptions(const std::string& project, const std::string& folder,
                          bool& makeWritable) override {
        m_window.asked.push_back("deploy " + project + " " + folder);
        makeWritable = false;
        return m_window.deployOk;
    }
    bool AskViewOrEdit(const std::string&, bool&, std::string&, std::string&) override {
        m_window.asked.push_back("view or edit");
        return false;
    }
    IFrameForFlows& Views() override { return m_window; }
    IOperationDialogs& Dialogs() override { return *this; }

    bool ShiftDown() override { return m_window.shift; }
    bool AskOptions(EverydayCommand, const OptionDialogInput&,
                    OptionDialogResult& result) override {
        m_window.asked.push_back("options");
        result = m_window.optionsAnswer;
        return m_window.optionsOk;
    }
    bool ChooseViewer(const std::string&, std::string&, std::string&) override {
        m_window.asked.push_back("viewer");
        return false;
    }

private:
    CRecordingWindow& m_window;
};

// The question dialogs: each question recorded and cancelled, after what the window does
// while it shows.
class CRecordingQuestions final : public IQuestionDialogs {
public:
    explicit CRecordingQuestions(CRecordingWindow& window) : m_window(window) {}
    CQuestionOutcome Ask(const CQuestion& question) override {
        m_window.asked.push_back("question " + question.text);
        m_window.RunWhileShown();
        return {};
    }

private:
    CRecordingWindow& m_window;
};

class ExplorerControllerTest : public ::testing::Test {
protected:
    // The faults the server starts with.
    virtual std::vector<std::string> Faults() const { return {}; }

    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture, Faults());
        auto made = std::make_unique<test::CTestExplorerEngine>();
        engine = made.get();
        controller = std::make_unique<CExplorerController>(
            window, std::move(made), &questions, nullptr,
            [this](const std::function<int()>& steps) { return window.RunWithEventLoop(steps); });
        window.controller = controller.get();
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        controller->SetConnected(true);
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
                  0)
            << message;
        ASSERT_EQ(engine->RefreshFileList("$/P", cancelled, message), 0) << message;
        controller->Cache().SetCurrentProject("$/P");
    }
    std::size_t RequestCount() const {
        return server->FindLogLines({"\"event\": \"request\""}).size();
    }
    // The list's files of $/P selected, or the project itself.
    void Select(std::vector<std::string> names) {
        window.selection.project = "$/P";
        window.selection.listMode = !names.empty();
        for (std::size_t row = 0; row < names.size(); ++row) {
            window.selection.rows.push_back(static_cast<int>(row));
        }
        window.selection.names = std::move(names);
    }

    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    std::unique_ptr<test::TestServer> server;
    CRecordingWindow window;
    CRecordingCommandUi commands{window};
    CRecordingQuestions questions{window};
    // The controller's engine.
    test::CTestExplorerEngine* engine = nullptr;
    std::unique_ptr<CExplorerController> controller;
};

TEST_F(ExplorerControllerTest, OneWorkerAtATimeUnlessTheRunningOneWaitsForAWindow) {
    int inner = -1;
    int waited = -1;
    const int outer = controller->Run([&](IEngineCalls&) {
        inner = controller->Run([](IEngineCalls&) { return 0; });
        const CExplorerController::CEngineWaitScope wait(*controller);
        waited = controller->Run([](IEngineCalls&) { return 7; });
        return 3;
    });
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(inner, kStatusBusy);
    EXPECT_EQ(waited, 7);
    // The flag is set for the worker and as it was afterwards; the reports are drained
    // before the operation counts as ended.
    EXPECT_EQ(window.runningSeen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(controller->IsOperationRunning());
    EXPECT_EQ(window.drains, 2);
}

// A question, a box or the File Difference dialog that the engine shows for its worker is
// shown through the window's thread while the controller counts the worker as waiting: the
// window shown may run an operation of its own, which a window beside the worker may not.
TEST_F(ExplorerControllerTest, WhatTheEngineShowsForItsWorkerMayRunAnOperationOfItsOwn) {
    controller->StoreWorkingFolder("$/P", work.Path());
    std::ofstream(work.Path() + "/b.txt") << "beta\n";
    std::string message;
    const struct {
        const char* name;
        std::function<int()> work;
        std::vector<std::string> shown;
    } cases[] = {
        {"question",
         [&] {
             const CPromptReply reply =
                 engine->Core().Prompts().AskCheckInOrUndoUnchangedFile("Check in a.txt?");
             return static_cast<int>(reply.choice);
         },
         {"question Check in a.txt?"}},
        {"file difference",
         [&] { return engine->CompareVersionWithLocalCopy("$/P/a.txt", 1, message) ? 0 : 1; },
         {"file difference $/P/a.txt 1 []"}},
        {"box",
         [&] {
             return test::Outcome(
                 engine->DeleteItems(CExplorerDeleteOptions{
                     .items = {.serverPaths = {"$/P/b.txt"}, .destroyPermanently = false},
                     .offerLocalCopies = true}),
                 message);
         },
         {"box Delete local file " + work.Path() + "/b.txt?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.asked.clear();
        window.boxes.clear();
        window.windowThreadRuns = 0;
        std::vector<int> inner;
        window.whileShown = [&] {
            inner.push_back(controller->Run([](IEngineCalls&) { return 7; }));
        };
        EXPECT_EQ(controller->Run([&](IEngineCalls&) { return c.work(); }), 0) << message;
        window.whileShown = nullptr;
        std::vector<std::string> shown = window.asked;
        for (const std::string& box : window.boxes) {
            shown.push_back("box " + box);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(window.windowThreadRuns, 1);
        EXPECT_EQ(inner, std::vector<int>{7});
    }
    // The wait ends with the window: a second worker is refused again.
    int besides = -1;
    EXPECT_EQ(controller->Run([&](IEngineCalls&) {
        besides = controller->Run([](IEngineCalls&) { return 7; });
        return 0;
    }),
              0);
    EXPECT_EQ(besides, kStatusBusy);
}

// The requests of Connect to Server and Login in the order the commands send them, each run
// as an operation of its own, and the state of the login kept for the frame and a reconnect.
TEST_F(ExplorerControllerTest, TheLoginsRequestsReachTheEngineAndItsStateIsKept) {
    ILoginHost& host = *controller;
    window.states.clear();
    host.SetLoggedOut();
    EXPECT_FALSE(host.Explorer().IsConnected());
    ConnectOutput connected;
    connected.encryptionMode = -1;
    connected.serverValue = {};
    ASSERT_EQ(host.Explorer().Call(ConnectServerCall{.byFieldName = ByFieldName{},
                                                     .address = test::AddressOf(*server)},
                                   connected),
              0)
        << connected.message;
    DatabaseAliasesOutput databases;
    ASSERT_EQ(host.Explorer().Call(DatabaseAliasesCall{}, databases), 0) << databases.message;
    EXPECT_EQ(databases.aliases, std::vector<std::string>{"Main"});
    LoginOutput login;
    login.mustChange = true;
    login.daysLeft = 0;
    ASSERT_EQ(host.Explorer().Call(LoginDatabaseCall{.byFieldName = ByFieldName{},
                                                     .user = "admin",
                                                     .password = "admin",
                                                     .database = "Main",
                                                     .key = test::DefaultTestUserKey()},
                                   login),
              0)
        << login.message;
    EXPECT_EQ(controller->LoggedInUser(), "admin");
    EXPECT_FALSE(login.mustChange);
    host.SetLoggedIn({"admin", "admin", "127.0.0.1", std::to_string(server->Port()), "Main"});
    EXPECT_TRUE(host.Explorer().IsConnected());
    EXPECT_EQ(host.Connection().database, "Main");
    EXPECT_EQ(host.Connection().userName, "admin");
    // The password is kept for a reconnect.
    EXPECT_EQ(host.Connection().password, "admin");
    host.SetLoggedOut();
    EXPECT_FALSE(host.Explorer().IsConnected());
    EXPECT_EQ(window.states,
              (std::vector<std::string>{"views cleared", "not connected", "not connected, running",
                                        "not connected", "not connected, running", "not connected",
                                        "not connected, running", "not connected", "connected",
                                        "views cleared", "not connected"}));
}

// The dialog's side of the login flows: its lock runs the request as it is, and what it
// would show is kept.
class CPlainLoginWindow final : public ILoginDialogWindow {
public:
    int Locked(const std::function<int()>& request) override { return request(); }
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon,
                                    MessageBoxButtons) override {
        shown.push_back(text);
        return MessageBoxResult::ok;
    }
    void ShowFailure(const FailureReport& report) override { shown.push_back(report.text); }
    std::vector<std::string> shown;
};

// The login's requests, as its dialogs and commands make them, and the project comparison run
// as operations of the controller: the operation-running flag is set while each runs, so that
// a window beside it cannot start an operation meanwhile, and cleared after; and each reaches
// the server.
TEST_F(ExplorerControllerTest, TheLoginsRequestsAndTheComparisonRunAsOperations) {
    ILoginHost& host = *controller;
    CPlainLoginWindow dialog;
    CConnectServerRules connect;
    connect.Load();
    LoginTarget target;
    target.encryptionStatus = GetEncryptionModeName(0);
    target.host = "127.0.0.1";
    target.port = server->Port();
    target.databaseAliases = {"Main"};
    CLoginRules login(target);
    login.Load();
    CChangePasswordRules change;
    host.Connection().password = "admin";
    const std::unique_ptr<CProjectCompare> compare =
        MakeProjectDifference(*controller, {true, "$/P", false, work.Path()}, {});
    ASSERT_NE(compare, nullptr);
    const struct {
        const char* name;
        std::function<bool()> run;
    } cases[] = {
        {"connect",
         [&] {
             return connect.Connect("127.0.0.1", std::to_string(server->Port()), host, dialog) ==
                    CConnectServerRules::ConnectEnd::connected;
         }},
        {"database list",
         [&] {
             DatabaseAliasesOutput databases;
             return host.Explorer().Call(DatabaseAliasesCall{}, databases) == 0 &&
                    databases.aliases == std::vector<std::string>{"Main"};
         }},
        {"login",
         [&] {
             return login.Login("admin", "admin", "Main", false,
                                platform::COleDateTime::GetCurrentTime(), host,
                                dialog) == CLoginRules::LoginEnd::loggedIn;
         }},
        {"password change",
         [&] {
             return change.Submit("admin", "n3w", "n3w", host, dialog) ==
                    CChangePasswordRules::After::done;
         }},
        {"project comparison",
         [&] {
             std::string message;
             const int status = CompareProjectDifference(*controller, *compare, message);
             dialog.shown.push_back(message);
             return status == 0;
         }},
    };
    std::vector<int> besides;
    window.beside = [&] { besides.push_back(controller->Run([](IEngineCalls&) { return 0; })); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.runningSeen.clear();
        besides.clear();
        dialog.shown.clear();
        const std::size_t logged = server->LogLines().size();
        EXPECT_TRUE(c.run()) << testing::PrintToString(dialog.shown);
        EXPECT_EQ(window.runningSeen, std::vector<bool>{true});
        EXPECT_EQ(besides, std::vector<int>{kStatusBusy});
        EXPECT_FALSE(controller->IsOperationRunning());
        EXPECT_GT(server->LogLines().size(), logged);
    }
    EXPECT_EQ(host.Connection().password, "n3w");
}

// The memory an operation freed goes back after the window's event that ran it, once the
// views show the new state, when its calls may have moved many files (an everyday call), and
// not after a read.
TEST_F(ExplorerControllerTest, TheFreedMemoryGoesBackAfterAnEverydayCallNotAfterARead) {
    controller->StoreWorkingFolder("$/P", work.Path());
    int trims = 0;
    controller->SetMemoryTrim([&] { ++trims; });
    // A file's everyday command, its dialog confirmed with its defaults where it shows.
    const auto everyday = [&](EverydayCommand command, const std::string& file) {
        Select({file});
        window.optionsAnswer =
            SkippedDialogOptions(command, window.selection, work.Path(),
                                 CommandSettings::From(CClientSettings::Loaded()));
        return RunEverydayCommand(command, *controller, commands);
    };
    const struct {
        const char* name;
        std::function<int()> run;
        int trims;
    } cases[] = {
        {"Get Latest Version of a file",
         [&] { return everyday(EverydayCommand::getLatest, "a.txt"); }, 1},
        {"file properties",
         [&] {
             return controller->Call(
                 FilePropertiesCall{.byFieldName = ByFieldName{}, .file = "$/P/a.txt"});
         },
         0},
        {"the file list read again",
         [&] {
             return controller->Call(
                 RefreshFileListCall{.byFieldName = ByFieldName{}, .project = "$/P"});
         },
         0},
        {"Check Out of a file", [&] { return everyday(EverydayCommand::checkOut, "b.txt"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trims = 0;
        window.rewrittenRows.clear();
        window.rebuilt.clear();
        ASSERT_EQ(c.run(), 0);
        // Not before the views show the new state.
        EXPECT_EQ(trims, 0);
        window.EndEvent();
        EXPECT_EQ(trims, c.trims);
    }
    EXPECT_TRUE(std::filesystem::exists(work.Path() + "/a.txt"));
    EXPECT_TRUE(controller->CheckOutStateOf("$/P/b.txt").checkedOutByMe);
}

TEST_F(ExplorerControllerTest, EverydayCommandsAskWhatTheyNeedAndRefreshWhatTheyTouched) {
    struct Case {
        const char* name;
        EverydayCommand command;
        std::vector<std::string> selected;
        bool hasWorkingFolder;
        bool shift;
        bool optionsOk;
        // What the window was asked, in order.
        std::vector<std::string> asked;
        bool engineCalled;
    };
    // The cases share the cache file of the run: the one without a working folder comes
    // first.
    const std::vector<Case> cases = {
        {"no working folder, none given",
         EverydayCommand::getLatest,
         {"a.txt"},
         false,
         false,
         true,
         {"working folder $/P"},
         false},
        {"Get of a file with Shift",
         EverydayCommand::getLatest,
         {"a.txt"},
         true,
         true,
         true,
         {"options"},
         true},
        {"the option dialog cancelled",
         EverydayCommand::getLatest,
         {"a.txt"},
         true,
         true,
         false,
         {"options"},
         false},
        {"Get of the project", EverydayCommand::getLatest, {}, true, true, true, {"options"}, true},
        {"Check Out of two files",
         EverydayCommand::checkOut,
         {"a.txt", "b.txt"},
         true,
         true,
         true,
         {"options"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string folder = work.Path() + "/" + c.name;
        std::filesystem::create_directories(folder);
        if (c.hasWorkingFolder) {
            controller->StoreWorkingFolder("$/P", folder);
        }
        window = CRecordingWindow{};
        window.controller = controller.get();
        Select(c.selected);
        window.shift = c.shift;
        window.optionsOk = c.optionsOk;
        const CommandSettings settings = CommandSettings::From(CClientSettings::Loaded());
        window.optionsAnswer = SkippedDialogOptions(c.command, window.selection, folder, settings);
        if (auto* checkOut = std::get_if<CCheckOutOptions>(&window.optionsAnswer.options)) {
            checkOut->getLocalCopy = false;
        }
        const std::size_t before = RequestCount();

        const int status = RunEverydayCommand(c.command, *controller, commands);

        EXPECT_EQ(window.asked, c.asked);
        EXPECT_EQ(RequestCount() > before, c.engineCalled);
        EXPECT_EQ(status, 0);
        const bool listRows = c.engineCalled && !c.selected.empty();
        EXPECT_EQ(window.rewrittenRows, listRows ? window.selection.rows : std::vector<int>{});
        const bool projectViews = c.engineCalled && c.selected.empty();
        EXPECT_EQ(window.rebuilt,
                  projectViews ? std::vector<std::string>{"$/P"} : std::vector<std::string>{});
        if (c.engineCalled && c.command == EverydayCommand::getLatest) {
            EXPECT_TRUE(std::filesystem::exists(folder + "/a.txt"));
        }
        if (c.engineCalled && c.command == EverydayCommand::checkOut) {
            EXPECT_TRUE(controller->CheckOutStateOf("$/P/b.txt").checkedOutByMe);
            // The dialog's "Don't get local copy" is kept for Edit File.
            EXPECT_TRUE(controller->CommandMemory().checkOutNoLocalCopy);
        }
    }
}

// A working folder given at the question shows in the file list's location line before the
// option dialog, except for Undo Check Out, which leaves the line as it was.
TEST_F(ExplorerControllerTest, AWorkingFolderGivenAtTheQuestionShowsUnlessACheckOutIsUndone) {
    const std::pair<EverydayCommand, bool> cases[] = {{EverydayCommand::getLatest, true},
                                                      {EverydayCommand::checkOut, true},
                                                      {EverydayCommand::undoCheckOut, false}};
    Select({});
    window.shift = true;
    window.optionsOk = false;
    window.workingFolderAnswer = work.Path();
    for (const auto& [command, shown] : cases) {
        SCOPED_TRACE(static_cast<int>(command));
        controller->StoreWorkingFolder("$/P", "");
        ASSERT_TRUE(controller->Cache().GetWorkingFolder("$/P").empty());
        window.shownFolder.clear();
        window.asked.clear();
        RunEverydayCommand(command, *controller, commands);
        EXPECT_EQ(window.asked, (std::vector<std::string>{"working folder $/P", "options"}));
        EXPECT_EQ(window.shownFolder, shown ? work.Path() : std::string());
    }
}

// The parts of the other families, the window's own actions and the views' window count any
// call, which none of the operation commands makes; those with message boxes apart, each
// with its own.
class COtherFamilyParts final : public IItemCommandDialogs,
                                public IHistoryCommandUi,
                                public ISearchCommandUi,
                                public IFileListRows,
                                public IFrameActions {
public:
    COtherFamilyParts(int& reached, IFrameForFlows& views) : m_reached(reached), m_views(views) {}

    ItemDialogAnswer Open(const ItemDialogRequest&) override {
        ++m_reached;
        return {};
    }
    bool AskHistoryOptions(bool, FrameHistoryOptions&, bool, HistoryQuery&) override {
        return ++m_reached, false;
    }
    void ShowFileHistory(const std::string&, const CFileHistoryEntryArray&, const std::string&,
                         bool) override {
        ++m_reached;
    }
    void ShowProjectHistory(const std::string&, const CProjectHistoryEntryArray&) override {
        ++m_reached;
    }
    void ShowProjectDifference(const std::string&) override { ++m_reached; }
    bool AskStatusSearch(StatusSearchMemory&, const std::string&, StatusSearchChoice&) override {
        return ++m_reached, false;
    }
    bool AskWildcardSearch(WildcardSearchMemory&, WildcardSearchChoice&) override {
        return ++m_reached, false;
    }
    void ShowResults(SearchResultKind, const CSearchResultItemArray&) override { ++m_reached; }
    MessageBoxResult ShowMessageBox(const std::string&, MessageBoxIcon,
                                    MessageBoxButtons) override {
        return ++m_reached, MessageBoxResult::cancel;
    }
    int RowCount() const override { return ++m_reached, 0; }
    std::vector<int> SelectedRows() const override { return ++m_reached, std::vector<int>(); }
    void SelectRow(int, bool) override { ++m_reached; }
    // The window's own actions, which no operation command takes.
    void CloseWindow() override { ++m_reached; }
    void ShowFrameDialog(FrameDialog) override { ++m_reached; }
    void ShowPane(FramePane) override { ++m_reached; }
    void ClearOutput() override { ++m_reached; }
    void ApplyStyle(int) override { ++m_reached; }
    void OpenFolder(const std::string&) override { ++m_reached; }
    IFrameForFlows& Views() override { return ++m_reached, m_views; }

private:
    int& m_reached;
    IFrameForFlows& m_views;
};

class COtherLoginUi final : public ILoginCommandUi {
public:
    explicit COtherLoginUi(int& reached) : m_reached(reached) {}

    bool RunConnectDialog(LoginTarget&) override { return ++m_reached, false; }
    bool RunLoginDialog(LoginTarget, CLoginRules::Result&) override { return ++m_reached, false; }
    bool RunChangePasswordDialog() override { return ++m_reached, false; }
    MessageBoxResult ShowMessageBox(const std::string&, MessageBoxIcon,
                                    MessageBoxButtons) override {
        return ++m_reached, MessageBoxResult::cancel;
    }
    std::string ChooseFileToOpen(const std::string&) override { return ++m_reached, ""; }
    void SetUpLogin(const std::string&, const std::string&) override { ++m_reached; }
    void ShowLoggedOut() override { ++m_reached; }
    bool UsesRibbon() const override { return ++m_reached, false; }

private:
    int& m_reached;
};

class COtherViewsWindow final : public IFrameForViews {
public:
    COtherViewsWindow(int& reached, IFrameForFlows& views) : m_reached(reached), m_views(views) {}

    MessageBoxResult ShowMessageBox(const std::string&, MessageBoxIcon,
                                    MessageBoxButtons) override {
        return ++m_reached, MessageBoxResult::cancel;
    }
    void SetFileListActive(bool) override { ++m_reached; }
    void ShowStatusPane(int, const std::string&) override { ++m_reached; }
    bool IsCommandEnabled(int) const override { return ++m_reached, false; }
    void RunCommand(int) override { ++m_reached; }
    void AskViewOrEdit() override { ++m_reached; }
    void ForgetSelectionFacts() const override { ++m_reached; }
    void FocusPane(bool) override { ++m_reached; }
    IFrameForFlows& Views() override { return ++m_reached, m_views; }

private:
    int& m_reached;
    IFrameForFlows& m_views;
};

TEST_F(ExplorerControllerTest, TheOperationCommandsRunThroughTheControllerAndKeepToTheirPane) {
    int reached = 0;
    COtherFamilyParts families(reached, window);
    COtherLoginUi login(reached);
    COtherViewsWindow viewsWindow(reached, window);
    FrameCommandContext context{*controller, commands, families, families,   families,
                                families,    login,    families, viewsWindow};
    const auto run = [&context](int command) { FindCommand(command)->handler(context); };
    // The project commands do nothing while the file list is the pane in use.
    Select({"a.txt"});
    run(cmd::kCloakProject);
    EXPECT_FALSE(controller->Cache().GetProjectInfo("$/P").cloaked);
    Select({});
    run(cmd::kCloakProject);
    EXPECT_TRUE(controller->Cache().GetProjectInfo("$/P").cloaked);
    // View File without a selected file asks nothing of the server.
    const std::size_t before = RequestCount();
    run(cmd::kViewFile);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_TRUE(window.asked.empty());
    // Delta Transfer turns the switch over and back.
    const bool delta = controller->IsDeltaTransfer();
    run(cmd::kDeltaTransfer);
    EXPECT_NE(controller->IsDeltaTransfer(), delta);
    run(cmd::kDeltaTransfer);
    EXPECT_EQ(controller->IsDeltaTransfer(), delta);
    // Nor do they reach the other families' parts, the window's own actions or the views'
    // window.
    EXPECT_EQ(reached, 0);
}

TEST_F(ExplorerControllerTest, GoingToALocationAddsTheProjectsTheCacheLacks) {
    RunGoToLocation("$/P/Deep/Er", *controller, commands);
    EXPECT_EQ(controller->CurrentProject(), "$/P/Deep/Er");
    EXPECT_NE(controller->Cache().HasProject("$/P/Deep"), 0);
    EXPECT_NE(controller->Cache().HasProject("$/P/Deep/Er"), 0);
    EXPECT_EQ(window.treeFilledAt, std::vector<std::string>{"$/P/Deep/Er"});

    window.treeFilledAt.clear();
    RunGoToLocation("$/Nowhere", *controller, commands);
    ASSERT_EQ(window.boxes.size(), 1U);
    EXPECT_NE(window.boxes.front().find("$/Nowhere"), std::string::npos);
    EXPECT_EQ(controller->CurrentProject(), "$/P/Deep/Er");

    // Logged out, or with text that names no server path, nothing is asked of the server.
    const std::size_t before = RequestCount();
    RunGoToLocation("not a path", *controller, commands);
    controller->SetConnected(false);
    RunGoToLocation("$/P", *controller, commands);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_TRUE(window.treeFilledAt.empty());
}

// Each call record runs the engine entry of its kind with the record's arguments: what the
// server and the disk show afterwards, and what a call gives back besides its status.
TEST_F(ExplorerControllerTest, EachCallRecordRunsTheEngineEntryOfItsKind) {
    CEngineCalls calls(*engine);
    ASSERT_EQ(calls.Call(RenameItemCall{.byFieldName = ByFieldName{},
                                        .project = "$/P",
                                        .oldName = "a.txt",
                                        .newName = "c.txt"}),
              0);
    EXPECT_TRUE(controller->Cache().HasItem("$/P", "c.txt"));
    EXPECT_FALSE(controller->Cache().HasItem("$/P", "a.txt"));

    // Deleted recoverably, its local copy offered for deletion (the box answers OK, which
    // keeps it): destroyed, it could not be recovered below.
    controller->StoreWorkingFolder("$/P", work.Path());
    test::WriteFileAt(work.Path() + "/b.txt", "beta\n");
    ASSERT_EQ(calls.Call(DeleteItemsCall{.byFieldName = ByFieldName{},
                                         .paths = {"$/P/b.txt"},
                                         .destroy = false,
                                         .removeLocal = true}),
              0);
    EXPECT_EQ(window.boxes,
              std::vector<std::string>{"Delete local file " + work.Path() + "/b.txt?"});
    PathsOutput result;
    ASSERT_EQ(calls.Call(
                  RecoverItemsCall{
                      .byFieldName = ByFieldName{}, .paths = {"$/P/b.txt"}, .projects = {false}},
                  result),
              0);
    EXPECT_EQ(result.done, std::vector<std::string>{"$/P/b.txt"});
    EXPECT_FALSE(result.cancelled);

    CGetLatestOptions files;
    files.serverPaths = {"$/P/c.txt"};
    files.localPaths = {work.Path() + "/c.txt"};
    const EverydayCall get{.byFieldName = ByFieldName{}, .project = std::nullopt, .options = files};
    CallOutput got;
    ASSERT_EQ(calls.Call(get, got), 0) << got.message;
    EXPECT_EQ(test::ReadFile(work.Path() + "/c.txt"), "alpha\n");

    WebProjectsOutput listed;
    ASSERT_EQ(calls.Call(ListWebProjectsCall{}, listed), 0) << listed.message;
    EXPECT_EQ(listed.projects, std::vector<std::string>{"$/Web"});
    EXPECT_EQ(listed.folders, std::vector<std::string>{"/srv/www/web"});
    CallOutput deployed;
    EXPECT_EQ(calls.Call(
                  DeployWebProjectCall{
                      .byFieldName = ByFieldName{}, .project = "$/Web", .makeWritable = false},
                  deployed),
              0)
        << deployed.message;

    for (const auto& [path, exists] :
         std::vector<std::pair<std::string, bool>>{{"$/P/Deep/Er", true}, {"$/Nowhere", false}}) {
        ProjectExistsOutput found;
        ASSERT_EQ(
            calls.Call(ProjectExistsCall{.byFieldName = ByFieldName{}, .project = path}, found), 0)
            << found.message;
        EXPECT_EQ(found.exists, exists) << path;
    }
}

// A project path taken into the cache: the projects on the way that it lacks are added
// below their parents (each parent named once, in order from the root), the path becomes
// current, and nothing is asked of the server. Each case starts from the cache the cases
// above it left.
TEST_F(ExplorerControllerTest, AProjectChainTakenIntoTheCacheAddsWhatItLacks) {
    struct Case {
        const char* path;
        std::vector<std::string> parents;
        const char* current;
    };
    const Case cases[] = {
        {"$/", {}, "$/"},
        {"$/P", {}, "$/P"},
        {"$/N/M/L", {"$/", "$/N", "$/N/M"}, "$/N/M/L"},
        {"$/N/O", {"$/N"}, "$/N/O"},
        {"$/N/M/L", {}, "$/N/M/L"},
    };
    CEngineCalls calls(*engine);
    const std::size_t before = RequestCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PathsOutput result;
        ASSERT_EQ(calls.Call(CacheProjectChainCall{.byFieldName = ByFieldName{}, .project = c.path},
                             result),
                  0);
        EXPECT_EQ(result.done, c.parents);
        EXPECT_EQ(controller->CurrentProject(), c.current);
        EXPECT_NE(controller->Cache().HasProject(c.path), 0);
    }
    EXPECT_NE(controller->Cache().HasProject("$/N/M"), 0);
    EXPECT_EQ(RequestCount(), before);
}

// The common host runs the rules' steps on the worker with the operation flag set, and
// their call records reach the engine: a rename, a get of the project, and a difference
// shown in the compare tool (which records its arguments). A run asked for while one runs
// is refused without running its steps.
TEST_F(ExplorerControllerTest, TheHostRunsCallRecordsWithTheEngine) {
    IExplorerHost& host = *controller;
    const RenameItemCall rename{
        .byFieldName = ByFieldName{}, .project = "$/P", .oldName = "a.txt", .newName = "c.txt"};
    bool innerRan = false;
    const int status = host.Run([&](IEngineCalls& calls) {
        EXPECT_EQ(host.Run([&](IEngineCalls&) {
            innerRan = true;
            return 0;
        }),
                  kStatusBusy);
        return calls.Call(rename);
    });
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(window.runningSeen, std::vector<bool>{true});
    EXPECT_FALSE(controller->IsOperationRunning());
    EXPECT_TRUE(controller->Cache().HasItem("$/P", "c.txt"));
    EXPECT_FALSE(controller->Cache().HasItem("$/P", "a.txt"));

    const EverydayCall get{.byFieldName = ByFieldName{},
                           .project = CProjectSelection{.projectPath = "$/P",
                                                        .localFolder = work.Path() + "/got",
                                                        .recursive = false,
                                                        .localFoldersBelow = false},
                           .options = CGetLatestOptions{}};
    CallOutput got;
    ASSERT_EQ(host.Run([&](IEngineCalls& calls) { return calls.Call(get, got); }), 0)
        << got.message;
    std::string message;
    EXPECT_EQ(test::ReadFile(work.Path() + "/got/c.txt"), "alpha\n");
    EXPECT_EQ(test::ReadFile(work.Path() + "/got/b.txt"), "beta\n");

    const std::string tool = work.Path() + "/differ";
    std::filesystem::copy_file(QST_ARGV_RECORDER, tool);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string record = work.Path() + "/argv.txt";
    setenv("QST_ARGV_RECORD", record.c_str(), 1);
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetDiffFileArguments("%FIRST_FILE% %SECOND_FILE% %FIRST_LABEL% %SECOND_LABEL%");
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    std::filesystem::create_directories(work.Path() + "/temp");
    engine->SetTempFolder(work.Path() + "/temp");
    EXPECT_EQ(host.PrivateTempFolder().rfind(work.Path() + "/temp", 0), 0U);
    const std::string local = work.Path() + "/mine.txt";
    test::WriteFileAt(local, "mine\n");
    const LocalAgainstVersionCall difference{.byFieldName = ByFieldName{},
                                             .local = local,
                                             .file = "$/P/c.txt",
                                             .version = 0,
                                             .tool = tool,
                                             .endOfLine = EndOfLine::unixLf,
                                             .fileTimeMode = FileTimeMode::current};
    CallOutput shown;
    ASSERT_EQ(host.Run([&](IEngineCalls& calls) { return calls.Call(difference, shown); }), 0)
        << shown.message;
    // The tool runs without the engine waiting for it: its record is complete with the
    // line after its arguments.
    std::string text;
    for (int wait = 0; wait < 500 && text.find("--\n") == std::string::npos; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = std::filesystem::exists(record) ? test::ReadFile(record) : std::string();
    }
    unsetenv("QST_ARGV_RECORD");
    std::vector<std::string> argv;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        argv.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(argv.size(), 6U) << text;
    EXPECT_EQ(test::ReadFile(argv[1]), "alpha\n");
    EXPECT_EQ(argv[2], local);
    EXPECT_EQ(argv[3].rfind("File : $/P/c.txt", 0), 0U) << argv[3];
    EXPECT_EQ(argv[4], "File : " + local);
}

// The server vanishes (its packets dropped from then on) as the first call of the steps sends
// its notice; the keep-alive probes give up on it (shortened here from about two minutes).
class ExplorerControllerVanishTest : public ExplorerControllerTest {
protected:
    // The set-up sends no notice: the first is the operation's.
    std::vector<std::string> Faults() const override { return {"vanish=82:1"}; }

    const test::CShortKeepAlive keepAlive;
};

// The steps the host runs as one operation are one action of the user's: the second call
// ends at once with the loss the first one met, rather than connect again to a server that
// is gone. The next operation connects again.
TEST_F(ExplorerControllerVanishTest, TheCallsOfOneOperationEndWithTheConnectionItLost) {
    IExplorerHost& host = *controller;
    engine->SetPreOperation(1);
    const std::size_t connections = server->Connections();
    int second = -1;
    const auto started = std::chrono::steady_clock::now();
    const int first = host.Run([&](IEngineCalls& calls) {
        const int status =
            calls.Call(RefreshProjectCall{.byFieldName = ByFieldName{}, .project = "$/P"});
        second = calls.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = "$/P"});
        return status;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, keepAlive.LostConnectionBound());
    EXPECT_EQ(first, kStatusSocketError);
    EXPECT_EQ(second, kStatusSocketError);
    EXPECT_EQ(server->Connections(), connections);

    EXPECT_EQ(host.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = "$/P"}), 0);
    EXPECT_EQ(server->Connections(), connections + 1);
}

// The facts the enabling and Branch look at come from the selected files' cached records:
// shared and pinned shared files are Branch's candidates whatever their check-out; a name
// the cache lacks has no facts.
TEST_F(ExplorerControllerTest, TheSelectedFilesFactsComeFromTheirCachedRecords) {
    struct Row {
        const char* name;
        int code;
        const char* users;
        bool checkedOut;
        bool mine;
        bool shared;
    };
    const Row rows[] = {
        {"plain.txt", kIconNotCheckedOut, "", false, false, false},
        {"shared.txt", kIconShared, "", false, false, true},
        {"mine.txt", kIconCheckedOut, "admin", true, true, false},
        {"pinned.txt", kIconSharedPinned, "", false, false, true},
        {"theirs.txt", kIconSharedCheckedOut, "bob", true, false, true},
        {"gone.txt", -1, "", false, false, false},
    };
    std::vector<std::string> names;
    for (const Row& row : rows) {
        names.push_back(row.name);
        if (row.code < 0) {
            continue;
        }
        CFileItemInfo item;
        item.name = row.name;
        item.iconCode = row.code;
        item.checkedOutUsers = row.users;
        ASSERT_EQ(controller->Cache().AddItemFromFile("$/P", item), 1) << row.name;
    }
    const std::vector<SelectedFileFacts> facts = controller->FileFactsOf(names);
    ASSERT_EQ(facts.size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(facts[index].checkedOut, row.checkedOut) << row.name;
        EXPECT_EQ(facts[index].checkedOutByMe, row.mine) << row.name;
        EXPECT_EQ(facts[index].shared, row.shared) << row.name;
    }
}

TEST_F(ExplorerControllerTest, CloakTurnsOverTheCachesMarkOnly) {
    const std::size_t before = RequestCount();
    RunToggleCloak(*controller, window);
    EXPECT_TRUE(controller->Cache().GetProjectInfo("$/P").cloaked);
    RunToggleCloak(*controller, window);
    EXPECT_FALSE(controller->Cache().GetProjectInfo("$/P").cloaked);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_EQ(window.rebuilt, (std::vector<std::string>{"$/P", "$/P"}));
}

TEST_F(ExplorerControllerTest, WebDeployAsksWithTheDeploymentFolderAndStopsWhenCancelled) {
    controller->Cache().SetCurrentProject("$/Web");
    window.shift = true;
    window.deployOk = false;
    RunWebDeploy(*controller, commands);
    EXPECT_EQ(window.asked, std::vector<std::string>{"deploy $/Web /srv/www/web"});
    EXPECT_TRUE(window.output.empty());

    window.deployOk = true;
    EXPECT_EQ(RunWebDeploy(*controller, commands), 0);
    ASSERT_FALSE(window.output.empty());
    EXPECT_EQ(window.output.front(), "Deploying web project $/Web...");
}

}  // namespace
}  // namespace qst
