// The explorer's project tree and file list as real windows in the main frame: filled from
// the cache and refreshed from the test server as the "Auto Refresh Option" says, the file
// list's columns, rows, icons, header sort and remembered selection, a project dragged onto
// another (shared on the server, PointerTest.cpp), files dropped from the desktop (added or
// checked in) and dragged onto a project (shared), the context menus and the frame's shared
// state.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/FolderBrowser.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"
#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ViewFixtures.h"
#include "tests/gui/ViewsTestFixture.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::CScriptedViewDialogs;
using test::SetAutoRefreshOption;
using test::TempDir;
using ViewsTest = test::CViewsTest;

// ---- The file list -----------------------------------------------------------------------

TEST_F(ViewsTest, TheFileListShowsColumnsTextsAndIconsOfEveryStatus) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();

    ASSERT_EQ(list().GetColumnCount(), 8);
    const char* headings[] = {"Name",           "User",          "Date-Time", "Local Modification",
                              "Remote Version", "Local Version", "Status",    "Check Out Folder"};
    for (int column = 0; column < 8; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list().GetColumn(column, item));
        EXPECT_EQ(item.GetText(), headings[column]);
    }
    EXPECT_EQ(frame->GetDialogBar()->GetLocationText(), "$/Orders/Client");
    EXPECT_EQ(frame->GetListFormView()->GetLocationText(), work / "client");
    EXPECT_EQ(frame->GetListFormView()->GetLocationLink()->Text(), work / "client");
    EXPECT_EQ(StatusText(kItemCountPane), "8 Items");
    EXPECT_EQ(StatusText(kSortPane), "Sort: Name");

    // name: status, user, remote and local version cells.
    struct Expected {
        const char* name;
        const char* status;
        const char* user;
        const char* remote;
        const char* local;
    };
    const Expected rows[] = {
        // A file without a local copy still shows the server's version, and no local one.
        {"build.xml", "Renegade", "mara", "9", "9"}, {"logo.png", "Missing", "bob...", "4", ""},
        {"main.cpp", "Normal", "", "12", "12"},      {"merge.cpp", "Needs Merge", "", "5", "3"},
        {"notes.txt", "More Recent", "", "2", "3"},  {"orders.h", "Edited", "admin", "10", "10"},
        {"readme.md", "Unknown", "", "1", ""},       {"report.cpp", "Old", "admin...", "7", "4"},
    };
    ASSERT_EQ(list().Model().RowCount(), 8);
    for (int row = 0; row < 8; ++row) {
        const Expected& expected = rows[row];
        EXPECT_EQ(list().CellText(row, kFileListNameColumn), expected.name);
        EXPECT_EQ(list().CellText(row, kFileListStatusColumn), expected.status) << expected.name;
        EXPECT_EQ(list().CellText(row, kFileListUserColumn), expected.user) << expected.name;
        EXPECT_EQ(list().CellText(row, kFileListRemoteVersionColumn), expected.remote)
            << expected.name;
        EXPECT_EQ(list().CellText(row, kFileListLocalVersionColumn), expected.local)
            << expected.name;
        // The row's icon is its check-out state code.
        const auto sample = std::find_if(
            std::begin(test::kSampleFiles), std::end(test::kSampleFiles),
            [&](const test::SampleFile& file) { return file.name == std::string(expected.name); });
        EXPECT_EQ(list().Model().Row(row).image, sample->iconCode) << expected.name;
    }
    EXPECT_EQ(list().CellText(2, kFileListDateColumn), "2024-03-01 09:30:00");
    EXPECT_EQ(list().CellText(2, kFileListLocalModificationColumn), "2024-03-10 10:00:00");
    EXPECT_EQ(list().CellText(1, kFileListLocalModificationColumn), "");
}

