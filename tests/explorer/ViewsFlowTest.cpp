// What the explorer's file list and project tree do, without their windows: header clicks,
// double clicks, the context menus' enabling, drags and drops, and the project reads and
// shares they run against the test server, with what they refresh afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/Views.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/explorer/ExplorerTestEngine.h"
#include "tests/support/MemoryProjectTree.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CTestExplorerEngine;
using Log = std::vector<std::string>;

// The project tree the server tests start from. $/P and $/Q share no file name, so plain.txt can
// be shared from $/P into $/Q once and collides the second time. The files' short texts let a test
// write a local copy that is equal to the server's or differs from it.
constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/Src/Lib", "$/P", "$/Q"],
    "files": {
      "$/P/mine.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/P/plain.txt": "plain\n",
      "$/Q/q.txt": "q\n"}}}})";

// The explorer around the views: state and settings as the test sets them, the engine real
// (when given) and run at once, every view refresh and window call written to the log.
class CViewsDouble final : public test::CExplorerHostDouble,
                           public IExplorerForViews,
                           public IFrameForViews {
public:
    // One object plays both the explorer and its frame, which is why the tests pass the same
    // double twice, as in SelectTreeProject(*views, *views, ...). Everything it is asked to do
    // then lands in one log, in order.
    IExplorerHost& Explorer() override { return *this; }
    // The engine is borrowed and must outlive the double. Without one, the cache and Run of the
    // base double serve, so a test can check the rules with no server.
    explicit CViewsDouble(CTestExplorerEngine* engine = nullptr) : m_engine(engine) {}

    // IExplorerForViews.
    CProjectTreeCache& Cache() override {
        // With an engine this has to be the engine's own cache: the server tests set the current
        // project and the working folders there, and the views must see the same state.
        return m_engine != nullptr ? m_engine->GetProjectTreeCache() : cache;
    }
    // Built anew on each call from the public fields, so a test can change an option between two
    // steps and the next call sees it. Settings that have no field here keep their defaults.
    CClientSettings Settings() override {
        CClientSettings chosen;
        chosen.SetAutoRefreshOption(autoRefresh);
        chosen.SetDoubleClickOnFile(doubleClick);
        chosen.SetEditorAndViewer(tool);
        return chosen;
    }
    // The steps have finished when this returns, so a test can look at the cache, the log and the
    // server's requests straight after the call without waiting. The result is the code the steps
    // returned.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        if (m_engine == nullptr) {
            return CExplorerHostDouble::Run(steps);
        }
        CEngineCalls engineCalls(*m_engine);
        return steps(engineCalls);
    }
    bool IsOperationRunning() const override { return running; }
    // Gives one entry for each name, with both flags set whatever the name is. What the tests look
    // at is the count of calls, which tells whether a menu asked for facts at all.
    std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const override {
        ++factReads;
        return std::vector<SelectedFileFacts>(names.size(), SelectedFileFacts{true, true});
    }
    FrameCommandMemory& CommandMemory() override { return memory; }
    IFrameForFlows& Views() override { return *this; }
    bool CanTakeDrops() const override { return true; }
    // Takes no path itself: it logs how many came, for which project and with which refusal text,
    // then answers takeDrops. A test can so play a drop that was taken and one that was not, and
    // compare what the views do next.
    bool HandleDroppedPaths(const std::vector<std::string>& paths, const std::string& project,
                            const std::string& rootRefusal, IFrameForDrops& window) override {
        // Taken as a pointer to the interface so that both sides of the comparison have one type.
        // The check is that the views hand on the very window they were given.
        const IFrameForDrops* ours = &drops;
        EXPECT_EQ(&window, ours);
        log.push_back("drop " + std::to_string(paths.size()) + " on " + project + " [" +
                      rootRefusal + "]");
        return takeDrops;
    }

    // IFrameForViews.
    void SetFileListActive(bool active) override { listActive = active; }
    void ShowStatusPane(int pane, const std::string& text) override {
        log.push_back("pane " + std::to_string(pane) + " " + text);
    }
    // Two switches in one: viewEnabled set to false greys every command, not just one, while
    // disabledCommand greys a single id. Tests put disabledCommand back to 0 to have all commands
    // enabled again.
    bool IsCommandEnabled(int command) const override {
        return viewEnabled && command != disabledCommand;
    }
    void RunCommand(int command) override { log.push_back("run " + std::to_string(command)); }
    void AskViewOrEdit() override { log.push_back("ask view or edit"); }
    // Answers ok at once, whatever buttons were asked for. The log keeps the error icon apart from
    // the others by its first word, "error" or "box".
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons) override {
        log.push_back((icon == MessageBoxIcon::error ? "error " : "box ") + text);
        return MessageBoxResult::ok;
    }
    // Counted rather than logged, so that opening a menu leaves the log empty. The counter is
    // mutable because the interface makes this method const.
    void ForgetSelectionFacts() const override { ++factsForgotten; }
    void FocusPane(bool fileList) override {
        log.push_back(fileList ? "focus list" : "focus tree");
    }

    // The dialogs of its drops and project drags, in the same log.
    class CDrops final : public IFrameForDrops {
    public:
        explicit CDrops(CViewsDouble& views) : m_views(views) {}
        MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                        MessageBoxButtons buttons) override {
            // Passed on to the outer double so that a box shown during a drop gets the same
            // wording and its place among the refreshes in the log.
            return m_views.ShowMessageBox(text, icon, buttons);
        }
        // Logs the question and returns no choices, as the file and check-in questions below do.
        // The share question is the one whose answer a test can set.
        std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                     const std::string&) override {
            m_views.log.push_back("ask add folder " + folder);
            return std::nullopt;
        }
        std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                                   const std::string&, bool) override {
            m_views.log.push_back("ask add files " + lastFileName);
            return std::nullopt;
        }
        std::optional<CCheckInOptions> AskCheckIn(const std::string& project,
                                                  const std::string&) override {
            m_views.log.push_back("ask check in " + project);
            return std::nullopt;
        }
        // The answer comes from the share field: a test resets it to play a cancelled dialog, or
        // fills in a name, a comment and the recursive flag. The logged text is the name the
        // caller proposed, "Q" for $/Q.
        std::optional<ShareNameChoices> AskShareRename(const std::string& proposed) override {
            m_views.log.push_back("ask share " + proposed);
            return m_views.share;
        }
        IFrameForFlows& Views() override { return m_views; }

    private:
        CViewsDouble& m_views;
    };

    // The views.
    void RebuildProjectItem(const std::string& path) override { log.push_back("rebuild " + path); }
    // The suffix appears only when the target is included, so "fill $/P" and "fill $/P with
    // target" tell the two calls apart in an expected log.
    void FillTreeAt(const std::string& path, bool includeTarget) override {
        log.push_back("fill " + path + (includeTarget ? " with target" : ""));
    }
    void RefillFileList() override { log.push_back("refill list"); }
    void ClearFileListSelection() override { log.push_back("forget list selection"); }
    void SetLocationBarText(const std::string& path) override { log.push_back("location " + path); }
    void ShowWorkingFolder(const std::string& folder) override {
        log.push_back("working folder " + folder);
    }

    bool running = false;
    int autoRefresh = kAutoRefreshFirstTime;
    int doubleClick = 0;
    std::string tool;
    bool takeDrops = true;
    bool listActive = true;
    int disabledCommand = 0;
    bool viewEnabled = true;
    // Present by default, so a share goes ahead unless the test resets it.
    std::optional<ShareNameChoices> share = ShareNameChoices{"", "shared", false};
    mutable int factReads = 0;
    FrameCommandMemory memory;
    mutable int factsForgotten = 0;
    // Holds a reference to this very object. A copy of the double would have drops that still
    // write to the log of the first one, so keep one double in place for each test.
    CDrops drops{*this};

