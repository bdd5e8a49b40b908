/*
 * Lets the client library's tree routines walk and edit a wxTreeCtrl by passing wx item ids
 * through as plain TreeItemId values. Paths are resolved from the root down by comparing the names
 * stored on the items. Selecting goes through RevealProjectItem, which notes paths before it
 * expands anything, because an expansion may replace the items and leave old ids pointing at
 * nothing. Expand publishes its refresh option in a member for the time of the call, so the tree's
 * handler can read it while it runs.
 */
#include "explorer/dialogs/ProjectTreeItems.h"

#include <wx/treectrl.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/ProjectNameData.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/rules/ProjectTree.h"

namespace qst {
namespace {

// The item of a project path among the items there are, adding none; none when missing.
TreeItemId FindShownItem(const IProjectTreeView& items, const std::string& path) {
    TreeItemId current = items.GetRootItem();
    std::string_view rest = path;
    // Drops the leading "$/"; min covers a shorter path, since removing more than the view holds
    // is undefined. The root path leaves nothing to look for, so the root item itself is returned.
    rest.remove_prefix(std::min<std::size_t>(2, rest.size()));
    while (!rest.empty() && current != kNoTreeItem) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        // For "$/Web/Src" the first round takes "Web" and leaves "Src"; the second finds no slash,
        // takes all of "Src" and leaves nothing, which ends the loop.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        TreeItemId child = items.GetChildItem(current);
        while (child != kNoTreeItem && !ProjectNamesEqual(items.GetItemText(child), name)) {
            child = items.GetNextSiblingItem(child);
        }
        // When no sibling matches, this is kNoTreeItem, which stops the walk and becomes the
        // result.
        current = child;
    }
    return current;
}

}  // namespace

TreeItemId ToTreeItem(const wxTreeItemId& id) {
    // An invalid wx id holds a null pointer, so callers that test for kNoTreeItem need it to equal
    // a converted null.
    return reinterpret_cast<TreeItemId>(id.GetID());
}

wxTreeItemId ToWxTreeItem(TreeItemId item) {
    return wxTreeItemId(reinterpret_cast<void*>(item));
}

wxTreeItemId RevealProjectItem(wxTreeCtrl& tree, const IProjectTreeView& items,
                               const wxTreeItemId& item) {
    if (!item.IsOk()) {
        return item;
    }
    bool hidden = false;
    for (wxTreeItemId parent = tree.GetItemParent(item); parent.IsOk() && !hidden;
         parent = tree.GetItemParent(parent)) {
        hidden = !tree.IsExpanded(parent);
    }
    // With every ancestor open nothing is expanded, so no handler runs and the given id is still
    // good.
    if (!hidden) {
        return item;
    }
    // The paths are taken while every item is still there.
    const std::string path = GetProjectPathOfTreeItem(items, ToTreeItem(item));
    // Nearest ancestor first: for "$/A/B/C" this holds "$/A/B", "$/A", "$/". The loop below reads
    // it backwards, as a child may only appear once its parent is expanded.
    std::vector<std::string> ancestors;
    for (wxTreeItemId parent = tree.GetItemParent(item); parent.IsOk();
         parent = tree.GetItemParent(parent)) {
        ancestors.push_back(GetProjectPathOfTreeItem(items, ToTreeItem(parent)));
    }
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
        const TreeItemId found = FindShownItem(items, *ancestor);
        if (found == kNoTreeItem) {
            // An earlier expansion dropped this project; the ancestors already opened stay open.
            return {};
        }
        if (!tree.IsExpanded(ToWxTreeItem(found))) {
            tree.Expand(ToWxTreeItem(found));
        }
    }
    const TreeItemId shown = FindShownItem(items, path);
    return shown == kNoTreeItem ? wxTreeItemId() : ToWxTreeItem(shown);
}

// The tree is kept by reference and must outlive this object. The cache function must be callable,
// as InsertItem calls it untested, but it may return null.
CWxProjectTreeItems::CWxProjectTreeItems(wxTreeCtrl& tree,
                                         std::function<const CProjectTreeCache*()> cache)
    : m_tree(tree), m_cache(std::move(cache)) {}

