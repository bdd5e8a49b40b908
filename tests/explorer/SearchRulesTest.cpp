// The search dialogs' and result windows' rules without windows: the wildcard text, the
// values kept for the run, the rows' texts and their export against golden files, the
// refresh of rows from the cache, both windows' button tables, the grouping by project and
// the operations over one project or several (one dialog, one engine call, the working
// folder asked per project), driven through a recording explorer and window.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "client/foundation/ProjectTreeCache.h"
#include "client/records/FileItem.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/SearchRules.h"
#include "platform/AsciiCase.h"
#include "tests/explorer/ExplorerHostDouble.h"

namespace qst {
namespace {

using test::EngineCall;

using Strings = std::vector<std::string>;

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QST_TEST_DATA_DIR) + "/explorer/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SearchRules, WildcardEntriesAreNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "*abc*"},
        {"  a*.txt  ", "a*.txt"},
        {"a?c", "*a?c*"},
        {"", "*"},
        {" \t ", "*"},
        {"*", "*"},
        {"?", "*?*"},
        {"x*", "x*"},
        {"read me", "*read me*"},
    };
    for (const auto& [typed, taken] : cases) {
        EXPECT_EQ(NormaliseWildcardPattern(typed), taken) << "'" << typed << "'";
    }
    // The wrapped entry finds names that contain it.
    EXPECT_TRUE(MatchWildcard(NormaliseWildcardPattern("a?c"), "xabcx"));
    EXPECT_FALSE(MatchWildcard(NormaliseWildcardPattern("a?c"), "xacx"));
}

TEST(SearchRules, TheDialogsKeepTheirChoicesForTheRun) {
    SearchMemory memory;
    // The first status search: all checked-out files, the current project, refresh on; the
    // user field always starts with the logged-in user.
    StatusSearchChoice status = OpenStatusSearch(memory.status, "admin");
    EXPECT_EQ(status, (StatusSearchChoice{kStatusSearchAllCheckedOut, "admin", true,
                                          kSearchCurrentProject}));
    EXPECT_FALSE(IsStatusSearchUserEnabled(status.mode));
    status = {kStatusSearchCheckedOutTo, "bob", false, kSearchAllProjects};
    KeepStatusSearch(status, memory.status);
    EXPECT_EQ(OpenStatusSearch(memory.status, "admin"),
              (StatusSearchChoice{kStatusSearchCheckedOutTo, "admin", false, kSearchAllProjects}));
    EXPECT_TRUE(IsStatusSearchUserEnabled(kStatusSearchCheckedOutTo));

    // Every checked-out file for the first mode and for a blank user.
    EXPECT_TRUE(SearchesAllCheckedOut({kStatusSearchAllCheckedOut, "bob", true, 0}));
    EXPECT_TRUE(SearchesAllCheckedOut({kStatusSearchCheckedOutTo, "  ", true, 0}));
    EXPECT_FALSE(SearchesAllCheckedOut({kStatusSearchCheckedOutTo, "bob", true, 0}));

    // The first wildcard search has refresh on; the pattern is never kept.
    WildcardSearchChoice wildcard = OpenWildcardSearch(memory.wildcard);
    EXPECT_EQ(wildcard, (WildcardSearchChoice{"*", kSearchCurrentProject, true, false}));
    wildcard = {"*.c", kSearchWithSubProjects, false, false};
    KeepWildcardSearch(wildcard, memory.wildcard);
    EXPECT_EQ(OpenWildcardSearch(memory.wildcard),
              (WildcardSearchChoice{"*", kSearchWithSubProjects, false, false}));
    // The two searches keep apart.
    EXPECT_EQ(memory.status.area, kSearchAllProjects);
}

CSearchResultItem Row(const std::string& path, const std::string& users, double date,
                      const std::string& computer, const std::string& folder, int code) {
    return {path, users, platform::COleDateTime(date), computer, folder, code};
}

