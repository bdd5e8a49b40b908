#include "explorer/shell/MainFrame.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/HelpTopics.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ItemDialogCommands.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/CustomizeSheet.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {
namespace {

int KeyCodeOf(const AcceleratorInfo& key) {
    switch (key.key) {
        case AcceleratorKey::del:
            return WXK_DELETE;
        case AcceleratorKey::f1:
            return WXK_F1;
        case AcceleratorKey::f2:
            return WXK_F2;
        case AcceleratorKey::f5:
            return WXK_F5;
        case AcceleratorKey::letter:
        case AcceleratorKey::none:
            break;
    }
    return key.letter;
}

// The ids of the option-dialog keys with Shift: above the commands' ids (WxIdOfCommand).
constexpr int kShiftKeyIds = 13000;

}  // namespace

CMainFrame::CMainFrame(const ExplorerMaker& makeExplorer) {
    // The controller comes first, made by the views over their side: the commands and the
    // views' drops reach it as they are made.
    m_views = std::make_unique<CFrameViews>(*this, m_output, m_location, m_selection, makeExplorer);
    m_commandUi =
        std::make_unique<CFrameCommandUi>(*this, m_views->Explorer(), *m_views, m_selection);
    m_dropDialogs = std::make_unique<CFrameDropDialogs>(*this, m_views->Explorer(), *m_views);
    m_bars.ChooseStyle(m_profile);

    CExplorerState state;
    const wxRect screen = wxDisplay(0u).GetClientArea();
    state.SetScreenSize(screen.GetWidth(), screen.GetHeight());
    state.LoadKeepingDefaults();
    m_placement = PlacementFromState(state);

    // Created at the saved place unless it opens maximised.
    const wxPoint position =
        m_placement.maximised ? wxDefaultPosition : wxPoint(m_placement.left, m_placement.top);
    const wxSize size =
        m_placement.maximised ? wxSize(800, 600) : wxSize(m_placement.width, m_placement.height);
    Create(nullptr, wxID_ANY, kMainWindowTitle, position, size);

    m_status.CreatePanes();
    m_client = new wxPanel(this, wxID_ANY);
    if (m_bars.UsesRibbon()) {
        m_bars.CreateRibbon(*m_client);
    } else {
        m_bars.CreateClassic(
            ToolbarShownInLayout(m_profile.LoadCommandBarLayout(kClassicBarsSection)));
    }
    CreateClientArea();
    CreateCommandParts();
    BindCommands();
    RestoreLayout();

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        m_selection.ForgetFacts();
        event.Skip();
    });
    Bind(EVT_QST_HELP_REQUEST, [this](wxCommandEvent& event) {
        m_actions->OpenHelpFor(event.GetInt(), static_cast<int>(event.GetExtraLong()));
    });
    if (!m_placement.maximised) {
        KeepSizeOnceFramed(*this);
    }
    ReadyFirstShowing(*this);
}

// ---- Construction ----------------------------------------------------------------------

void CMainFrame::CreateClientArea() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (m_bars.Ribbon() != nullptr) {
        column->Add(m_bars.Ribbon(), 0, wxEXPAND);
    }
    column->Add(&m_location.Create(*m_client), 0, wxEXPAND);
    m_panes = std::make_unique<CFramePanes>(*m_client, m_seams.popupMenuChooser);
    column->Add(&m_panes->Dock(), 1, wxEXPAND);
    m_client->SetSizer(column);
    m_views->CreateViews(m_panes->Dock(), *this, *m_dropDialogs);
    m_output.CreateView(m_panes->Dock());
}

void CMainFrame::CreateCommandParts() {
    IExplorerForFrame& explorer = m_views->Explorer();
    m_actions = std::make_unique<CFrameActions>(*this, m_bars, *m_panes, m_output, explorer);
    m_itemDialogs = MakeItemCommandDialogs(*this, explorer, *m_views);
    m_loginUi = std::make_unique<CFrameLoginUi>(*this, *m_views, m_status, m_selection,
                                                m_bars.UsesRibbon(), m_seams);
    m_historyUi = MakeHistoryCommandUi(*this, explorer, *m_views, explorer);
    m_searchUi = MakeSearchCommandUi(*this, explorer, *m_views);
    m_commandContext = std::make_unique<FrameCommandContext>(
        FrameCommandContext{explorer, *m_commandUi, *m_actions, *m_itemDialogs, *m_historyUi,
                            *m_searchUi, *m_loginUi, *m_views->FileListCtrl(), *this});
}

