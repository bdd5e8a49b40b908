#pragma once

// The left pane of the explorer window: CQSTTreeView, which hosts CProjectTreeCtrl, the
// server's project tree as the project-tree cache holds it. Selecting a project makes it
// the current project and fills the file list; expanding or selecting one reads it from the
// server when the "Auto Refresh Option" asks for it; a project that was never read shows an
// expander, and expanding it reads it. A project dragged onto another is shared there, local
// files dropped on a project are added to it, and the context menu offers the project
// commands. What each of these does is decided in rules/Views.h, rules/ProjectTree.h and
// rules/FileDrop.h, over the explorer, the window and the drops' dialogs the tree is given;
// the items are built by the client library's tree routines through IEditableProjectTree.

#include <wx/panel.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>

#include "client/foundation/TreeView.h"
#include "explorer/dialogs/ProjectTreeItems.h"
#include "explorer/shell/rules/Views.h"

class wxMenu;

namespace qst {

class CProjectTreeCtrl final : public wxTreeCtrl {
public:
    CProjectTreeCtrl(wxWindow* parent, wxWindowID id, IExplorerForViews& host,
                     IFrameForViews& window, IFrameForDrops& drops);
    ~CProjectTreeCtrl() override;

    // The tree as the client library fills it.
    IEditableProjectTree& Items();

    // The server path of an item ("$/" for the root); empty for none.
    std::string ProjectPathOf(const wxTreeItemId& item) const;
    wxTreeItemId ItemOfPath(const std::string& path) const;
    // Both expand the item's collapsed projects first (RevealProjectItem): an expansion may
    // read the sub-projects again and replace their items.
    void SelectItem(const wxTreeItemId& item, bool select = true) override;
    void EnsureVisible(const wxTreeItemId& item) override;
    // "$/" as the only item, or nothing at all.
    void ResetToRoot();

    // The project menu for the item under a point (selected first), or null without one.
    std::unique_ptr<wxMenu> BuildContextMenu();
    void RunContextEntry(int id);
    void ShowContextMenu(const wxPoint& screenPoint);

    // A project dragged onto another: the share, as at the end of a drag.
    int DropProjectOn(const std::string& source, const std::string& target);
    // Local paths dropped on a project's item; false when they could not be taken.
    bool DropLocalPathsOn(const wxTreeItemId& item, const std::vector<std::string>& paths);
    // Whether a project drag may start now.
    bool CanDragProjects() const;

    void ShowOperationRunning(bool running);
    // The item shown as the target of a drop; none removes the mark.
    void ShowDropHighlight(const wxTreeItemId& item);

private:
    class CDropTarget;

    void OnExpanded(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragEnd(wxMouseEvent& event);
    void EndDrag();

    IExplorerForViews& m_host;
    IFrameForViews& m_window;
    IFrameForDrops& m_drops;
    std::unique_ptr<CWxProjectTreeItems> m_items;
    bool m_selecting = false;
    bool m_dragging = false;
    bool m_dropAllowed = true;
    std::string m_sourcePath;
    wxTreeItemId m_dropHighlight;
};

class CQSTTreeView final : public wxPanel {
public:
    CQSTTreeView(wxWindow* parent, IExplorerForViews& host, IFrameForViews& window,
                 IFrameForDrops& drops);

    CProjectTreeCtrl* GetTreeCtrl() const { return m_tree; }

private:
    CProjectTreeCtrl* m_tree = nullptr;
};

}  // namespace qst
