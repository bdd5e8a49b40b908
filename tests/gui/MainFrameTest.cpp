#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/ribbon/bar.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <atomic>
#include <memory>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/LayoutCheck.h"
#include "tests/gui/ViewFixtures.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// Answers the first-run dialog with the given style and counts how often it came.
class CStyleAnswer {
public:
    explicit CStyleAnswer(int style)
        : m_hook([this, style](wxDialog& dialog) {
              if (auto* choice = dynamic_cast<CDlgDefaultStyle*>(&dialog)) {
                  ++shown;
                  // The dialog runs; a queued call makes the choice and presses OK.
                  choice->CallAfter([choice, style] {
                      (style == kDefaultStyleClassic ? choice->ClassicRadio()
                                                     : choice->RibbonRadio())
                          ->SetValue(true);
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      choice->GetEventHandler()->ProcessEvent(ok);
                  });
              }
              return wxID_NONE;
          }) {}
    int shown = 0;

private:
    test::CModalAnswerer m_hook;
};

// Each test starts from settings of its own: a first run unless it stores something first.
class MainFrame : public ::testing::Test {
protected:
    test::CPrivateDataFolders folders;
};

CMainFrame* OpenFrame() {
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    test::RunPendingEvents();
    return frame;
}

void CloseFrame(CMainFrame* frame) {
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

TEST_F(MainFrame, TheFirstRunAsksForTheStyleExactlyOnce) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* first = OpenFrame();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_FALSE(first->IsRibbonMode());
    EXPECT_EQ(first->Style().styleIndex, 0);
    CloseFrame(first);

    CMainFrame* second = OpenFrame();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_FALSE(second->IsRibbonMode());
    CloseFrame(second);

    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    EXPECT_EQ(settings.GetUseRibbon(), 0);
    EXPECT_EQ(settings.GetStyle() & 0xFFFF, 0u);
}

TEST_F(MainFrame, TheClassicPresentationHasMenusTheStandardToolbarAndFivePanes) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), ClassicMenus().size());
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(0), "File");
    ASSERT_NE(frame->GetStandardToolbar(), nullptr);
    EXPECT_NE(frame->GetStandardToolbar()->FindById(WxIdOfCommand(cmd::kDeltaTransfer)), nullptr);
    EXPECT_EQ(frame->GetRibbon(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), kStatusBarPanes);
    EXPECT_EQ(frame->GetTitle(), "Orvanta Quillstone for VSS");
    EXPECT_TRUE(frame->PaneManager().GetPane(kProjectTreePaneName).IsShown());
    EXPECT_TRUE(frame->PaneManager().GetPane(kOutputPaneName).IsShown());
    EXPECT_NE((&test::EngineOf(frame)), nullptr);
    // Commands whose work has not come yet are disabled; the ones here are enabled.
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kCheckOut));
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kAbout));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kStopOperation));
    CloseFrame(frame);
}

TEST_F(MainFrame, TheRibbonPresentationHasItsTabsAndNoMenus) {
    CStyleAnswer answer(kDefaultStyleRibbon);
    CMainFrame* frame = OpenFrame();
    EXPECT_TRUE(frame->IsRibbonMode());
    EXPECT_EQ(frame->Style().styleIndex, kRibbonStyleIndex);
    ASSERT_NE(frame->GetRibbon(), nullptr);
    EXPECT_EQ(frame->GetRibbon()->GetPageCount(), RibbonTabs().size());
    EXPECT_EQ(frame->GetRibbon()->GetPage(1)->GetLabel(), "Home");
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetStandardToolbar(), nullptr);
    CloseFrame(frame);
}

TEST_F(MainFrame, ChoosingTheRibbonInClassicModeWaitsForTheNextStart) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    test::CModalAnswerer boxes([](wxDialog&) { return wxID_OK; });
    test::ChooseCommand(*frame, cmd::kStyleRibbon);
    EXPECT_EQ(boxes.titles, (std::vector<std::string>{"Orvanta Quillstone for VSS"}));
    EXPECT_FALSE(frame->IsRibbonMode());
    EXPECT_EQ(frame->GetRibbon(), nullptr);
    // A classic style switches at once.
    test::ChooseCommand(*frame, cmd::kStyleWinXP);
    EXPECT_EQ(frame->Style().styleIndex, 1);
    CloseFrame(frame);

    CMainFrame* next = OpenFrame();
    EXPECT_TRUE(next->IsRibbonMode());
    EXPECT_NE(next->GetRibbon(), nullptr);
    CloseFrame(next);
}

