/*
 * Runs the main window: it builds the menus, toolbar and status bar from the rules' tables and
 * holds at most one comparison in its client panel. Menu ids are turned back into command numbers
 * and go through RunCommand, which handles the window's own commands and passes the rest to an
 * open file comparison. A new comparison follows a fixed path: ask whether the open one may close,
 * put the paths into the application, replace the child window, run the comparison, and close the
 * window again if that fails. CloseAll itself never asks, so callers must check CanCloseComparison
 * first.
 */
#include "difftool/app/MainFrame.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "client/foundation/ui/WindowPlacement.h"
#include "difftool/app/ChildFrame.h"
#include "difftool/app/DirFrame.h"
#include "difftool/app/FrameCommands.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/SelectDialogs.h"
#include "difftool/app/WxViewSupport.h"
#include "difftool/app/rules/ComparisonFrame.h"
#include "difftool/app/rules/MergeTextView.h"

namespace qst::difftool {
namespace {

constexpr int kMainWidth = 1000;
constexpr int kMainHeight = 720;
// How long a window manager may take to maximise the window before what waits for it goes
// on regardless.
constexpr int kPlacementBoundMs = 3000;

// Dropped files reach the frame after the drag has ended, so that its questions and
// messages do not run inside the drag.
class CFileDrop final : public wxFileDropTarget {
public:
    explicit CFileDrop(CMainFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        std::vector<std::string> names;
        for (const wxString& file : files) {
            names.push_back(file.utf8_string());
        }
        // The names are captured by copy because the call runs after this method has returned. It
        // is queued on the frame, so it is dropped if the frame is destroyed first.
        m_frame->CallAfter([frame = m_frame, names] { frame->DropFiles(names); });
        return true;
    }

private:
    CMainFrame* m_frame;
};

wxArtID ToolArt(int command) {
    switch (command) {
        case kCmdSave:
            return wxART_FILE_SAVE;
        case kCmdUndo:
            return wxART_UNDO;
        case kCmdRedo:
            return wxART_REDO;
        case kCmdNextDiff:
            return wxART_GO_DOWN;
        case kCmdPrevDiff:
            return wxART_GO_UP;
        case kCmdLastDiff:
            return wxART_GOTO_LAST;
        // A command without a case here gets the go-to-first picture, so a new toolbar command
        // needs its own case.
        default:
            return wxART_GOTO_FIRST;
    }
}

}  // namespace

// ---- Status bar ---------------------------------------------------------------------------

CColorStatusBar::CColorStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
    SetFieldsCount(kMainStatusPanes);
    // The texts are stored in the order of LegendPanes(), and PlaceLegend pairs the two lists by
    // index.
    for (const LegendPane& pane : LegendPanes()) {
        auto* text = new wxStaticText(this, wxID_ANY, pane.text);
        text->SetForegroundColour(ResolveColour(pane.colour));
        m_legend.push_back(text);
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipping lets the status bar handle its own resize as well.
        event.Skip();
        PlaceLegend();
    });
}

void CColorStatusBar::SetPaneText(int pane, const std::string& text) {
    // A pane number outside the bar is ignored.
    if (pane >= 0 && pane < GetFieldsCount()) {
        SetStatusText(Utf8ToWx(text), pane);
    }
}

std::string CColorStatusBar::PaneText(int pane) const {
    return GetStatusText(pane).utf8_string();
}

void CColorStatusBar::FitPanes(int frameWidth) {
    std::vector<int> textWidths;
    for (const wxStaticText* text : m_legend) {
        textWidths.push_back(text->GetBestSize().GetWidth());
    }
    const std::vector<int> widths = StatusPaneWidths(frameWidth, textWidths);
    SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    // The texts are plain child windows that do not move with the fields, so they are placed again
    // after the widths change.
    PlaceLegend();
}

