#pragma once

// The project tree as the client library fills it. The library has no windows: the
// explorer's tree control implements this interface, and tests use a plain in-memory
// tree. The tree's root item stands for "$/"; every other item is a project named by its
// text, below its parent project's item.

#include <cstdint>
#include <string>

namespace qst {

// An item of the tree; kNoTreeItem is none.
using TreeItemId = std::uintptr_t;
inline constexpr TreeItemId kNoTreeItem = 0;

class IProjectTreeView {
public:
    virtual ~IProjectTreeView() = default;

    virtual TreeItemId GetRootItem() const = 0;
    virtual TreeItemId GetParentItem(TreeItemId item) const = 0;
    virtual TreeItemId GetChildItem(TreeItemId item) const = 0;
    virtual TreeItemId GetNextSiblingItem(TreeItemId item) const = 0;
    virtual std::string GetItemText(TreeItemId item) const = 0;
    // Inserts an item with the text and images as the last child of the parent; the item
    // made, or kNoTreeItem.
    virtual TreeItemId InsertItem(TreeItemId parent, const std::string& text, int image,
                                  int selectedImage) = 0;
    // Expands the item. The explorer's tree fills the item's children from the cache (or
    // the server) as it expands, by the given "Auto Refresh Option" (in place of the
    // setting) and the project's sub-projects-fetched flag.
    virtual void Expand(TreeItemId item, int autoRefreshOption) = 0;
    // Makes the item the selected caret item.
    virtual void SelectItem(TreeItemId item) = 0;
};

// A tree whose items can also be removed and given other images: what rebuilding the part of
// the tree below a project needs. The explorer's project tree implements it.
class IEditableProjectTree : public IProjectTreeView {
public:
    // Removes the item with everything below it.
    virtual void DeleteItem(TreeItemId item) = 0;
    virtual void SetItemImages(TreeItemId item, int image, int selectedImage) = 0;
};

}  // namespace qst
