// The history and search windows' operations and commands without windows: what they ask,
// which engine call they make with which arguments, and what they refresh afterwards,
// driven through a recording host and window over the explorer engine and the test server.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/SearchRules.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CTestExplorerEngine;
using test::ReadFile;
using test::TempDir;
using Strings = std::vector<std::string>;

// The dates matter: a.txt has its first version on 1 January and its second on 1 March, so a
// project fetched as of February holds "one" while version 2 of the file holds "two". $/B has two
// binary files with different contents and a text file, for the choice between digest and compare
// tool.
constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": [{"path": "$/P", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Q", "date": "2024-01-01T00:00:00"},
                 {"path": "$/B", "date": "2024-01-01T00:00:00"}],
    "files": {
      "$/P/a.txt": {"versions": [{"text": "one\n", "date": "2024-01-01T00:00:00"},
                                 {"text": "two\n", "date": "2024-03-01T00:00:00"}]},
      "$/Q/q.txt": {"text": "queue\n", "date": "2024-01-01T00:00:00"},
      "$/B/x.bin": {"base64": "AAECAw==", "binary": true},
      "$/B/y.bin": {"base64": "AAEC", "binary": true},
      "$/B/t.txt": "text\n"}}}})";

// Midnight at the start of the day, the same form as the fixture's dates, so entries and versions
// can be ordered by day.
platform::COleDateTime Day(int year, int month, int day) {
    return platform::COleDateTime(year, month, day, 0, 0, 0);
}

// The explorer side: a real engine, every call recorded; the answers scripted, and without a
// server the history reads and the searches' refreshes too.
class CRecordingHost final : public test::CExplorerHostDouble, public IHistoryWindowHost {
public:
    // The host of a history window and the explorer behind it are one object here, so what is
    // asked of either lands in one log in the order it happened.
    IExplorerHost& Explorer() override { return *this; }
    explicit CRecordingHost(CQSTOperationEngine& engine) : m_engine(engine) {}

    CProjectTreeCache& Cache() override { return m_engine.GetProjectTreeCache(); }
    FrameHistoryOptions& HistoryOptions() override { return historyOptions; }
    std::string LoggedInUser() const override { return "admin"; }
    // A project missing from the map gets an empty string, which the callers take as no folder
    // given. The question is logged either way, so a test can tell "asked and refused" from "not
    // asked".
    std::string AskWorkingFolder(const std::string& project, GivenFolder) override {
        log.push_back("folder " + project);
        const auto folder = folders.find(project);
        return folder == folders.end() ? std::string() : folder->second;
    }
    // Comes straight from the engine and leaves no log line, unlike the question for a working
    // folder above. That difference shows in the undo test, which expects no "folder" line.
    std::string LocalCheckOutFolder(const std::string& serverPath) override {
        return m_engine.GetLocalCheckOutFolder(serverPath);
    }
    std::string PrivateTempFolder() const override { return m_engine.GetTempFolder(); }
    // The helper returns a number, and anything but zero counts as success.
    bool CreateFolder(const std::string& folder) override { return EnsureFolderPath(folder) != 0; }
    // The steps run here at once; a run outside a window's lock is an operation of the
    // explorer's own.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        // Reads the window's flag at the moment of the call. Inside the window's Locked the line
        // is left out; with no window set, each run counts as the explorer's own.
        if (windowLocked == nullptr || !*windowLocked) {
            log.push_back("operation");
        }
        // Made anew for each run; what it records goes to the host, so nothing is lost when it
        // ends.
        CScriptedReads reads(*this);
        return steps(reads);
    }
    void CancelOperation() override { m_engine.RequestCancel(); }
    bool OpenInViewer(const std::string& file, const std::string& program,
                      const std::string& arguments) override {
        // No program is started; the file is kept apart from the log because its path lies in a
        // temporary folder and differs from run to run.
        log.push_back("viewer " + program + " " + arguments);
        opened.push_back(file);
        return true;
    }
    FrameHistoryOptions historyOptions;
    CommandSelection selection;
    std::map<std::string, std::string> folders;
    // Left empty unless a test sizes them, in which case the entry count appears in the window's
    // log line.
    CFileHistoryEntryArray fileEntries;
    CProjectHistoryEntryArray projectEntries;
    // Whether the reads are answered from the script (a server serves them otherwise), and
    // how.
    bool scriptReads = false;
    // Decides the outcome of scripted reads and refreshes alike; it has no effect while
    // scriptReads is off.
    bool readSucceeds = true;
    Strings opened;
    // Whether the window's lock is on.
    const bool* windowLocked = nullptr;

