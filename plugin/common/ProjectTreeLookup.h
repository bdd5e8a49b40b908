#pragma once

// Finding a project's item in a project tree control. The control is any tree that names
// its items with an opaque id and answers three questions, so the lookup runs the same on
// a window's tree and on a tree in a test.

#include <string>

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

class CProjectTreeHelper {
public:
    // The item of a server project path below the root item, which stands for "$/": each
    // component of the path after "$/" is looked up among the children of the item found
    // so far, by exact text (case counts). "$/" gives the root; a path that does not begin
    // with "$/", has an empty component or names a missing project gives null.
    static TreeControlItemId FindTreeItemByPath(const std::string& projectPath,
                                                TreeControlItemId root,
                                                const IProjectTreeControl& tree);

    // Loads the project-tree cache file once per process (locked, read, saved, closed);
    // later calls do nothing. created becomes 1 when the cache holds nothing below the root
    // yet, so that the caller fetches the tree. Always true: a cache that cannot be loaded
    // stays empty and is not tried again.
    // The files below a local folder (into its sub-folders when recursive, never through a
    // link to a folder); 0 for a folder that does not exist or whose path has 260
    // characters or more.
    static int CountLocalFiles(const std::string& folder, bool recursive);
    // The cached items of a project, with those of its cached sub-projects when recursive.
    static int CountCachedProjectFiles(const CProjectTreeCache& cache,
                                       const std::string& projectPath, bool recursive);

    static bool LoadProjectTreeCacheOnce(CProjectTreeCache& cache, int& created,
                                         std::string& message);
};

}  // namespace qst