// Rows as the searches give them: checked out here, on another computer, by several users,
// by nobody with no date.
CSearchResultItemArray SampleRows() {
    return {
        Row("$/Proj/a.txt", "admin", 46000.5, "THISPC", "/home/admin/work", kIconCheckedOut),
        Row("$/Proj/sub/b.c", "bob", 46001.25, "OTHERPC", "C:\\Work", kIconCheckedOut),
        Row("$/c.h", "bob,admin", 46002.0, "", "/w", kIconCheckedOutBySeveral),
        Row("$/Proj/notes.txt", "", 0.0, "", "", kIconNotCheckedOut),
    };
}

std::vector<std::vector<std::string>> Texts(const CSearchResultItemArray& rows,
                                            SearchResultKind kind) {
    std::vector<std::vector<std::string>> texts;
    for (const CSearchResultItem& row : rows) {
        texts.push_back(SearchRowTexts(row, kind, "admin", "thispc"));
    }
    return texts;
}

TEST(SearchRules, RowTextsShowUsersDatesAndAnotherComputersFolder) {
    const auto status = Texts(SampleRows(), SearchResultKind::status);
    EXPECT_EQ(status[0],
              (Strings{"$/Proj/a.txt", "admin", "2025-12-09 12:00:00", "/home/admin/work"}));
    EXPECT_EQ(status[1][3], "[OTHERPC]C:\\Work");
    EXPECT_EQ(status[2][1], "admin...");
    EXPECT_EQ(status[2][3], "/w");
    // A zero date shows in the status window, not in the wildcard window.
    EXPECT_EQ(status[3], (Strings{"$/Proj/notes.txt", "", "1899-12-30 00:00:00", ""}));
    const auto wildcard = Texts(SampleRows(), SearchResultKind::wildcard);
    EXPECT_EQ(wildcard[3], (Strings{"$/Proj/notes.txt", "", "", ""}));
    EXPECT_EQ(wildcard[0], status[0]);
    // A date the cache could not read shows nothing.
    CSearchResultItem invalid = SampleRows()[0];
    invalid.date.SetStatus(platform::COleDateTime::invalid);
    EXPECT_EQ(SearchRowTexts(invalid, SearchResultKind::status, "admin", "thispc")[2], "");

    EXPECT_EQ(SearchResultColumns(SearchResultKind::status)[3].header,
              std::string("Check out Folder"));
    EXPECT_EQ(SearchResultColumns(SearchResultKind::wildcard)[3].header,
              std::string("Check Out Folder"));
    // The columns share the list's width as it opens; the name, the user and the date show
    // whole.
    for (const SearchResultKind kind : {SearchResultKind::status, SearchResultKind::wildcard}) {
        const std::vector<SearchColumn> columns = SearchResultColumns(kind);
        int total = 0;
        std::vector<bool> whole;
        for (const SearchColumn& column : columns) {
            total += column.percent;
            whole.push_back(column.wholeCells);
        }
        EXPECT_LE(total, 100);
        EXPECT_EQ(whole, (std::vector<bool>{true, true, true, false}));
    }
}

TEST(SearchRules, ExportsMatchTheGoldenFiles) {
    EXPECT_EQ(HistoryExportText(Texts(SampleRows(), SearchResultKind::status)),
              Golden("status-search-export.txt"));
    EXPECT_EQ(HistoryExportText(Texts(SampleRows(), SearchResultKind::wildcard)),
              Golden("wildcard-search-export.txt"));
}

class SearchCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.Reset();
        ASSERT_EQ(cache.AddProject("$/", "Proj"), 1);
        ASSERT_EQ(cache.AddProject("$/", "B"), 1);
        Add("$/Proj", "a.txt", kIconCheckedOut, "admin");
        Add("$/Proj", "mine2.txt", kIconCheckedOutBySeveral, "bob,Admin");
        Add("$/Proj", "theirs.txt", kIconCheckedOut, "bob");
        Add("$/Proj", "free.txt", kIconNotCheckedOut, "");
        Add("$/B", "shared.txt", kIconSharedCheckedOutBySeveral, "bob, admin");
    }
    void Add(const std::string& project, const std::string& name, int code,
             const std::string& users) {
        CFileItemInfo item;
        item.name = name;
        item.iconCode = code;
        item.checkedOutUsers = users;
        item.date = platform::COleDateTime(46100.0);
        item.checkOutFolder = users.empty() ? "" : "/new/folder";
        item.checkOutComputer = "NEWPC";
        ASSERT_EQ(cache.AddItemFromFile(project, item), 1);
    }
    SearchRowFacts Facts(const std::string& path) { return SearchRowFactsOf(cache, path, "admin"); }
    CProjectTreeCache cache;
};