private:
    // Stands between the flows and the engine: it answers history reads and refreshes from the
    // host's script and passes other calls through.
    class CScriptedReads final : public test::CEveryCallTaken<CScriptedReads> {
    public:
        explicit CScriptedReads(CRecordingHost& host) : m_host(host), m_engine(host.m_engine) {}

        // One template receives the different kinds of call, and the type of the call selects both
        // the log line and the form of the reply.
        template <class Kind>
        int Take(const Kind& call, CallReply<Kind>& output) {
            // With a server behind the engine the script stays out of the way, and these calls
            // leave no line of their own in the log.
            if (!m_host.scriptReads) {
                return m_engine.Call(call, output);
            }
            // The choice has to be made at compile time, because the reply types differ: entries,
            // for instance, is filled for the history kinds only.
            if constexpr (std::is_same_v<Kind, FileHistoryCall>) {
                m_host.log.push_back("read file " + call.file + " by " + call.user);
                // The reply is reset first, so nothing of an earlier read can pass for this one's
                // result.
                output = FileHistoryOutput{};
                output.entries = m_host.fileEntries;
                // Scripted file reads always report a pinned file, which is why each expected
                // "file window" line ends in "pinned".
                output.pinned = true;
                return Answer(output);
            } else if constexpr (std::is_same_v<Kind, ProjectHistoryCall>) {
                m_host.log.push_back("read project " + call.project +
                                     (call.recursive ? " recursive" : "") +
                                     (call.withFileHistory ? " files" : ""));
                output = ProjectHistoryOutput{};
                output.entries = m_host.projectEntries;
                return Answer(output);
            } else if constexpr (std::is_same_v<Kind, RefreshFileListCall>) {
                return Refreshed("files " + call.project, output);
            } else if constexpr (std::is_same_v<Kind, SubItemsInfoCall>) {
                return Refreshed("everything " + call.project + " recursive", output);
            } else if constexpr (std::is_same_v<Kind, CheckedOutItemsCall>) {
                return Refreshed(
                    "checked out " + call.project + (call.recursive ? " recursive" : ""), output);
            } else {
                // Calls without a script still run on the engine, even when scriptReads is on.
                return m_engine.Call(call, output);
            }
        }

    private:
        // Shared by the three refresh calls. It changes nothing in the cache, so a search after it
        // finds just what the test put there.
        int Refreshed(const std::string& what, CallOutput& output) {
            m_host.log.push_back("refresh " + what);
            output = CallOutput{};
            return Answer(output);
        }
        // Status 0 goes with "read" and status 1 with "failed"; the flows show these texts, which
        // is how "info read" and "failure failed" come into the host's log.
        int Answer(CallOutput& result) const {
            result.message = m_host.readSucceeds ? "read" : "failed";
            return m_host.readSucceeds ? 0 : 1;
        }
        CRecordingHost& m_host;
        CEngineCalls m_engine;
    };

    CQSTOperationEngine& m_engine;
};