private:
    CTestExplorerEngine* m_engine;
};

FileListSelection FilesSelected(std::vector<std::string> names) {
    FileListSelection selection;
    // The count is taken before the names are moved from; after the next line the parameter's size
    // would no longer be reliable. The row numbers and the counts of other kinds stay at their
    // defaults.
    selection.files = static_cast<int>(names.size());
    selection.fileNames = std::move(names);
    return selection;
}

// ---- Without the server ------------------------------------------------------------------

TEST(ViewsFlow, HeaderClicksSortAndThePanesShowTheColumnAndTheCount) {
    struct Case {
        bool running;
        int column;
        SortOrder current;
        std::optional<SortOrder> sorted;
    };
    // A click on another column sorts it ascending, whatever the old direction was: {3, false}
    // with a click on 0 gives {0, true}. A click on the sorted column turns it round: {2, true}
    // becomes {2, false}, and the next click gives {2, true} again. Column -1 or a running
    // operation gives no new order.
    const Case cases[] = {
        {false, 2, {0, true}, SortOrder{2, true}},  {false, 2, {2, true}, SortOrder{2, false}},
        {false, 2, {2, false}, SortOrder{2, true}}, {false, 0, {3, false}, SortOrder{0, true}},
        {false, -1, {0, true}, std::nullopt},       {true, 2, {0, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        CViewsDouble views;
        views.running = c.running;
        EXPECT_EQ(SortOnHeaderClick(views, c.column, c.current), c.sorted) << c.column;
    }

    // A login takes the saved order by any column but the folder.
    struct Saved {
        int column;
        int ascending;
        std::optional<SortOrder> order;
    };
    // Besides the folder column, numbers outside the list's columns, here -1 and 99, are refused
    // too, so a damaged saved setting gives no order instead of a bad column. The saved 1 or 0
    // becomes the ascending flag.
    const Saved saved[] = {
        {0, 1, SortOrder{0, true}},
        {kFileListStatusColumn, 0, SortOrder{kFileListStatusColumn, false}},
        {kFileListFolderColumn, 1, std::nullopt},
        {-1, 1, std::nullopt},
        {99, 1, std::nullopt},
    };
    for (const Saved& c : saved) {
        CExplorerState state;
        state.m_fileListSortColumn = c.column;
        state.m_sortAscending = c.ascending;
        EXPECT_EQ(SavedSortOrder(state), c.order) << c.column;
    }

    CViewsDouble views;
    ShowSortColumn(views, kFileListLocalModificationColumn);
    ShowItemCount(views, 1);
    ShowItemCount(views, 0);
    EXPECT_EQ(views.log,
              (Log{"pane 3 Sort: Local Modification", "pane 4 1 Items", "pane 4 0 Item"}));
}

TEST(ViewsFlow, TheSelectionByKindAndTheNamesARefillSelectsAgain) {
    // The rows are picked for their edges: " b.txt " has blanks around the name, "a.txt.bak"
    // begins with the whole of "a.txt", and a project and the root stand among the files.
    CFileListModel model;
    const auto add = [&model](const char* name, const char* kind) {
        FileListRowValues row;
        row.name = name;
        row.kind = kind;
        model.Add(row);
    };
    add("a.txt", kFileRowKind);
    add(" b.txt ", kFileRowKind);
    add("Sub", kProjectRowKind);
    add("$/", kRootRowKind);
    add("a.txt.bak", kFileRowKind);

    // Five rows exist, so row 9 is out of range and counts nowhere: two files, one project and one
    // root make up the result. The names come back without their blanks, " b.txt " as "b.txt".
    const FileListSelection selection = SelectionOfRows(model, {2, 0, 3, 1, 9});
    EXPECT_EQ(selection.files, 2);
    EXPECT_EQ(selection.fileNames, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(selection.fileRows, (std::vector<int>{0, 1}));
    EXPECT_EQ(selection.projects, 1);
    EXPECT_EQ(selection.projectNames, std::vector<std::string>{"Sub"});
    EXPECT_EQ(selection.roots, 1);

    EXPECT_EQ(SelectionTextOfRows(model, {0, 1}), "a.txt,b.txt,");
    struct Again {
        const char* text;
        std::vector<int> rows;
    };
    // Names are matched whole and the order of the text does not matter. "a.txt.bak," selects row
    // 4 and not row 0, though "a.txt" is its beginning; "a.tx," matches nothing. Row 1 is found in
    // spite of the blanks in its name.
    const Again again[] = {
        {"b.txt,a.txt,", {0, 1}},
        {"a.txt.bak,", {4}},
        {"a.tx,", {}},
        {"", {}},
    };
    for (const Again& c : again) {
        EXPECT_EQ(RowsToSelectAgain(model, c.text), c.rows) << c.text;
    }

    // With no text to restore, the first row's name is chosen, so the list does not become active
    // with nothing selected. A text that is there stays as it is, and a list without rows gives
    // none.
    EXPECT_EQ(SelectionTextOnActivation(model, ""), "a.txt,");
    EXPECT_EQ(SelectionTextOnActivation(model, "Sub,"), "Sub,");
    EXPECT_EQ(SelectionTextOnActivation(CFileListModel(), ""), "");
}

TEST(ViewsFlow, ADoubleClickOnAFileDoesWhatTheSettingSays) {
    // Long enough to be refused as a viewer path. In the case that uses it the error takes the
    // place of the command that setting 1 would run.
    const std::string longTool(300, 'v');
    struct Case {
        const char* kind;
        bool running;
        int setting;
        std::string tool;
        bool viewEnabled;
        Log done;
    };
    const Case cases[] = {
        {kFileRowKind, false, 1, "", true, {"run 32782"}},
        {kFileRowKind, false, 2, "", true, {"run 32832"}},
        {kFileRowKind, false, 0, "", true, {"ask view or edit"}},
        // The choice only when View could run now.
        {kFileRowKind, false, 0, "", false, {}},
        {kFileRowKind, false, 1, longTool, true, {"error " + ViewerPathTooLongText(longTool)}},
        {kFileRowKind, true, 1, "", true, {}},
        {kProjectRowKind, false, 1, "", true, {}},
    };
    for (const Case& c : cases) {
        CViewsDouble views;
        views.running = c.running;
        views.doubleClick = c.setting;
        views.tool = c.tool;
        views.viewEnabled = c.viewEnabled;
        // The kind is checked as well as the state: a project row logs nothing even with setting
        // 1, and neither does a file row while an operation runs.
        ActivateFileListRow(views, views, c.kind);
        EXPECT_EQ(views.log, c.done) << c.kind << " " << c.setting;
    }
}

// Rows of a list, selected or not.
class CRows final : public IFileListRows {
public:
    // The numbers in selected must be below rows, as they are used as indexes without a check.
    CRows(int rows, const std::vector<int>& selected) : m_selected(rows, false) {
        for (const int row : selected) {
            m_selected[row] = true;
        }
    }
    int RowCount() const override { return static_cast<int>(m_selected.size()); }
    // Ascending whatever order the rows were selected in, so the expected lists in the cases can
    // be written in row order.
    std::vector<int> SelectedRows() const override {
        std::vector<int> rows;
        for (int row = 0; row < RowCount(); ++row) {
            if (m_selected[row]) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // The checked access makes a row past the end throw, so a loop that ran too far would fail the
    // test instead of writing outside the vector.
    void SelectRow(int row, bool selected) override { m_selected.at(row) = selected; }

private:
    std::vector<bool> m_selected;
};

TEST(ViewsFlow, SelectAllAndInvertSelectionMoveTheFocusToWhereTheSelectionIs) {
    struct Case {
        bool invert;
        int rows;
        std::vector<int> before;
        std::vector<int> after;
        const char* focus;
    };
    // The focus follows what is selected afterwards, not which command ran. Inverting {1} of three
    // rows leaves {0, 2} and the focus goes to the list; inverting two selected rows of two leaves
    // none and it goes to the tree. An empty list sends it to the tree with either command.
    const Case cases[] = {
        {false, 3, {1}, {0, 1, 2}, "focus list"}, {false, 0, {}, {}, "focus tree"},
        {true, 3, {1}, {0, 2}, "focus list"},     {true, 2, {0, 1}, {}, "focus tree"},
        {true, 0, {}, {}, "focus tree"},
    };
    for (const Case& c : cases) {
        CViewsDouble views;
        CRows list(c.rows, c.before);
        if (c.invert) {
            InvertFileSelection(list, views);
        } else {
            SelectAllFiles(list, views);
        }
        EXPECT_EQ(list.SelectedRows(), c.after) << c.invert << " " << c.rows;
        EXPECT_EQ(views.log, Log{c.focus}) << c.invert << " " << c.rows;
    }
}

// Whether the menu shows the entry enabled; false when it has no such entry.
bool EntryEnabled(const std::vector<ContextMenuItem>& menu, int id) {
    for (const ContextMenuItem& item : menu) {
        if (item.id == id) {
            return item.enabled;
        }
    }
    return false;
}

TEST(ViewsFlow, TheMenusAndTheDragsFollowTheStateTheSelectionAndTheCommands) {
    CViewsDouble views;
    const FileListSelection two = FilesSelected({"a.txt", "b.txt"});
    // The list's menu makes the list the pane in use and asks the window afresh: Get (32890)
    // is enabled as its command is.
    views.listActive = false;
    // Compared with "greater than" further down, so the test holds that the facts are dropped when
    // the menu opens, but not how many times.
    const int forgotten = views.factsForgotten;
    EXPECT_TRUE(EntryEnabled(FileListContextMenuNow(views, two), 32890));
    EXPECT_TRUE(views.listActive);
    EXPECT_GT(views.factsForgotten, forgotten);
    views.disabledCommand = cmd::kGetLatestVersion;
    EXPECT_FALSE(EntryEnabled(FileListContextMenuNow(views, two), 32890));
    views.disabledCommand = 0;
    // Rows of other kinds among the files grey the whole menu.
    FileListSelection mixed = two;
    // One project among the two files is enough; the command itself is enabled here, so the grey
    // entry can only come from the mixed selection.
    mixed.projects = 1;
    EXPECT_FALSE(EntryEnabled(FileListContextMenuNow(views, mixed), 32890));

    // While an operation runs its worker owns the cache: the menu reads no facts itself.
    views.running = true;
    const int reads = views.factReads;
    // The menu itself is of no interest here; only the count of fact reads before and after the
    // call is compared.
    static_cast<void>(FileListContextMenuNow(views, two));
    EXPECT_EQ(views.factReads, reads);
    EXPECT_FALSE(CanOpenViewMenu(views));
    EXPECT_FALSE(CanDragListFiles(views, two));
    EXPECT_FALSE(CanDragProjects(views));
    views.running = false;

    // Files go anywhere but the list's own project; nothing without files or a connection.
    CProjectTreeCache& cache = const_cast<CProjectTreeCache&>(views.Cache());
    // The source of a list drag is the current project, so this line decides the answers below:
    // $/Q is another project and accepts the files, while "$/p" is refused because the comparison
    // with $/P ignores case.
    cache.SetCurrentProject("$/P");
    EXPECT_TRUE(CanDragListFiles(views, two));
    EXPECT_FALSE(CanDragListFiles(views, FilesSelected({})));
    EXPECT_TRUE(CanDropListFilesOn(views, "$/Q", two));
    EXPECT_FALSE(CanDropListFilesOn(views, "$/p", two));
    EXPECT_FALSE(CanDropListFilesOn(views, "", two));
    EXPECT_FALSE(CanDropListFilesOn(views, "$/Q", FilesSelected({})));
    // The share itself refuses the list's own project too, not just the question asked while
    // dragging. It stops before any refresh, as the empty log further down shows.
    EXPECT_FALSE(ShareListFilesInto(views, views, "$/P", two));
    // Each condition is broken alone and put back before the next one, so that a refusal can be
    // traced to that condition.
    views.connected = false;
    EXPECT_FALSE(CanDropListFilesOn(views, "$/Q", two));
    EXPECT_FALSE(CanDragProjects(views));
    views.connected = true;
    EXPECT_TRUE(CanDragProjects(views));
    // Covers everything above in this test: asking for menus and asking whether a drag or drop is
    // possible must not refresh a view, run a command or show a box.
    EXPECT_TRUE(views.log.empty());
    // The tree's menu makes the tree the pane in use; Delete (32815) as its command is.
    EXPECT_TRUE(EntryEnabled(ProjectTreeContextMenuNow(views), 32815));
    EXPECT_FALSE(views.listActive);
    views.disabledCommand = cmd::kDelete;
    EXPECT_FALSE(EntryEnabled(ProjectTreeContextMenuNow(views), 32815));
    views.disabledCommand = 0;
}

TEST(ViewsFlow, LocalPathsDroppedOnTheViewsGoToTheirProjectThenTheViewsFollowTheCache) {
    struct Case {
        bool onList;
        std::string target;
        bool taken;
        Log log;
    };
    // The list drops into the current project, so its target field stays unused; the tree drops
    // into the project under the mouse. After a drop that was taken, the tree rebuilds the project
    // that received it but fills at the current one: a drop on $/Q logs "rebuild $/Q" and then
    // "fill $/P with target". A drop not taken refreshes nothing.
    const Case cases[] = {
        {true,
         "",
         true,
         {"drop 2 on $/P [You can not add the root folder : ]", "rebuild $/P", "fill $/P"}},
        {true, "", false, {"drop 2 on $/P [You can not add the root folder : ]"}},
        {false,
         "$/Q",
         true,
         {"drop 2 on $/Q [You can not add the root folder: ]", "rebuild $/Q",
          "fill $/P with target"}},
        {false, "$/Q", false, {"drop 2 on $/Q [You can not add the root folder: ]"}},
        // Outside any project's item nothing is handed on.
        {false, "", true, {}},
    };
    for (const Case& c : cases) {
        CViewsDouble views;
        const_cast<CProjectTreeCache&>(views.Cache()).SetCurrentProject("$/P");
        views.takeDrops = c.taken;
        const std::vector<std::string> paths{"/a", "/b"};
        const bool taken = c.onList ? DropLocalPathsOnList(views, views.drops, paths)
                                    : DropLocalPathsOnProject(views, views.drops, c.target, paths);
        // The views return the handler's own answer. The exception is a drop on the tree without a
        // project: it returns false although takeDrops is true, because the handler is never
        // reached.
        EXPECT_EQ(taken, c.taken && (c.onList || !c.target.empty())) << c.target;
        EXPECT_EQ(views.log, c.log) << c.target;
    }
}

TEST(ViewsFlow, AProjectsItemIsFoundByItsNamesWithoutInsertingAny) {
    test::MemoryProjectTree tree;
    const TreeItemId src = tree.InsertItem(tree.GetRootItem(), "Src", 0, 1);
    tree.InsertItem(tree.GetRootItem(), "Docs", 0, 1);
    const TreeItemId lib = tree.InsertItem(src, "Lib", 0, 1);
    // A sibling whose name begins with "Lib", so a search that compared beginnings could stop at
    // the wrong item.
    const TreeItemId lib2 = tree.InsertItem(src, "Lib2", 0, 1);
    struct Case {
        const char* path;
        TreeItemId item;
    };
    // Each part of the path has to match a whole item name, without regard to case: "$/src/LIB"
    // finds Lib, while "$/Src/Li" finds nothing. A path that goes on below the last item found
    // gives kNoTreeItem, not the nearest parent.
    const Case cases[] = {
        {"$/", tree.GetRootItem()}, {"$/Src", src},
        {"$/src/LIB", lib},         {"$/Src/Lib2", lib2},
        {"$/Src/Li", kNoTreeItem},  {"$/Src/Lib/Deep", kNoTreeItem},
        {"$/Nope", kNoTreeItem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindProjectItem(tree, c.path), c.item) << c.path;
    }
}

// ---- Against the server ------------------------------------------------------------------

class ViewsServerFlow : public ::testing::Test {
protected:
    // The order matters: the engine needs a running server to log in, and the double needs the
    // engine. Reading $/ here puts the top projects in the cache but leaves what is below them
    // unread, which the tests of first reads depend on.
    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture);
        engine = std::make_unique<CTestExplorerEngine>();
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        bool cancelled = false;
        ASSERT_EQ(engine->RefreshProject("$/", cancelled, message), 0) << message;
        views = std::make_unique<CViewsDouble>(engine.get());
    }
    CProjectTreeCache& cache() { return engine->GetProjectTreeCache(); }
    // The requests sent since the mark.
    std::size_t Requests(std::size_t mark) const {
        return test::RequestCodes(*server, mark).size();
    }
    // Take the mark just before the action and give it to Requests after it. It is a count of log
    // lines, so requests sent by SetUp or by earlier steps are left out.
    std::size_t Mark() const { return server->LogLines().size(); }

    // Members are destroyed from the last to the first: the views go before the engine they point
    // to, the engine before the server it is connected to, and the server before its data folder.
    // Keep this order when adding one.
    test::CPrivateDataFolders folders;
    test::TempDir data;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    std::unique_ptr<CViewsDouble> views;
    std::string message;
};

TEST_F(ViewsServerFlow, ExpandingAProjectReadsItAsTheOptionSays) {
    // The steps share one cache and depend on their order. The third reads $/Src, which is why the
    // fourth, with the same option, sends nothing. The second rebuilds without counting as a read,
    // or the third would not have to ask the server.
    struct Step {
        bool connected;
        int option;
        std::optional<int> fillerOption;
        bool reads;
        Log log;
    };
    // $/Src was never read: the first expansion reads it, the next ones do not unless the
    // option says every time; "never" rebuilds from the cache; the filler's option wins.
    const Step steps[] = {
        {false, kAutoRefreshFirstTime, std::nullopt, false, {}},
        {true, kAutoRefreshNever, std::nullopt, false, {"rebuild $/Src"}},
        {true, kAutoRefreshFirstTime, std::nullopt, true, {"rebuild $/Src"}},
        {true, kAutoRefreshFirstTime, std::nullopt, false, {}},
        {true, kAutoRefreshEveryTime, std::nullopt, true, {"rebuild $/Src"}},
        {true, kAutoRefreshEveryTime, kAutoRefreshFirstTime, false, {}},
    };
    int index = 0;
    for (const Step& step : steps) {
        views->log.clear();
        views->connected = step.connected;
        views->autoRefresh = step.option;
        const std::size_t mark = Mark();
        // Without a filler option the one from the settings applies. In the last step the settings
        // say every time and the filler says first time; as $/Src was read before, nothing is sent
        // and nothing rebuilt.
        ExpandTreeProject(*views, *views, "$/Src", step.fillerOption);
        EXPECT_EQ(Requests(mark) > 0, step.reads) << "step " << index;
        EXPECT_EQ(views->log, step.log) << "step " << index;
        ++index;
    }
    // The proof that the reads reached the cache: $/Src/Lib is now known there, one level deeper
    // than SetUp read.
    EXPECT_TRUE(cache().HasProject("$/Src/Lib"));
}

TEST_F(ViewsServerFlow, ALoginShowsTheCachedTreeDownToTheCurrentProjectAndItsWorkingFolder) {
    cache().SetCurrentProject("$/P");
    cache().SetWorkingFolder("$/P", "/work/p");
    // Everything the login shows must come from the cache, so the count of requests from here on
    // has to stay at zero.
    const std::size_t mark = Mark();
    ShowViewsOfLogin(*views, cache());
    EXPECT_EQ(Requests(mark), 0u);
    // The list and the location bar of the login before give way to the current project's.
    EXPECT_EQ(views->log, (Log{"rebuild $/", "fill $/P", "forget list selection", "location $/P",
                               "refill list", "working folder /work/p"}));
}

TEST_F(ViewsServerFlow, SelectingAProjectMakesItCurrentAndFillsTheList) {
    cache().SetWorkingFolder("$/Q", "/work/q");
    views->autoRefresh = kAutoRefreshFirstTime;
    // This first selection has to read $/Q, so the tree is rebuilt and filled before the location,
    // the list and the working folder are shown. The last argument, true, adds "forget list
    // selection" to the log.
    SelectTreeProject(*views, *views, "$/Q", true);
    EXPECT_EQ(cache().GetCurrentProject(), "$/Q");
    EXPECT_EQ(views->log, (Log{"rebuild $/Q", "fill $/Q with target", "forget list selection",
                               "location $/Q", "refill list", "working folder /work/q"}));
    EXPECT_TRUE(cache().HasItem("$/Q", "q.txt"));

    // Read once already: the cache serves it; the first selection keeps the list's names.
    views->log.clear();
    const std::size_t mark = Mark();
    // Nothing was read this time, so there is no rebuild and no fill, and with false the list's
    // selection is not dropped. The location, the list and the working folder are still shown
    // anew.
    SelectTreeProject(*views, *views, "$/Q", false);
    EXPECT_EQ(Requests(mark), 0u);
    EXPECT_EQ(views->log, (Log{"location $/Q", "refill list", "working folder /work/q"}));

    // Nothing while an operation runs or without a connection.
    views->log.clear();
    // The two guards are tried one at a time: the operation is over before the connection is taken
    // away, so neither can hide a failure of the other.
    views->running = true;
    SelectTreeProject(*views, *views, "$/P", true);
    views->running = false;
    views->connected = false;
    SelectTreeProject(*views, *views, "$/P", true);
    EXPECT_TRUE(views->log.empty());
    EXPECT_EQ(cache().GetCurrentProject(), "$/Q");
}

TEST_F(ViewsServerFlow, AProjectDroppedOnAnotherIsSharedUnderTheNameConfirmed) {
    cache().SetCurrentProject("$/P");
    // Cancelled: the current project stays and nothing is sent.
    views->share.reset();
    std::size_t mark = Mark();
    EXPECT_EQ(DropProjectOnProject(*views, views->drops, "$/Q", "$/Src"), kStatusCanceledByUser);
    EXPECT_EQ(Requests(mark), 0u);
    EXPECT_EQ(cache().GetCurrentProject(), "$/P");
    EXPECT_EQ(views->log, (Log{"ask share Q"}));

    // Recursive into its own subtree: refused with the line, nothing sent.
    views->log.clear();
    // The flag set here asks for a recursive share, and that is what makes the target a problem:
    // $/Src/Lib lies inside $/Src. The choice is made in the dialog, so the question is logged
    // before the refusal, which then comes without a request to the server.
    views->share = ShareNameChoices{"Inner", "c", true};
    mark = Mark();
    EXPECT_EQ(DropProjectOnProject(*views, views->drops, "$/Src", "$/Src/Lib"),
              kStatusShareUnderDescendant);
    EXPECT_EQ(Requests(mark), 0u);
    EXPECT_EQ(views->log, (Log{"ask share Src", "failure " + std::string(kShareUnderDescendantText),
                               "fill $/Src/Lib"}));

    // Confirmed under a new name: the server holds the share and the tree shows it.
    views->log.clear();
    // The name differs from the proposed "Q", so finding $/Src/QCopy below shows that the
    // confirmed name was used and not the old one.
    views->share = ShareNameChoices{"QCopy", "shared", false};
    EXPECT_EQ(DropProjectOnProject(*views, views->drops, "$/Q", "$/Src"), 0);
    EXPECT_EQ(views->log, (Log{"ask share Q", "rebuild $/Src", "fill $/Src with target"}));
    // A share that succeeds makes the target the current project, unlike the cancelled one above,
    // which left $/P in place.
    EXPECT_EQ(cache().GetCurrentProject(), "$/Src");
    EXPECT_TRUE(cache().HasProject("$/Src/QCopy"));
    bool cancelled = false;
    // The files of the new project are read from the server before the check, so q.txt in the
    // cache is the server's answer and not something the drop put there by itself.
    ASSERT_EQ(engine->RefreshFileList("$/Src/QCopy", cancelled, message), 0) << message;
    EXPECT_TRUE(cache().HasItem("$/Src/QCopy", "q.txt"));
}

TEST_F(ViewsServerFlow, FilesOfTheListDroppedOnAProjectAreSharedThere) {
    bool cancelled = false;
    ASSERT_EQ(engine->RefreshFileList("$/P", cancelled, message), 0) << message;
    // ShareListFilesInto is given names and a target but no source; the files are taken from the
    // current project, so it has to be set first.
    cache().SetCurrentProject("$/P");
    EXPECT_TRUE(ShareListFilesInto(*views, *views, "$/Q", FilesSelected({"plain.txt"})));
    EXPECT_EQ(views->log, (Log{"refill list"}));
    // Read from the server again so that the next check rests on what the server holds for $/Q.
    ASSERT_EQ(engine->RefreshFileList("$/Q", cancelled, message), 0) << message;
    EXPECT_TRUE(cache().HasItem("$/Q", "plain.txt"));

    // A file the target holds already: the share fails, the list is filled all the same.
    views->log.clear();
    // plain.txt is in $/Q since the share above, so the same call now returns false.
    EXPECT_FALSE(ShareListFilesInto(*views, *views, "$/Q", FilesSelected({"plain.txt"})));
    EXPECT_EQ(views->log, (Log{"refill list"}));
}

// The list as the explorer's window keeps it: each file's status worked out first, then the
// rows' texts as the window shows them.
class CShownList final : public IFileListView {
public:
    explicit CShownList(std::string user) : m_user(std::move(user)) {}

    void LoadProjectFileItems(CProjectTreeCache& cache) override {
        // The qualified name is needed: inside the class the method of the same name hides the
        // free function.
        qst::LoadProjectFileItems(cache, m_user);
    }
    void RemoveAllItems() override { rows.clear(); }
    void AddFileItem(const FileListRow& row) override { rows.push_back(row); }
    // A row that does not exist throws instead of writing outside the list.
    void UpdateFileItem(int row, const FileListRow& values) override { rows.at(row) = values; }
    int GetItemCount() const override { return static_cast<int>(rows.size()); }
    int GetColumnCount() const override { return kFileListColumns; }
    std::string GetItemText(int row, int column) const override {
        return FileListCellText(MakeFileListRowValues(rows.at(row), platform::COleDateTime()),
                                column);
    }
    int GetSortColumn() const override { return kFileListNameColumn; }
    bool IsSortAscending() const override { return true; }
    // The arguments can be ignored because GetSortColumn and IsSortAscending give fixed answers,
    // name and ascending, and the sort does just that. The expected rows in the test rely on it:
    // mine.txt before plain.txt.
    void SortItems(int, bool) override {
        std::sort(rows.begin(), rows.end(),
                  [](const FileListRow& a, const FileListRow& b) { return a.name < b.name; });
    }
    void RestoreSelection() override {}
    void Redraw() override {}

    // Each row as "name|local version|status".
    std::vector<std::string> Shown(CProjectTreeCache& cache) {
        // Fills the rows through this same object before they are read, so each call shows the
        // cache as it is at that moment and not the rows of an earlier call.
        CClientUiTools::PopulateFileList(cache, *this, m_user, "this-pc");
        std::vector<std::string> shown;
        for (int row = 0; row < GetItemCount(); ++row) {
            shown.push_back(GetItemText(row, kFileListNameColumn) + "|" +
                            GetItemText(row, kFileListLocalVersionColumn) + "|" +
                            GetItemText(row, kFileListStatusColumn));
        }
        return shown;
    }

    std::vector<FileListRow> rows;

private:
    std::string m_user;
};

// The record of a local copy belongs to the folder it was made in. After a get into B, Set
// Working Folder to A, which holds other copies of the same names (one edited, one equal to
// the server's): A's files show no local version and nothing B's records would say, also
// after a refresh (F5); set back to B, its copies show as the get left them.
TEST_F(ViewsServerFlow, AnotherWorkingFolderShowsItsFilesWithoutTheFirstFoldersRecords) {
    const std::string b = data / "b";
    const std::string a = data / "a";
    bool cancelled = false;
    ASSERT_EQ(engine->RefreshFileList("$/P", cancelled, message), 0) << message;
    cache().SetCurrentProject("$/P");
    ASSERT_EQ(SetWorkingFolderOnOk("$/P", b, *views, *views), "");
    // This get creates the records the test is about: it writes both files into B, and each then
    // shows local version 1 and the status Normal.
    ASSERT_EQ(test::Outcome(engine->GetLatest(CProjectSelection{.projectPath = "$/P",
                                                                .localFolder = b,
                                                                .recursive = false,
                                                                .localFoldersBelow = false},
                                              CGetLatestOptions{}),
                            message),
              0)
        << message;
    CShownList list("admin");
    const std::vector<std::string> inB = {"mine.txt|1|Normal", "plain.txt|1|Normal"};
    ASSERT_EQ(list.Shown(cache()), inB);

    // Needed first, since an output stream does not create missing folders. Each stream below is a
    // temporary that is closed at the end of its statement, so both files are complete on disk
    // before the working folder changes.
    fs::create_directories(a);
    std::ofstream(a + "/plain.txt") << "plain\nedited in A\n";
    std::ofstream(a + "/mine.txt") << "mine\n";
    views->log.clear();
    ASSERT_EQ(SetWorkingFolderOnOk("$/P", a, *views, *views), "");
    EXPECT_EQ(views->log, (Log{"refill list", "working folder " + a}));
    // The empty middle field means no local version. Both files show the same, though mine.txt has
    // the server's text and plain.txt has not: without a record for A, the content is not used to
    // work out a status.
    const std::vector<std::string> inA = {"mine.txt||Unknown", "plain.txt||Unknown"};
    EXPECT_EQ(list.Shown(cache()), inA);

    // The refresh goes through the same rules as the user's command. It must neither bring B's
    // records to A's files nor make new ones for them.
    RefreshCurrentProject(*views, *views);
    EXPECT_EQ(list.Shown(cache()), inA) << "after a refresh";

    // No get follows, so version 1 and Normal can only come from records that were kept while A
    // was the working folder.
    ASSERT_EQ(SetWorkingFolderOnOk("$/P", b, *views, *views), "");
    EXPECT_EQ(list.Shown(cache()), inB) << "B's copies keep their records";
}

// ---- Names the server keeps in another encoding -------------------------------------------

// A server that keeps its names in Latin-1: "Prøject" and "café.txt" with one byte for each
// of "ø" and "é", which is no UTF-8.
constexpr char kLatin1Fixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"files": {"$/Pr\udcf8ject/caf\udce9.txt": "latin\n"}}}})";