bool CMainFrame::Show(bool show) {
    const bool changed = wxFrame::Show(show);
    if (show) {
        m_panes->ShowHeldBack();
    }
    return changed;
}

void CMainFrame::RestoreLayout() {
    m_panes->AddViews(*m_views->ListFormView(), *m_views->ProjectTreeView(), *m_output.View());
    // The docks take their first sizes from the space there is: the client area gets the
    // frame's size before the panes are laid out.
    m_client->SetSize(GetClientSize());
    m_client->Layout();
    m_panes->ApplyLayout(m_profile.LoadPaneLayout());
}

// ---- Commands --------------------------------------------------------------------------

void CMainFrame::BindCommands() {
    std::vector<wxAcceleratorEntry> entries;
    for (const AcceleratorInfo& key : Accelerators()) {
        int flags = wxACCEL_NORMAL;
        if (key.ctrl) {
            flags |= wxACCEL_CTRL;
        }
        if (key.shift) {
            flags |= wxACCEL_SHIFT;
        }
        entries.emplace_back(flags, KeyCodeOf(key), WxIdOfCommand(key.command));
    }
    // The option-dialog commands' keys with Shift: Shift says to show the dialog, and the
    // key's own id says it (the key may be up again by the time the command runs).
    const std::vector<AcceleratorInfo> shiftKeys = OptionDialogShiftKeys();
    for (std::size_t index = 0; index < shiftKeys.size(); ++index) {
        const AcceleratorInfo& key = shiftKeys[index];
        const int id = kShiftKeyIds + static_cast<int>(index);
        entries.emplace_back((key.ctrl ? wxACCEL_CTRL : wxACCEL_NORMAL) | wxACCEL_SHIFT,
                             KeyCodeOf(key), id);
        Bind(
            wxEVT_MENU,
            [this, command = key.command](wxCommandEvent&) { RunShiftedCommand(command); }, id);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));

    // The menus, the tools and the keys all send the command's id: one runner each.
    for (const CommandRow& command : AllCommands()) {
        Bind(
            wxEVT_MENU, [this, id = command.id](wxCommandEvent&) { RunCommand(id); },
            WxIdOfCommand(command.id));
    }
    if (wxRibbonBar* ribbon = m_bars.Ribbon()) {
        ribbon->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
            RunCommand(CommandOfWxId(event.GetId()));
        });
    }
    Bind(EVT_QST_GO_TO_LOCATION, [this](wxCommandEvent&) { GoToTypedLocation(); });

    for (const CommandRow& command : AllCommands()) {
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this, WxIdOfCommand(command.id));
    }
    if (wxRibbonBar* ribbon = m_bars.Ribbon()) {
        // The toolkit's idle pass leaves the ribbon's buttons alone: the tab in view takes
        // the enabling at idle time and when it comes into view (the others are not seen).
        Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
            m_bars.UpdateRibbonButtons();
            event.Skip();
        });
        ribbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent& event) {
            m_bars.UpdateRibbonButtons();
            event.Skip();
        });
    }
}

bool CMainFrame::IsCommandChecked(int command) const {
    switch (command) {
        case cmd::kDeltaTransfer:
            return m_views->Explorer().IsDeltaTransfer();
        case cmd::kViewProjectTree:
            return m_panes->IsPaneShown(kProjectTreePaneName);
        case cmd::kViewOutput:
            return m_panes->IsPaneShown(kOutputPaneName);
        default:
            return m_bars.IsStyleChecked(command);
    }
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    const int command = CommandOfWxId(event.GetId());
    event.Enable(IsCommandEnabled(command));
    if (FrameMenuTextFollowsState(command, m_views->Explorer().IsConnected(),
                                  GetRibbon() != nullptr)) {
        event.SetText(WxText(CommandMenuText(command)));
    }
    const CommandRow* info = FindCommand(command);
    if (info != nullptr && info->kind != CommandKind::normal) {
        event.Check(IsCommandChecked(command));
    }
}