void CColorStatusBar::PlaceLegend() {
    const std::vector<LegendPane>& panes = LegendPanes();
    for (std::size_t index = 0; index < panes.size() && index < m_legend.size(); ++index) {
        wxRect rect;
        if (!GetFieldRect(panes[index].pane, rect)) {
            continue;
        }
        const wxSize best = m_legend[index]->GetBestSize();
        // The text is centred vertically: a field 24 high with a text 16 high puts it 4 below the
        // field's top. Its width is cut to what the field has left after the indent, so it does
        // not run into the next pane.
        m_legend[index]->SetSize(rect.x + kLegendTextIndent, rect.y + (rect.height - best.y) / 2,
                                 std::min(best.x, rect.width - kLegendTextIndent), best.y);
    }
}

// ---- Main frame ---------------------------------------------------------------------------

CMainFrame::CMainFrame(CSeamwrightApp& app)
    : wxFrame(nullptr, wxID_ANY, Utf8ToWx(app.Title()), wxDefaultPosition,
              wxSize(kMainWidth, kMainHeight)),
      m_app(app) {
    BuildMenus();
    BuildToolbar();
    m_statusBar = new CColorStatusBar(this);
    SetStatusBar(m_statusBar);
    m_client = new wxPanel(this, wxID_ANY);
    m_client->SetSizer(new wxBoxSizer(wxVERTICAL));
    SetDropTarget(new CFileDrop(this));

    std::vector<wxAcceleratorEntry> keys;
    for (const auto& [command, text] : ExtraKeys()) {
        wxAcceleratorEntry entry;
        if (entry.FromString(text)) {
            // FromString supplies only the key and its modifiers; the command's menu id is set
            // here, so the key arrives in OnMenu like a menu choice. Texts that do not parse are
            // left out.
            entry.Set(entry.GetFlags(), entry.GetKeyCode(), WxIdOfFrameCommand(command));
            keys.push_back(entry);
        }
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));

    Bind(wxEVT_MENU, &CMainFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Sizes that arrive before the window is shown are passed over; the call below makes the
        // first fit.
        if (IsShown()) {
            m_statusBar->FitPanes(GetSize().GetWidth());
        }
    });
    m_statusBar->FitPanes(GetSize().GetWidth());
    ReadyFirstShowing(*this);
}

CMainFrame::~CMainFrame() {
    // The comparison leaves the application's buffers before anything else goes.
    CloseAll();
}