// The window side: its boxes and dialogs answered from a script, what they were asked kept.
class CScriptedWindow final : public IListWindowUi,
                              public IHistoryCommandUi,
                              public ISearchCommandUi {
public:
    // The main window's views: the host's log.
    IFrameForFlows& Views() override { return *views; }
    // Must be set before a flow asks for the views, since Views dereferences it unchecked; both
    // fixtures do so in SetUp.
    IFrameForFlows* views = nullptr;

    // IListWindowUi, and the search commands' box over the main window
    int Locked(const std::function<int()>& step) override {
        // Each locked step leaves one "work" line. The flag is on just while the step runs, and
        // the host looks at it to tell the window's calls from the explorer's own operations.
        log.push_back("work");
        locked = true;
        const int status = step();
        locked = false;
        return status;
    }
    bool ChooseViewer(const std::string& shownPath, std::string& program,
                      std::string& arguments) override {
        log.push_back("choose viewer " + shownPath);
        // Program and arguments are filled in even when the choice is cancelled; the return value
        // alone says whether they count.
        program = "view-tool";
        arguments = "-r";
        return viewerChosen;
    }
    bool ShiftDown() override { return shift; }
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override {
        // Builds a line such as "get dialog $/P list": the command, the item path, then a word for
        // each flag that is set.
        log.push_back(std::string(command == EverydayCommand::getLatest ? "get" : "other") +
                      " dialog " + input.itemPath + (input.listMode ? " list" : "") +
                      (input.historyGet ? " history" : ""));
        // Kept before the answer is decided, so the input of a cancelled dialog can be checked
        // too.
        askedInput = input;
        // No scripted result means Cancel, and the caller's result is then left as it was.
        if (!dialogResult) {
            return false;
        }
        result = *dialogResult;
        return true;
    }
    // A question with Yes and No logged as asked, a box with OK as shown; both with the
    // information icon.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        // Questions and plain boxes are both expected with the information icon here, so the
        // buttons are what tells them apart.
        EXPECT_EQ(icon, MessageBoxIcon::information) << text;
        if (buttons == MessageBoxButtons::yesNo) {
            log.push_back("ask " + text);
            return yes ? MessageBoxResult::yes : MessageBoxResult::no;
        }
        EXPECT_EQ(buttons, MessageBoxButtons::ok) << text;
        log.push_back("box " + text);
        return MessageBoxResult::ok;
    }

    // IHistoryCommandUi
    bool AskHistoryOptions(bool projectForm, FrameHistoryOptions&, bool recursiveSetting,
                           HistoryQuery& query) override {
        // The line shows which form was opened and whether it was offered the recursive setting,
        // also when the dialog is then cancelled.
        log.push_back(std::string(projectForm ? "project options" : "file options") +
                      (recursiveSetting ? " recursive" : ""));
        if (!optionsOk) {
            return false;
        }
        // The fixed user makes it visible that the query reaches the read: the host then logs
        // "read file $/P/a.txt by bob".
        query.user = "bob";
        // The file form never makes the query recursive, whatever setting it was given.
        query.recursive = projectForm && recursiveSetting;
        return true;
    }
    void ShowFileHistory(const std::string& project, const CFileHistoryEntryArray& entries,
                         const std::string& serverPath, bool filePinned) override {
        log.push_back("file window " + project + " " + serverPath + " " +
                      std::to_string(entries.size()) + (filePinned ? " pinned" : ""));
    }
    void ShowProjectHistory(const std::string& project,
                            const CProjectHistoryEntryArray& entries) override {
        log.push_back("project window " + project + " " + std::to_string(entries.size()));
    }
    void ShowProjectDifference(const std::string& project) override {
        log.push_back("project difference " + project);
    }

    // ISearchCommandUi
    bool AskStatusSearch(StatusSearchMemory&, const std::string& loggedInUser,
                         StatusSearchChoice& choice) override {
        log.push_back("status dialog " + loggedInUser);
        // The choice is handed over even on a cancel, so a flow that went on without looking at
        // the return value would show up in the logs.
        choice = statusChoice;
        return optionsOk;
    }
    bool AskWildcardSearch(WildcardSearchMemory&, WildcardSearchChoice& choice) override {
        log.push_back("wildcard dialog");
        choice = wildcardChoice;
        return optionsOk;
    }
    // Writes the paths in the order given, so the expected lines fix the order of the results as
    // well as which ones there are.
    void ShowResults(SearchResultKind kind, const CSearchResultItemArray& rows) override {
        std::string line = kind == SearchResultKind::status ? "status window" : "wildcard window";
        for (const CSearchResultItem& row : rows) {
            line += " " + row.path;
        }
        log.push_back(line);
    }

    bool viewerChosen = true;
    bool shift = false;
    // The answer to yes/no boxes, No unless a test says otherwise.
    bool yes = false;
    bool optionsOk = true;
    std::optional<OptionDialogResult> dialogResult;
    OptionDialogInput askedInput;
    StatusSearchChoice statusChoice;
    WildcardSearchChoice wildcardChoice;
    Strings log;
    // The host holds a pointer to this flag, so it is shared state: Locked writes it and the
    // host's Run reads it.
    bool locked = false;
};

// ---- Without a server -------------------------------------------------------------------------

class FlowsWithoutServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Links host and window both ways: the host sees the window's lock, and the window's views
        // are the host, so refills land in the host's log.
        host.windowLocked = &window.locked;
        host.scriptReads = true;
        window.views = &host;
    }

    // The engine comes first because the host's constructor takes a reference to it. It is not
    // connected, so the reads must be scripted.
    CTestExplorerEngine engine;
    CRecordingHost host{engine};
    CScriptedWindow window;
};

