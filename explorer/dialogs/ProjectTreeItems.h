#pragma once

// A wx tree control as the client library's tree routines see it. Each item keeps its
// project's name as the server gave it; the label shows that name (client/foundation/ui/WxText.h).
// A project whose sub-projects were never read gets an expander, so expanding it can read them; the
// cache that tells is asked for at each insert (none: the item gets no expander).

#include <wx/treebase.h>

#include <functional>
#include <optional>
#include <string>

#include "client/foundation/TreeView.h"

class wxTreeCtrl;

namespace qst {

class CProjectTreeCache;

TreeItemId ToTreeItem(const wxTreeItemId& id);
wxTreeItemId ToWxTreeItem(TreeItemId item);

// Expands the collapsed projects above an item, from the root down, and gives the item that
// shows the same project afterwards (none when the project is gone). Expanding a project may
// read its sub-projects again and replace their items, so each step finds its item again by
// path. A project tree selects or scrolls to an item only through this: wx expands hidden
// ancestors inside its own selection and scrolling and then goes on with the item it was
// given, which that expansion may have deleted.
wxTreeItemId RevealProjectItem(wxTreeCtrl& tree, const IProjectTreeView& items,
                               const wxTreeItemId& item);

class CWxProjectTreeItems final : public IEditableProjectTree {
public:
    CWxProjectTreeItems(wxTreeCtrl& tree, std::function<const CProjectTreeCache*()> cache);

    TreeItemId GetRootItem() const override;
    TreeItemId GetParentItem(TreeItemId item) const override;
    TreeItemId GetChildItem(TreeItemId item) const override;
    TreeItemId GetNextSiblingItem(TreeItemId item) const override;
    std::string GetItemText(TreeItemId item) const override;
    TreeItemId InsertItem(TreeItemId parent, const std::string& text, int image,
                          int selectedImage) override;
    // The tree's expansion handler reads the option through ExpansionOption meanwhile.
    void Expand(TreeItemId item, int autoRefreshOption) override;
    void SelectItem(TreeItemId item) override;
    void DeleteItem(TreeItemId item) override;
    void SetItemImages(TreeItemId item, int image, int selectedImage) override;

    // The "Auto Refresh Option" of the expansion under way through Expand; none for an
    // expansion of the user's.
    std::optional<int> ExpansionOption() const { return m_expansionOption; }

private:
    wxTreeCtrl& m_tree;
    std::function<const CProjectTreeCache*()> m_cache;
    std::optional<int> m_expansionOption;
};

}  // namespace qst
