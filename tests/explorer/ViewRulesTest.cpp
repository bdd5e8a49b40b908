// The rules of the explorer's views without a display: the enabling of the frame's
// commands and of the two context menus, the file list's rows, order and remembered
// selection, dropped paths, the project tree's refresh and drag rules, and the sortable
// list of the dialogs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/records/FileItem.h"
#include "explorer/dialogs/rules/ListControls.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/PaneMenu.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"
#include "explorer/shell/rules/Views.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::COleDateTime;

// ---- Frame commands ------------------------------------------------------------------------

TEST(FrameCommands, EnablingByConnectionOperationPaneAndSelection) {
    // C connected, R operation running, A file list active, n selected files, root: the
    // current project is "$/", folder: its working folder exists.
    struct Case {
        int command;
        bool c, r, a;
        int n;
        bool root, folder;
        bool enabled;
    };
    using namespace cmd;
    const Case cases[] = {
        // Without a connection only the idle-time commands.
        {kConnectToServer, false, false, false, 0, true, false, true},
        {kConnectToServer, true, true, false, 0, true, false, false},
        {kAbout, false, false, false, 0, true, false, true},
        {kSetSleepTime, true, true, true, 1, true, false, false},
        {kRefresh, false, false, false, 0, false, false, false},
        {kRefresh, true, false, true, 0, false, false, true},
        {kRefresh, true, true, false, 0, false, false, false},
        {kDeltaTransfer, true, false, false, 0, true, false, true},
        {kDeltaTransfer, false, false, false, 0, true, false, false},
        // Stop only while an operation runs.
        {kStopOperation, true, true, false, 0, true, false, true},
        {kStopOperation, true, false, false, 0, true, false, false},
        {kStopOperation, false, true, false, 0, true, false, false},
        // Add Files and Create Project only from the tree, whatever is selected.
        {kAddFiles, true, false, false, 0, true, false, true},
        {kAddFiles, true, false, true, 1, true, false, false},
        {kCreateProject, true, false, true, 3, false, false, false},
        // One file, or the tree.
        {kProperties, true, false, true, 0, false, false, false},
        {kProperties, true, false, true, 1, false, false, true},
        {kProperties, true, false, true, 3, false, false, false},
        {kShowHistory, true, false, false, 0, false, false, true},
        {kShowHistory, true, false, true, 3, false, false, false},
        // At least one file, or the tree.
        {kLabel, true, false, true, 0, false, false, false},
        {kLabel, true, false, true, 3, false, false, true},
        {kMove, true, false, true, 3, false, false, true},
        {kGetLatestVersion, true, false, false, 0, false, false, true},
        {kShare, true, false, true, 0, false, false, false},
        // View and Edit only from the list, with one file.
        {kViewFile, true, false, false, 0, false, false, false},
        {kViewFile, true, false, true, 1, false, false, true},
        {kEditFile, true, false, true, 3, false, false, false},
        {kEditFile, true, false, true, 0, false, false, false},
        // Differences: one or two files, or the tree.
        {kShowDifferences, true, false, true, 1, false, false, true},
        {kShowDifferences, true, false, true, 2, false, false, true},
        {kShowDifferences, true, false, true, 3, false, false, false},
        {kShowDifferences, true, false, false, 0, true, false, true},
        // Delete: files in the list, any project but the root in the tree.
        {kDelete, true, false, true, 3, true, false, true},
        {kDelete, true, false, true, 0, false, false, false},
        {kDelete, true, false, false, 0, true, false, false},
        {kDelete, true, false, false, 0, false, false, true},
        {kExploreWorkingFolder, true, false, false, 0, false, true, true},
        {kExploreWorkingFolder, true, false, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const FrameCommandState state{c.c, c.r, c.a, c.n, c.root, c.folder, {}, false, false};
        EXPECT_EQ(FrameCommandEnabled(c.command, state), c.enabled)
            << c.command << " C" << c.c << " R" << c.r << " A" << c.a << " n" << c.n;
    }
    // The styles change only the window: enabled even disconnected. The operation commands'
    // rows are tested in CommandRulesTest.cpp.
    EXPECT_TRUE(FrameCommandHasEnablingRow(kCheckOut));
    EXPECT_TRUE(FrameCommandEnabled(kStyleWinXP, {}));
}

// Each status-bar pane after the first is as wide as the widest text it may come to show,
// plus the bar's room around a text; the last one also holds the size grip.
TEST(FrameCommands, StatusPanesFitTheTextsTheyShow) {
    const auto characters = [](const std::string& text) { return static_cast<int>(text.size()); };
    struct Case {
        const char* name;
        std::vector<std::string> shown;
        std::vector<int> widths;
    };
    const std::string longUser(30, 'u');
    const Case cases[] = {
        // "Blowfish Encrypted" (18), "Sort: Local Modification" (24), "99999 Items" (11).
        {"nothing shown yet", {"", "", "", "", ""}, {-1, 10, 28, 34, 21 + 5}},
        {"a user", {"", "admin", "", "", ""}, {-1, 15, 28, 34, 26}},
        {"a long name is never cut",
         {"", longUser, "SSL Encrypted", "Sort: Name", "8 Items"},
         {-1, 40, 28, 34, 26}},
        {"a count past five digits", {"", "", "", "", "1234567 Items"}, {-1, 10, 28, 34, 28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusPaneWidths(c.shown, characters, 10, 5), c.widths) << c.name;
    }
}

TEST(FrameCommands, PaneTextsAndHistoryDefaults) {
    EXPECT_EQ(ItemCountPaneText(1), "1 Items");
    EXPECT_EQ(ItemCountPaneText(0), "0 Item");
    EXPECT_EQ(ItemCountPaneText(12), "12 Items");
    EXPECT_EQ(ItemCountPaneText(-1), "");
    EXPECT_EQ(SortPaneText("Local Version"), "Sort: Local Version");

    const COleDateTime now(2024, 5, 1, 12, 0, 0);
    const FrameHistoryOptions options = DefaultHistoryOptions(now);
    EXPECT_EQ(options.fromDate, COleDateTime(2023, 5, 2, 12, 0, 0));
    EXPECT_EQ(options.toDate, now);
    EXPECT_EQ(options.pastDays, 7);
    EXPECT_EQ(options.dateFilter, kHistoryNoDateFilter);
    EXPECT_TRUE(options.fileIncludeLabels);
    EXPECT_FALSE(options.projectIncludeFileHistory);

    for (const int code : {3, 4, 5, 6}) {
        EXPECT_TRUE(IsCheckedOutCode(code)) << code;
    }
    for (const int code : {0, 1, 2, 7, 8}) {
        EXPECT_FALSE(IsCheckedOutCode(code)) << code;
    }
    EXPECT_TRUE(IsCheckedOutCode(kIconSharedCheckedOutBySeveral));
    EXPECT_FALSE(IsCheckedOutCode(kIconSharedPinned));
}

TEST(FrameCommands, ContextMenusForwardToTheFramesCommands) {
    for (const auto* menu : {&FileListContextMenu(), &ProjectTreeContextMenu()}) {
        for (const ContextMenuEntry& entry : *menu) {
            if (entry.id != 0) {
                EXPECT_NE(FindCommand(entry.command), nullptr) << entry.text;
                EXPECT_EQ(FrameCommandOfContextEntry(entry.id), entry.command);
            }
        }
    }
    EXPECT_EQ(FrameCommandOfContextEntry(32896), cmd::kDelete);
    EXPECT_EQ(FrameCommandOfContextEntry(32815), cmd::kDelete);
    EXPECT_EQ(FrameCommandOfContextEntry(32804), cmd::kCreateProject);
    EXPECT_EQ(FrameCommandOfContextEntry(32888), cmd::kViewFile);
    EXPECT_EQ(FrameCommandOfContextEntry(1), 0);
    // A command is in a context menu's layout exactly when its row places it in that menu.
    const auto holds = [](const std::vector<int>& layout, int command) {
        return std::find(layout.begin(), layout.end(), command) != layout.end();
    };
    for (const CommandRow& row : AllCommands()) {
        EXPECT_EQ(holds(FileListMenu(), row.id), row.fileListMenu.id != 0) << row.menuText;
        EXPECT_EQ(holds(ProjectTreeMenu(), row.id), row.treeMenu.id != 0) << row.menuText;
    }
}

// The frame as the context menus ask it: each command enabled by its row's rule over the
// state, in the pane the menu makes the one in use.
// Views that no rule of these tests fills.
class CNoViews final : public IFrameForFlows {
public:
    void RebuildProjectItem(const std::string&) override {}
    void FillTreeAt(const std::string&, bool) override {}
    void RefillFileList() override {}
    void RewriteFileListRows(const std::vector<int>&) override {}
    void ClearFileListSelection() override {}
    void SetLocationBarText(const std::string&) override {}
    void ShowWorkingFolder(const std::string&) override {}
    void FailureLine(const std::string&) override {}
    void InfoLine(const std::string&) override {}
};

class CFrameRule final : public IFrameForViews {
public:
    void SetFileListActive(bool active) override { state.fileListActive = active; }
    void ShowStatusPane(int, const std::string&) override {}
    bool IsCommandEnabled(int command) const override {
        return FrameCommandEnabled(command, state);
    }
    void RunCommand(int) override {}
    void AskViewOrEdit() override {}
    MessageBoxResult ShowMessageBox(const std::string&, MessageBoxIcon,
                                    MessageBoxButtons) override {
        return MessageBoxResult::ok;
    }
    void ForgetSelectionFacts() const override { ++forgotten; }
    void FocusPane(bool) override {}
    // No rule here fills the views.
    IFrameForFlows& Views() override {
        ADD_FAILURE() << "views asked for";
        return views;
    }

    FrameCommandState state;
    CNoViews views;
    mutable int forgotten = 0;
};

// Whether the menu shows the entry enabled; false when it has no such entry.
bool EntryEnabled(const std::vector<ContextMenuItem>& menu, int id) {
    for (const ContextMenuItem& item : menu) {
        if (item.id == id) {
            return item.enabled;
        }
    }
    return false;
}

TEST(FrameCommands, FileListMenuByTheSelectedFilesCheckOuts) {
    const SelectedFileFacts free{false, false};
    const SelectedFileFacts mine{true, true};
    const SelectedFileFacts theirs{true, false};
    struct FileListMenuState {
        bool operationRunning = false;
        std::vector<SelectedFileFacts> files;
    } state;
    // The tree is the pane in use until the menu opens over the list.
    const auto menuOf = [](const FileListMenuState& shown) {
        CFrameRule frame;
        frame.state.connected = true;
        frame.state.operationRunning = shown.operationRunning;
        frame.state.currentProjectIsRoot = false;
        frame.state.selectedFiles = static_cast<int>(shown.files.size());
        frame.state.selectedFileFacts = shown.files;
        FileListSelection selection;
        selection.files = static_cast<int>(shown.files.size());
        std::vector<ContextMenuItem> menu = FileListContextMenuNow(frame, selection);
        EXPECT_TRUE(frame.state.fileListActive);
        EXPECT_EQ(frame.forgotten, 1);
        return menu;
    };
    const auto enabled = [&](int id) { return EntryEnabled(menuOf(state), id); };
    // View 32888, Edit 32889, Get 32890, Check Out 32891, Check In 32892, Undo 32893,
    // History 32894, Differences 32895, Delete 32896, Rename 32897, Properties 32898,
    // Label 32903.
    state.files = {free, free};
    EXPECT_TRUE(enabled(32895));
    EXPECT_FALSE(enabled(32888));
    EXPECT_FALSE(enabled(32894));
    EXPECT_FALSE(enabled(32897));
    EXPECT_TRUE(enabled(32891));
    EXPECT_FALSE(enabled(32892));
    EXPECT_FALSE(enabled(32893));

    state.files = {mine};
    EXPECT_FALSE(enabled(32891));
    EXPECT_TRUE(enabled(32892));
    EXPECT_TRUE(enabled(32893));
    EXPECT_FALSE(enabled(32897));  // a checked-out file is not renamed
    EXPECT_TRUE(enabled(32888));

    state.files = {theirs};
    EXPECT_TRUE(enabled(32891));
    EXPECT_FALSE(enabled(32892));
    EXPECT_TRUE(enabled(32893));

    state.files = {free};
    EXPECT_TRUE(enabled(32897));
    state.files = {free, free, free};
    EXPECT_FALSE(enabled(32895));
    EXPECT_TRUE(enabled(32903));
    EXPECT_TRUE(enabled(32896));

    // Nothing selected, a running operation or no connection grey everything.
    for (const int id : {32888, 32890, 32896, 32903, 32804, 32815}) {
        FileListMenuState none = state;
        none.files.clear();
        EXPECT_FALSE(EntryEnabled(menuOf(none), id)) << id;
        FileListMenuState running = state;
        running.operationRunning = true;
        EXPECT_FALSE(EntryEnabled(menuOf(running), id)) << id;
    }
}

TEST(FrameCommands, ProjectTreeMenuGreysDeleteAndRenameOnTheRoot) {
    const auto enabled = [](int id, bool connected, bool operationRunning, bool atRoot) {
        CFrameRule frame;
        frame.state.fileListActive = true;
        frame.state.connected = connected;
        frame.state.operationRunning = operationRunning;
        frame.state.currentProjectIsRoot = atRoot;
        const std::vector<ContextMenuItem> menu = ProjectTreeContextMenuNow(frame);
        EXPECT_FALSE(frame.state.fileListActive);
        return EntryEnabled(menu, id);
    };
    for (const ContextMenuEntry& entry : ProjectTreeContextMenu()) {
        if (entry.id == 0) {
            continue;
        }
        const bool deleteOrRename = entry.command == cmd::kDelete || entry.command == cmd::kRename;
        EXPECT_EQ(enabled(entry.id, true, false, true), !deleteOrRename) << entry.text;
        EXPECT_TRUE(enabled(entry.id, true, false, false)) << entry.text;
        EXPECT_FALSE(enabled(entry.id, false, false, false)) << entry.text;
        EXPECT_FALSE(enabled(entry.id, true, true, false)) << entry.text;
    }
}

TEST(FrameCommands, TabGoesBetweenTheTreeAndTheList) {
    EXPECT_EQ(PaneAfterTab(FramePane::projectTree), FramePane::fileList);
    for (const FramePane from :
         {FramePane::fileList, FramePane::output, FramePane::other, FramePane::none}) {
        EXPECT_EQ(PaneAfterTab(from), FramePane::projectTree);
    }
}

// The entries as the menu shows them: text, then "-" when grey and "*" when checked.
std::vector<std::string> Shown(const PaneMenuFacts& pane) {
    std::vector<std::string> shown;
    for (const PaneMenuEntry& entry : PaneMenuEntries(pane)) {
        shown.push_back(std::string(entry.text) + (entry.enabled ? "" : "-") +
                        (entry.checked ? "*" : ""));
    }
    return shown;
}

TEST(PaneMenu, EntriesFollowThePanesDockingAndKind) {
    using V = std::vector<std::string>;
    PaneMenuFacts output;
    output.canAutoHide = true;
    EXPECT_EQ(Shown(output), (V{"&Floating", "Doc&kable*", "&Auto Hide", "&Hide"}));
    PaneMenuFacts floating = output;
    floating.floating = floating.noDocking = true;
    EXPECT_EQ(Shown(floating), (V{"&Floating*", "Doc&kable", "&Auto Hide", "&Hide"}));
    PaneMenuFacts folded = output;
    folded.autoHidden = true;
    EXPECT_EQ(Shown(folded), (V{"&Floating-", "Doc&kable-", "&Auto Hide*", "&Hide"}));
    PaneMenuFacts tree = output;
    tree.projectTree = true;
    EXPECT_EQ(Shown(tree), (V{"&Floating", "Doc&kable*", "&Auto Hide-", "&Hide-"}));
    // Without a way to fold a pane away the entry stays grey.
    PaneMenuFacts noFolding;
    EXPECT_EQ(Shown(noFolding)[2], "&Auto Hide-");
}

TEST(PaneMenu, ChoicesFloatDockFoldAndHide) {
    PaneMenuFacts docked;
    const PaneMenuAction action = PaneMenuActionOf(kPaneFloating, docked);
    EXPECT_TRUE(action.floatPane);
    // Floating keeps the pane floating when it is dragged over the frame.
    EXPECT_EQ(action.noDocking, std::optional<bool>(true));
    // A pane floated by a drag only stops docking.
    PaneMenuFacts dragged;
    dragged.floating = true;
    EXPECT_FALSE(PaneMenuActionOf(kPaneFloating, dragged).floatPane);
    EXPECT_EQ(PaneMenuActionOf(kPaneFloating, dragged).noDocking, std::optional<bool>(true));
    PaneMenuFacts floating;
    floating.floating = floating.noDocking = true;
    EXPECT_FALSE(PaneMenuActionOf(kPaneFloating, floating).floatPane);
    EXPECT_FALSE(PaneMenuActionOf(kPaneFloating, floating).noDocking.has_value());
    EXPECT_EQ(PaneMenuActionOf(kPaneDockable, floating).noDocking, std::optional<bool>(false));
    EXPECT_FALSE(PaneMenuActionOf(kPaneDockable, floating).floatPane);
    EXPECT_TRUE(PaneMenuActionOf(kPaneAutoHide, docked).toggleAutoHide);
    EXPECT_TRUE(PaneMenuActionOf(kPaneHide, docked).hide);
    PaneMenuFacts tree;
    tree.projectTree = true;
    EXPECT_FALSE(PaneMenuActionOf(kPaneHide, tree).hide);
    EXPECT_FALSE(PaneMenuActionOf(kPaneAutoHide, tree).toggleAutoHide);
}

// ---- File list -----------------------------------------------------------------------------

FileListRow Row(const std::string& name, int server, int local, const std::string& status,
                const std::string& user = "",
                COleDateTime date = COleDateTime(2024, 1, 2, 3, 4, 5)) {
    FileListRow row;
    row.name = name;
    row.serverVersion = server;
    row.localVersion = local;
    row.statusText = status;
    row.checkedOutUsers = user;
    row.date = date;
    row.localModification.SetStatus(COleDateTime::null);
    return row;
}

std::vector<std::string> Names(const CFileListModel& model) {
    std::vector<std::string> names;
    for (int row = 0; row < model.RowCount(); ++row) {
        names.push_back(model.Row(row).name);
    }
    return names;
}

TEST(FileList, ColumnsAndTheirSavedWidths) {
    CExplorerState state;
    state.m_columnFileWidth = 210;
    state.m_columnCheckOutDirWidth = 90;
    const std::vector<ColumnSpec> columns = ParseColumnSpec(FileListColumnSpec(state));
    ASSERT_EQ(columns.size(), 8u);
    const char* headings[] = {"Name",           "User",          "Date-Time", "Local Modification",
                              "Remote Version", "Local Version", "Status",    "Check Out Folder"};
    for (std::size_t column = 0; column < columns.size(); ++column) {
        EXPECT_EQ(columns[column].heading, headings[column]);
    }
    EXPECT_EQ(columns[0].width, 210);
    EXPECT_EQ(columns[7].width, 90);

    CExplorerState stored;
    StoreFileListColumnWidths(stored, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(ParseColumnSpec(FileListColumnSpec(stored)).back(),
              (ColumnSpec{"Check Out Folder", 8}));
    EXPECT_EQ(stored.m_columnRemoteVersionWidth, 5);

    EXPECT_TRUE(ParseColumnSpec("").empty());
    EXPECT_EQ(ParseColumnSpec("A,10;B,20"), (std::vector<ColumnSpec>{{"A", 10}, {"B", 20}}));
    EXPECT_EQ(ParseColumnSpec("A,10;B;C,3"), (std::vector<ColumnSpec>{{"A", 10}}));
    EXPECT_EQ(SortColumnWord(2), "Date");
    EXPECT_EQ(SortColumnWord(7), "Folder");
    EXPECT_EQ(SortColumnWord(8), "");
}

// Widths nobody set fit the list as it first shows: what the columns after the names have
// above their minimum (heading, date, status names) goes first, each in proportion; the names
// keep their width and no minimum is cut.
TEST(FileList, DefaultWidthsFitTheListWithoutCuttingAMinimum) {
    struct Case {
        const char* name;
        std::vector<int> defaults;
        std::vector<int> minimums;
        int available;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"all fit", {200, 50, 120}, {40, 40, 100}, 400, {200, 50, 120}},
        {"a default under its minimum grows", {200, 50, 80}, {40, 40, 100}, 400, {200, 50, 100}},
        // 410 wanted in 360: the 50 come from 50 + 20 above the minimums, in proportion; the
        // names give nothing.
        {"the others give way in proportion", {200, 90, 120}, {40, 40, 100}, 360, {200, 54, 106}},
        {"exactly the minimums", {200, 50, 120}, {40, 40, 120}, 360, {200, 40, 120}},
        // Narrower than the minimums: they stay whole and the list scrolls.
        {"the names and the minimums stay", {200, 50, 120}, {40, 40, 120}, 150, {200, 40, 120}},
        {"names narrower than their heading grow", {30, 50}, {45, 10}, 40, {45, 10}},
        {"rounding never overshoots", {10, 101, 101, 101}, {0, 0, 0, 0}, 110, {10, 33, 33, 34}},
    };
    for (const Case& c : cases) {
        const std::vector<int> widths = FitColumnWidths(c.defaults, c.minimums, c.available);
        EXPECT_EQ(widths, c.widths) << c.name;
    }

    // The explorer's own columns: their minimums are their headings, a date in the two date
    // columns and every status name in the status column.
    EXPECT_EQ(FileListColumnMustFit(kFileListNameColumn), std::vector<std::string>{"Name"});
    EXPECT_EQ(FileListColumnMustFit(kFileListDateColumn),
              (std::vector<std::string>{"Date-Time", "2000-12-28 23:58:58"}));
    const std::vector<std::string> status = FileListColumnMustFit(kFileListStatusColumn);
    EXPECT_NE(std::find(status.begin(), status.end(), "Needs Merge"), status.end());
    EXPECT_EQ(status.size(), 9u);
    EXPECT_TRUE(FileListColumnMustFit(8).empty());
    CExplorerState state;
    EXPECT_TRUE(HasDefaultColumnWidths(state));
    state.m_columnStatusWidth = 101;
    EXPECT_FALSE(HasDefaultColumnWidths(state));
}

TEST(FileList, RowTextsOfEveryStatus) {
    const COleDateTime now(2024, 5, 1, 0, 0, 0);
    for (std::int32_t status = 0; status <= 8; ++status) {
        FileListRow row = Row("f.txt", status - 1, status - 1, GetFileStatusName(status), "bob");
        row.iconCode = status % 8;
        const FileListRowValues values = MakeFileListRowValues(row, now);
        EXPECT_EQ(values.image, status % 8);
        EXPECT_EQ(FileListCellText(values, kFileListStatusColumn), GetFileStatusName(status));
        // The server's version always shows, 0 included; the local one only above 0.
        EXPECT_EQ(FileListCellText(values, kFileListRemoteVersionColumn),
                  std::to_string(status - 1));
        EXPECT_EQ(FileListCellText(values, kFileListLocalVersionColumn),
                  status - 1 > 0 ? std::to_string(status - 1) : "");
        EXPECT_EQ(FileListCellText(values, kFileListDateColumn), "2024-01-02 03:04:05");
        EXPECT_EQ(FileListCellText(values, kFileListLocalModificationColumn), "");
        EXPECT_EQ(values.kind, kFileRowKind);
    }
    EXPECT_STREQ(GetFileStatusName(7), "Needs Merge");
    EXPECT_STREQ(GetFileStatusName(8), "Unknown");

    // A date that is no date shows nothing and sorts as now.
    COleDateTime bad;
    bad.SetStatus(COleDateTime::invalid);
    const FileListRowValues values = MakeFileListRowValues(Row("x", 1, 1, "Normal", "", bad), now);
    EXPECT_EQ(FileListCellText(values, kFileListDateColumn), "");
    EXPECT_EQ(values.date, now - COleDateTime(0.0));
}

// A date no listing filled (the zero day of a record, as for a file fetched while its
// project's list could not be read) is unknown: either date column shows nothing for it.
TEST(FileList, AnUnknownDateShowsNothing) {
    const COleDateTime now(2024, 5, 1, 0, 0, 0);
    struct Case {
        const char* name;
        COleDateTime date;
        COleDateTime localModification;
        const char* dateText;
        const char* localText;
    };
    const COleDateTime known(2024, 1, 2, 3, 4, 5);
    const COleDateTime zero(0.0);
    COleDateTime null;
    null.SetStatus(COleDateTime::null);
    // A minute past the zero day is a date like any other.
    const COleDateTime justAfter(1899, 12, 30, 0, 1, 0);
    const Case cases[] = {
        {"both known", known, known, "2024-01-02 03:04:05", "2024-01-02 03:04:05"},
        {"zero server date", zero, known, "", "2024-01-02 03:04:05"},
        {"zero local modification", known, zero, "2024-01-02 03:04:05", ""},
        {"no local copy", known, null, "2024-01-02 03:04:05", ""},
        {"a minute past the zero day", justAfter, null, "1899-12-30 00:01:00", ""},
    };
    for (const Case& c : cases) {
        FileListRow row = Row("f.txt", 1, 1, "Normal", "", c.date);
        row.localModification = c.localModification;
        const FileListRowValues values = MakeFileListRowValues(row, now);
        EXPECT_EQ(FileListCellText(values, kFileListDateColumn), c.dateText) << c.name;
        EXPECT_EQ(FileListCellText(values, kFileListLocalModificationColumn), c.localText)
            << c.name;
    }
}

TEST(FileList, SortingByEachColumn) {
    const COleDateTime now(2024, 5, 1, 0, 0, 0);
    CFileListModel model;
    model.Add(MakeFileListRowValues(
        Row("b.txt", 10, 9, "Old", "", COleDateTime(2024, 3, 1, 0, 0, 0)), now));
    model.Add(MakeFileListRowValues(
        Row("a.txt", 9, 10, "Normal", "Carl", COleDateTime(2023, 12, 31, 0, 0, 0)), now));
    model.Add(MakeFileListRowValues(
        Row("C.txt", 100, 0, "Edited", "amy", COleDateTime(2024, 3, 1, 0, 0, 1)), now));

    model.Sort(kFileListRemoteVersionColumn, true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"a.txt", "b.txt", "C.txt"}));
    model.Sort(kFileListLocalVersionColumn, true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"C.txt", "b.txt", "a.txt"}));
    model.Sort(kFileListDateColumn, false);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"C.txt", "b.txt", "a.txt"}));
    model.Sort(kFileListStatusColumn, true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"C.txt", "a.txt", "b.txt"}));
    // Names byte by byte: upper case first.
    model.Sort(kFileListNameColumn, true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"C.txt", "a.txt", "b.txt"}));
    // Users ignore case, and a row without a user stays last either way.
    model.Sort(kFileListUserColumn, true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"C.txt", "a.txt", "b.txt"}));
    model.Sort(kFileListUserColumn, false);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"a.txt", "C.txt", "b.txt"}));
    EXPECT_EQ(model.SortColumn(), kFileListUserColumn);
    EXPECT_FALSE(model.IsSortAscending());

    // Selected rows follow their rows.
    model.Sort(kFileListNameColumn, true);
    const std::vector<int> moved = model.Sort(kFileListNameColumn, false, {0, 2});
    EXPECT_EQ(Names(model), (std::vector<std::string>{"b.txt", "a.txt", "C.txt"}));
    EXPECT_EQ(moved, (std::vector<int>{0, 2}));

    ASSERT_TRUE(model.Update(1, MakeFileListRowValues(Row("a.txt", 1, 1, "Normal"), now)));
    EXPECT_EQ(FileListCellText(model.Row(1), kFileListRemoteVersionColumn), "1");
    EXPECT_FALSE(model.Update(3, {}));
    model.Clear();
    EXPECT_EQ(model.RowCount(), 0);
}

