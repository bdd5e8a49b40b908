#pragma once

// A project tree control of the plug-ins' tree helpers, kept in memory: named nodes whose
// addresses are their item ids, walked as a window's tree is.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "plugin/common/ProjectTreeLookup.h"

namespace qst::test {

struct MemoryTreeNode {
    std::string text;
    MemoryTreeNode* parent = nullptr;
    bool expanded = false;
    bool mayHaveChildren = false;
    std::vector<std::unique_ptr<MemoryTreeNode>> children;
};

// The walk over the nodes, for either tree interface (IProjectTreeControl or
// IProjectTreeFillTarget).
template <typename Control>
class MemoryTreeNodes : public Control {
public:
    using Node = MemoryTreeNode;

    TreeControlItemId GetFirstChild(TreeControlItemId item) const override {
        const Node* node = static_cast<const Node*>(item);
        return node->children.empty() ? nullptr : node->children.front().get();
    }
    TreeControlItemId GetNextSibling(TreeControlItemId item) const override {
        const Node* node = static_cast<const Node*>(item);
        if (node->parent == nullptr) {
            return nullptr;
        }
        const auto& siblings = node->parent->children;
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
            if (siblings[i].get() == node) {
                return siblings[i + 1].get();
            }
        }
        return nullptr;
    }
    std::string GetItemText(TreeControlItemId item) const override {
        return static_cast<const Node*>(item)->text;
    }
};

}  // namespace qst::test