// Runs the same command over different selections and answers and compares both logs in full, so
// an extra call fails the test as surely as a missing one.
TEST_F(FlowsWithoutServer, ShowHistoryAsksTheSelectionsFormThenOpensWhatWasRead) {
    struct Case {
        // Names the case in the failure message, since the checks run in one loop.
        const char* what;
        CommandSelection selection;
        bool optionsOk;
        bool readSucceeds;
        Strings hostLog;
        Strings windowLog;
    };
    // A selection holds the project, whether the file list is meant, the names and their rows.
    // Without the list the project's history is asked for, with one name the file's, and with two
    // names nothing happens.
    const Case cases[] = {
        {"the project",
         {"$/P", false, {}, {}},
         true,
         true,
         {"info Getting project $/P history...", "operation", "read project $/P recursive",
          "info read"},
         {"project options recursive", "project window $/P 1"}},
        {"one file of the list",
         {"$/P", true, {"a.txt"}, {0}},
         true,
         true,
         {"info Getting file $/P/a.txt history...", "operation", "read file $/P/a.txt by bob",
          "info read"},
         {"file options", "file window $/P $/P/a.txt 2 pinned"}},
        {"two files: nothing", {"$/P", true, {"a.txt", "b.txt"}, {0, 1}}, true, true, {}, {}},
        {"the dialog cancelled", {"$/P", true, {"a.txt"}, {0}}, false, true, {}, {"file options"}},
        {"the read failed: no window",
         {"$/P", true, {"a.txt"}, {0}},
         true,
         false,
         {"info Getting file $/P/a.txt history...", "operation", "read file $/P/a.txt by bob",
          "failure failed"},
         {"file options"}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        window.log.clear();
        host.selection = c.selection;
        // The setting is on for each case, yet the file form's line carries no "recursive": the
        // flow passes the setting on for projects only.
        host.settings.SetRecursive(1);
        host.readSucceeds = c.readSucceeds;
        // The sizes return as the counts in the window lines, 2 for a file and 1 for the project.
        host.fileEntries.resize(2);
        host.projectEntries.resize(1);
        window.optionsOk = c.optionsOk;
        RunShowHistory(host.selection, host, window);
        EXPECT_EQ(host.log, c.hostLog) << c.what;
        EXPECT_EQ(window.log, c.windowLog) << c.what;
    }
}

TEST_F(FlowsWithoutServer, DifferencesOfAProjectOpenItsSetUpAndOtherCountsDoNothing) {
    // The false says the list is not meant, so the project itself is the subject, and its
    // difference window opens without a read or refresh by the host.
    host.selection = {"$/P", false, {}, {}};
    RunShowDifferences(host.selection, host, window);
    EXPECT_EQ(window.log, (Strings{"project difference $/P"}));
    EXPECT_TRUE(host.log.empty());

    window.log.clear();
    // Three selected files, then no versions, no result rows and three result rows: for each of
    // these counts the commands must return without a question, a message or an engine call.
    host.selection = {"$/P", true, {"a.txt", "b.txt", "c.txt"}, {0, 1, 2}};
    RunShowDifferences(host.selection, host, window);
    DiffFileHistoryVersions(host, window, "$/P/a.txt", {});
    ShowSearchDifference(host, window, {});
    ShowSearchDifference(host, window, {"$/P/a.txt", "$/P/b.txt", "$/Q/q.txt"});
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(FlowsWithoutServer, SearchesAskSearchFromTheCurrentProjectAndShowWhatTheyFound) {
    // The cache the searches walk: files checked out by bob, admin and carol in $/P and its
    // sub-project, others not, and a project beside $/P; or its projects alone.
    const auto fillCache = [this](bool withFiles) {
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        // Starts from an empty cache each time, so files of one case cannot be found by the next.
        cache.Reset();
        // A parent has to be there before its sub-project, hence $/P before S; each add is
        // expected to return 1.
        ASSERT_EQ(cache.AddProject("$/", "P"), 1);
        ASSERT_EQ(cache.AddProject("$/P", "S"), 1);
        ASSERT_EQ(cache.AddProject("$/", "Q"), 1);
        // The status searches start from the current project, which keeps $/Q out of their
        // results.
        cache.SetCurrentProject("$/P");
        if (!withFiles) {
            return;
        }
        // Each row tests a limit: notes.bin fits neither search, c.txt is found only if
        // sub-projects are included, and q.txt only by the search over all projects.
        const std::tuple<const char*, const char*, const char*> files[] = {
            {"$/P", "a.txt", "bob"},     {"$/P", "b.txt", "admin"}, {"$/P", "notes.bin", ""},
            {"$/P/S", "c.txt", "carol"}, {"$/Q", "q.txt", ""},
        };
        for (const auto& [project, name, user] : files) {
            CFileItemInfo item;
            item.name = name;
            item.checkedOutUsers = user;
            // The icon must agree with the user list: an empty user means not checked out.
            item.iconCode = *user != '\0' ? kIconCheckedOut : kIconNotCheckedOut;
            ASSERT_EQ(cache.AddItemFromFile(project, item), 1) << name;
        }
    };
    // The order is part of the check: the cache is refreshed from the server before the list and
    // the tree are redrawn from it.
    const Strings refreshed = {"operation",      "refresh checked out $/P recursive",
                               "refill",         "rebuild $/P",
                               "fill $/P above", "refill"};
    struct Case {
        const char* what;
        bool wildcard;
        bool optionsOk;
        bool readSucceeds;
        bool filesCached;
        Strings hostLog;
        Strings windowLog;
    };
    // After a failed refresh the search is not made, although the cache holds files that would
    // match; "nothing found" is a box instead of an empty window.
    const Case cases[] = {
        {"status, every user's, below the project after its refresh",
         false,
         true,
         true,
         true,
         refreshed,
         {"status dialog admin", "status window $/P/a.txt $/P/b.txt $/P/S/c.txt"}},
        {"status, nothing found",
         false,
         true,
         true,
         false,
         refreshed,
         {"status dialog admin", std::string("box ") + kTextNoStatusMatch}},
        {"status, the refresh failed",
         false,
         true,
         false,
         true,
         {"operation", "refresh checked out $/P recursive"},
         {"status dialog admin"}},
        {"status, cancelled", false, false, true, true, {}, {"status dialog admin"}},
        {"wildcard, every project without a refresh",
         true,
         true,
         true,
         true,
         {},
         {"wildcard dialog", "wildcard window $/P/a.txt $/P/b.txt $/P/S/c.txt $/Q/q.txt"}},
        {"wildcard, nothing found",
         true,
         true,
         true,
         false,
         {},
         {"wildcard dialog", std::string("box ") + kTextNoWildcardMatch}},
        {"wildcard, cancelled", true, false, true, true, {}, {"wildcard dialog"}},
    };
    // The name bob is filled in, but the mode asks for every user, so files of admin and carol are
    // expected too. The true asks for a refresh first, which the sub-project scope makes
    // recursive.
    window.statusChoice = {kStatusSearchAllCheckedOut, "bob", true, kSearchWithSubProjects};
    // The pattern leaves out notes.bin, and without a refresh the host's log stays empty.
    window.wildcardChoice = {"*.txt", kSearchAllProjects, false, false};
    for (const Case& c : cases) {
        fillCache(c.filesCached);
        host.log.clear();
        window.log.clear();
        host.readSucceeds = c.readSucceeds;
        window.optionsOk = c.optionsOk;
        if (c.wildcard) {
            RunWildcardSearch(host, window);
        } else {
            RunStatusSearch(host, window);
        }
        EXPECT_EQ(host.log, c.hostLog) << c.what;
        EXPECT_EQ(window.log, c.windowLog) << c.what;
    }
    // A user named in the second mode is searched for alone, in the current project's list.
    fillCache(true);
    host.log.clear();
    window.log.clear();
    window.optionsOk = true;
    window.statusChoice = {kStatusSearchCheckedOutTo, "bob", false, kSearchCurrentProject};
    RunStatusSearch(host, window);
    // No refresh was asked for, so there is no operation and no rebuilt tree, just the refill of
    // the list.
    EXPECT_EQ(host.log, (Strings{"refill"}));
    EXPECT_EQ(window.log, (Strings{"status dialog admin", "status window $/P/a.txt"}));
}

// No project is added to the cache here, so the project shown can come from the row's path alone.
TEST_F(FlowsWithoutServer, AResultRowsHistoryIsOfItsOwnProject) {
    // A file directly under the root is the edge case: its project is "$/", with the slash kept,
    // where $/P/S/x.txt loses the slash before the name.
    const std::pair<const char*, const char*> cases[] = {
        {"$/P/S/x.txt", "file window $/P/S $/P/S/x.txt 0 pinned"},
        {"$/top.txt", "file window $/ $/top.txt 0 pinned"},
    };
    for (const auto& [path, shown] : cases) {
        window.log.clear();
        EXPECT_TRUE(ShowSearchRowHistory(host, window, path)) << path;
        // The count is 0 because no entries were scripted; a history without entries still opens
        // its window.
        EXPECT_EQ(window.log, (Strings{"file options", shown})) << path;
    }
}

// ---- Against the test server ------------------------------------------------------------------

class FlowsOnServer : public ::testing::Test {
protected:
    // Logs in and fills the cache before the host is made, then sets options so that flows run
    // without dialogs unless a test asks for them.
    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture);
        engine = std::make_unique<CTestExplorerEngine>();
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        // Gives the engine a folder of the test's own for fetched files, separate from the work
        // folder, so that the two can be told apart.
        engine->SetTempFolder(temp.Path());
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
                  0)
            << message;
        // Only the file list of $/P is read explicitly here, and $/P becomes the current project;
        // tests about other projects build on that difference.
        ASSERT_EQ(engine->RefreshFileList("$/P", cancelled, message), 0) << message;
        engine->GetProjectTreeCache().SetCurrentProject("$/P");
        host = std::make_unique<CRecordingHost>(*engine);
        host->windowLocked = &window.locked;
        window.views = host.get();
        // No Get dialog unless Shift asks for it.
        ListCommandDialogFlags flags;
        flags.getLatest = 0;
        host->settings.SetListCommandDialogFlags(flags);
        // Starts from the stored flags and changes one, so the tree's other dialog settings stay
        // as they are.
        TreeCommandDialogFlags tree = host->settings.GetTreeCommandDialogFlags();
        tree.getLatest = 0;
        host->settings.SetTreeCommandDialogFlags(tree);
        // Files fetched without a check-out become read-only, which the View test checks on its
        // copy.
        host->settings.SetReadOnlyFlagForNotCheckout(1);
    }
    std::string Local(const std::string& name) const { return work / name; }

    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    TempDir temp;
    // The engine is declared after the server and the host after the engine, so each is destroyed
    // before what it depends on.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    std::unique_ptr<CRecordingHost> host;
    CScriptedWindow window;
};

