#include "explorer/dialogs/ProjectTreeItems.h"

#include <wx/treectrl.h>

#include <utility>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/ProjectNameData.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/rules/ProjectTree.h"

namespace qst {

TreeItemId ToTreeItem(const wxTreeItemId& id) {
    return reinterpret_cast<TreeItemId>(id.GetID());
}

wxTreeItemId ToWxTreeItem(TreeItemId item) {
    return wxTreeItemId(reinterpret_cast<void*>(item));
}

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
        const std::optional<int> outer = m_expansionOption;
        m_expansionOption = autoRefreshOption;
        m_tree.Expand(ToWxTreeItem(item));
        m_expansionOption = outer;
    }
}

void CWxProjectTreeItems::SelectItem(TreeItemId item) {
    if (item != kNoTreeItem) {
        m_tree.SelectItem(ToWxTreeItem(item));
        m_tree.EnsureVisible(ToWxTreeItem(item));
    }
}

void CWxProjectTreeItems::DeleteItem(TreeItemId item) {
    if (item != kNoTreeItem) {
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
