/*
 * Lets the project-tree helper fill and search a wxTreeCtrl through the neutral
 * IProjectTreeFillTarget interface. CFillTarget turns each call of the helper into a call on the
 * tree, and IdOf and ItemOf convert between the helper's plain pointers and the toolkit's ids,
 * with null standing for no item. Fill runs the helper under a flag that lets dialogs ignore the
 * events it causes, while PathOf and ItemOfPath use the same target to go from item to path and
 * back.
 */
#include "plugin/common/ui/ProjectTreeCtrl.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>

#include "client/foundation/ui/ProjectNameData.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

// wxTreeItemId wraps a non-const pointer, hence the cast; the item itself is not changed. Null
// becomes an id whose IsOk() is false.
wxTreeItemId IdOf(TreeControlItemId item) {
    return wxTreeItemId(const_cast<void*>(item));
}

TreeControlItemId ItemOf(const wxTreeItemId& id) {
    return id.IsOk() ? id.GetID() : nullptr;
}

// The eight project images: closed and open folder, plain and cloaked (greyed), twice
// (before and after the project's sub-projects were fetched).
wxImageList* MakeProjectImages(wxWindow* window) {
    const wxSize size = window->FromDIP(wxSize(16, 16));
    auto* images = new wxImageList(size.GetWidth(), size.GetHeight(), true, kProjectImageCount);
    const wxBitmap closed = wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, size);
    const wxBitmap open = wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, size);
    const wxBitmap cloakedClosed = closed.ConvertToDisabled();
    const wxBitmap cloakedOpen = open.ConvertToDisabled();
    // The index is fetched * 4 plus the place in this order, so 6 is the closed cloaked folder of
    // the second round. InsertItem hands image indexes to the tree unchanged, so this order must
    // agree with the numbers the helper passes.
    for (int fetched = 0; fetched < 2; ++fetched) {
        images->Add(closed);
        images->Add(open);
        images->Add(cloakedClosed);
        images->Add(cloakedOpen);
    }
    return images;
}

}  // namespace

CPluginProjectTreeCtrl::CPluginProjectTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE) {
    // AssignImageList makes the tree own the list and delete it; SetImageList would leave that to
    // us.
    AssignImageList(MakeProjectImages(this));
}

void CPluginProjectTreeCtrl::Fill(CProjectTreeCache& cache, const std::string& projectPath) {
    // Deleting, expanding and selecting items can send tree events at once, so the flag must be up
    // before the helper starts and stay up until it is done.
    m_filling = true;
    Freeze();
    CProjectTreeHelper::FillProjectTreeCtrl(cache, m_target, projectPath);
    Thaw();
    m_filling = false;
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk()) {
        EnsureVisible(selected);
    }
}

std::string CPluginProjectTreeCtrl::PathOf(const wxTreeItemId& item) const {
    return CProjectTreeHelper::GetProjectPathOfTreeItem(ItemOf(item), m_target);
}

// A path that is not found gives an invalid id, so callers must test IsOk().
wxTreeItemId CPluginProjectTreeCtrl::ItemOfPath(const std::string& projectPath) const {
    return IdOf(
        CProjectTreeHelper::FindTreeItemByPath(projectPath, m_target.GetRootItem(), m_target));
}

TreeControlItemId CPluginProjectTreeCtrl::CFillTarget::GetFirstChild(TreeControlItemId item) const {
    // The toolkit asserts on an invalid id, so null is answered here before it reaches the tree.
    if (item == nullptr) {
        return nullptr;
    }
    // The tree demands a cookie, but it can be dropped, since the helper goes on through
    // GetNextSibling.
    wxTreeItemIdValue cookie;
    return ItemOf(m_tree.GetFirstChild(IdOf(item), cookie));
}

TreeControlItemId CPluginProjectTreeCtrl::CFillTarget::GetNextSibling(
    TreeControlItemId item) const {
    return item == nullptr ? nullptr : ItemOf(m_tree.GetNextSibling(IdOf(item)));
}

std::string CPluginProjectTreeCtrl::CFillTarget::GetItemText(TreeControlItemId item) const {
    if (item == nullptr) {
        return {};
    }
    // The name attached by InsertItem comes first; the visible label serves only for an item
    // without such data.
    const auto* name = dynamic_cast<const CProjectName*>(m_tree.GetItemData(IdOf(item)));
    return name != nullptr ? name->Name() : m_tree.GetItemText(IdOf(item)).utf8_string();
}

void CPluginProjectTreeCtrl::CFillTarget::DeleteAllItems() {
    m_tree.DeleteAllItems();
}

TreeControlItemId CPluginProjectTreeCtrl::CFillTarget::GetRootItem() const {
    return ItemOf(m_tree.GetRootItem());
}

TreeControlItemId CPluginProjectTreeCtrl::CFillTarget::GetParentItem(TreeControlItemId item) const {
    return item == nullptr ? nullptr : ItemOf(m_tree.GetItemParent(IdOf(item)));
}

TreeControlItemId CPluginProjectTreeCtrl::CFillTarget::InsertItem(TreeControlItemId parent,
                                                                  const std::string& text,
                                                                  int image, int selectedImage,
                                                                  bool mayHaveChildren) {
    const wxString label = WxText(text);
    // The tree owns this data from here on and deletes it with the item.
    auto* name = new CProjectName(text);
    // A null parent makes the root. A tree holds only one, so this is valid only while the tree is
    // empty.
    const wxTreeItemId item =
        parent == nullptr ? m_tree.AddRoot(label, image, selectedImage, name)
                          : m_tree.AppendItem(IdOf(parent), label, image, selectedImage, name);
    // Shows the expand button although the item has no children yet.
    if (mayHaveChildren) {
        m_tree.SetItemHasChildren(item, true);
    }
    return ItemOf(item);
}

void CPluginProjectTreeCtrl::CFillTarget::Expand(TreeControlItemId item) {
    if (item != nullptr) {
        m_tree.Expand(IdOf(item));
    }
}

void CPluginProjectTreeCtrl::CFillTarget::SelectItem(TreeControlItemId item) {
    // Null clears the selection, after which Fill finds nothing to scroll to.
    if (item == nullptr) {
        m_tree.UnselectAll();
        return;
    }
    m_tree.SelectItem(IdOf(item));
}

}  // namespace qst