TEST_F(FlowsOnServer, ViewFetchesTheVersionIntoThePrivateFolderOnly) {
    const std::string privateFolder = engine->GetTempFolder();
    // Without this check an empty folder would turn the prefix below into "/", which any absolute
    // path starts with.
    ASSERT_FALSE(privateFolder.empty());
    // Asks for version 1 although version 2 is the latest, so the text "one" proves that the
    // version was respected.
    ViewHistoryVersion(*host, window, "$/P/a.txt", "$/P", "a.txt", 1);
    ASSERT_EQ(host->opened.size(), 1U) << testing::PrintToString(host->log);
    // A search from position 0 backwards can match only at the start, so this tests that the path
    // begins with the private folder.
    EXPECT_EQ(host->opened[0].rfind(privateFolder + "/", 0), 0U) << host->opened[0];
    EXPECT_EQ(ReadFile(host->opened[0]), "one\n");
    EXPECT_FALSE(test::IsWritable(host->opened[0]));
    EXPECT_EQ(host->log.back(), "viewer view-tool -r");

    // A server name that would leave the folder fetches nothing.
    host->opened.clear();
    host->log.clear();
    window.log.clear();
    ViewHistoryVersion(*host, window, "$/P/../a.txt", "$/P", "../a.txt", 1);
    EXPECT_TRUE(host->opened.empty());
    // One line, the failure: neither a working folder was asked for nor a viewer started.
    ASSERT_EQ(host->log.size(), 1U);
    EXPECT_EQ(host->log[0].rfind("failure ", 0), 0U);
    // The viewer is chosen before the name is checked, so the user is still asked once.
    EXPECT_EQ(window.log, (Strings{"choose viewer $/P/../a.txt"}));

    // The viewer choice cancelled: nothing fetched; a search row's View likewise.
    window.viewerChosen = false;
    window.log.clear();
    ViewHistoryVersion(*host, window, "$/P/a.txt", "$/P", "a.txt", 1);
    ViewSearchRow(*host, window, "$/P/a.txt");
    EXPECT_EQ(window.log, (Strings{"choose viewer $/P/a.txt", "choose viewer $/P/a.txt"}));
    EXPECT_TRUE(host->opened.empty());

    // A search row's View takes the latest version, also into the private folder.
    window.viewerChosen = true;
    ViewSearchRow(*host, window, "$/P/a.txt");
    ASSERT_EQ(host->opened.size(), 1U) << testing::PrintToString(host->log);
    EXPECT_EQ(host->opened[0].rfind(privateFolder + "/", 0), 0U) << host->opened[0];
    EXPECT_EQ(ReadFile(host->opened[0]), "two\n");
}