TreeItemId CWxProjectTreeItems::GetRootItem() const {
    return ToTreeItem(m_tree.GetRootItem());
}

TreeItemId CWxProjectTreeItems::GetParentItem(TreeItemId item) const {
    return item == kNoTreeItem ? kNoTreeItem : ToTreeItem(m_tree.GetItemParent(ToWxTreeItem(item)));
}

TreeItemId CWxProjectTreeItems::GetChildItem(TreeItemId item) const {
    if (item == kNoTreeItem) {
        return kNoTreeItem;
    }
    // wx requires a cookie here, but it is dropped: the next items are reached through
    // GetNextSibling.
    wxTreeItemIdValue cookie;
    return ToTreeItem(m_tree.GetFirstChild(ToWxTreeItem(item), cookie));
}

TreeItemId CWxProjectTreeItems::GetNextSiblingItem(TreeItemId item) const {
    return item == kNoTreeItem ? kNoTreeItem
                               : ToTreeItem(m_tree.GetNextSibling(ToWxTreeItem(item)));
}

std::string CWxProjectTreeItems::GetItemText(TreeItemId item) const {
    if (item == kNoTreeItem) {
        return {};
    }
    // The root has no name of the server's: its label is "$/".
    if (const auto* name =
            dynamic_cast<const CProjectName*>(m_tree.GetItemData(ToWxTreeItem(item)))) {
        return name->Name();
    }
    return m_tree.GetItemText(ToWxTreeItem(item)).utf8_string();
}

TreeItemId CWxProjectTreeItems::InsertItem(TreeItemId parent, const std::string& text, int image,
                                           int selectedImage) {
    if (parent == kNoTreeItem) {
        return kNoTreeItem;
    }
    // The tree owns the CProjectName and deletes it with the item. It is attached on append
    // because the path lookup below reads the new item's name back.
    const wxTreeItemId item = m_tree.AppendItem(ToWxTreeItem(parent), WxText(text), image,
                                                selectedImage, new CProjectName(text));
    if (item.IsOk()) {
        if (const CProjectTreeCache* cache = m_cache()) {
            const CProjectInfo project =
                cache->GetProjectInfo(GetProjectPathOfTreeItem(*this, ToTreeItem(item)));
            m_tree.SetItemHasChildren(item, ShowsExpander(false, project.subProjectsFetched));
        }
    }
    return ToTreeItem(item);
}

void CWxProjectTreeItems::Expand(TreeItemId item, int autoRefreshOption) {
    if (item != kNoTreeItem) {
        // Saved and put back, not cleared, so that an Expand made from inside a handler does not
        // lose the outer option: with 1 outside and 0 inside, the handler reads 0 for the inner
        // call and 1 again afterwards.
        const std::optional<int> outer = m_expansionOption;
        m_expansionOption = autoRefreshOption;
        m_tree.Expand(ToWxTreeItem(item));
        m_expansionOption = outer;
    }
}

void CWxProjectTreeItems::SelectItem(TreeItemId item) {
    const wxTreeItemId shown = RevealProjectItem(m_tree, *this, ToWxTreeItem(item));
    // Also covers kNoTreeItem, which comes through as an invalid id.
    if (!shown.IsOk()) {
        return;
    }
    m_tree.SelectItem(shown);
    // The selection's handler may have rebuilt the tree around it.
    if (const wxTreeItemId selected = m_tree.GetSelection(); selected.IsOk()) {
        m_tree.EnsureVisible(selected);
    }
}

void CWxProjectTreeItems::DeleteItem(TreeItemId item) {
    if (item != kNoTreeItem) {
        // wx deletes the whole branch, so ids of items below this one are dead as well.
        m_tree.Delete(ToWxTreeItem(item));
    }
}

void CWxProjectTreeItems::SetItemImages(TreeItemId item, int image, int selectedImage) {
    if (item != kNoTreeItem) {
        m_tree.SetItemImage(ToWxTreeItem(item), image, wxTreeItemIcon_Normal);
        m_tree.SetItemImage(ToWxTreeItem(item), selectedImage, wxTreeItemIcon_Selected);
    }
}

}  // namespace qst