void CMainFrame::BuildMenus() {
    auto* bar = new wxMenuBar;
    std::map<std::string, wxMenu*> menus;
    std::vector<std::string> order;
    for (const MenuEntry& entry : MainMenu()) {
        // A reference into the map, so assigning the new menu stores it there. The map sorts by
        // name, so the separate order list keeps the menus as the table first mentions them: View
        // before Edit would otherwise come out as Edit, View.
        wxMenu*& menu = menus[entry.menu];
        if (menu == nullptr) {
            menu = new wxMenu;
            order.push_back(entry.menu);
        }
        // Command 0 marks a separator in the table.
        if (entry.command == 0) {
            menu->AppendSeparator();
            continue;
        }
        const wxString help = Utf8ToWx(HelpOfCommand(entry.command).status);
        menu->Append(WxIdOfFrameCommand(entry.command), entry.text, help,
                     entry.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    for (const std::string& name : order) {
        bar->Append(menus[name], name);
    }
    SetMenuBar(bar);
}

void CMainFrame::BuildToolbar() {
    m_toolbar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
    for (const int command : ToolbarCommands()) {
        const CommandHelp help = HelpOfCommand(command);
        m_toolbar->AddTool(WxIdOfFrameCommand(command), Utf8ToWx(help.tip),
                           wxArtProvider::GetBitmap(ToolArt(command), wxART_TOOLBAR),
                           Utf8ToWx(help.tip), wxITEM_NORMAL);
        m_toolbar->SetToolLongHelp(WxIdOfFrameCommand(command), Utf8ToWx(help.status));
    }
    // The added tools take effect only once Realize is called.
    m_toolbar->Realize();
}

// ---- Children -----------------------------------------------------------------------------

void CMainFrame::ShowChild(wxWindow* child) {
    // Proportion 1 with wxEXPAND gives the child the whole panel. Adding to a sizer moves nothing
    // by itself, hence the explicit Layout.
    m_client->GetSizer()->Add(child, 1, wxEXPAND);
    m_client->Layout();
}

void CMainFrame::CloseAll() {
    // Destroyed at once (not at idle time): the next comparison empties the buffers its
    // views are attached to.
    if (m_comparison != nullptr) {
        CChildFrame* comparison = m_comparison;
        // Cleared before the delete, so that anything that looks at the frame meanwhile finds no
        // comparison.
        m_comparison = nullptr;
        m_client->GetSizer()->Detach(comparison);
        delete comparison;
    }
    if (m_folders != nullptr) {
        CDirFrame* folders = m_folders;
        m_folders = nullptr;
        m_client->GetSizer()->Detach(folders);
        delete folders;
    }
}

CChildFrame* CMainFrame::OpenFileWindow() {
    // The old child goes before the new one is made, so two comparisons never share the panel. The
    // window returned is still empty; the caller fills it.
    CloseAll();
    ClearStatusPanes();
    m_comparison = new CChildFrame(m_client, m_app, m_statusBar);
    ShowChild(m_comparison);
    return m_comparison;
}

CDirFrame* CMainFrame::OpenFolderWindow() {
    CloseAll();
    ClearStatusPanes();
    m_folders = new CDirFrame(m_client, m_app, m_statusBar);
    ShowChild(m_folders);
    return m_folders;
}

void CMainFrame::ClearStatusPanes() {
    for (const int pane : {kStatusPaneLine, kStatusPaneState, kStatusPaneMerged}) {
        m_statusBar->SetPaneText(pane, "");
    }
}

bool CMainFrame::CanCloseComparison() {
    if (m_comparison == nullptr) {
        return true;
    }
    // Only a failed or cancelled save keeps the comparison open; every other answer lets it go. A
    // folder comparison has nothing to save and returned true above.
    const int answer = m_comparison->Rules().SaveModified();
    return answer != kSaveFailed && answer != kSaveCancelled;
}

void CMainFrame::ShowMaximised() {
    // WhenPlaced reads this flag to know that there is a maximising to wait for.
    m_maximiseAsked = true;
    Maximize();
    Show();
}

void CMainFrame::WhenPlaced(std::function<void()> then) {
    // There is nothing to wait for if maximising was not asked for, is already done or will not
    // come from a window manager. Even then the call is queued, so it never runs inside the
    // caller.
    if (!m_maximiseAsked || IsMaximized() || !WindowManagerMaximises()) {
        CallAfter(std::move(then));
        return;
    }
    // Once, on the window manager's word or after the bound, whichever comes first.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    // Both handlers share one function object. The first to run takes the function out and leaves
    // it empty, so if the window is maximised after 200 ms, the timer at 3000 ms finds nothing to
    // do.
    const auto run = [this, pending] {
        if (*pending) {
            CallAfter(std::exchange(*pending, nullptr));
        }
    };
    Bind(wxEVT_MAXIMIZE, [run](wxMaximizeEvent& event) {
        event.Skip();
        run();
    });
    m_placementBound.Bind(wxEVT_TIMER, [run](wxTimerEvent&) { run(); });
    m_placementBound.StartOnce(kPlacementBoundMs);
}

void CMainFrame::OpenCommandLineResult(const std::string& title) {
    if (m_app.IsFolderMode()) {
        CDirFrame* folders = OpenFolderWindow();
        SetTitle(Utf8ToWx(title));
        // The application already holds the results, so they are only listed here. The summary box
        // is left for WhenPlaced.
        folders->ShowResults(false);
        WhenPlaced([this] {
            // The folder window may have been closed or replaced while the call was waiting, so
            // the member is read again instead of keeping the pointer.
            if (m_folders != nullptr) {
                m_folders->ShowSummary();
            }
        });
        return;
    }
    CChildFrame* comparison = OpenFileWindow();
    SetTitle(Utf8ToWx(title));
    comparison->Rules().ShowComparison();
    comparison->FocusView(comparison->LeftWindow());
}

void CMainFrame::CompareFolders(const std::string& first, const std::string& second,
                                bool recursive) {
    m_app.ResetComparison();
    m_app.ClearPaths();
    m_app.Paths() = {first, second};
    m_app.SetRecursive(recursive);
    m_app.SetFolderMode(true);
    CDirFrame* folders = OpenFolderWindow();
    bool compared = false;
    {
        // The block ends the busy cursor and enables the other windows again before ShowResults
        // opens its message box. The disabler spares this window.
        wxBusyCursor wait;
        wxWindowDisabler disabled(this);
        compared = m_app.RunFolderCompare();
    }
    if (!compared) {
        CloseAll();
        return;
    }
    folders->ShowResults(true);
}

void CMainFrame::StartComparison(int command) {
    // Asked before any dialog opens. Cancelling the dialog afterwards leaves the open comparison
    // in place.
    if (!CanCloseComparison()) {
        return;
    }
    std::vector<std::string> paths;
    if (command == kCmdCompareFolders) {
        CSelectFoldersDlg dialog(this, m_app, m_lastFirstFolder, m_lastSecondFolder);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        CompareFolders(dialog.FirstFolder(), dialog.SecondFolder(), dialog.IsRecursive());
        // CompareFolders closes its window on failure, so a remaining one means success, and only
        // then are the folders remembered for the next dialog.
        if (m_folders != nullptr) {
            m_lastFirstFolder = dialog.FirstFolder();
            m_lastSecondFolder = dialog.SecondFolder();
        }
        return;
    }
    if (command == kCmdMergeThreeFiles) {
        CThreeWayMergeDlg dialog(this, m_app);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        paths = dialog.Paths();
    } else {
        CSelectFilesDlg dialog(
            this, m_app, command == kCmdDiffFiles ? kCaptionDiffFiles : kCaptionMergeFiles, true);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        paths = {dialog.OriginalPath(), dialog.DestinationPath()};
    }
    // OpenFiles calls this once the new comparison window exists, since the rules that open the
    // files belong to that window.
    OpenFiles(std::move(paths), [command](CComparisonFrameRules& rules) {
        switch (command) {
            case kCmdDiffFiles:
                return rules.OpenDiff();
            case kCmdMergeTwoFiles:
                return rules.OpenTwoWayMerge();
            default:
                return rules.OpenThreeWayMerge();
        }
    });
}

void CMainFrame::OpenFiles(std::vector<std::string> paths,
                           const std::function<bool(CComparisonFrameRules&)>& open) {
    m_app.ClearPaths();
    // The paths come in by value because callers may build them from the application's own list,
    // which has just been cleared.
    m_app.Paths() = std::move(paths);
    CChildFrame* comparison = OpenFileWindow();
    bool opened = false;
    {
        // The busy cursor lasts only for the opening itself and is gone before the window is
        // closed or focused.
        wxBusyCursor wait;
        opened = open(comparison->Rules());
    }
    if (!opened) {
        CloseAll();
        return;
    }
    comparison->FocusView(comparison->LeftWindow());
}

void CMainFrame::OnOption(int command) {
    // The plan is made before the flag changes. If the user refuses to close the comparison, the
    // method returns with the option as it was.
    const OptionAction action = PlanOptionCommand(m_app, command, m_comparison != nullptr);
    if (action == OptionAction::none ||
        (action == OptionAction::compareAgain && !CanCloseComparison())) {
        return;
    }
    // Points into the application's options, so the toggle takes effect there. It is not tested
    // for null because RunCommand calls this only for commands that have a flag.
    bool* flag = OptionOfCommand(m_app.Options(), command);
    *flag = !*flag;
    if (action == OptionAction::filterFolders) {
        if (m_app.IsFolderMode() && m_folders != nullptr) {
            m_folders->ShowResults(false);
        }
    } else if (action == OptionAction::compareAgain) {
        // Copies the first two paths into a new list before OpenFiles clears the original; the
        // application must hold at least two here.
        OpenFiles({m_app.Paths().begin(), m_app.Paths().begin() + 2},
                  [](CComparisonFrameRules& rules) { return rules.OpenDiff(); });
    }
}

void CMainFrame::DropFiles(const std::vector<std::string>& names) {
    const DropPlan plan = PlanDrop(m_app, names);
    // A refused drop is reported without asking about the open comparison, which stays as it is.
    if (plan.action == DropAction::refused) {
        wxMessageDialog box(this, Utf8ToWx(plan.message), kAppName, wxOK | wxICON_ERROR);
        RunMessageBox(box);
        return;
    }
    if (plan.action == DropAction::none || !CanCloseComparison()) {
        return;
    }
    switch (plan.action) {
        case DropAction::compareFolders:
            // Dropped folders are compared without their subfolders.
            CompareFolders(plan.paths[0], plan.paths[1], false);
            break;
        case DropAction::compareFiles:
            OpenFiles(plan.paths, [this](CComparisonFrameRules& rules) {
                // Runs after the comparison window is made and before its files are opened.
                m_app.SetTwoWayMerge(false);
                return rules.OpenDroppedFiles();
            });
            break;
        // Any other action only stores the planned paths and leaves the window without a
        // comparison.
        default:
            m_app.ClearPaths();
            m_app.Paths() = plan.paths;
            CloseAll();
            break;
    }
}

// ---- Commands -----------------------------------------------------------------------------

void CMainFrame::RunCommand(int command) {
    switch (command) {
        case kCmdDiffFiles:
        case kCmdMergeTwoFiles:
        case kCmdMergeThreeFiles:
        case kCmdCompareFolders:
            StartComparison(command);
            return;
        case kCmdExit:
            // Goes through the close event, so OnClose still asks about an unsaved result.
            Close();
            return;
        case kCmdAbout: {
            CAboutBoxDlg about(this);
            about.ShowModal();
            return;
        }
        case kCmdShowFolderResult:
            if (m_folders != nullptr) {
                m_folders->ShowSummary();
            }
            return;
        case kCmdToolbar:
            m_toolbar->Show(!m_toolbar->IsShown());
            // Makes the frame lay itself out again, so the client panel takes or gives up the
            // bar's space.
            SendSizeEvent();
            return;
        case kCmdStatusBar:
            m_statusBar->Show(!m_statusBar->IsShown());
            SendSizeEvent();
            return;
        default:
            break;
    }
    // Options are tested before the comparison's commands, so a command that has a flag is handled
    // here and does not reach the child.
    if (OptionOfCommand(m_app.Options(), command) != nullptr) {
        OnOption(command);
        return;
    }
    if (m_comparison != nullptr && IsComparisonCommand(command)) {
        m_comparison->RunCommand(command);
    }
}

CommandState CMainFrame::QueryCommand(int command) const {
    switch (command) {
        case kCmdDiffFiles:
        case kCmdMergeTwoFiles:
        case kCmdMergeThreeFiles:
        case kCmdCompareFolders:
        case kCmdExit:
        case kCmdAbout:
            return {true, false};
        case kCmdShowFolderResult:
            return {m_folders != nullptr, false};
        case kCmdToolbar:
            return {true, m_toolbar->IsShown()};
        case kCmdStatusBar:
            return {true, m_statusBar->IsShown()};
        default:
            break;
    }
    // Tests in the same order as RunCommand, so an item's state describes the command that would
    // really run. Keep the two in step.
    if (bool* flag = OptionOfCommand(m_app.Options(), command)) {
        return {true, *flag};
    }
    if (m_comparison != nullptr && IsComparisonCommand(command)) {
        return m_comparison->QueryCommand(command);
    }
    // Split has no meaning for these splitters; commands no window takes are disabled.
    return {};
}

void CMainFrame::OnMenu(wxCommandEvent& event) {
    const int command = FrameCommandOfWxId(event.GetId());
    if (command == 0) {
        // An id without a command is passed on to other handlers.
        event.Skip();
        return;
    }
    RunCommand(command);
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    const int command = FrameCommandOfWxId(event.GetId());
    // Commands that are not the main window's are left for other handlers to update.
    if (command == 0 || !IsMainWindowCommand(command)) {
        event.Skip();
        return;
    }
    const CommandState state = QueryCommand(command);
    event.Enable(state.enabled);
    if (event.IsCheckable()) {
        event.Check(state.checked);
    }
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // The question comes first, so the user can save even when the close cannot be vetoed; in that
    // case the window closes whatever the answer.
    if (!CanCloseComparison() && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Destroy deletes a frame only later, at idle time, so the comparison is closed here at once.
    CloseAll();
    Destroy();
}

}  // namespace qst::difftool