TEST(FileList, RememberedSelectionMatchesWholeNamesOnly) {
    const std::string text = BuildSelectionText({"ba.c", "x y.txt"});
    EXPECT_EQ(text, "ba.c,x y.txt,");
    EXPECT_TRUE(SelectionTextHolds(text, "ba.c"));
    EXPECT_TRUE(SelectionTextHolds(text, "x y.txt"));
    EXPECT_FALSE(SelectionTextHolds(text, "a.c"));
    EXPECT_FALSE(SelectionTextHolds(text, "BA.C"));
    EXPECT_FALSE(SelectionTextHolds("", "a"));
}

TEST(FileList, DroppedPathsAreSortedAndTheRefusedOnesReported) {
    test::TempDir dir;
    const std::string folder = dir / "folder";
    std::filesystem::create_directories(folder);
    const std::string file = dir.WriteFile("file.txt", "x");
    const std::string tooLong = "/" + std::string(300, 'a');
    const DroppedPaths sorted =
        SortDroppedPaths({"/", file, tooLong, dir / "missing.txt", folder}, kListRootFolderRefusal);
    EXPECT_EQ(sorted.folders, std::vector<std::string>{folder});
    EXPECT_EQ(sorted.files, std::vector<std::string>{file});
    EXPECT_EQ(sorted.refusals, (std::vector<std::string>{"You can not add the root folder : /",
                                                         "The length of the local file name \"" +
                                                             tooLong + "\" is too long"}));
}

