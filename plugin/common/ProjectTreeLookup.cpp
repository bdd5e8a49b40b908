/*
 * Fills a tree control from the project cache and translates between "$/" paths and tree items in
 * both directions. A fill clears the tree, inserts the root and the cached projects recursively,
 * then opens and selects the wanted project. Lookups walk down from the root by item text, while
 * the path of an item is built by climbing its parents. The fill changes the cache's loaded flags
 * for a while, so its steps of collecting, marking, expanding and restoring must stay in that
 * order.
 */
#include "plugin/common/ProjectTreeLookup.h"

#include <string_view>
#include <vector>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"

namespace qst {
namespace {

constexpr std::string_view kRootPath = "$/";

// Compares the children in order and returns the first match, so of two siblings with equal text
// only the earlier is found.
TreeControlItemId FindChild(TreeControlItemId parent, std::string_view text,
                            const IProjectTreeControl& tree) {
    for (TreeControlItemId child = tree.GetFirstChild(parent); child != nullptr;
         child = tree.GetNextSibling(child)) {
        if (tree.GetItemText(child) == text) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

TreeControlItemId CProjectTreeHelper::FindTreeItemByPath(const std::string& projectPath,
                                                         TreeControlItemId root,
                                                         const IProjectTreeControl& tree) {
    const std::string_view path = projectPath;
    if (root == nullptr || !path.starts_with(kRootPath)) {
        return nullptr;
    }
    TreeControlItemId current = root;
    std::string_view rest = path.substr(kRootPath.size());
    // For "$/A/B" rest is "A/B", then "B", then empty, and current moves from the root to A and
    // then to B.
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty()) {
            return nullptr;
        }
        current = FindChild(current, component, tree);
        if (current == nullptr) {
            return nullptr;
        }
        // A trailing "/" leaves an empty component, which names nothing.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (slash != std::string_view::npos && rest.empty()) {
            return nullptr;
        }
    }
    return current;
}

// A project both cloaked and fetched gives 2 + 4 = 6, and its open image is 7.
int ProjectImageIndex(const CProjectInfo& project) {
    return (project.cloaked ? 2 : 0) + (project.subProjectsFetched ? 4 : 0);
}

void CProjectTreeHelper::InsertSubProjectItems(const CProjectTreeCache& cache,
                                               const std::string& projectPath,
                                               TreeControlItemId item,
                                               IProjectTreeFillTarget& tree) {
    CProjectInfoArray subProjects;
    if (cache.GetSubProjects(projectPath, subProjects) == 0) {
        return;
    }
    for (const CProjectInfo& sub : subProjects) {
        // The root path already ends in "/", so "$/" and "A" give "$/A", while "$/A" and "B" need
        // the slash added to give "$/A/B".
        const std::string path =
            (!projectPath.empty() && projectPath.back() == '/' ? projectPath : projectPath + "/") +
            sub.name;
        CProjectInfoArray below;
        cache.GetSubProjects(path, below);
        const int image = ProjectImageIndex(sub);
        // The expand button is left out only when the sub-projects were fetched and none are
        // cached; before a fetch it is unknown whether there are any.
        const TreeControlItemId child = tree.InsertItem(item, sub.name, image, image + 1,
                                                        !sub.subProjectsFetched || !below.empty());
        // A null parent means the root to InsertItem, so recursing with a failed child would put
        // its sub-projects at the wrong level.
        if (child != nullptr) {
            InsertSubProjectItems(cache, path, child, tree);
        }
    }
}

void CProjectTreeHelper::ExpandProjectTreePath(const std::string& projectPath,
                                               IProjectTreeFillTarget& tree, bool includeLast) {
    std::string target = projectPath;
    if (!includeLast) {
        if (target == kRootPath) {
            return;
        }
        std::string name;
        SplitItemPath(projectPath, target, name);
    }
    const TreeControlItemId root = tree.GetRootItem();
    if (root == nullptr) {
        return;
    }
    tree.Expand(root);
    // Starts behind "$/" and opens one level per round: for "$/A/B" the slash at 3 gives the
    // prefix "$/A", then position 4 finds no further slash and the whole path is opened last.
    std::size_t position = kRootPath.size();
    while (position < target.size()) {
        const std::size_t slash = target.find('/', position);
        const std::string prefix = slash == std::string::npos ? target : target.substr(0, slash);
        const TreeControlItemId item = FindTreeItemByPath(prefix, root, tree);
        if (item == nullptr) {
            return;
        }
        tree.Expand(item);
        if (slash == std::string::npos) {
            return;
        }
        position = slash + 1;
    }
}

void CProjectTreeHelper::FillProjectTreeCtrl(CProjectTreeCache& cache, IProjectTreeFillTarget& tree,
                                             const std::string& projectPath) {
    tree.DeleteAllItems();
    const TreeControlItemId root = tree.InsertItem(nullptr, std::string(kRootPath), 0, 1, true);
    if (root == nullptr) {
        return;
    }
    InsertSubProjectItems(cache, std::string(kRootPath), root, tree);

    const std::string project = cache.HasProject(projectPath) != 0
                                    ? projectPath
                                    : FindNearestCachedProject(projectPath, cache);
    CStringArray ancestors;
    // For the root the list is the root itself, so its own flag is saved, marked and restored too.
    if (project == kRootPath) {
        ancestors.push_back(project);
    } else {
        GetAncestorProjectPaths(project, ancestors);
    }
    std::vector<int> flags;
    // The flags have to be read before the marking overwrites them, and the restore needs the same
    // ancestors list to match them up.
    CollectProjectTreeLoadedFlags(ancestors, cache, flags);
    MarkProjectTreesLoaded(ancestors, cache);
    ExpandProjectTreePath(project, tree, cache.IsProjectTreeLoaded(project) != 0);
    RestoreProjectTreeLoadedFlags(ancestors, cache, flags);
    tree.SelectItem(FindTreeItemByPath(project, root, tree));
}

void CProjectTreeHelper::SelectCurrentProjectItem(const CProjectTreeCache& cache,
                                                  IProjectTreeFillTarget& tree) {
    // In an empty tree the root is null, the lookup gives null and the selection is cleared.
    tree.SelectItem(FindTreeItemByPath(cache.GetCurrentProject(), tree.GetRootItem(), tree));
}

std::string CProjectTreeHelper::GetProjectPathOfTreeItem(TreeControlItemId item,
                                                         const IProjectTreeFillTarget& tree) {
    if (item == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    for (TreeControlItemId current = item; current != nullptr;
         current = tree.GetParentItem(current)) {
        // The root's own text is skipped, since path starts with "$/" already.
        if (tree.GetParentItem(current) != nullptr) {
            names.push_back(tree.GetItemText(current));
        }
    }
    std::string path(kRootPath);
    // The names were gathered from the item upwards, so B, A is read backwards to give "$/A/B".
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (path.back() != '/') {
            path += '/';
        }
        path += *name;
    }
    return path;
}

}  // namespace qst