// A file never fetched shows the version the server's listing gave, with or without a
// working folder; a version 0 shows as 0, as the server gave it.
TEST_F(ViewsTest, AFileNeverFetchedShowsTheServersVersion) {
    ASSERT_NO_FATAL_FAILURE(LogIn(R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P", "$/Q"],
        "files": {"$/P/a.txt": {"versions": [{"text": "one\n"}, {"text": "two\n"},
                                             {"text": "three\n"}]},
                  "$/Q/b.txt": {"versions": [{"text": "one\n"}, {"text": "two\n"}]}}}}})"));
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    TempDir empty;
    test::ControllerOf(frame).StoreWorkingFolder("$/P", empty.Path());
    frame->FillViewsAfterLogin();
    // The projects in view, as the user sees them before choosing one.
    tree().Expand(tree().GetRootItem());
    struct Case {
        const char* project;
        const char* status;
        const char* remote;
    };
    for (const Case& c : {Case{"$/P", "Missing", "3"}, Case{"$/Q", "Missing", "2"}}) {
        SCOPED_TRACE(c.project);
        const wxTreeItemId item = tree().ItemOfPath(c.project);
        ASSERT_TRUE(item.IsOk());
        tree().SelectItem(item);
        ASSERT_TRUE(test::RunEventsUntil([&] { return list().Model().RowCount() == 1; }));
        EXPECT_EQ(list().CellText(0, kFileListStatusColumn), c.status);
        EXPECT_EQ(list().CellText(0, kFileListRemoteVersionColumn), c.remote);
        EXPECT_EQ(list().CellText(0, kFileListLocalVersionColumn), "");
    }
    FileListRow zero;
    zero.name = "zero.txt";
    zero.serverVersion = 0;
    zero.statusText = "Missing";
    const int row = list().AddFileItem(zero);
    EXPECT_EQ(list().CellText(row, kFileListRemoteVersionColumn), "0");
    EXPECT_EQ(list().CellText(row, kFileListLocalVersionColumn), "");
}

// The status bar holds its texts whole: the user, the connection's encryption, the sort word
// of any column and the count, each in a pane that fits it, none running into the next.
TEST_F(ViewsTest, TheStatusBarShowsItsTextsWhole) {
    server = test::StartFixtureServer(data, test::kServerFixture);
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogInAsAdmin(*frame, *server));
    ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
    wxStatusBar& bar = *frame->GetStatusBar();
    for (const int column : {kFileListLocalModificationColumn, kFileListRemoteVersionColumn}) {
        ClickHeader(column);
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        EXPECT_EQ(StatusText(kSortPane), "Sort: " + SortColumnWord(column));
        int right = 0;
        for (int pane = kUserPane; pane < kStatusBarPanes; ++pane) {
            SCOPED_TRACE(StatusText(pane));
            wxRect field;
            ASSERT_TRUE(bar.GetFieldRect(pane, field));
            EXPECT_GE(field.GetLeft(), right) << "the panes overlap";
            right = field.GetRight();
            EXPECT_LE(bar.GetTextExtent(bar.GetStatusText(pane)).GetWidth() + 4, field.GetWidth());
            EXPECT_FALSE(bar.GetField(pane).IsEllipsized());
        }
        EXPECT_LE(right, bar.GetClientSize().GetWidth());
    }
    EXPECT_EQ(StatusText(kUserPane), "admin");
    EXPECT_EQ(StatusText(kEncryptionPane), "Unencrypted");
}

// The user column grows to its longest cell ("admin..." for several users) at the saved
// width or more, until the user sets its width by dragging its edge; the width on closing is
// the one the next start shows.
TEST_F(ViewsTest, TheUserColumnFitsItsUsersUntilTheUserSizesIt) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();
    const int widest = list().GetTextExtent("admin...").GetWidth();
    const int fitted = list().GetColumnWidth(kFileListUserColumn);
    EXPECT_GE(fitted, widest + 8);
    EXPECT_GE(fitted, CExplorerState().m_columnUserWidth);

    // The user drags the edge narrower (still wider than the heading): a refill keeps the
    // user's width.
    const int chosen = fitted - 10;
    ASSERT_GT(chosen, list().GetTextExtent("User").GetWidth() + 16);
    list().SetColumnWidth(kFileListUserColumn, chosen);
    wxListEvent dragged(wxEVT_LIST_COL_END_DRAG, list().GetId());
    dragged.SetEventObject(&list());
    dragged.m_col = kFileListUserColumn;
    list().GetEventHandler()->ProcessEvent(dragged);
    frame->RefillFileList();
    EXPECT_EQ(list().GetColumnWidth(kFileListUserColumn), chosen);

    test::ControllerOf(frame).SetConnected(false);
    frame->Close();
    test::RunPendingEvents();
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_columnUserWidth, chosen);
    frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    EXPECT_EQ(list().GetColumnWidth(kFileListUserColumn), chosen);
    // A fresh start fits again what the saved width cannot hold.
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();
    EXPECT_GE(list().GetColumnWidth(kFileListUserColumn), widest + 8);
}