TEST(FileList, DoubleClickFollowsTheSetting) {
    EXPECT_EQ(FileDoubleClickAction(0, ""), FileDoubleClick::askViewOrEdit);
    EXPECT_EQ(FileDoubleClickAction(1, "/usr/bin/less"), FileDoubleClick::view);
    EXPECT_EQ(FileDoubleClickAction(2, ""), FileDoubleClick::edit);
    EXPECT_EQ(FileDoubleClickAction(2, std::string(260, 'a')), FileDoubleClick::toolPathTooLong);
    EXPECT_EQ(ViewerPathTooLongText("/x").substr(0, 55),
              "The length of the Viewing and Editing tool file name \"/");
}

// ---- Project tree --------------------------------------------------------------------------

TEST(ProjectTreeRules, RefreshByTheAutoRefreshOption) {
    EXPECT_EQ(TreeRefreshFor(kAutoRefreshFirstTime, false), TreeRefresh::fromServer);
    EXPECT_EQ(TreeRefreshFor(kAutoRefreshFirstTime, true), TreeRefresh::none);
    EXPECT_EQ(TreeRefreshFor(kAutoRefreshEveryTime, true), TreeRefresh::fromServer);
    EXPECT_EQ(TreeRefreshFor(kAutoRefreshNever, false), TreeRefresh::fromCache);
    EXPECT_TRUE(ShowsExpander(false, false));
    EXPECT_TRUE(ShowsExpander(true, true));
    EXPECT_FALSE(ShowsExpander(false, true));
}

