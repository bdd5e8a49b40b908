#pragma once

// Finding a project's item in a project tree control. The control is any tree that names
// its items with an opaque id and answers three questions, so the lookup runs the same on
// a window's tree and on a tree in a test.

#include <string>

#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/records/ProjectRecords.h"

namespace qst {

class CProjectTreeCache;

// An item of a tree control as the control names it; null is no item.
using TreeControlItemId = const void*;

class IProjectTreeControl {
public:
    virtual ~IProjectTreeControl() = default;

    // Null when the item has no children, or no further siblings.
    virtual TreeControlItemId GetFirstChild(TreeControlItemId item) const = 0;
    virtual TreeControlItemId GetNextSibling(TreeControlItemId item) const = 0;
    virtual std::string GetItemText(TreeControlItemId item) const = 0;
};

// A tree control that the helper fills with the cached project tree: a root item for "$/"
// and an item per project, named by its last component.
class IProjectTreeFillTarget : public IProjectTreeControl {
public:
    virtual void DeleteAllItems() = 0;
    // The root item, or null while the tree is empty.
    virtual TreeControlItemId GetRootItem() const = 0;
    // Null for the root item.
    virtual TreeControlItemId GetParentItem(TreeControlItemId item) const = 0;
    // Inserts an item as the last child of parent (null: the root item) with its images;
    // mayHaveChildren asks for the expand button although no child item is there yet.
    virtual TreeControlItemId InsertItem(TreeControlItemId parent, const std::string& text,
                                         int image, int selectedImage, bool mayHaveChildren) = 0;
    virtual void Expand(TreeControlItemId item) = 0;
    // Makes the item the selected one; null leaves no item selected.
    virtual void SelectItem(TreeControlItemId item) = 0;
};

// The images of a project item in the plug-ins' trees (kProjectImageCount of them, as in
// the explorer's), by its cached record: 2 for a cloaked project, 4 more for one whose
// sub-projects were fetched; the open image is the next one.
int ProjectImageIndex(const CProjectInfo& project);

class CProjectTreeHelper {
public:
    // Fills the tree with the cache's projects and opens it down to projectPath (its nearest
    // cached ancestor when the cache lacks it), which becomes the selected item. While the
    // tree opens, the project's ancestors count as fetched, so that opening them asks the
    // server for nothing; their flags are as before afterwards. The project's own item is
    // opened only when its sub-projects were fetched.
    static void FillProjectTreeCtrl(CProjectTreeCache& cache, IProjectTreeFillTarget& tree,
                                    const std::string& projectPath);
    // Inserts the cached sub-projects of the project below the item, sorted by name, each
    // with the whole cached tree below it.
    static void InsertSubProjectItems(const CProjectTreeCache& cache,
                                      const std::string& projectPath, TreeControlItemId item,
                                      IProjectTreeFillTarget& tree);
    // Opens the tree from the root down to the path (down to its parent without
    // includeLast; then "$/" opens nothing), stopping at the first missing item.
    static void ExpandProjectTreePath(const std::string& projectPath, IProjectTreeFillTarget& tree,
                                      bool includeLast);
    // The "$/"-path of an item: the texts from below the root down to it joined by "/";
    // "$/" for the root, empty for none.
    static std::string GetProjectPathOfTreeItem(TreeControlItemId item,
                                                const IProjectTreeFillTarget& tree);

    // The item of a server project path below the root item, which stands for "$/": each
    // component of the path after "$/" is looked up among the children of the item found
    // so far, by exact text (case counts). "$/" gives the root; a path that does not begin
    // with "$/", has an empty component or names a missing project gives null.
    static TreeControlItemId FindTreeItemByPath(const std::string& projectPath,
                                                TreeControlItemId root,
                                                const IProjectTreeControl& tree);

    // Selects the item of the cache's current project; no item when the tree lacks it.
    static void SelectCurrentProjectItem(const CProjectTreeCache& cache,
                                         IProjectTreeFillTarget& tree);

    // The files below a local folder (into its sub-folders when recursive, never through a
    // link to a folder); 0 for a folder that does not exist or whose path has 260
    // characters or more.
    static int CountLocalFiles(const std::string& folder, bool recursive);
    // The cached items of a project, with those of its cached sub-projects when recursive.
    static int CountCachedProjectFiles(const CProjectTreeCache& cache,
                                       const std::string& projectPath, bool recursive);

    // Loads the project-tree cache file once per process (locked, read, saved, closed);
    // later calls do nothing. created becomes 1 when the cache holds nothing below the root
    // yet, so that the caller fetches the tree. Always true: a cache that cannot be loaded
    // stays empty and is not tried again.
    static bool LoadProjectTreeCacheOnce(CProjectTreeCache& cache, int& created,
                                         std::string& message);
};

}  // namespace qst