TEST(ViewsServerNames, AProjectNamedInLatin1IsFoundSelectedListedAndGotByItsBytes) {
    test::CPrivateDataFolders folders;
    test::TempDir data;
    const auto server = test::StartFixtureServer(data, kLatin1Fixture);
    CTestExplorerEngine engine;
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    std::string message;
    bool cancelled = false;
    ASSERT_EQ(engine.RefreshProject("$/", cancelled, message), 0) << message;
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    const std::string project = "$/Pr\xF8ject";

    // The tree's item carries the server's name, and leads back to the project.
    test::MemoryProjectTree tree;
    // Filled from the cache alone, as the option never reads, so this part tests the names that
    // the read of $/ brought in.
    FillProjectTreeCtrlAt(cache, tree, project, true, kAutoRefreshNever);
    const TreeItemId item = FindProjectItem(tree, project);
    ASSERT_NE(item, kNoTreeItem);
    EXPECT_EQ(tree.GetItemText(item), "Pr\xF8ject");
    // The way back: path to item to path must give the same bytes. A conversion in either
    // direction would change F8 and the project could not be asked for again.
    EXPECT_EQ(GetProjectPathOfTreeItem(tree, item), project);

    // Selecting it reads it from the server by those bytes and lists its file.
    const std::string work = data / "work";
    // Set before the selection, which shows the working folder, and used again as the target of
    // the get.
    cache.SetWorkingFolder(project, work);
    CViewsDouble views(&engine);
    // The project's own content has not been read yet, so with this option the selection has to
    // ask the server for it, using the name's bytes.
    views.autoRefresh = kAutoRefreshFirstTime;
    SelectTreeProject(views, views, project, true);
    EXPECT_EQ(cache.GetCurrentProject(), project);
    // Searched for instead of comparing the whole log, as the order of the refreshes is tested
    // elsewhere; here only the bytes of the name matter.
    EXPECT_NE(std::find(views.log.begin(), views.log.end(), "location " + project),
              views.log.end());
    EXPECT_TRUE(cache.HasItem(project, "caf\xE9.txt"));

    // A get writes the file under the name's local form, UTF-8.
    ASSERT_EQ(
        test::Outcome(engine.GetLatest(CProjectSelection{.projectPath = project,
                                                         .localFolder = work,
                                                         .recursive = false,
                                                         .localFoldersBelow = false},
                                       test::GetLatestOptions({.serverPaths = {},
                                                               .localPaths = {},
                                                               .writableFile = Answer::yes,
                                                               .endOfLine = EndOfLine::unixLf})),
                      message),
        0)
        << message;
    // C3 A9 is "é" in UTF-8, where the server's name has the single byte E9. The get asks for Unix
    // line ends, so the text can be compared with a plain "\n".
    EXPECT_EQ(test::ReadFile(work + "/caf\xC3\xA9.txt"), "latin\n");
    // The file must not also exist under the server's bytes, which would mean that the name was
    // used locally without conversion.
    EXPECT_FALSE(std::filesystem::exists(work + "/caf\xE9.txt"));
}

}  // namespace
}  // namespace qst