void CMainFrame::OnCharHook(wxKeyEvent& event) {
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    if (event.GetKeyCode() != WXK_TAB || modifiers != wxMOD_NONE) {
        event.Skip();
        return;
    }
    FocusPane(PaneAfterTab(PaneOf(FindFocus())) == FramePane::fileList);
}

FramePane CMainFrame::PaneOf(wxWindow* window) const {
    if (window == nullptr) {
        return FramePane::none;
    }
    const auto within = [window](const wxWindow* pane) {
        return pane != nullptr && (pane == window || pane->IsDescendant(window));
    };
    if (within(m_views->ProjectTreeView())) {
        return FramePane::projectTree;
    }
    if (within(m_views->FileListCtrl())) {
        return FramePane::fileList;
    }
    if (within(m_output.View())) {
        return FramePane::output;
    }
    return FramePane::other;
}

void CMainFrame::FocusPane(bool fileList) {
    if (fileList) {
        m_views->FileListCtrl()->SetFocus();
    } else {
        m_views->ProjectTreeView()->SetFocus();
    }
    SetFileListActive(fileList);
}

// ---- Close -----------------------------------------------------------------------------

std::string CMainFrame::SaveLayouts() {
    // Both are tried; the first failure is the one to tell.
    std::string error;
    const bool barsSaved = m_profile.SaveCommandBarLayout(
        m_bars.UsesRibbon() ? kRibbonBarsSection : kClassicBarsSection, m_bars.LayoutToSave(),
        error);
    std::string paneError;
    const bool panesSaved = m_profile.SavePaneLayout(m_panes->LayoutToSave(), paneError);
    return !barsSaved    ? LayoutSaveFailure(error)
           : !panesSaved ? LayoutSaveFailure(paneError)
                         : std::string();
}

std::string CMainFrame::SaveWindowState() {
    CExplorerState state;
    state.LoadKeepingDefaults();
    if (CFileListCtrl* list = GetFileListCtrl()) {
        std::vector<int> widths;
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            widths.push_back(list->GetColumnWidth(column));
        }
        StoreFileListColumnWidths(state, widths);
        state.m_fileListSortColumn = list->GetSortColumn();
        state.m_sortAscending = list->IsSortAscending() ? 1 : 0;
    }
    const FrameSizeType sizeType = IsIconized()    ? FrameSizeType::minimised
                                   : IsMaximized() ? FrameSizeType::maximised
                                                   : FrameSizeType::restored;
    const wxRect rect = GetRect();
    RecordPlacementOnClose(state, sizeType, rect.x, rect.y, rect.width, rect.height);
    std::string message;
    return state.Save(message) == 0 ? message : std::string();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // A close that is put off saves again when it comes back, and tells of a failure then.
    std::string failure = SaveLayouts();
    // A history or search result window's running operation is cancelled; the close comes
    // again once it has returned.
    const bool historyClosed = CloseHistoryWindows();
    const bool searchClosed = CloseSearchWindows();
    if (!(historyClosed && searchClosed) && event.CanVeto()) {
        event.Veto();
        return;
    }
    IExplorerForFrame& explorer = m_views->Explorer();
    if (explorer.IsOperationRunning() && event.CanVeto()) {
        // The window stays while an operation runs; Stop is asked for, so a second close
        // once it has ended succeeds.
        explorer.CancelOperation();
        event.Veto();
        return;
    }
    if (const std::string stateFailure = SaveWindowState(); failure.empty()) {
        failure = stateFailure;
    }
    if (!failure.empty()) {
        ShowSaveFailure(this, failure);
    }
    explorer.SyncCacheFile();
    Destroy();
}

CMainFrame::~CMainFrame() {
    // The panes' manager lets go of the dock first; then the views go, and the explorer
    // after them.
    m_panes.reset();
    m_views.reset();
}

}  // namespace qst