TEST(ProjectTreeRules, DragsAndShares) {
    EXPECT_FALSE(CanDropProjectOn("$/A/B", "$/a"));
    EXPECT_TRUE(CanDropProjectOn("$/A/B", "$/C"));
    EXPECT_FALSE(CanDropProjectOn("$/A", "$/"));
    EXPECT_EQ(ProposedShareName("$/A/Lib"), "Lib");
    EXPECT_EQ(ProposedShareName("$/"), "");
    EXPECT_EQ(SharedProjectPath("$/", "Lib"), "$/Lib");
    EXPECT_EQ(SharedProjectPath("$/C", "Lib"), "$/C/Lib");

    struct Case {
        const char* source;
        const char* target;
        bool recursive;
        bool refused;
    };
    const Case cases[] = {
        {"$/A", "$/A/B", true, true},  {"$/A", "$/a/b/c", true, true},
        {"$/A", "$/A", true, true},    {"$/", "$/X", true, true},
        {"$/A", "$/AB", true, false},  {"$/A", "$/A/B", false, false},
        {"$/A/B", "$/A", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsShareUnderDescendant(c.source, c.target, c.recursive), c.refused)
            << c.source << " -> " << c.target;
    }
    EXPECT_FALSE(CanDropFilesOnProject("$/P", "$/p"));
    EXPECT_TRUE(CanDropFilesOnProject("$/Q", "$/P"));
    EXPECT_EQ(ServerPathsOfFiles("$/", {"a", "b"}), (std::vector<std::string>{"$/a", "$/b"}));
}