TEST_F(FlowsOnServer, GetOfAVersionGoesWhereTheWorkingFolderOrTheDialogSays) {
    // Says which folder, Shift state and dialog answer a case starts with, and what must have been
    // fetched and logged at its end.
    struct Case {
        const char* what;
        bool folderSet;
        bool shift;
        bool dialogOk;
        // Relative to the work folder; empty: nothing fetched.
        const char* fetched;
        Strings windowLog;
    };
    const Case cases[] = {
        {"no working folder given", false, false, true, "", {}},
        {"into the working folder", true, false, true, "p/a.txt", {"work"}},
        {"where the dialog says",
         true,
         true,
         true,
         "chosen/deep/a.txt",
         {"get dialog $/P list", "work"}},
        {"the dialog cancelled", true, true, false, "", {"get dialog $/P list"}},
    };
    for (const Case& c : cases) {
        // Empties the folder between cases, or a file fetched by an earlier case could satisfy a
        // later check.
        fs::remove_all(work.Path());
        fs::create_directories(work.Path());
        host->folders.clear();
        // Without an entry the host answers with an empty folder, and the Get ends after that one
        // question.
        if (c.folderSet) {
            host->folders["$/P"] = Local("p");
        }
        host->log.clear();
        window.log.clear();
        window.shift = c.shift;
        // The result is scripted whether or not the dialog opens; without Shift it goes unused,
        // because the Get dialog is switched off in SetUp.
        if (c.dialogOk) {
            OptionDialogResult result;
            // A full file path in folders that do not exist yet, so the Get has to create them,
            // and it must win over the working folder p.
            result.path = Local("chosen/deep/a.txt");
            window.dialogResult = result;
        } else {
            window.dialogResult.reset();
        }
        GetFileHistoryVersion(*host, window, "$/P", "a.txt", 1);
        EXPECT_EQ(window.log, c.windowLog) << c.what;
        const std::string fetched = c.fetched;
        // When nothing was fetched the list is not refilled either; the folder question is then
        // the sole line.
        if (fetched.empty()) {
            EXPECT_EQ(host->log, (Strings{"folder $/P"})) << c.what;
        } else {
            EXPECT_EQ(ReadFile(Local(fetched)), "one\n") << c.what;
            EXPECT_EQ(host->log, (Strings{"folder $/P", "refill"})) << c.what;
        }
        // The dialog's input is looked at only when it was opened, since otherwise it would be
        // left over from an earlier case.
        if (c.shift) {
            EXPECT_EQ(window.askedInput.selectedNames, (Strings{"a.txt"})) << c.what;
            EXPECT_FALSE(window.askedInput.historyGet) << c.what;
        }
    }
}