TEST_F(SearchCacheTest, RowsAreRewrittenFromTheCacheInPlace) {
    CSearchResultItemArray rows = {
        Row("$/Proj/A.TXT", "someone", 1.0, "OLDPC", "/old", kIconCheckedOut),
        Row("$/Proj/free.txt", "admin", 1.0, "OLDPC", "/old", kIconCheckedOut),
        Row("$/Proj/gone.txt", "admin", 1.0, "OLDPC", "/old", kIconCheckedOut),
        Row("$/proj/a.txt", "twin", 1.0, "OLDPC", "/old", kIconCheckedOut),
    };
    RefreshResultRows(rows, {"$/proj/a.txt", "$/Proj/free.txt", "$/Proj/gone.txt"}, cache);
    // The first row of the path takes the caller's case and the cached values; the
    // computer stays; a second row of the same path is left.
    EXPECT_EQ(rows[0],
              Row("$/proj/a.txt", "admin", 46100.0, "OLDPC", "/new/folder", kIconCheckedOut));
    EXPECT_EQ(rows[3].checkedOutUsers, "twin");
    // No longer checked out: the row stays with an empty user and the plain state.
    EXPECT_EQ(rows[1], Row("$/Proj/free.txt", "", 46100.0, "OLDPC", "", kIconNotCheckedOut));
    // A file the cache lacks changes nothing.
    EXPECT_EQ(rows[2].checkedOutUsers, "admin");
    EXPECT_EQ(rows.size(), 4u);
}

