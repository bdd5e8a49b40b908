#include "plugin/common/ProjectTreeLookup.h"

#include <string_view>

namespace qst {
namespace {

constexpr std::string_view kRootPath = "$/";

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

}  // namespace qst
