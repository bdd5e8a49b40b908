// The main frame as its views see it: the shared state the views set (the active pane, the
// status-bar panes, the location bar; rules/Views.h's IFrameForViews) and the views filled
// from the cache after a login.

#include <wx/statusbr.h>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"

namespace qst {
CFileListCtrl* CMainFrame::GetFileListCtrl() const {
    return m_listView != nullptr ? m_listView->GetFileListCtrl() : nullptr;
}

void CMainFrame::SetFileListActive(bool active) {
    if (m_fileListActive == active) {
        return;
    }
    m_fileListActive = active;
    if (IsShown()) {
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

FramePane CMainFrame::PaneOf(wxWindow* window) const {
    if (window == nullptr) {
        return FramePane::none;
    }
    const auto within = [window](const wxWindow* pane) {
        return pane != nullptr && (pane == window || pane->IsDescendant(window));
    };
    if (within(m_treeWindow)) {
        return FramePane::projectTree;
    }
    if (within(GetFileListCtrl())) {
        return FramePane::fileList;
    }
    if (within(m_outputView)) {
        return FramePane::output;
    }
    return FramePane::other;
}

void CMainFrame::OnCharHook(wxKeyEvent& event) {
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    if (event.GetKeyCode() != WXK_TAB || modifiers != wxMOD_NONE) {
        event.Skip();
        return;
    }
    m_viewsSide.FocusPane(PaneAfterTab(PaneOf(FindFocus())) == FramePane::fileList);
}

void CFrameViewsSide::FocusPane(bool fileList) {
    if (fileList) {
        m_frame.GetFileListCtrl()->SetFocus();
    } else {
        m_frame.m_treeWindow->SetFocus();
    }
    m_frame.SetFileListActive(fileList);
}

void CMainFrame::SetLocationBarText(const std::string& path) {
    const std::size_t first = path.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos
                                    ? std::string()
                                    : path.substr(first, path.find_last_not_of(" \t") - first + 1);
    m_dialogBar->SetLocationText(trimmed);
}

FrameCommandState CMainFrame::CommandState(int command) const {
    FrameCommandState state;
    if (!m_controller) {
        return state;
    }
    state.connected = m_controller->IsConnected();
    state.operationRunning = m_controller->IsOperationRunning();
    state.fileListActive = m_fileListActive;
    const CFileListCtrl* list = GetFileListCtrl();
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

void CMainFrame::FillViewsAfterLogin() {
    if (!m_controller || m_treeView == nullptr || m_listView == nullptr) {
        return;
    }
    m_treeView->GetTreeCtrl()->ResetToRoot();
    ShowViewsOfLogin(m_commandSide, m_controller->Cache());
    CExplorerState state;
    state.LoadKeepingDefaults();
    if (const std::optional<SortOrder> order = SavedSortOrder(state)) {
        GetFileListCtrl()->SortItems(order->column, order->ascending);
    }
}

void CFrameCommandSide::ClearViews() {
    if (m_frame.m_treeView != nullptr) {
        m_frame.m_treeView->GetTreeCtrl()->DeleteAllItems();
    }
    if (m_frame.m_listView != nullptr) {
        m_frame.m_listView->GetFileListCtrl()->RemoveAllItems();
        m_frame.m_listView->SetLocationText("");
    }
    if (m_frame.m_outputView != nullptr) {
        m_frame.m_outputView->GetRichEditCtrl()->Clear();
    }
}

void CMainFrame::RefillFileList() {
    m_selectionFacts.reset();
    if (!m_controller || GetFileListCtrl() == nullptr) {
        return;
    }
    CClientUiTools::PopulateFileList(m_controller->Cache(), GetFileListCtrl()->View(),
                                     m_controller->LoggedInUser(),
                                     CClientUiTools::GetLocalComputerName());
}

void CMainFrame::RebuildProjectItem(const std::string& path) {
    if (!m_controller || m_treeView == nullptr ||
        !m_treeView->GetTreeCtrl()->GetRootItem().IsOk()) {
        return;
    }
    RefreshProjectTreeItem(m_treeView->GetTreeCtrl()->Items(), m_controller->Cache(), path);
}

void CMainFrame::FillTreeAt(const std::string& path, bool includeTarget) {
    if (!m_controller || m_treeView == nullptr ||
        !m_treeView->GetTreeCtrl()->GetRootItem().IsOk()) {
        return;
    }
    // Filling shows what the cache holds: the projects on the way were read already.
    FillProjectTreeCtrlAt(m_controller->Cache(), m_treeView->GetTreeCtrl()->Items(), path,
                          includeTarget, kAutoRefreshFirstTime);
}

}  // namespace qst