TEST_F(MainFrame, ThePaneLayoutRoundTripsThroughTheSettingsStore) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    wxAuiPaneInfo& output = frame->PaneManager().GetPane(kOutputPaneName);
    output.Hide();
    wxAuiPaneInfo& tree = frame->PaneManager().GetPane(kProjectTreePaneName);
    tree.Right();
    frame->PaneManager().Update();
    const wxString saved = frame->PaneManager().SavePerspective();
    CloseFrame(frame);

    CMainFrame* next = OpenFrame();
    EXPECT_FALSE(next->PaneManager().GetPane(kOutputPaneName).IsShown());
    EXPECT_EQ(next->PaneManager().GetPane(kProjectTreePaneName).dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(next->PaneManager().SavePerspective(), saved);
    // View, Output brings the pane back.
    test::ChooseCommand(*next, cmd::kViewOutput);
    EXPECT_TRUE(next->PaneManager().GetPane(kOutputPaneName).IsShown());
    CloseFrame(next);
}

// The height the Output pane's window has in the frame, once GTK has laid the frame out.
int OutputHeight(CMainFrame& frame) {
    EXPECT_TRUE(test::WaitUntilReady(frame));
    return frame.PaneManager().GetPane(kOutputPaneName).window->GetSize().GetHeight();
}

// A dock first laid out in a small window has less than its pane asks for; once the window
// has room, a dock nobody sized takes its pane's height, and gives way again in a smaller
// window. A dock whose size a saved layout holds keeps it.
TEST_F(MainFrame, DocksNobodySizedFollowTheWindowAndSavedOnesStay) {
    CStyleAnswer answer(kDefaultStyleClassic);
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->SetClientSize(800, 360);
    frame->Show();
    const int best = frame->FromDIP(150);
    const int small = OutputHeight(*frame);
    EXPECT_LT(small, best) << "the small window left the Output pane its whole height";
    frame->SetClientSize(1000, 760);
    EXPECT_TRUE(test::RunEventsUntil([&] { return OutputHeight(*frame) == best; }))
        << "the Output pane kept " << OutputHeight(*frame) << " px of a passing size";
    const int treeWidth = frame->PaneManager().GetPane(kProjectTreePaneName).window->GetSize().x;
    EXPECT_EQ(treeWidth, frame->FromDIP(250));
    frame->SetClientSize(800, 360);
    EXPECT_TRUE(test::RunEventsUntil([&] { return OutputHeight(*frame) == small; }))
        << OutputHeight(*frame);

    // A layout with a tall Output dock, kept when the frame closes.
    frame->SetClientSize(1000, 760);
    ASSERT_TRUE(test::RunEventsUntil([&] { return OutputHeight(*frame) == best; }));
    wxString layout = frame->PaneManager().SavePerspective();
    const wxString bottom = "dock_size(3,0,0)=";
    const int at = layout.Find(bottom);
    ASSERT_NE(at, wxNOT_FOUND) << layout;
    const int end = layout.find('|', static_cast<std::size_t>(at));
    layout = layout.Left(static_cast<std::size_t>(at)) + bottom + "300" +
             layout.Mid(static_cast<std::size_t>(end));
    ASSERT_TRUE(frame->PaneManager().LoadPerspective(layout));
    CloseFrame(frame);

    CMainFrame* next = OpenFrame();
    const int kept = OutputHeight(*next);
    EXPECT_GT(kept, best);
    next->SetClientSize(1000, 760);
    next->SetClientSize(900, 700);
    EXPECT_EQ(OutputHeight(*next), kept) << "the saved dock size was given up";
    CloseFrame(next);
}

// The window's place as the last run left it: not maximised, at the rectangle.
void SaveWindowPlacement(const wxRect& rect) {
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    state.m_maxWindow = 0;
    state.m_windowLeft = rect.x;
    state.m_windowTop = rect.y;
    state.m_windowWidth = rect.width;
    state.m_windowHeight = rect.height;
    EXPECT_EQ(state.Save(message), 1) << message;
}

TEST_F(MainFrame, TheWindowOpensWhereItWasClosed) {
    CStyleAnswer answer(kDefaultStyleClassic);
    // Sizes above the window's least, which the window manager keeps it to.
    SaveWindowPlacement(wxRect(40, 30, 1000, 760));
    // A dialog of fixed size shown last: the toolkit's guess of the next window's frame is
    // that dialog's, a few pixels lower than a resizable window's.
    {
        wxDialog fixed(nullptr, wxID_ANY, "Fixed", wxDefaultPosition, wxSize(200, 100));
        fixed.Show();
        ASSERT_TRUE(test::WaitUntilReady(fixed));
    }
    CMainFrame* frame = OpenFrame();
    EXPECT_FALSE(frame->IsMaximisedAtStart());
    // As saved, frame and all, once the window manager has framed it.
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    test::RunEventsUntil([frame] { return frame->GetSize() == wxSize(1000, 760); });
    EXPECT_EQ(frame->GetSize(), wxSize(1000, 760));
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    frame->SetSize(900, 700);
    CloseFrame(frame);

    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_maxWindow, 0);
    EXPECT_EQ(state.m_windowWidth, 900);
    EXPECT_EQ(state.m_windowHeight, 700);
}