TEST_F(SearchCacheTest, StatusWindowButtonsFollowTheSelectionAndTheCache) {
    EXPECT_TRUE(Facts("$/Proj/a.txt").checkedOutToMe);
    EXPECT_TRUE(Facts("$/Proj/mine2.txt").checkedOutToMe);
    EXPECT_FALSE(Facts("$/Proj/theirs.txt").checkedOutToMe);
    EXPECT_TRUE(Facts("$/Proj/theirs.txt").checkedOut);
    EXPECT_FALSE(Facts("$/Proj/free.txt").checkedOut);
    EXPECT_FALSE(Facts("$/Proj/unknown.txt").checkedOut);

    struct Case {
        Strings paths;
        StatusSearchButtons buttons;
    };
    //                        view  hist  diff  get   undo  out   in    export
    const Case cases[] = {
        {{}, {false, false, false, false, false, false, false, true}},
        {{"$/Proj/a.txt"}, {true, true, true, true, true, false, true, true}},
        {{"$/Proj/theirs.txt"}, {true, true, true, true, true, true, false, true}},
        {{"$/Proj/free.txt"}, {true, true, true, true, false, true, false, true}},
        {{"$/Proj/a.txt", "$/Proj/mine2.txt"}, {false, false, true, true, true, false, true, true}},
        {{"$/Proj/a.txt", "$/Proj/free.txt"}, {false, false, true, true, true, true, true, true}},
        {{"$/Proj/free.txt", "$/Proj/a.txt", "$/Proj/theirs.txt"},
         {false, false, false, true, true, true, true, true}},
        {{"$/Proj/free.txt", "$/Proj/unknown.txt", "$/B/x"},
         {false, false, false, true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        std::vector<SearchRowFacts> facts;
        for (const std::string& path : c.paths) {
            facts.push_back(Facts(path));
        }
        EXPECT_EQ(StatusSearchButtonStates(facts), c.buttons) << ::testing::PrintToString(c.paths);
    }
}

TEST(SearchRules, WildcardWindowGetsOneProjectOnly) {
    struct Case {
        Strings paths;
        bool oneProject;
        WildcardSearchButtons buttons;
    };
    const Case cases[] = {
        {{}, false, {false, false, true}},
        {{"$/A/x"}, true, {true, true, true}},
        {{"$/A/x", "$/A/y"}, true, {false, true, true}},
        {{"$/A/x", "$/a/y"}, true, {false, true, true}},
        {{"$/A/x", "$/A/y", "$/B/z"}, false, {false, false, true}},
        {{"$/A/x", "$/A/sub/y"}, false, {false, false, true}},
        {{"$/x", "$/y"}, true, {false, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllInOneProject(c.paths), c.oneProject) << ::testing::PrintToString(c.paths);
        EXPECT_EQ(WildcardSearchButtonStates(c.paths), c.buttons)
            << ::testing::PrintToString(c.paths);
    }
    EXPECT_EQ(ProjectOfItemPath("$/x"), "$/");
    EXPECT_EQ(ProjectOfItemPath("$/A/b/x"), "$/A/b");
}

TEST(SearchRules, SelectionsGroupByProjectWithoutRegardToCase) {
    const CProjectItemMap groups =
        GroupByProject({"$/Proj/a.txt", "$/B/x", "$/proj/b.txt", "$/top.txt"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].key, "$/proj");
    EXPECT_EQ(groups[0].entries, (CProjectItemEntryArray{{"$/Proj/a.txt", "$/Proj", "a.txt"},
                                                         {"$/proj/b.txt", "$/proj", "b.txt"}}));
    EXPECT_EQ(groups[1].key, "$/b");
    EXPECT_EQ(groups[2].entries, (CProjectItemEntryArray{{"$/top.txt", "$/", "top.txt"}}));
    EXPECT_TRUE(GroupByProject({}).empty());
}

// ---- Operations ------------------------------------------------------------------------------

// The explorer and the result window an operation works through: working folders kept in the
// cache and given when asked, the folders made, the option dialog answered from its fields;
// the engine calls recorded (each checked to run with the window locked), the server reads
// and the explorer's list refills as events in order.
class CRecordingSides final : public test::CExplorerHostDouble, public IListWindowUi {
public:
    CRecordingSides() {
        calls.onCall = [this](const EngineCall& call) {
            EXPECT_TRUE(locked);
            if (std::holds_alternative<EverydayCall>(call)) {
                return;
            }
            const auto* refresh = std::get_if<RefreshFileListCall>(&call);
            ASSERT_NE(refresh, nullptr);
            events.push_back("server " + refresh->project);
        };
    }

    // A project of the cache below the root with its working folder.
    void SetFolder(const std::string& project, const std::string& folder) {
        if (cache.HasProject(project) == 0) {
            ASSERT_EQ(cache.AddProject("$/", project.substr(2)), 1) << project;
        }
        ASSERT_EQ(cache.SetWorkingFolder(project, folder), 1) << project;
    }

    IFrameForFlows& Views() override { return *this; }
    std::string AskWorkingFolder(const std::string& project, GivenFolder) override {
        const std::string held = cache.GetWorkingFolder(project);
        if (!held.empty()) {
            return held;
        }
        asked.push_back(project);
        if (!giveFolders) {
            return {};
        }
        const std::string given = "/given" + project.substr(1);
        SetFolder(project, given);
        return given;
    }
    bool CreateFolder(const std::string& folder) override {
        created.push_back(folder);
        return folder != failingFolder;
    }
    void FailureLine(const std::string& text) override { lines.push_back(text); }
    void RefillFileList() override { events.push_back("refill"); }

    // IListWindowUi
    int Locked(const std::function<int()>& work) override {
        EXPECT_FALSE(locked);
        locked = true;
        const int status = work();
        locked = false;
        return status;
    }
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon,
                                    MessageBoxButtons) override {
        ADD_FAILURE() << "a box: " << text;
        return MessageBoxResult::cancel;
    }
    bool ShiftDown() override { return false; }
    bool AskOptions(EverydayCommand, const OptionDialogInput& input,
                    OptionDialogResult& result) override {
        dialogs.push_back(input);
        result = dialogAnswer;
        return !cancelDialog;
    }
    bool ChooseViewer(const std::string&, std::string&, std::string&) override { return false; }

    bool giveFolders = true;
    OptionDialogResult dialogAnswer;
    bool cancelDialog = false;
    std::string failingFolder;

    Strings asked;
    std::vector<OptionDialogInput> dialogs;
    Strings created;
    Strings lines;
    Strings events;
    bool locked = false;
};

SearchOperationOutcome Operate(CRecordingSides& sides, EverydayCommand command,
                               const Strings& paths) {
    return RunSearchOperation(command, paths, sides, sides);
}

// The events a case expects with the explorer showing the project shown: "list <project>"
// stands for the refill of the explorer's list, which only the project it shows gets (its
// name's case aside).
Strings SeenShowing(const Strings& expected, const std::string& shown) {
    Strings seen;
    for (const std::string& event : expected) {
        if (event.rfind("list ", 0) != 0) {
            seen.push_back(event);
        } else if (platform::EqualsNoCaseAscii(event.substr(5), shown)) {
            seen.push_back("refill");
        }
    }
    return seen;
}

// Settings whose list commands show their option dialogs (shown 1) or never do (0).
CClientSettings ListDialogsShown(int shown) {
    CClientSettings settings;
    ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
    flags.getLatest = shown;
    flags.checkOut = shown;
    flags.undoCheckOut = shown;
    settings.SetListCommandDialogFlags(flags);
    return settings;
}

CClientSettings DialogsAlways() {
    return ListDialogsShown(1);
}
CClientSettings DialogsNever() {
    return ListDialogsShown(0);
}

TEST(SearchOperations, SeveralProjectsTakeOneDialogOneCallAndEachProjectsFolder) {
    const Strings paths = {"$/A/one.txt", "$/A/two.txt", "$/B/three.txt"};
    struct Case {
        EverydayCommand command;
        Strings asked;
        Strings created;
        Strings events;
    };
    const Case cases[] = {
        {EverydayCommand::getLatest, {"$/A", "$/B"}, {"/given/A", "/given/B"}, {}},
        {EverydayCommand::checkOut,
         {"$/A", "$/B"},
         {"/given/A", "/given/B"},
         {"server $/A", "list $/A", "server $/B", "list $/B"}},
        {EverydayCommand::checkIn,
         {"$/A", "$/B"},
         {},
         {"server $/A", "list $/A", "server $/B", "list $/B"}},
        // An undo asks for no folder: each file's own, else its project's.
        {EverydayCommand::undoCheckOut, {}, {}, {"list $/A", "list $/B"}},
    };
    for (const Case& c : cases) {
        // The explorer shows one of the projects, named in another case, or neither.
        for (const char* shown : {"$/a", "$/B", "$/C"}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.command)) + " " + shown);
            CRecordingSides host;
            host.cache.SetCurrentProject(shown);
            host.settings = DialogsAlways();
            host.dialogAnswer.path = "/dialog/path/ignored";
            host.dialogAnswer.options = OptionsOf(c.command);
            std::visit(
                [](auto& options) {
                    if constexpr (requires { options.comment; }) {
                        options.comment = "why";
                    }
                },
                host.dialogAnswer.options);
            if (c.command == EverydayCommand::undoCheckOut) {
                host.SetFolder("$/A", "/wa");
                host.SetFolder("$/B", "/wb");
            }
            // Where this computer checked the file out (another computer's folder is never
            // given): an undo and a check-in take it before the working folder.
            host.checkOutFolders["$/B/three.txt"] = "/elsewhere";
            const bool fromCheckOutFolder =
                c.command == EverydayCommand::undoCheckOut || c.command == EverydayCommand::checkIn;
            const SearchOperationOutcome outcome = Operate(host, c.command, paths);
            EXPECT_TRUE(outcome.ran);
            EXPECT_EQ(outcome.refreshRows, c.command != EverydayCommand::getLatest);
            EXPECT_EQ(host.asked, c.asked);
            ASSERT_EQ(host.dialogs.size(), 1u);
            EXPECT_TRUE(host.dialogs[0].fixedLocation);
            EXPECT_TRUE(host.dialogs[0].selectedNames.empty());
            EXPECT_FALSE(host.dialogs[0].singleFile);
            ASSERT_EQ(host.calls.Made<EverydayCall>().size(), 1u);
            const EverydayCall call = host.calls.Made<EverydayCall>()[0];
            EXPECT_FALSE(call.project.has_value());
            EXPECT_EQ(ServerPathsOf(call.options), paths);
            if (c.command == EverydayCommand::undoCheckOut) {
                EXPECT_EQ(LocalPathsOf(call.options),
                          (Strings{"/wa/one.txt", "/wa/two.txt", "/elsewhere/three.txt"}));
            } else if (fromCheckOutFolder) {
                EXPECT_EQ(
                    LocalPathsOf(call.options),
                    (Strings{"/given/A/one.txt", "/given/A/two.txt", "/elsewhere/three.txt"}));
            } else {
                EXPECT_EQ(LocalPathsOf(call.options),
                          (Strings{"/given/A/one.txt", "/given/A/two.txt", "/given/B/three.txt"}));
            }
            EXPECT_EQ(host.created, c.created);
            EXPECT_EQ(host.events, SeenShowing(c.events, shown));
        }
    }
}