TEST_F(FlowsOnServer, PinAndUnpinChangeTheMarksOnlyWhenTheServerDid) {
    // The rows run from newest to oldest, so row 1 is version 1. The call takes a row index, not a
    // version number.
    CFileHistoryEntryArray shown(2);
    shown[0].version = 2;
    shown[1].version = 1;
    bool pinned = false;
    // The flag is both input and output: false on entry makes this call a pin, and on success it
    // comes back true.
    ASSERT_TRUE(PinOrUnpinVersion(*host, window, "$/P/a.txt", shown, 1, pinned))
        << testing::PrintToString(host->log);
    EXPECT_TRUE(pinned);
    EXPECT_EQ(FileHistoryRowImage(shown[1]), kHistoryImagePinned);
    EXPECT_EQ(host->log, (Strings{"refill"}));

    // Passes row 0 while row 1 carries the pin: with the flag on the call unpins the file, and the
    // mark goes from row 1 all the same.
    ASSERT_TRUE(PinOrUnpinVersion(*host, window, "$/P/a.txt", shown, 0, pinned));
    EXPECT_FALSE(pinned);
    EXPECT_NE(FileHistoryRowImage(shown[1]), kHistoryImagePinned);

    // A file the server lacks: the request fails and nothing changes.
    host->log.clear();
    // The flag is off again, so this is an attempt to pin; flag, row marks and the explorer's list
    // must all stay as they were.
    EXPECT_FALSE(PinOrUnpinVersion(*host, window, "$/P/ghost.txt", shown, 1, pinned));
    EXPECT_FALSE(pinned);
    EXPECT_NE(FileHistoryRowImage(shown[1]), kHistoryImagePinned);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(FlowsOnServer, DiffOfMoreThanTwoVersionsComparesTheFirstWithTheLocalCopy) {
    // No working folder: File Difference cannot start and says why in a line.
    DiffFileHistoryVersions(*host, window, "$/P/a.txt", {2, 1, 1});
    EXPECT_EQ(window.log, (Strings{"work"}));
    ASSERT_EQ(host->log.size(), 1U);
    EXPECT_EQ(host->log[0].rfind("failure ", 0), 0U) << host->log[0];
}

// Two result rows are compared by digest only when both are binary; a binary file beside a
// text one goes to the compare tool.
TEST_F(FlowsOnServer, TwoRowsAreComparedByDigestOnlyWhenBothAreBinary) {
    // The engine's own boxes, where the digest comparison says its result.
    struct CBoxes final : IExplorerEngineWindows {
        MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                        MessageBoxButtons buttons) override {
            EXPECT_EQ(icon, MessageBoxIcon::information);
            EXPECT_EQ(buttons, MessageBoxButtons::ok);
            shown.push_back(text);
            return MessageBoxResult::ok;
        }
        // Must exist for the interface but does nothing; the result of the digest comparison
        // arrives through the message box.
        void ShowFileDifferenceDialog(const std::string&, const std::string&, int) override {}
        std::vector<std::string> shown;
    } boxes;
    // The engine now points to a local object, so the pointer has to be taken back before the test
    // ends.
    engine->SetEngineWindows(&boxes);
    // A program that ends at once and successfully, so the comparison with the text file opens no
    // window and waits for nobody.
    host->settings.SetCompareTool("/bin/true");
    ShowSearchDifference(*host, window, {"$/B/x.bin", "$/B/t.txt"});
    // The message is built only when the check fails, so the first element is not read from an
    // empty list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    ShowSearchDifference(*host, window, {"$/B/x.bin", "$/B/y.bin"});
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"The binary files differ"});
    // The engine belongs to the fixture and outlives the local boxes; without this it would keep a
    // dangling pointer.
    engine->SetEngineWindows(nullptr);
}

TEST_F(FlowsOnServer, ButtonsSayWhenTheCacheNoLongerHoldsTheFile) {
    // a.txt was read into the cache by SetUp, so asking for its buttons reports nothing.
    FileHistoryButtonsNow(*host, *host, "$/P", "$/P/a.txt", 1, false);
    EXPECT_TRUE(host->log.empty());
    const FileHistoryButtons buttons =
        FileHistoryButtonsNow(*host, *host, "$/P", "$/P/gone.txt", 1, false);
    // The text is compared exactly, including the two spaces before "not found".
    EXPECT_EQ(host->log, (Strings{"failure File $/P/gone.txt  not found"}));
    // A missing file does not stop the buttons from being worked out: they are the states for one
    // selected row and an unknown file.
    EXPECT_EQ(buttons, FileHistoryButtonStates(1, false, std::nullopt));
}

