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

std::string ProgramFolder() {
    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    return folder;
}

// What the frame remembers could not be written: the user learns why, as the choice will
// not outlast this run.
void ShowSaveFailure(wxWindow* owner, const std::string& message) {
    CHelpMessageBox::Show(owner, message, MessageBoxIcon::error, MessageBoxButtons::ok);
}

// The explorer state's failure text for a layout the frame's profile could not store.
std::string LayoutSaveFailure(const std::string& error) {
    return error.empty() ? std::string(kStateSaveFailedText)
                         : std::string(kStateSaveFailedText) + ": " + error;
}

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
    // The controller comes first: the views and the commands reach it as they are made.
    CreateController(makeExplorer);
    ChooseStyle();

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

    CreateStatusPanes();
    m_client = new wxPanel(this, wxID_ANY);
    if (m_ribbonAtCreation) {
        m_bars.CreateRibbon(*m_client);
    } else {
        m_bars.CreateClassic(
            ToolbarShownInLayout(m_profile.LoadCommandBarLayout(kClassicBarsSection)));
    }
    CreateClientArea();
    CreateCommandParts();
    BindCommands();
    RestoreLayout();
    m_help = std::make_unique<CHelpViewer>(HelpFilePath(ProgramFolder()));

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        m_selectionFacts.reset();
        event.Skip();
    });
    Bind(EVT_QST_HELP_REQUEST, [this](wxCommandEvent& event) {
        OpenHelpFor(event.GetInt(), static_cast<int>(event.GetExtraLong()));
    });
    if (!m_placement.maximised) {
        KeepSizeOnceFramed(*this);
    }
    ReadyFirstShowing(*this);
}

// ---- Construction ----------------------------------------------------------------------

void CMainFrame::ChooseStyle() {
    CClientSettings settings = CClientSettings::Loaded();
    const FrameStyle saved = StyleFromSettings(settings.GetStyle(), settings.GetUseRibbon());
    if (IsFirstRun(m_profile.HasCommandBarLayout(kClassicBarsSection),
                   m_profile.HasCommandBarLayout(kRibbonBarsSection))) {
        CDlgDefaultStyle dialog(nullptr);
        dialog.ShowModal();
        m_style =
            FirstRunStyle(dialog.GetChosenStyle() == kDefaultStyleRibbon, saved.colourCommand);
        settings.SetUseRibbon(m_style.useRibbon ? 1 : 0);
        settings.SetStyle(static_cast<std::uint32_t>(m_style.styleIndex));
        std::string message;
        const bool settingsSaved = settings.SaveToRegistry(message) != 0;
        // Written at once, so a second start before the first closes asks no more.
        std::string error;
        const bool layoutSaved = m_profile.SaveCommandBarLayout(
            m_style.useRibbon ? kRibbonBarsSection : kClassicBarsSection, "", error);
        if (!settingsSaved || !layoutSaved) {
            ShowSaveFailure(nullptr, settingsSaved ? LayoutSaveFailure(error) : message);
        }
    } else {
        m_style = saved;
    }
    m_ribbonAtCreation = m_style.useRibbon;
}

void CMainFrame::CreateStatusPanes() {
    CreateStatusBar(kStatusBarPanes, wxSTB_DEFAULT_STYLE);
    m_paneTexts.assign(kStatusBarPanes, std::string());
    FitStatusPanes();
    SetStatusBarPane(0);
}

void CMainFrame::ShowPaneText(int pane, const std::string& text) {
    // The same text again (every refill shows the count and the sort column) leaves the
    // bar as drawn.
    if (pane <= 0 || pane >= kStatusBarPanes ||
        m_paneTexts[static_cast<std::size_t>(pane)] == text) {
        return;
    }
    SetStatusText(WxText(text), pane);
    m_paneTexts[static_cast<std::size_t>(pane)] = text;
    FitStatusPanes();
}

void CMainFrame::FitStatusPanes() {
    wxStatusBar* bar = GetStatusBar();
    // The room the bar keeps on either side of a text and the pane borders, and the size
    // grip in the last pane, about as wide as the bar is high.
    const int padding = bar->FromDIP(16);
    const int grip = bar->GetSize().GetHeight();
    const std::vector<int> widths = StatusPaneWidths(
        m_paneTexts,
        [bar](const std::string& text) { return bar->GetTextExtent(WxText(text)).GetWidth(); },
        padding, grip);
    bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
}

void CMainFrame::CreateClientArea() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (m_bars.Ribbon() != nullptr) {
        column->Add(m_bars.Ribbon(), 0, wxEXPAND);
    }
    m_dialogBar = new CQSTDialogBar(m_client);
    column->Add(m_dialogBar, 0, wxEXPAND);
    m_panes = std::make_unique<CFramePanes>(*m_client, m_seams.popupMenuChooser);
    wxWindow* dock = &m_panes->Dock();
    column->Add(dock, 1, wxEXPAND);
    m_client->SetSizer(column);

    m_listView = new CListFormView(dock, *m_controller, m_viewsSide);
    m_treeView = new CQSTTreeView(dock, *m_controller, m_viewsSide);
    m_treeWindow = m_treeView;
    m_outputView = new CQSTRichEditView(dock);
}

bool CMainFrame::Show(bool show) {
    const bool changed = wxFrame::Show(show);
    if (show) {
        m_panes->ShowHeldBack();
    }
    return changed;
}

void CMainFrame::RestoreLayout() {
    m_panes->AddViews(*m_listView, *m_treeWindow, *m_outputView);
    // The docks take their first sizes from the space there is: the client area gets the
    // frame's size before the panes are laid out.
    m_client->SetSize(GetClientSize());
    m_client->Layout();
    m_panes->ApplyLayout(m_profile.LoadPaneLayout());
}

