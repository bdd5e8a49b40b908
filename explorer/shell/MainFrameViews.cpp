// The views part as the views see it: the views made in the panes' dock, the shared state
// the views set (the active pane, the status-bar panes, the location bar; rules/Views.h's
// IFrameForViews), the commands' state, and the views filled from the cache.

#include <wx/frame.h>
#include <wx/statusbr.h>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFramePanes.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {

// ---- Made with the window ----------------------------------------------------------------

CQSTDialogBar& CFrameViews::CreateLocationBar(wxWindow& parent) {
    m_dialogBar = new CQSTDialogBar(&parent);
    return *m_dialogBar;
}

void CFrameViews::CreateViews(CFramePanes& panes) {
    m_panes = &panes;
    wxWindow* dock = &panes.Dock();
    m_listView = new CListFormView(dock, *m_controller, *this);
    m_treeView = new CQSTTreeView(dock, *m_controller, *this);
    m_outputView = new CQSTRichEditView(dock);
}

void CFrameViews::CreateStatusPanes() {
    m_window.CreateStatusBar(kStatusBarPanes, wxSTB_DEFAULT_STYLE);
    m_paneTexts.assign(kStatusBarPanes, std::string());
    FitStatusPanes();
    m_window.SetStatusBarPane(0);
}

void CFrameViews::ShowStatusPane(int pane, const std::string& text) {
    // The same text again (every refill shows the count and the sort column) leaves the
    // bar as drawn.
    if (pane <= 0 || pane >= kStatusBarPanes ||
        m_paneTexts[static_cast<std::size_t>(pane)] == text) {
        return;
    }
    m_window.SetStatusText(WxText(text), pane);
    m_paneTexts[static_cast<std::size_t>(pane)] = text;
    FitStatusPanes();
}

void CFrameViews::FitStatusPanes() {
    wxStatusBar* bar = m_window.GetStatusBar();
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

// ---- The pane in use ---------------------------------------------------------------------

CFileListCtrl* CFrameViews::FileListCtrl() const {
    return m_listView != nullptr ? m_listView->GetFileListCtrl() : nullptr;
}

void CFrameViews::SetFileListActive(bool active) {
    if (m_fileListActive == active) {
        return;
    }
    m_fileListActive = active;
    if (m_window.IsShown()) {
        m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

FramePane CFrameViews::PaneOf(wxWindow* window) const {
    if (window == nullptr) {
        return FramePane::none;
    }
    const auto within = [window](const wxWindow* pane) {
        return pane != nullptr && (pane == window || pane->IsDescendant(window));
    };
    if (within(m_treeView)) {
        return FramePane::projectTree;
    }
    if (within(FileListCtrl())) {
        return FramePane::fileList;
    }
    if (within(m_outputView)) {
        return FramePane::output;
    }
    return FramePane::other;
}

void CFrameViews::FocusPane(bool fileList) {
    if (fileList) {
        FileListCtrl()->SetFocus();
    } else {
        m_treeView->SetFocus();
    }
    SetFileListActive(fileList);
}

void CFrameViews::SetLocationBarText(const std::string& path) {
    const std::size_t first = path.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos
                                    ? std::string()
                                    : path.substr(first, path.find_last_not_of(" \t") - first + 1);
    m_dialogBar->SetLocationText(trimmed);
}

FrameCommandState CFrameViews::CommandState(int command) const {
    FrameCommandState state;
    if (!m_controller) {
        return state;
    }
    state.connected = m_controller->IsConnected();
    state.operationRunning = m_controller->IsOperationRunning();
    state.fileListActive = m_fileListActive;
    const CFileListCtrl* list = FileListCtrl();
    if (list != nullptr) {
        state.selectedFiles = list->CountSelectedFiles();
    }
    const FrameFactsWanted wanted = FrameFactsFor(command, state);
    if (!wanted.cache) {
        return state;
    }
    const CProjectTreeCache& cache = m_controller->Cache();
    const std::string current = cache.GetCurrentProject();
    state.cacheRead = true;
    state.currentProjectIsRoot = ProjectNamesEqual(current, kRootProjectPath);
    if (wanted.workingFolder) {
        const std::string folder = cache.GetWorkingFolder(current);
        state.workingFolderExists = !folder.empty() && FolderExists(folder);
    }
    if (wanted.selectedFileFacts) {
        if (!m_selectionFacts && list != nullptr) {
            m_selectionFacts = m_controller->FileFactsOf(list->CollectSelection().fileNames);
        }
        state.selectedFileFacts = m_selectionFacts.value_or(std::vector<SelectedFileFacts>());
    }
    if (wanted.currentProjectRecord) {
        const CProjectInfo info = cache.GetProjectInfo(current);
        state.currentProjectCloaked = info.cloaked;
        state.currentProjectIsWeb = info.webProject;
    }
    return state;
}

// ---- The views from the cache ------------------------------------------------------------

void CFrameViews::FillViewsAfterLogin() {
    if (!m_controller || m_treeView == nullptr || m_listView == nullptr) {
        return;
    }
    m_treeView->GetTreeCtrl()->ResetToRoot();
    ShowViewsOfLogin(*this, m_controller->Cache());
    CExplorerState state;
    state.LoadKeepingDefaults();
    if (const std::optional<SortOrder> order = SavedSortOrder(state)) {
        FileListCtrl()->SortItems(order->column, order->ascending);
    }
}

void CFrameViews::ClearViews() {
    if (m_treeView != nullptr) {
        m_treeView->GetTreeCtrl()->DeleteAllItems();
    }
    if (m_listView != nullptr) {
        m_listView->GetFileListCtrl()->RemoveAllItems();
        m_listView->SetLocationText("");
    }
    if (m_outputView != nullptr) {
        m_outputView->GetRichEditCtrl()->Clear();
    }
}

void CFrameViews::RefillFileList() {
    m_selectionFacts.reset();
    if (!m_controller || FileListCtrl() == nullptr) {
        return;
    }
    CClientUiTools::PopulateFileList(m_controller->Cache(), FileListCtrl()->View(),
                                     m_controller->LoggedInUser(),
                                     CClientUiTools::GetLocalComputerName());
}

void CFrameViews::RebuildProjectItem(const std::string& path) {
    if (!m_controller || m_treeView == nullptr ||
        !m_treeView->GetTreeCtrl()->GetRootItem().IsOk()) {
        return;
    }
    RefreshProjectTreeItem(m_treeView->GetTreeCtrl()->Items(), m_controller->Cache(), path);
}

void CFrameViews::FillTreeAt(const std::string& path, bool includeTarget) {
    if (!m_controller || m_treeView == nullptr ||
        !m_treeView->GetTreeCtrl()->GetRootItem().IsOk()) {
        return;
    }
    // Filling shows what the cache holds: the projects on the way were read already.
    FillProjectTreeCtrlAt(m_controller->Cache(), m_treeView->GetTreeCtrl()->Items(), path,
                          includeTarget, kAutoRefreshFirstTime);
}

void CFrameViews::AppendOutput(const std::string& text, int kind) {
    if (m_outputView != nullptr) {
        m_outputView->AppendMessage(text, kind);
    }
}

}  // namespace qst