TEST(SearchOperations, OneProjectFollowsItsDialogOrItsWorkingFolder) {
    // Skipped dialog: one file goes to the working folder under its name, two files into it.
    {
        CRecordingSides host;
        host.settings = DialogsNever();
        host.SetFolder("$/W", "/w");
        // What it ran shows in the host's calls.
        static_cast<void>(Operate(host, EverydayCommand::getLatest, {"$/W/x.txt"}));
        static_cast<void>(Operate(host, EverydayCommand::getLatest, {"$/W/x.txt", "$/w/y.txt"}));
        ASSERT_EQ(host.calls.Made<EverydayCall>().size(), 2u);
        EXPECT_EQ(LocalPathsOf(host.calls.Made<EverydayCall>()[0].options), Strings{"/w/x.txt"});
        EXPECT_EQ(LocalPathsOf(host.calls.Made<EverydayCall>()[1].options),
                  (Strings{"/w/x.txt", "/w/y.txt"}));
        EXPECT_EQ(ServerPathsOf(host.calls.Made<EverydayCall>()[1].options),
                  (Strings{"$/W/x.txt", "$/w/y.txt"}));
        EXPECT_EQ(host.created, (Strings{"/w", "/w"}));
        EXPECT_TRUE(host.dialogs.empty());
        EXPECT_TRUE(host.events.empty());
    }
    // The dialog of the project with the selected names.
    {
        CRecordingSides host;
        host.settings = DialogsAlways();
        host.SetFolder("$/Proj", "/w");
        host.dialogAnswer.path = "/chosen";
        // What it ran shows in the host's calls.
        static_cast<void>(
            Operate(host, EverydayCommand::getLatest, {"$/Proj/x.txt", "$/proj/y.txt"}));
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].itemPath, "$/Proj");
        EXPECT_EQ(host.dialogs[0].selectedNames, (Strings{"x.txt", "y.txt"}));
        EXPECT_FALSE(host.dialogs[0].fixedLocation);
        EXPECT_EQ(LocalPathsOf(host.calls.Made<EverydayCall>()[0].options),
                  (Strings{"/chosen/x.txt", "/chosen/y.txt"}));
    }
    // "Don't get local copy" makes no folder.
    {
        CRecordingSides host;
        host.settings = DialogsAlways();
        host.SetFolder("$/Proj", "/w");
        host.cache.SetCurrentProject("$/Proj");
        host.dialogAnswer.path = "/w";
        CCheckOutOptions noLocalCopy;
        noLocalCopy.getLocalCopy = false;
        host.dialogAnswer.options = noLocalCopy;
        // What it ran shows in the host's calls.
        static_cast<void>(
            Operate(host, EverydayCommand::checkOut, {"$/Proj/x.txt", "$/Proj/y.txt"}));
        ASSERT_EQ(host.calls.Made<EverydayCall>().size(), 1u);
        EXPECT_FALSE(
            std::get<CCheckOutOptions>(host.calls.Made<EverydayCall>()[0].options).getLocalCopy);
        EXPECT_TRUE(host.created.empty());
        EXPECT_EQ(host.events, (Strings{"server $/Proj", "refill"}));
    }
    // A check-in within one project asks for no folder and always shows its dialog; the
    // file goes from the dialog's path.
    {
        CRecordingSides host;
        host.settings = DialogsNever();
        host.giveFolders = false;
        host.dialogAnswer.path = "/from/x.txt";
        const SearchOperationOutcome outcome =
            Operate(host, EverydayCommand::checkIn, {"$/Proj/x.txt"});
        EXPECT_TRUE(outcome.ran);
        EXPECT_TRUE(host.asked.empty());
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_TRUE(host.dialogs[0].singleFile);
        EXPECT_EQ(host.dialogs[0].fileName, "x.txt");
        EXPECT_EQ(LocalPathsOf(host.calls.Made<EverydayCall>()[0].options), Strings{"/from/x.txt"});
    }
    // An undo uses the file's check-out folder on this computer before the working folder.
    {
        CRecordingSides host;
        host.settings = DialogsNever();
        host.SetFolder("$/Proj", "/w");
        host.checkOutFolders["$/Proj/x.txt"] = "/other";
        host.cache.SetCurrentProject("$/proj");
        // What it ran shows in the host's calls.
        static_cast<void>(
            Operate(host, EverydayCommand::undoCheckOut, {"$/Proj/x.txt", "$/Proj/y.txt"}));
        EXPECT_EQ(LocalPathsOf(host.calls.Made<EverydayCall>()[0].options),
                  (Strings{"/other/x.txt", "/w/y.txt"}));
        EXPECT_EQ(host.events, Strings{"refill"});
    }
}

