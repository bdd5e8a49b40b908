// Window tests that move the display's one pointer: a project dragged with the mouse onto
// another (shared on the test server), and the sortable list's clicks and keys. They run
// one at a time (RUN_SERIAL), since tests side by side on one display would move each
// other's pointer.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ViewsTestFixture.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::CScriptedViewDialogs;
using ProjectDragTest = test::CViewsTest;

TEST_F(ProjectDragTest, AProjectDraggedOntoAnotherIsSharedThere) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    CScriptedViewDialogs dialogs;
    frame->SetShareRenameDialog(&dialogs);
    tree().ExpandAll();
    test::RunPendingEvents();

    // A real drag with the mouse: $/Src/Lib onto $/Dest.
    wxRect from;
    wxRect to;
    ASSERT_TRUE(tree().GetBoundingRect(tree().ItemOfPath("$/Src/Lib"), from, true));
    ASSERT_TRUE(tree().GetBoundingRect(tree().ItemOfPath("$/Dest"), to, true));
    const wxPoint start = tree().ClientToScreen(from.GetPosition() + wxPoint(8, from.height / 2));
    const wxPoint end = tree().ClientToScreen(to.GetPosition() + wxPoint(8, to.height / 2));
    const std::size_t mark = LogMark();
    wxUIActionSimulator mouse;
    mouse.MouseMove(start);
    test::RunPendingEvents();
    mouse.MouseDown();
    test::RunPendingEvents();
    for (int step = 1; step <= 10; ++step) {
        mouse.MouseMove(start + (end - start) * step / 10);
        test::RunPendingEvents();
    }
    mouse.MouseUp();
    ASSERT_TRUE(test::RunEventsUntil([&] { return cache().HasProject("$/Dest/Lib") != 0; }, 10s));
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Share Lib"});
    const std::vector<int> codes = test::RequestCodes(*server, mark);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 9), codes.end());
    EXPECT_TRUE(tree().ItemOfPath("$/Dest/Lib").IsOk());
    EXPECT_EQ(cache().GetCurrentProject(), "$/Dest");

    // Onto its own parent nothing is offered.
    EXPECT_FALSE(CanDropProjectOn("$/Src/Lib", "$/Src"));

    // Recursive into its own sub-project is refused before the server.
    dialogs.share = ShareRenameChoices{"Again", "", true};
    const std::size_t before = LogMark();
    EXPECT_EQ(tree().DropProjectOn("$/Src", "$/Src/Lib"), kStatusShareUnderDescendant);
    EXPECT_TRUE(test::RequestCodes(*server, before).empty());
    const std::string output = frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    EXPECT_NE(output.find("A project cannot be shared under a descendant"), std::string::npos);
    // Without Recursive it goes to the server, which decides.
    dialogs.share = ShareRenameChoices{"Again", "", false};
    const std::size_t asked = LogMark();
    tree().DropProjectOn("$/Src", "$/Src/Lib");
    const std::vector<int> sent = test::RequestCodes(*server, asked);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 9), sent.end());

    // A cancelled dialog changes nothing.
    dialogs.share.reset();
    const std::string current = cache().GetCurrentProject();
    EXPECT_EQ(tree().DropProjectOn("$/Q", "$/Dest"), kStatusCanceledByUser);
    EXPECT_EQ(cache().GetCurrentProject(), current);
    EXPECT_FALSE(frame->IsOperationRunning());
}

// ---- The sortable list of the dialogs ------------------------------------------------------

class SortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new wxFrame(nullptr, wxID_ANY, "Sort", wxDefaultPosition, wxSize(500, 300));
        list = new CSortListCtrl(window, wxID_ANY);
        list->InsertColumn(0, "Name", kSortTypeText, wxLIST_FORMAT_LEFT, 150);
        list->InsertColumn(1, "Number", kSortTypeInteger, wxLIST_FORMAT_RIGHT, 80);
        list->InsertColumn(2, "Size", kSortTypeInteger64, wxLIST_FORMAT_RIGHT, 100);
        list->InsertColumn(3, "Date", kSortTypeDate, wxLIST_FORMAT_LEFT, 150);
        const char* rows[][4] = {{"10", "10", "5368709120", "2024-03-01 10:00"},
                                 {"9", "9", "4294967296", "no date"},
                                 {"b", "-1", "1", "2023-01-01"}};
        list->SetItemCount(3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(list->SetRowSortKey(row, rows[row][0], -1), row);
            for (int column = 1; column < 4; ++column) {
                EXPECT_TRUE(list->SetCellSortKey(row, column, rows[row][column]));
            }
        }
        window->Show();
        test::RunPendingEvents();
    }
    void TearDown() override { window->Destroy(); }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (long item = 0; item < list->GetItemCount(); ++item) {
            names.push_back(list->GetItemText(item).utf8_string());
        }
        return names;
    }
    void ClickHeader(int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
        event.SetEventObject(list);
        event.m_col = column;
        list->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
             item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            rows.push_back(list->RowOfItem(item));
        }
        return rows;
    }

    wxFrame* window = nullptr;
    CSortListCtrl* list = nullptr;
};

TEST_F(SortListTest, HeadersSortByTheColumnTypeWithTheMark) {
    ClickHeader(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "9", "10"}));
    EXPECT_EQ(list->GetSortIndicator(), 1);
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    ClickHeader(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"10", "9", "b"}));
    EXPECT_FALSE(list->IsAscendingSortIndicator());
    // Text: "10" before "9".
    ClickHeader(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"10", "9", "b"}));
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    // Sizes past 4 GiB keep their order.
    ClickHeader(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "9", "10"}));
    EXPECT_EQ(list->GetItemText(0, 2), "1");
    // A date column puts what is no date first.
    ClickHeader(3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"9", "b", "10"}));
    // A row past the announced count is refused.
    EXPECT_EQ(list->SetRowSortKey(3, "x", -1), -1);
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_F(SortListTest, AClickOnEmptySpaceKeepsTheSelectionAndCtrlASelectsAll) {
    wxRect last;
    ASSERT_TRUE(list->GetItemRect(2, last));
    wxUIActionSimulator mouse;
    // Two rows selected with clicks, the second with Ctrl.
    wxRect first;
    ASSERT_TRUE(list->GetItemRect(0, first));
    mouse.MouseMove(list->ClientToScreen(wxPoint(first.x + 20, first.y + first.height / 2)));
    test::RunPendingEvents();
    mouse.MouseClick();
    test::RunPendingEvents();
    mouse.MouseMove(list->ClientToScreen(wxPoint(last.x + 20, last.y + last.height / 2)));
    test::RunPendingEvents();
    mouse.KeyDown(WXK_CONTROL);
    mouse.MouseClick();
    mouse.KeyUp(WXK_CONTROL);
    test::RunEventsUntil([&] { return SelectedRows().size() == 2; }, 1s);
    ASSERT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list->SelectionMemory().Positions(), (std::vector<int>{0, 2}));

    // A click below the rows: the list clears its selection, the memory brings it back.
    mouse.MouseMove(list->ClientToScreen(wxPoint(last.x + 20, last.GetBottom() + 60)));
    test::RunPendingEvents();
    mouse.MouseClick();
    test::RunPendingEvents();
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));

    mouse.Char('a', wxMOD_CONTROL);
    test::RunEventsUntil([&] { return list->GetSelectedItemCount() == 3; }, 1s);
    EXPECT_EQ(list->GetSelectedItemCount(), 3);
    EXPECT_EQ(list->SelectionMemory().Positions(), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace qst