TEST_F(ViewsTest, HeaderClicksSortWithTheMarkAndNumbersInOrder) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();

    ClickHeader(kFileListRemoteVersionColumn);
    EXPECT_EQ(list().GetSortIndicator(), kFileListRemoteVersionColumn);
    EXPECT_TRUE(list().IsAscendingSortIndicator());
    EXPECT_EQ(StatusText(kSortPane), "Sort: Remote Version");
    // 9 before 10 before 12.
    std::vector<std::string> names = ListNames();
    const auto at = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("build.xml"), at("orders.h"));
    EXPECT_LT(at("orders.h"), at("main.cpp"));

    // The same header again: the other way round.
    ClickHeader(kFileListRemoteVersionColumn);
    EXPECT_FALSE(list().IsAscendingSortIndicator());
    names = ListNames();
    EXPECT_EQ(names.front(), "main.cpp");

    ClickHeader(kFileListDateColumn);
    EXPECT_TRUE(list().IsAscendingSortIndicator());
    EXPECT_EQ(ListNames(),
              (std::vector<std::string>{"main.cpp", "build.xml", "orders.h", "report.cpp",
                                        "merge.cpp", "notes.txt", "logo.png", "readme.md"}));

    // A header click during an operation changes nothing.
    test::ControllerOf(frame).SetOperationRunning(true);
    ClickHeader(kFileListNameColumn);
    EXPECT_EQ(list().GetSortColumn(), kFileListDateColumn);
    test::ControllerOf(frame).SetOperationRunning(false);

    // The order survives a restart.
    test::ControllerOf(frame).SetConnected(false);
    frame->Close();
    test::RunPendingEvents();
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_fileListSortColumn, kFileListDateColumn);
    EXPECT_EQ(state.m_sortAscending, 1);
    frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();
    EXPECT_EQ(list().GetSortColumn(), kFileListDateColumn);
    EXPECT_EQ(ListNames().front(), "main.cpp");
}

TEST_F(ViewsTest, TheSelectionSurvivesARefillByWholeNames) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    for (const char* name : {"a.c", "ba.c"}) {
        CFileItemInfo item;
        item.name = name;
        item.remoteVersion = 1;
        cache().AddItemFromFile("$/Orders/Client", item);
    }
    frame->FillViewsAfterLogin();
    const std::vector<std::string> names = ListNames();
    const int a = static_cast<int>(std::find(names.begin(), names.end(), "a.c") - names.begin());
    const int main =
        static_cast<int>(std::find(names.begin(), names.end(), "main.cpp") - names.begin());
    list().SelectRow(a, true);
    list().SelectRow(main, true);
    // A click keeps the selected names.
    list().RestoreSelection();
    EXPECT_EQ(list().GetSelectionText(), "a.c,main.cpp,");

    frame->RefillFileList();
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a.c", "main.cpp"}));
    // The list's selection collector sees the same files.
    const FileListSelection selection = frame->GetFileListCtrl()->CollectSelection();
    EXPECT_EQ(selection.files, 2);
    EXPECT_EQ(selection.projects + selection.roots, 0);
    EXPECT_EQ(selection.fileNames, (std::vector<std::string>{"a.c", "main.cpp"}));
}

// ---- The project tree --------------------------------------------------------------------