TEST(SearchOperations, DeclinesAndFailuresStopOrSkipTheRefresh) {
    // A declined working folder in the second project stops before any dialog.
    {
        CRecordingSides host;
        host.settings = DialogsAlways();
        host.SetFolder("$/A", "/a");
        host.giveFolders = false;
        const SearchOperationOutcome outcome =
            Operate(host, EverydayCommand::checkOut, {"$/A/x", "$/B/y"});
        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(host.asked, Strings{"$/B"});
        EXPECT_TRUE(host.dialogs.empty());
        EXPECT_TRUE(host.calls.Made<EverydayCall>().empty());
    }
    // A cancelled dialog runs nothing.
    {
        CRecordingSides host;
        host.settings = DialogsAlways();
        host.cancelDialog = true;
        EXPECT_FALSE(Operate(host, EverydayCommand::getLatest, {"$/A/x"}).ran);
        EXPECT_TRUE(host.calls.Made<EverydayCall>().empty());
    }
    // A folder that cannot be made: its line, nothing runs.
    {
        CRecordingSides host;
        host.settings = DialogsNever();
        host.failingFolder = "/given/A";
        EXPECT_FALSE(Operate(host, EverydayCommand::getLatest, {"$/A/x"}).ran);
        EXPECT_EQ(host.lines, Strings{"Error creating local folder /given/A"});
        EXPECT_TRUE(host.calls.Made<EverydayCall>().empty());
    }
    // A failed check-out over one project: no server refresh, the rows and the explorer's
    // list refilled from the cache all the same; over several projects the explorer's list
    // is left.
    {
        CRecordingSides host;
        host.settings = DialogsNever();
        host.cache.SetCurrentProject("$/A");
        host.calls.script = {{1}, {1}};
        const SearchOperationOutcome one = Operate(host, EverydayCommand::checkOut, {"$/A/x"});
        EXPECT_TRUE(one.ran);
        EXPECT_EQ(one.status, 1);
        EXPECT_TRUE(one.refreshRows);
        EXPECT_EQ(host.events, Strings{"refill"});
        host.events.clear();
        EXPECT_TRUE(Operate(host, EverydayCommand::checkOut, {"$/A/x", "$/B/y"}).refreshRows);
        EXPECT_TRUE(host.events.empty());
    }
}

}  // namespace
}  // namespace qst