// ---- Sortable list -------------------------------------------------------------------------

int Compare(int type, const std::string& first, const std::string& second) {
    return CompareSortCells(type, ParseSortCell(type, first), ParseSortCell(type, second));
}

TEST(SortList, ValuesCompareByTheirColumnType) {
    struct Case {
        int type;
        const char* first;
        const char* second;
        int order;
    };
    const Case cases[] = {
        {kSortTypeInteger, "9", "10", -1},
        {kSortTypeText, "9", "10", 1},
        {kSortTypeInteger, " 12abc", "12", 0},
        // Values whose difference leaves 32 bits order as they are.
        {kSortTypeInteger, "2147483647", "-2147483648", 1},
        {kSortTypeInteger64, "5368709120", "1073741824", 1},
        {kSortTypeInteger64, "4294967296", "1", 1},
        {kSortTypeInteger64, "9223372036854775807", "-9223372036854775808", 1},
        {kSortTypeInteger64, "99999999999999999999", "9223372036854775807", 0},
        {kSortTypeDate, "2024-03-01 10:00", "2024-03-01 09:59:59", 1},
        {kSortTypeDate, "no date", "1900-01-01", -1},
        {kSortTypeDate, "2024-13-01", "1900-01-01", -1},
        {kSortTypeFloat, "2.5", "10", -1},
        {kSortTypeFloat, "nan", "-1", 1},
        {kSortTypeTextByLength, "zz", "aaa", -1},
        {kSortTypeTextByLength, "ABC", "abc", 0},
        {kSortTypeTextByLength, "abd", "ABC", 1},
        {7, "a", "b", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compare(c.type, c.first, c.second), c.order)
            << c.type << " " << c.first << " " << c.second;
        EXPECT_EQ(Compare(c.type, c.second, c.first), -c.order)
            << c.type << " " << c.second << " " << c.first;
    }
    EXPECT_EQ(ParseSortCell(kSortTypeInteger64, " 0042 bytes").text, "42");
    EXPECT_EQ(ParseSortCell(kSortTypeInteger, " 0042 bytes").text, " 0042 bytes");
    EXPECT_EQ(ParseSortDate("2024-03-01"), COleDateTime(2024, 3, 1, 0, 0, 0));
    EXPECT_FALSE(ParseSortDate("2024-03-01 7:00").IsValid());
}