TEST_F(ViewsTest, TheTreeFillsFromTheCacheOrTheServerAsTheRefreshOptionSays) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // A cache that knows $/Src and $/Dest, whose sub-projects were never read.
    test::AddSampleProject(cache(), "$/Src");
    test::AddSampleProject(cache(), "$/Dest");
    cache().SetProjectTreeLoaded("$/");

    // Never: the tree is the cache's, whatever is expanded or selected.
    SetAutoRefreshOption(2);
    std::size_t mark = LogMark();
    frame->FillViewsAfterLogin();
    EXPECT_EQ(TreePaths(), (std::vector<std::string>{"$/Dest", "$/Src"}));
    // A project never read shows an expander.
    EXPECT_TRUE(tree().ItemHasChildren(tree().ItemOfPath("$/Src")));
    tree().Expand(tree().ItemOfPath("$/Src"));
    tree().SelectItem(tree().ItemOfPath("$/Src"));
    EXPECT_TRUE(test::RequestCodes(*server, mark).empty());
    EXPECT_EQ(TreePaths(), (std::vector<std::string>{"$/Dest", "$/Src"}));
    EXPECT_EQ(cache().GetCurrentProject(), "$/Src");

    // Only the first time: the first selection of a project asks the server, the next does
    // not.
    SetAutoRefreshOption(0);
    for (const char* path : {"$/Dest", "$/Src"}) {
        mark = LogMark();
        tree().SelectItem(tree().ItemOfPath(path));
        EXPECT_FALSE(test::RequestCodes(*server, mark).empty()) << path;
    }
    mark = LogMark();
    tree().SelectItem(tree().ItemOfPath("$/Dest"));
    EXPECT_TRUE(test::RequestCodes(*server, mark).empty());
    EXPECT_EQ(TreePaths(),
              (std::vector<std::string>{"$/Dest", "$/Src", "$/Src/Lib", "$/Src/Lib/Deep"}));

    // Expanding $/Src/Lib, whose own sub-projects were never read, reads them.
    ASSERT_FALSE(cache().IsProjectTreeLoaded("$/Src/Lib"));
    mark = LogMark();
    tree().Expand(tree().ItemOfPath("$/Src/Lib"));
    EXPECT_FALSE(test::RequestCodes(*server, mark).empty());
    EXPECT_TRUE(cache().IsProjectTreeLoaded("$/Src/Lib"));
    EXPECT_TRUE(tree().ItemOfPath("$/Src/Lib/Deep").IsOk());
    EXPECT_TRUE(tree().IsExpanded(tree().ItemOfPath("$/Src/Lib")));
    // Expanded again: from the cache.
    tree().Collapse(tree().ItemOfPath("$/Src/Lib"));
    mark = LogMark();
    tree().Expand(tree().ItemOfPath("$/Src/Lib"));
    EXPECT_TRUE(test::RequestCodes(*server, mark).empty());

    // Every time: each selection asks again.
    SetAutoRefreshOption(1);
    for (const char* path : {"$/Src", "$/Dest", "$/Src"}) {
        mark = LogMark();
        tree().SelectItem(tree().ItemOfPath(path));
        EXPECT_FALSE(test::RequestCodes(*server, mark).empty()) << path;
        EXPECT_EQ(frame->GetDialogBar()->GetLocationText(), path);
    }
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

// A project chosen below a collapsed project whose sub-projects were never read (as the
// tree stands after a login whose cache another client wrote): expanding the parent reads it
// from the server and replaces its items, so the selection must go to the new item, never to
// the one it was given, which that expansion deleted.
TEST_F(ViewsTest, ASelectionBelowACollapsedProjectSelectsTheItemTheExpansionMade) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::AddSampleProject(cache(), "$/Src");
    test::AddSampleProject(cache(), "$/Dest");
    cache().SetCurrentProject("$/Src");
    SetAutoRefreshOption(0);
    frame->FillViewsAfterLogin();
    const wxTreeItemId root = tree().GetRootItem();
    tree().Collapse(root);
    ASSERT_FALSE(cache().IsProjectTreeLoaded("$/"));
    const wxTreeItemId given = tree().ItemOfPath("$/Dest");
    ASSERT_TRUE(given.IsOk());

    // Items are told by their ids alone: a deleted item is never read. A selection may
    // start another inside it, and a new item may take a deleted one's place.
    std::vector<std::pair<char, void*>> events;
    std::vector<std::string> faults;
    const auto onDelete = [&](wxTreeEvent& event) {
        events.emplace_back('d', event.GetItem().GetID());
        event.Skip();
    };
    const auto onChanging = [&](wxTreeEvent& event) {
        events.emplace_back('s', event.GetItem().GetID());
        event.Skip();
    };
    const auto onChanged = [&](wxTreeEvent& event) {
        void* const id = event.GetItem().GetID();
        const auto selecting = std::find(events.rbegin(), events.rend(), std::pair('s', id));
        if (std::find(events.rbegin(), selecting, std::pair('d', id)) != selecting) {
            // The frame's own handler would read the deleted item.
            faults.push_back("the selected item was deleted while it was selected");
            return;
        }
        event.Skip();
    };
    tree().Bind(wxEVT_TREE_DELETE_ITEM, onDelete);
    tree().Bind(wxEVT_TREE_SEL_CHANGING, onChanging);
    tree().Bind(wxEVT_TREE_SEL_CHANGED, onChanged);
    const std::size_t mark = LogMark();
    tree().SelectItem(given);
    tree().Unbind(wxEVT_TREE_DELETE_ITEM, onDelete);
    tree().Unbind(wxEVT_TREE_SEL_CHANGING, onChanging);
    tree().Unbind(wxEVT_TREE_SEL_CHANGED, onChanged);

    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_FALSE(test::RequestCodes(*server, mark).empty()) << "the root was read";
    EXPECT_TRUE(tree().IsExpanded(tree().GetRootItem()));
    ASSERT_TRUE(tree().GetSelection().IsOk());
    EXPECT_EQ(tree().GetSelection(), tree().ItemOfPath("$/Dest"));
    EXPECT_EQ(tree().ProjectPathOf(tree().GetSelection()), "$/Dest");
    EXPECT_EQ(cache().GetCurrentProject(), "$/Dest");
    EXPECT_EQ(frame->GetDialogBar()->GetLocationText(), "$/Dest");
    const std::vector<std::string> paths = TreePaths();
    for (const char* path : {"$/Dest", "$/Orders", "$/P", "$/Q", "$/Src"}) {
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
    }
}