// ---- State and work --------------------------------------------------------------------

void CMainFrame::AppendOutput(const std::string& text, int kind) {
    if (m_outputView != nullptr) {
        m_outputView->AppendMessage(text, kind);
    }
}

void CMainFrame::OpenHelpFor(int number, int variant) {
    m_help->ShowTopic(this, GetHelpTopicForDialog(number, variant));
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

    // The menus, the tools and the keys all send the command's id: one handler each.
    for (const CommandRow& command : AllCommands()) {
        const int wxId = WxIdOfCommand(command.id);
        Bind(
            wxEVT_MENU, [this, id = command.id](wxCommandEvent&) { RunCommand(id); }, wxId);
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this, wxId);
    }
    if (wxRibbonBar* ribbon = m_bars.Ribbon()) {
        ribbon->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
            RunCommand(CommandOfWxId(event.GetId()));
        });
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

void CMainFrame::RunCommand(int command) {
    if (!IsCommandEnabled(command)) {
        return;
    }
    if (m_seams.commandRecorder) {
        m_seams.commandRecorder(command);
        return;
    }
    FindCommand(command)->handler(*m_commandContext);
}

void CMainFrame::RunShiftedCommand(int command) {
    m_shiftedCommand = true;
    RunCommand(command);
    m_shiftedCommand = false;
}

bool CMainFrame::IsShiftDownForCommand() const {
    return m_shiftedCommand || wxGetKeyState(WXK_SHIFT);
}

bool CMainFrame::IsCommandEnabled(int command) const {
    // Before the handlers' parts are made nothing runs.
    return m_commandContext != nullptr && FrameCommandEnabled(command, CommandState(command));
}

bool CMainFrame::IsCommandChecked(int command) const {
    if (command >= cmd::kStyleSourceSafe && command <= cmd::kStyleRibbon) {
        return IsStyleCommandChecked(m_style, command);
    }
    if (command >= cmd::kColourBlue && command <= cmd::kColourAqua) {
        return command == m_style.colourCommand;
    }
    switch (command) {
        case cmd::kRightToLeft:
            return GetLayoutDirection() == wxLayout_RightToLeft;
        case cmd::kDeltaTransfer:
            return m_controller->IsDeltaTransfer();
        case cmd::kViewProjectTree:
            return m_panes->IsPaneShown(kProjectTreePaneName);
        case cmd::kViewOutput:
            return m_panes->IsPaneShown(kOutputPaneName);
        default:
            return false;
    }
}

std::string CMainFrame::CommandMenuText(int command) const {
    return FrameCommandMenuText(command, CommandState(command));
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    const int command = CommandOfWxId(event.GetId());
    event.Enable(IsCommandEnabled(command));
    if (FrameMenuTextFollowsState(command, m_controller->IsConnected(), GetRibbon() != nullptr)) {
        event.SetText(WxText(CommandMenuText(command)));
    }
    const CommandRow* info = FindCommand(command);
    if (info != nullptr && info->kind != CommandKind::normal) {
        event.Check(IsCommandChecked(command));
    }
}

void CMainFrame::OnStyle(int command) {
    const StyleCommandOutcome outcome = OnStyleCommand(m_style, command);
    if (!outcome.saveStyle && !outcome.restartNeeded) {
        return;
    }
    CClientSettings settings = CClientSettings::Loaded();
    if (outcome.restartNeeded) {
        CHelpMessageBox::Show(this, kRestartForStyleText, MessageBoxIcon::information,
                              MessageBoxButtons::ok);
        settings.SetUseRibbon(outcome.savedUseRibbon ? 1 : 0);
    } else {
        // Skins have no equivalent here; the choice is remembered and checked.
        m_style.styleIndex = outcome.newStyleIndex;
    }
    settings.SetStyle(outcome.savedStyle);
    if (std::string message; settings.SaveToRegistry(message) == 0) {
        ShowSaveFailure(this, message);
    }
}

void CMainFrame::OnStyleColour(int command) {
    if (ColourCommandChangesSetting(m_style, command)) {
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetStyle(
            StyleSettingValue(static_cast<int>(settings.GetStyle() & 0xFFFF), command));
        if (std::string message; settings.SaveToRegistry(message) == 0) {
            ShowSaveFailure(this, message);
        }
    }
    m_style.colourCommand = command;
}

void CMainFrame::OnRightToLeft() {
    SetLayoutDirection(GetLayoutDirection() == wxLayout_RightToLeft ? wxLayout_LeftToRight
                                                                    : wxLayout_RightToLeft);
    Layout();
    Refresh();
}

// ---- Close -----------------------------------------------------------------------------

std::string CMainFrame::SaveLayouts() {
    // Both are tried; the first failure is the one to tell.
    std::string error;
    const bool barsSaved = m_profile.SaveCommandBarLayout(
        m_ribbonAtCreation ? kRibbonBarsSection : kClassicBarsSection, m_bars.LayoutToSave(),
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
    if (m_controller->IsOperationRunning() && event.CanVeto()) {
        // The window stays while an operation runs; Stop is asked for, so a second close
        // once it has ended succeeds.
        if (m_controller) {
            m_controller->CancelOperation();
        }
        event.Veto();
        return;
    }
    if (const std::string stateFailure = SaveWindowState(); failure.empty()) {
        failure = stateFailure;
    }
    if (!failure.empty()) {
        ShowSaveFailure(this, failure);
    }
    if (m_controller) {
        m_controller->SyncCacheFile();
    }
    Destroy();
}

}  // namespace qst