TEST(SortList, AClickOnEmptySpaceKeepsTheSelection) {
    CSortSelectionMemory memory;
    EXPECT_EQ(memory.AfterClick({}, 5), std::vector<int>{0});
    EXPECT_TRUE(memory.AfterClick({1, 3}, 5).empty());
    EXPECT_EQ(memory.AfterClick({}, 5), (std::vector<int>{1, 3}));
    memory.RememberAll(3);
    EXPECT_EQ(memory.Positions(), (std::vector<int>{0, 1, 2}));
    memory.Clear();
    EXPECT_TRUE(memory.AfterClick({}, 0).empty());
}

// Only a right-aligned heading ends where the toolkit draws the sort mark.
TEST(SortList, BlanksMakeRoomForTheMarkBesideARightAlignedHeading) {
    struct Case {
        bool rightAligned;
        int markRoom;
        int blankWidth;
        int blanks;
    };
    const Case cases[] = {
        {true, 16, 4, 4},   // whole blanks
        {true, 17, 4, 5},   // a part of a blank counts as one
        {true, 32, 8, 4},   // a larger scale: more room, wider blanks
        {false, 16, 4, 0},  // the mark stands clear of a left-aligned heading
        {true, 0, 4, 0},    // no mark, no room
        {true, 16, 0, 16},  // a font that measures no blank still makes room
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortMarkBlanks(c.rightAligned, c.markRoom, c.blankWidth), c.blanks)
            << c.rightAligned << " " << c.markRoom << " " << c.blankWidth;
    }
}

TEST(AddFileList, HiddenEntries) {
    const std::string filter = "Sources (*.cpp;*.h)";
    EXPECT_TRUE(IsAddFileListEntryHidden("src", true, true, filter, false));
    EXPECT_FALSE(IsAddFileListEntryHidden("main.cpp", false, true, filter, false));
    EXPECT_TRUE(IsAddFileListEntryHidden("main.cpp", false, true, filter, true));
    EXPECT_TRUE(IsAddFileListEntryHidden("notes.txt", false, true, filter, false));
    EXPECT_TRUE(IsAddFileListEntryHidden("VSSVER.scc", false, true, "All (*)", false));
    EXPECT_TRUE(IsAddFileListEntryHidden("mssccprj.scc", false, true, "All (*)", false));
    EXPECT_FALSE(IsAddFileListEntryHidden("notes.txt", false, false, filter, true));
}

}  // namespace
}  // namespace qst