// ---- Drops -------------------------------------------------------------------------------

TEST_F(ViewsTest, FilesDroppedOnTheListAreCheckedInOrAdded) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    cache().SetWorkingFolder("$/P", work.Path());
    cache().SetCurrentProject("$/P");
    frame->FillViewsAfterLogin();
    test::WriteFileAt(work / "mine.txt", "changed\n");
    test::WriteFileAt(work / "new.txt", "new\n");
    const std::vector<std::string> paths = {work / "mine.txt", work / "new.txt"};

    // Disconnected, nothing is taken and the flag stays as it was.
    CScriptedViewDialogs dialogs;
    auto* target = dynamic_cast<wxFileDropTarget*>(list().GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString names;
    for (const std::string& path : paths) {
        names.Add(wxString::FromUTF8(path));
    }
    test::ControllerOf(frame).SetConnected(false);
    EXPECT_FALSE(target->OnDropFiles(5, 5, names));
    EXPECT_FALSE(list().DropLocalPaths(paths));
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
    test::ControllerOf(frame).SetConnected(true);

    // As the desktop drops them.
    const std::size_t mark = LogMark();
    EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragCopy);
    EXPECT_TRUE(target->OnDropFiles(5, 5, names));
    // The drop's work runs once the drop has returned.
    ASSERT_TRUE(test::RunEventsUntil([&] {
        return dialogs.asked.size() == 2 && !test::ControllerOf(frame).IsOperationRunning();
    })) << "the dropped files were never checked in and added";
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Check In", "Add File"}));
    const std::vector<int> codes = test::RequestCodes(*server, mark);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 80), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 40), codes.end());
    EXPECT_TRUE(cache().HasItem("$/P", "new.txt"));
    const std::vector<std::string> shown = ListNames();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "new.txt"), shown.end());
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());

    // The root folder and a name too long are refused on the output window.
    list().DropLocalPaths({"/", "/" + std::string(300, 'x')});
    const std::string output = frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    EXPECT_NE(output.find("You can not add the root folder : /"), std::string::npos);
    EXPECT_NE(output.find("\" is too long"), std::string::npos);
}

TEST_F(ViewsTest, FilesDroppedOnAProjectOfTheTreeAreAddedThere) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    cache().SetWorkingFolder("$/Q", work.Path());
    frame->FillViewsAfterLogin();
    CScriptedViewDialogs dialogs;
    test::WriteFileAt(work / "fresh.txt", "fresh\n");
    EXPECT_TRUE(tree().DropLocalPathsOn(tree().ItemOfPath("$/Q"), {work / "fresh.txt"}));
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Add File"});
    EXPECT_TRUE(cache().HasItem("$/Q", "fresh.txt"));
}

