// The views part as the views and the flows see it: the views made in the panes' dock, and
// the views filled from the cache as every window's flows ask (IFrameForFlows).

#include <wx/frame.h>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"

namespace qst {

// ---- Made with the window ----------------------------------------------------------------

void CFrameViews::CreateViews(wxWindow& dock, IFrameForViews& window, IFrameForDrops& drops) {
    // The controller must be set by now: it is dereferenced here without a test, whereas the
    // methods below test it or rely on the views having been made.
    m_listView = new CListFormView(&dock, *m_controller, window, drops);
    m_treeView = new CQSTTreeView(&dock, *m_controller, window, drops);
}

// Null until CreateViews has run, so callers can use the result as their test for whether there is
// a list.
CFileListCtrl* CFrameViews::FileListCtrl() const {
    return m_listView != nullptr ? m_listView->GetFileListCtrl() : nullptr;
}

// ---- The views from the cache ------------------------------------------------------------

void CFrameViews::FillViewsAfterLogin() {
    if (!m_controller || m_treeView == nullptr || m_listView == nullptr) {
        return;
    }
    // The tree gets its root back before the cache is shown in it, since ClearViews leaves it
    // without one.
    m_treeView->GetTreeCtrl()->ResetToRoot();
    ShowViewsOfLogin(*this, m_controller->Cache());
    CExplorerState state;
    state.LoadKeepingDefaults();
    // The saved order is applied after the views are filled; without one the list stays in the
    // order it was filled.
    if (const std::optional<SortOrder> order = SavedSortOrder(state)) {
        FileListCtrl()->SortItems(order->column, order->ascending);
    }
}

// May be called before the views exist: each is tested by itself, and the output is cleared either
// way.
void CFrameViews::ClearViews() {
    if (m_treeView != nullptr) {
        // This removes the root as well, so RebuildProjectItem and FillTreeAt do nothing until the
        // tree has a root again.
        m_treeView->GetTreeCtrl()->DeleteAllItems();
    }
    if (m_listView != nullptr) {
        m_listView->GetFileListCtrl()->RemoveAllItems();
        m_listView->SetLocationText("");
    }
    m_output.Clear();
}

void CFrameViews::RefillFileList() {
    // Done before the test, so the facts are forgotten even when there is no list to fill.
    m_selection.ForgetFacts();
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

// Passes just the given rows on to be written and, unlike RefillFileList, keeps the selection's
// facts. Testing the list is enough, as it comes from CreateViews, which needs the controller.
void CFrameViews::RewriteFileListRows(const std::vector<int>& rows) {
    CFileListCtrl* list = FileListCtrl();
    if (list == nullptr) {
        return;
    }
    CClientUiTools::PopulateFileListItems(m_controller->Cache(), list->View(), rows,
                                          m_controller->LoggedInUser(),
                                          CClientUiTools::GetLocalComputerName());
}

void CFrameViews::ClearFileListSelection() {
    if (CFileListCtrl* list = FileListCtrl()) {
        list->SetSelectionText("");
    }
}

void CFrameViews::ShowWorkingFolder(const std::string& folder) {
    if (m_listView != nullptr) {
        m_listView->SetLocationText(folder);
    }
}

}  // namespace qst