// Column widths nobody has set fit the file list as the window first shows it, and follow
// the list's width until the user drags a column's edge: then the user's widths stay.
TEST_F(MainFrame, DefaultColumnWidthsFitTheListAsFirstShown) {
    CStyleAnswer answer(kDefaultStyleClassic);
    SaveWindowPlacement(wxRect(40, 30, 1300, 700));
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    CFileListCtrl& list = *frame->GetFileListCtrl();
    const auto widths = [&list] {
        std::vector<int> shown;
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            shown.push_back(list.GetColumnWidth(column));
        }
        return shown;
    };
    // Whether the columns fit is the list's width: headings, dates and statuses whole need
    // some 850 pixels, below which the list scrolls sideways.
    const auto expectFitted = [&](const char* when, bool fits = true) {
        SCOPED_TRACE(when);
        int total = 0;
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            const int width = list.GetColumnWidth(column);
            total += width;
            for (const std::string& text : FileListColumnMustFit(column)) {
                EXPECT_GE(width, list.GetTextExtent(wxString::FromUTF8(text)).GetWidth() + 8)
                    << "column " << column << " cuts \"" << text << "\"";
            }
        }
        if (fits) {
            EXPECT_LE(total, list.GetClientSize().GetWidth()) << "the columns run past the list";
        }
    };
    expectFitted("as first shown");
    // Narrower and wider, the columns follow, never cutting what they must show.
    frame->SetSize(900, 700);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    expectFitted("too narrow", false);
    frame->SetSize(1600, 700);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    expectFitted("wider");

    // The user sizes a column: from then on the widths are the user's, kept at the next start.
    list.SetColumnWidth(kFileListNameColumn, 150);
    wxListEvent dragged(wxEVT_LIST_COL_END_DRAG, list.GetId());
    dragged.SetEventObject(&list);
    dragged.m_col = kFileListNameColumn;
    list.GetEventHandler()->ProcessEvent(dragged);
    const std::vector<int> chosen = widths();
    frame->SetSize(1200, 700);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    EXPECT_EQ(widths(), chosen);
    CloseFrame(frame);
    CMainFrame* next = OpenFrame();
    ASSERT_TRUE(test::WaitUntilReady(*next));
    next->SetSize(1500, 700);
    ASSERT_TRUE(test::WaitUntilReady(*next));
    CFileListCtrl& again = *next->GetFileListCtrl();
    for (int column = 0; column < again.GetColumnCount(); ++column) {
        EXPECT_EQ(again.GetColumnWidth(column), chosen[static_cast<std::size_t>(column)]) << column;
    }
    CloseFrame(next);
}

// A newcomer's window of 1000 pixels: every file name reads whole, the names keeping their
// width while the columns after them give way down to what they must show; past that the
// list scrolls sideways.
TEST_F(MainFrame, EveryFileNameReadsWholeInASmallWindow) {
    CStyleAnswer answer(kDefaultStyleClassic);
    test::TempDir work;
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->SetClientSize(1000, 640);
    frame->Show();
    test::FillSampleCache(test::EngineOf(frame).GetProjectTreeCache(), work / "client");
    test::ControllerOf(frame).SetConnected(true);
    frame->FillViewsAfterLogin();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    CFileListCtrl& list = *frame->GetFileListCtrl();
    ASSERT_GT(list.GetItemCount(), 0);
    EXPECT_GE(list.GetColumnWidth(kFileListNameColumn), 200);
    int total = 0;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        total += list.GetColumnWidth(column);
    }
    EXPECT_GT(total, list.GetClientSize().GetWidth()) << "the list had room for every column";
    for (const std::string& fault : test::FindLayoutFaults(*frame)) {
        EXPECT_EQ(fault.find("column \"Name\""), std::string::npos) << fault;
        EXPECT_EQ(fault.find("cuts its header"), std::string::npos) << fault;
    }
    test::ControllerOf(frame).SetConnected(false);
    CloseFrame(frame);
}