TEST_F(ViewsTest, FilesDraggedOntoAProjectAreSharedThere) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    cache().SetCurrentProject("$/P");
    frame->FillViewsAfterLogin();
    ASSERT_EQ(ListNames(), (std::vector<std::string>{"mine.txt", "plain.txt"}));
    list().SelectRow(1, true);
    CListFormView& view = *frame->GetListFormView();
    EXPECT_FALSE(view.CanDropSelectedFilesOn("$/P"));
    const std::size_t mark = LogMark();
    EXPECT_TRUE(view.ShareSelectedFilesInto("$/Q"));
    EXPECT_FALSE(test::RequestCodes(*server, mark).empty());
    EXPECT_TRUE(cache().HasItem("$/Q", "plain.txt"));
    EXPECT_EQ(cache().GetCurrentProject(), "$/P");
}

// ---- Menus and shared state --------------------------------------------------------------

std::vector<std::pair<std::string, bool>> Entries(const wxMenu& menu) {
    std::vector<std::pair<std::string, bool>> entries;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (!item->IsSeparator()) {
            entries.emplace_back(item->GetItemLabelText().utf8_string(), item->IsEnabled());
        }
    }
    return entries;
}

TEST_F(ViewsTest, ContextMenusEnableEachEntryAsItsCommandIsInThePaneTheyOpenOver) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();

    // Nothing selected: the project menu, every entry greyed.
    std::unique_ptr<wxMenu> menu = frame->GetListFormView()->BuildContextMenu();
    std::vector<std::pair<std::string, bool>> entries = Entries(*menu);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().first, "Create Project...");
    for (const auto& [label, enabled] : entries) {
        EXPECT_FALSE(enabled) << label;
    }
    // Files selected: the file menu over the list, which becomes the pane in use, each entry
    // as its command is. The first file is checked out by another user: Check In and Rename
    // are greyed.
    list().SelectRow(0, true);
    menu = frame->GetListFormView()->BuildContextMenu();
    EXPECT_TRUE(frame->IsFileListActive());
    entries = Entries(*menu);
    EXPECT_EQ(entries.front().first, "View...");
    const std::set<std::string> working = {
        "View...",        "Edit...",         "Get Latest Version",  "Check Out",
        "Undo Check Out", "Show History...", "Show Differences...", "Label...",
        "Delete",         "Properties..."};
    for (const auto& [label, enabled] : entries) {
        EXPECT_EQ(enabled, working.count(label) != 0) << label;
    }
    menu = tree().BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu).size(), ProjectTreeContextMenu().size() - 4);
}

TEST_F(ViewsTest, TheFrameKeepsTheSharedStateOfTheRun) {
    EXPECT_FALSE(frame->IsFileListActive());
    frame->SetFileListActive(true);
    EXPECT_TRUE(frame->IsFileListActive());
    list().RemoveAllItems();
    list().RestoreSelection();
    EXPECT_EQ(StatusText(kItemCountPane), "0 Item");
    frame->SetLocationBarText("  $/Orders  ");
    EXPECT_EQ(frame->GetDialogBar()->GetLocationText(), "$/Orders");

    FrameHistoryOptions& history = test::ControllerOf(frame).HistoryOptions();
    EXPECT_TRUE(history.fileIncludeLabels);
    EXPECT_EQ(history.pastDays, 7);
    EXPECT_NEAR(history.toDate - history.fromDate, 365.0, 1e-6);
    history.dateFilter = kHistoryPastDays;
    history.pastDays = 30;
    EXPECT_EQ(test::ControllerOf(frame).HistoryOptions().dateFilter, kHistoryPastDays);
    EXPECT_EQ(test::ControllerOf(frame).HistoryOptions().pastDays, 30);

    // Stop needs a connection and a running operation; Clear a connection and none.
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kStopOperation));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kClearStatusWindow));
    test::ControllerOf(frame).SetConnected(true);
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kClearStatusWindow));
    test::ControllerOf(frame).SetOperationRunning(true);
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kStopOperation));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kAbout));
    test::ControllerOf(frame).SetOperationRunning(false);
    test::ControllerOf(frame).SetConnected(false);

    // An operation's progress shows in the list view's top row, beside the caption; the list
    // below keeps its place and size (that it draws no row for it is checked on a display of
    // its own, where no other program's window uncovers it).
    const wxRect listRect = frame->GetFileListCtrl()->GetRect();
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::EngineOf(frame).BeginProgress();
        test::EngineOf(frame).SendProgressPosition(40);
        return 0;
    }),
              0);
    EXPECT_TRUE(frame->GetListFormView()->GetProgressCtrl()->IsShown());
    EXPECT_EQ(frame->GetListFormView()->GetProgressCtrl()->GetValue(), 40);
    EXPECT_FALSE(frame->GetListFormView()->GetLocationLink()->IsShown());
    const wxRect bar = frame->GetListFormView()->GetProgressCtrl()->GetScreenRect();
    const wxRect caption = frame->GetListFormView()->GetProgressCaption()->GetScreenRect();
    EXPECT_GT(bar.width, frame->GetListFormView()->GetClientSize().x / 2);
    EXPECT_GE(bar.x, caption.GetRight());
    EXPECT_LE(bar.GetBottom(), frame->GetFileListCtrl()->GetScreenRect().y);
    EXPECT_EQ(frame->GetFileListCtrl()->GetRect(), listRect);
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::EngineOf(frame).EndProgress();
        return 0;
    }),
              0);
    EXPECT_FALSE(frame->GetListFormView()->GetProgressCtrl()->IsShown());
    EXPECT_TRUE(frame->GetListFormView()->GetLocationLink()->IsShown());
    EXPECT_GT(frame->GetListFormView()->GetLocationLink()->GetRect().width, 0);
    EXPECT_EQ(frame->GetFileListCtrl()->GetRect(), listRect);
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