TEST_F(FlowsOnServer, ProjectHistoryGetFollowsTheEntryAndTheAnswer) {
    // The second version at a date the project still held the first: the file's Get and the
    // project's tell apart.
    CProjectHistoryEntry file;
    file.itemPath = "$/P/a.txt";
    file.version = 2;
    // Version 2 dates from 1 March, but the entry says 1 February: the file's Get goes by version
    // and yields "two", the project's Get goes by date and yields "one".
    file.date = Day(2024, 2, 1);
    CProjectHistoryEntry created;
    created.itemPath = "$/P";
    created.isProject = true;
    created.action = "Created";
    created.date = Day(2024, 1, 1);
    CProjectHistoryEntry early = file;
    // Lies before the project's creation on 1 January 2024, so there is no project to fetch at
    // that date.
    early.date = Day(2023, 6, 1);
    CProjectHistoryEntry other;
    other.itemPath = "$/Q";
    other.isProject = true;
    other.date = Day(2024, 2, 1);
    CProjectHistoryEntry ownLater = created;
    ownLater.action = "Labeled";
    // One day after the second version, so a Get of the project at this date yields "two".
    ownLater.date = Day(2024, 3, 2);

    struct Case {
        const char* what;
        CProjectHistoryEntryArray shown;
        bool yes;
        Strings windowLog;
        Strings folders;
        // Relative to the work folder, and the text it holds.
        const char* file;
        const char* text;
    };
    const std::string question = std::string("ask ") + kGetEntireProjectQuestion;
    // The first entry of each list is the one acted on; the "Created" entry beside it gives the
    // project's first date. Yes leads to the whole project and No to the entry itself, while the
    // current project's own entry needs no question.
    const Case cases[] = {
        {"a file version", {file, created}, false, {question, "work"}, {"$/P"}, "p/a.txt", "two\n"},
        {"the whole project at the file's date",
         {file, created},
         true,
         {question, "work"},
         {"$/P"},
         "p/a.txt",
         "one\n"},
        {"the project did not exist then",
         {early, created},
         true,
         {question, std::string("box ") + kProjectNotCreatedThenText},
         {},
         "",
         ""},
        {"the current project's own entry, unasked",
         {ownLater, created},
         false,
         {"work"},
         {"$/P"},
         "p/a.txt",
         "two\n"},
        {"another project's entry",
         {other},
         false,
         {question, "work"},
         {"$/Q"},
         "q/q.txt",
         "queue\n"},
    };
    for (const Case& c : cases) {
        // Empties the folder so that p/a.txt from one case cannot pass for the result of the next.
        fs::remove_all(work.Path());
        fs::create_directories(work.Path());
        host->folders = {{"$/P", Local("p")}, {"$/Q", Local("q")}};
        host->log.clear();
        window.log.clear();
        window.yes = c.yes;
        GetProjectHistoryEntry(*host, window, c.shown, 0);
        EXPECT_EQ(window.log, c.windowLog) << c.what;
        Strings asked;
        // Picks out the folder questions and leaves the other lines unchecked; 7 is the length of
        // "folder " with its space.
        for (const std::string& line : host->log) {
            if (line.rfind("folder ", 0) == 0) {
                asked.push_back(line.substr(7));
            }
        }
        EXPECT_EQ(asked, c.folders) << c.what;
        if (*c.file != '\0') {
            EXPECT_EQ(ReadFile(Local(c.file)), c.text) << c.what;
        } else {
            // For the date before the creation not even an empty folder may be left behind.
            EXPECT_TRUE(fs::is_empty(work.Path())) << c.what;
        }
    }
}

TEST_F(FlowsOnServer, OperationsOnRowsRefillTheExplorersListOnlyForItsProject) {
    ListCommandDialogFlags flags;
    // With these flags off the three commands run without their option dialogs, so the window's
    // log holds just the locked steps.
    flags.getLatest = 0;
    flags.checkOut = 0;
    flags.undoCheckOut = 0;
    host->settings.SetListCommandDialogFlags(flags);
    host->folders["$/Q"] = Local("q");
    // The window's own rows, passed in to be updated in place; the path has to match the selected
    // one for its row to follow.
    CSearchResultItemArray rows(1);
    rows[0].path = "$/Q/q.txt";

    // The explorer shows $/P: a check-out in $/Q asks for its folder, runs and reads $/Q
    // again with the window locked, and leaves the explorer's list alone.
    ASSERT_TRUE(RunOnSearchRows(*host, window, EverydayCommand::checkOut, {"$/Q/q.txt"}, rows));
    EXPECT_EQ(host->log, (Strings{"folder $/Q"}));
    // Two locked steps, the check-out and then the reading of $/Q, and no "operation" in the
    // host's log because both ran under the lock.
    EXPECT_EQ(window.log, (Strings{"work", "work"}));
    EXPECT_EQ(ReadFile(Local("q/q.txt")), "queue\n");
    EXPECT_EQ(rows[0].checkedOutUsers, "admin");

    // Shown under another case of its name, the project's list is refilled after the undo,
    // which asks for no folder: it takes the file's check-out folder.
    engine->GetProjectTreeCache().SetCurrentProject("$/q");
    host->log.clear();
    window.log.clear();
    ASSERT_TRUE(RunOnSearchRows(*host, window, EverydayCommand::undoCheckOut, {"$/Q/q.txt"}, rows));
    EXPECT_EQ(host->log, (Strings{"refill"}));
    EXPECT_EQ(window.log, (Strings{"work"}));
    // The row has to lose its user again, in step with the server.
    EXPECT_EQ(rows[0].checkedOutUsers, "");
}

}  // namespace
}  // namespace qst