TEST_F(MainFrame, AnOperationsLinesAndQuestionsReachTheWindowThread) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();

    class CAnswerYesAll final : public IQuestionDialogs {
    public:
        std::vector<std::string> asked;
        bool onUiThread = false;
        std::function<void()> whileShown;
        CQuestionOutcome Ask(const CQuestion& question) override {
            asked.push_back(question.text);
            onUiThread = wxThread::IsMain();
            whileShown();
            return {QuestionButton::yesAll, 0, false};
        }
    } dialogs;
    frame->QuestionDialogs().SetDialogs(&dialogs);
    // The worker waits for the question: the window may run an operation meanwhile.
    int whileAsked = -1;
    dialogs.whileShown = [&] {
        whileAsked = test::ControllerOf(frame).Run([](IEngineCalls&) { return 7; });
    };

    CPromptReply reply;
    bool runningSeen = false;
    const int result = test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::CEngineWithCore& engine = test::EngineOf(frame);
        engine.BeginProgress();
        engine.ReportStatus("Getting $/A/one.txt...", "Completed", 1);
        for (int percent = 0; percent <= 100; ++percent) {
            engine.SendProgressPosition(percent);
        }
        reply = engine.Core().Prompts().AskCheckInOrUndoUnchangedFile("Replace one.txt?");
        engine.ReportStatus("", "Access denied", 0);
        engine.EndProgress();
        runningSeen = test::ControllerOf(frame).IsOperationRunning();
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
    EXPECT_EQ(reply.choice, Answer::yes);
    EXPECT_TRUE(reply.applyToAll);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Replace one.txt?"});
    EXPECT_TRUE(dialogs.onUiThread);
    EXPECT_EQ(whileAsked, 7);
    EXPECT_EQ(frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string(),
              "Getting $/A/one.txt...\nCompleted\nAccess denied");
    EXPECT_FALSE(frame->IsProgressShown());
    frame->QuestionDialogs().SetDialogs(nullptr);
    CloseFrame(frame);
}

TEST_F(MainFrame, ClosingWhileAnOperationRunsKeepsTheWindowAndStopsTheOperation) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    bool closeAccepted = true;
    const int result = test::ControllerOf(frame).Run([&](IEngineCalls&) {
        closeAccepted = CallOnUiThread([&] { return frame->Close(); });
        // The close asked for Stop.
        return test::EngineOf(frame).IsCancelRequested() ? 0 : 1;
    });
    EXPECT_FALSE(closeAccepted);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(frame->IsShown());
    CloseFrame(frame);
}

TEST_F(MainFrame, AWindowBesideARunningOperationCannotStartASecondOne) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    int besideStatus = -1;
    bool besideRan = false;
    int waitedStatus = -1;
    const int result = test::ControllerOf(frame).Run([&](IEngineCalls&) {
        // A click in a window that stayed enabled, handled while this worker runs.
        std::atomic<bool> handled{false};
        PostToUiThread([&] {
            besideStatus = test::ControllerOf(frame).Run([&](IEngineCalls&) {
                besideRan = true;
                return 0;
            });
            handled = true;
        });
        const auto end = std::chrono::steady_clock::now() + test::kWindowWait;
        while (!handled && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(handled) << "the window thread never handled the click";
        // A window this worker waits for may run work of its own.
        waitedStatus = CallOnUiThread([&] {
            const CExplorerController::CEngineWaitScope wait(test::ControllerOf(frame));
            return test::ControllerOf(frame).Run([](IEngineCalls&) { return 7; });
        });
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(besideStatus, kStatusBusy);
    EXPECT_FALSE(besideRan);
    EXPECT_EQ(waitedStatus, 7);
    EXPECT_EQ(test::ControllerOf(frame).Run([](IEngineCalls&) { return 3; }), 3);
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
    CloseFrame(frame);
}

TEST_F(MainFrame, AHelpRequestWithoutTheHelpBookNamesTheTopic) {
    CStyleAnswer answer(kDefaultStyleClassic);
    CMainFrame* frame = OpenFrame();
    std::vector<std::string> texts;
    test::CModalAnswerer boxes([&](wxDialog& dialog) {
        for (wxWindow* child : dialog.GetChildren()) {
            texts.push_back(child->GetLabel().utf8_string());
        }
        return wxID_OK;
    });
    SendHelpRequest(160, 2);
    ASSERT_EQ(boxes.titles.size(), 1u);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("Help topic 3041") != std::string::npos &&
               text.find("QSTVHelp.htb") != std::string::npos;
    }));
    CloseFrame(frame);
}

}  // namespace
}  // namespace qst