// ---- Small controls of the dialogs -------------------------------------------------------

TEST(DialogControls, TheTipLabelTheAddFileListAndTheFolderBrowser) {
    auto* window = new wxFrame(nullptr, wxID_ANY, "Controls", wxDefaultPosition, wxSize(400, 300));
    auto* tip = new CTipStatic(window, wxID_ANY, "short");
    tip->SetSize(80, 20);
    tip->SetTextWithTip("short");
    EXPECT_EQ(tip->TipText(), "");
    const std::string path = "$/Orders/Client/a/rather/long/path/of/a/project/main.cpp";
    tip->SetTextWithTip(path);
    EXPECT_EQ(tip->TipText(), path);
    EXPECT_EQ(tip->FullText(), path);

    // The list shows the folder's files, never its folders; a double click tells the dialog.
    TempDir folder;
    for (const char* name : {"b.cpp", "a.txt"}) {
        folder.WriteFile(name, "x");
    }
    std::filesystem::create_directories(folder / "sub");
    auto* files = new CAddFileListCtrl(window, wxID_ANY);
    files->SetFilterText("Sources (*.cpp)");
    files->ShowFolder(folder.Path());
    ASSERT_EQ(files->GetItemCount(), 2);
    EXPECT_EQ(files->GetItemText(0), "a.txt");
    files->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(files->GetSelectedPaths(), std::vector<std::string>{folder / "b.cpp"});
    int activated = 0;
    window->Bind(EVT_QST_ADD_FILE_LIST_ACTIVATED, [&](wxCommandEvent&) { ++activated; });
    wxListEvent open(wxEVT_LIST_ITEM_ACTIVATED, files->GetId());
    open.SetEventObject(files);
    files->GetEventHandler()->ProcessEvent(open);
    EXPECT_EQ(activated, 1);
    auto* days =
        new wxTextCtrl(window, wxID_ANY, "365", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    // Laid out as a dialog lays them out: a list left at its default size is smaller than
    // its scroll bars.
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(tip, 0, wxEXPAND | wxALL, 4);
    column->Add(files, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    column->Add(days, 0, wxEXPAND | wxALL, 4);
    window->SetSizer(column);
    window->Layout();
    window->Show();
    ASSERT_TRUE(test::WaitUntilReady(*window));

    // The folder browser: its title, and a Cancel that leaves no folder.
    std::string message;
    test::CModalAnswerer answer([&](wxDialog& dialog) {
        if (auto* browser = dynamic_cast<wxDirDialog*>(&dialog)) {
            message = browser->GetMessage().utf8_string();
        }
        return wxID_CANCEL;
    });
    std::string chosen = "left over";
    EXPECT_TRUE(BrowseForFolder(window, folder.Path() + "/", chosen));
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(message, kBrowseFolderTitle);

    EXPECT_TRUE(IsInvalidDayCount(*days));
    days->SetValue("30\n900");
    EXPECT_FALSE(IsInvalidDayCount(*days));
    window->Destroy();
}

}  // namespace
}  // namespace qst
